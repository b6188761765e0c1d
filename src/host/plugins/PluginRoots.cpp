/*
 * Fills the record of real places the installer works with: the applications folder and the agent
 * are fixed absolute paths, the rest is asked of the platform layer at each call, and nothing here
 * checks that a path exists.
 */
#include "host/plugins/PluginRoots.h"

#include "platform/AppFolder.h"
#include "platform/Paths.h"

namespace zr::host::plugins {

PluginRoots PluginRoots::product() {
    return {
        .home = platform::homeDirectory(),
        .applications = "/Applications",
        .payloads = platform::resourceDirectory() / "Plugins",
        .appSupport = platform::appSupportDirectory(),
        .installerAgent =
            "/Library/Application Support/Adobe/Adobe Desktop Common/RemoteComponents/UPI/"
            "UnifiedPluginInstallerAgent/UnifiedPluginInstallerAgent.app/Contents/MacOS/"
            "UnifiedPluginInstallerAgent",
        .bundle = platform::executableDirectory(),
    };
}

}  // namespace zr::host::plugins
