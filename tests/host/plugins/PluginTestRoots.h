/*
 * Gives installer tests a throwaway file tree and in-memory preference domains, so that they need
 * no real applications or settings. PluginTestRoots derives its paths from one temporary
 * directory, and its helpers fill in payloads and Photoshop folders when a test asks for them.
 * installer() hands over the roots, the domains and the defaults, so changes to roots() belong
 * before that call. Values set through an opened domain land in the same map that the test reads
 * through domains().
 */
#pragma once
// A temporary world for the installer: a home, an applications folder, payloads, an
// application folder, a place for the installer agent, a fake store of preference domains and
// user defaults of its own.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "host/plugins/PluginInstaller.h"
#include "support/FileText.h"
#include "support/TempHome.h"

namespace zr::test {

// Domains held in memory; a domain is opened only when it was created.
class FakePreferenceDomains final : public host::plugins::PreferenceDomains {
public:
    // Reading through this creates the domain when it is absent, after which open() finds it. Use
    // has() to ask without creating.
    platform::ordered_json& domain(const std::string& name) { return domains_[name]; }
    bool has(const std::string& name) const { return domains_.contains(name); }
    // One counter for all domains: each opened Domain holds a reference to it.
    int writes = 0;

    // An unknown name gives a null pointer and is not added. The returned object refers to the
    // map's element, which std::map keeps in place when other domains are inserted.
    std::unique_ptr<host::plugins::PreferenceDomain> open(std::string_view name) override {
        auto found = domains_.find(std::string(name));
        if (found == domains_.end()) return nullptr;
        return std::make_unique<Domain>(found->second, writes);
    }

private:
    // Holds references into the enclosing store, so it must not outlive the FakePreferenceDomains
    // that opened it.
    class Domain final : public host::plugins::PreferenceDomain {
    public:
        Domain(platform::ordered_json& values, int& writes) : values_(values), writes_(writes) {}
        std::optional<platform::ordered_json> value(std::string_view key) const override {
            auto found = values_.find(std::string(key));
            if (found == values_.end()) return std::nullopt;
            return *found;
        }
        void set(std::string_view key, const platform::ordered_json& value) override {
            values_[std::string(key)] = value;
            // Counted even when the new value equals the old one, so a test can tell a needless
            // write from none.
            ++writes_;
        }

    private:
        platform::ordered_json& values_;
        int& writes_;
    };
    std::map<std::string, platform::ordered_json> domains_;
};

class PluginTestRoots {
public:
    PluginTestRoots()
        : roots_{.home = dir_.path() / "home",
                 .applications = dir_.path() / "Applications",
                 .payloads = dir_.path() / "Resources/Plugins",
                 .appSupport = dir_.path() / "home/app-support",
                 .installerAgent = dir_.path() / "agent/UnifiedPluginInstallerAgent",
                 .bundle = dir_.path() / "Applications/Zorvika Davurod AI.app"},
          defaults_(dir_.path() / "defaults.json") {
        // Just these two folders exist at the start. The other roots are only paths until a helper
        // or a test creates something there.
        std::filesystem::create_directories(roots_.home);
        std::filesystem::create_directories(roots_.applications);
    }

    const std::filesystem::path& root() const { return dir_.path(); }
    host::plugins::PluginRoots& roots() { return roots_; }
    FakePreferenceDomains& domains() { return domains_; }
    platform::UserDefaults& defaults() { return defaults_; }

    // Installers made from one world share its files, domains and defaults, so two versions can be
    // run against the same state.
    host::plugins::PluginInstaller installer(const std::string& version, host::plugins::AgentTimeLimits limits = {}) {
        return host::plugins::PluginInstaller(roots_, version, domains_, defaults_, limits);
    }

    // The panel folder: a manifest and two files.
    void writePanelPayload(const std::string& script = "console.log('panel')") {
        const auto folder = roots_.payloads / "Photoshop/UXP";
        writeFileText(folder / "manifest.json", "{\"id\": \"net.zorvika.davurod.ps\"}");
        writeFileText(folder / "index.html", "<html></html>");
        // No folder is created here first, so writeFileText has to make missing parents such as js
        // itself.
        writeFileText(folder / "js/panel.js", script);
    }
    void writeScriptsPayload() {
        for (std::string_view name : host::plugins::photoshopScriptNames)
            writeFileText(roots_.payloads / "Photoshop/Scripts" / std::string(name), "// " + std::string(name));
    }
    // A Photoshop installation, with the three scripts or without.
    std::filesystem::path addPhotoshop(const std::string& name, bool withScripts) {
        const auto folder = roots_.applications / name;
        // Made in both cases: an installation without scripts has an empty Presets/Scripts, not a
        // missing one.
        std::filesystem::create_directories(folder / "Presets/Scripts");
        // The text "old" differs from what writeScriptsPayload writes, which makes a refreshed
        // script recognisable.
        if (withScripts)
            for (std::string_view script : host::plugins::photoshopScriptNames)
                writeFileText(folder / "Presets/Scripts" / std::string(script), "old");
        return folder;
    }

private:
    // Must stay the first member: roots_ and defaults_ are initialised from its path, and members
    // are built in the order they are declared.
    TempDir dir_;
    host::plugins::PluginRoots roots_;
    FakePreferenceDomains domains_;
    platform::UserDefaults defaults_;
};

}  // namespace zr::test
