/*
 * Keeps what the installer was given and derives each path it uses from the roots, without
 * touching the disk. Paths below `payloads` are the sources shipped with the application, and
 * paths below `home` are where Adobe's applications keep plug-ins. Installation, checks and
 * cleanup all ask these methods, so a path changed here changes for all of them together.
 */
#include "host/plugins/PluginInstaller.h"

namespace zr::host::plugins {

PluginInstaller::PluginInstaller(PluginRoots roots, std::string appVersion, PreferenceDomains& captureOneDomains,
                                 platform::UserDefaults& defaults, AgentTimeLimits agentLimits)
    : roots_(std::move(roots)), appVersion_(std::move(appVersion)), captureOneDomains_(captureOneDomains),
      defaults_(defaults), agentLimits_(agentLimits) {}

std::filesystem::path PluginInstaller::panelPackage() const {
    return roots_.payloads / "Photoshop" / "ZorvikaDavurodAI.ccx";
}
std::filesystem::path PluginInstaller::panelPayloadFolder() const { return roots_.payloads / "Photoshop" / "UXP"; }
std::filesystem::path PluginInstaller::scriptsPayloadFolder() const {
    return roots_.payloads / "Photoshop" / "Scripts";
}
std::filesystem::path PluginInstaller::uxpFolder() const {
    return roots_.home / "Library/Application Support/Adobe/UXP";
}
std::filesystem::path PluginInstaller::externalPluginsFolder() const { return uxpFolder() / "Plugins/External"; }
// The reverse of installedPanelVersion, which cuts the same prefix off to get the version; the two
// must keep to one naming scheme.
std::filesystem::path PluginInstaller::installedPanelFolder(std::string_view version) const {
    return externalPluginsFolder() / (std::string(panelFolderPrefix) + std::string(version));
}
// Lies beside the panel folders and not inside one, so it outlives the replacement of a panel
// until the next marker is written.
std::filesystem::path PluginInstaller::panelChecksumMarker() const {
    return externalPluginsFolder() / ".net.zorvika.davurod.ps.sha256";
}
std::filesystem::path PluginInstaller::registryFile() const { return uxpFolder() / "PluginsInfo/v1/PS.json"; }
std::filesystem::path PluginInstaller::lightroomPayloadFolder() const {
    return roots_.payloads / "Lightroom" / "ZorvikaDavurodAI.lrplugin";
}
std::filesystem::path PluginInstaller::lightroomModulesFolder() const {
    return roots_.home / "Library/Application Support/Adobe/Lightroom/Modules";
}
// Shares its parent with the staging folders, which lets an installation finish with a rename.
std::filesystem::path PluginInstaller::installedLightroomFolder() const {
    return lightroomModulesFolder() / "ZorvikaDavurodAI.lrplugin";
}
std::filesystem::path PluginInstaller::panelRequestMarker() const {
    return roots_.appSupport / std::string(panelRequestMarkerName);
}

}  // namespace zr::host::plugins
