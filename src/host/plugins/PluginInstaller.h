#pragma once
// The host plug-in installer: finds the hosts, reads what is installed, installs the payloads
// the application carries and registers it with Capture One. It keeps no state: every call
// recomputes from the folders of its roots, the user defaults and the payloads. Every
// operation blocks and may run on any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/plugins/PluginHost.h"
#include "host/plugins/PluginRoots.h"
#include "host/plugins/PreferenceDomains.h"
#include "platform/UserDefaults.h"

namespace zr::host::plugins {

// The three Photoshop scripts, in the order they are tested and copied.
inline constexpr std::string_view photoshopScriptNames[] = {"Zorvika Davurod AI.jsx", "Zorvika Davurod AI — Auto.jsx",
                                                            "ZorvikaDavurodCore.jsxinc"};
inline constexpr std::string_view panelPluginId = "net.zorvika.davurod.ps";
inline constexpr std::string_view panelFolderPrefix = "net.zorvika.davurod.ps_";
inline constexpr std::string_view panelRequestMarkerName = ".install-photoshop-panel";
inline constexpr std::string_view captureOneMenuAllowedKey = "captureOneMenuAllowed";
inline constexpr std::string_view captureOneDomainNames[] = {"com.captureone.COOpenWithPluginPluginHost",
                                                             "com.phaseone.COOpenWithPluginPluginHost"};

class PluginInstaller {
public:
    // The references must outlive the installer.
    PluginInstaller(PluginRoots roots, std::string appVersion, PreferenceDomains& captureOneDomains,
                    platform::UserDefaults& defaults, AgentTimeLimits agentLimits = {});

    const PluginRoots& roots() const { return roots_; }
    const std::string& appVersion() const { return appVersion_; }

    // The places.
    std::filesystem::path panelPackage() const;
    std::filesystem::path panelPayloadFolder() const;
    std::filesystem::path scriptsPayloadFolder() const;
    std::filesystem::path uxpFolder() const;
    std::filesystem::path externalPluginsFolder() const;
    std::filesystem::path installedPanelFolder(std::string_view version) const;
    std::filesystem::path panelChecksumMarker() const;
    std::filesystem::path registryFile() const;
    std::filesystem::path lightroomPayloadFolder() const;
    std::filesystem::path lightroomModulesFolder() const;
    std::filesystem::path installedLightroomFolder() const;
    std::filesystem::path panelRequestMarker() const;

    // Photoshop. Installations are the entries of the applications folder named "Adobe
    // Photoshop…" that hold "Presets/Scripts", sorted by name.
    std::vector<std::filesystem::path> photoshopFolders() const;
    static bool photoshopScriptsPresent(std::string_view script, const std::filesystem::path& photoshopFolder);
    static bool hasAllScripts(const std::filesystem::path& photoshopFolder);
    // The highest version among the installed panel folders.
    std::optional<std::string> installedPanelVersion() const;
    // The package's SHA-256 when it can be read, else the panel folder's payload checksum.
    std::optional<std::string> panelPayloadChecksum() const;
    // Records the payload's checksum beside the installed panel; failures are ignored.
    void writePanelChecksumMarker() const;
    bool panelNeedsRefresh() const;
    // Runs the agent with null standard streams within the time limits; its exit status, or
    // nothing when it could not start, was killed by a signal or had to be stopped.
    std::optional<int> runInstallerAgent(const std::vector<std::string>& arguments) const;
    // Every payload file but the top "manifest.json" has the same bytes in the installed panel.
    bool installedPanelMatchesPayload() const;
    // Copies the panel folder and registers it in PS.json. Throws PluginInstallError for a
    // registry it cannot understand (before anything is copied), std::filesystem::filesystem_error
    // otherwise.
    void installPanelByCopy() const;
    // Through the installer agent when it and the package exist and it installs this version
    // exactly, else by copying; then records the checksum. Throws as installPanelByCopy does.
    void installPhotoshopPanel() const;
    // Replaces the three scripts in one scripts folder; stops at the first failure (thrown).
    void copyPhotoshopScripts(const std::filesystem::path& scriptsFolder) const;
    // Copies the scripts into every writable scripts folder. Nothing without Photoshop; the
    // empty text when no folder needed an administrator; otherwise the shell command that
    // copies the scripts into every installation.
    std::optional<std::string> scriptsCopyCommand() const;
    // The administrator step: the script that would run `command` with the given prompt.
    static std::string administratorScriptSource(std::string_view command, std::string_view prompt);
    // Nothing on Linux runs such a script or asks for root: always false.
    static bool runAdministratorScript(std::string_view source);

    // Lightroom Classic.
    bool isLightroomClassicInstalled() const;
    std::optional<std::string> installedLightroomPluginVersion() const;
    // Copies the payload to a staging folder with the markers, then swaps it into place in one
    // step; the old copy is removed afterwards. A failure removes the staging folder and leaves
    // the installed copy as it was. Throws std::filesystem::filesystem_error.
    void installLightroomPlugin() const;
    bool lightroomPluginNeedsRefresh() const;
    // Removes the staging folders an installation that was killed left behind; how many.
    int removeAbandonedLightroomStaging() const;

    // Capture One.
    bool isCaptureOneInstalled() const;
    // Once, for an application in the applications folder: takes it off Capture One's list of
    // disabled editors and sets captureOneMenuAllowed.
    void registerWithCaptureOne() const;
    // True when a domain holds either list and was dealt with.
    bool enableCaptureOneEditor(const std::filesystem::path& bundle) const;

    // Exactly three, in the order photoshop, lightroom, captureOne. Never fails.
    std::vector<PluginStatus> pluginStatuses() const;
    // The launch refresh's steps, one after the other; every failure is dropped.
    void refreshInstalledPlugins() const;

private:
    PluginStatus photoshopStatus() const;
    PluginStatus lightroomStatus() const;
    PluginStatus captureOneStatus() const;

    PluginRoots roots_;
    std::string appVersion_;
    PreferenceDomains& captureOneDomains_;
    platform::UserDefaults& defaults_;
    AgentTimeLimits agentLimits_;
};

// What a user-requested installation says. `panelFailure` is the failure's description when
// the panel could not be installed.
std::string photoshopInstallMessage(const std::optional<std::string>& panelFailure, bool scriptsAdded);
std::string lightroomInstallMessage(const std::optional<std::string>& failure);
// The prompt of the administrator step.
inline constexpr std::string_view scriptsAdministratorPrompt = "Zorvika Davurod AI добавит сценарии в Photoshop";

}  // namespace zr::host::plugins
