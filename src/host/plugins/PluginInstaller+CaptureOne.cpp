#include <system_error>

#include "host/plugins/PluginInstaller.h"
#include "host/plugins/detail/FolderListing.h"

namespace zr::host::plugins {
namespace {

// A path as both sides are compared: "." and ".." taken out, no trailing slash.
std::string standardPath(const std::filesystem::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.ends_with('/')) text.pop_back();
    return text;
}

// The value when it is an array of texts only.
std::optional<std::vector<std::string>> textArray(const std::optional<platform::ordered_json>& value) {
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> texts;
    for (const platform::ordered_json& item : *value) {
        if (!item.is_string()) return std::nullopt;
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

}  // namespace

bool PluginInstaller::isCaptureOneInstalled() const {
    for (const std::string& name : detail::namesIn(roots_.applications))
        if (name.starts_with("Capture One")) return true;
    return false;
}

void PluginInstaller::registerWithCaptureOne() const {
    const std::filesystem::path bundle = standardPath(roots_.bundle);
    if (!isCaptureOneInstalled()) return;
    // An application run from anywhere else (a download folder, a disk image) is never registered.
    if (standardPath(bundle.parent_path()) != standardPath(roots_.applications)) return;
    if (defaults_.boolean(captureOneMenuAllowedKey) == true) return;
    if (enableCaptureOneEditor(bundle)) defaults_.setBool(captureOneMenuAllowedKey, true);
}

bool PluginInstaller::enableCaptureOneEditor(const std::filesystem::path& bundle) const {
    const std::string ownPath = standardPath(bundle);
    bool dealtWith = false;
    for (std::string_view domainName : captureOneDomainNames) {
        std::unique_ptr<PreferenceDomain> domain = captureOneDomains_.open(domainName);
        if (!domain) continue;
        if (auto disabled = textArray(domain->value("disabledApplications"))) {
            platform::ordered_json kept = platform::ordered_json::array();
            bool removed = false;
            for (const std::string& path : *disabled) {
                if (standardPath(path) == ownPath) {
                    removed = true;
                } else {
                    kept.push_back(path);
                }
            }
            if (removed) domain->set("disabledApplications", kept);
            dealtWith = true;
            continue;
        }
        // Capture One has found editors but disabled none: nothing to take off. (Writing a list
        // here would disable every other editor the user has.)
        const auto cached = domain->value("cachedInstalledApplications");
        if (cached && cached->is_object() && !cached->empty()) dealtWith = true;
    }
    return dealtWith;
}

}  // namespace zr::host::plugins
