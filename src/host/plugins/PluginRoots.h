#pragma once
// Where the plug-in installer looks and writes. Every folder is a field, so tests point the
// installer at temporary folders; the product's record names the real places, and on Linux no
// host application is ever found there.
#include <chrono>
#include <filesystem>
#include <string>

namespace zr::host::plugins {

struct PluginRoots {
    // The user's home folder; the hosts' folders lie below its "Library".
    std::filesystem::path home;
    // Where host applications are installed ("/Applications" in the product).
    std::filesystem::path applications;
    // The payloads the application carries: Photoshop/… and Lightroom/….
    std::filesystem::path payloads;
    // The application's own folder, where a request to install the panel may wait.
    std::filesystem::path appSupport;
    // Adobe's installer agent.
    std::filesystem::path installerAgent;
    // The running application's location; only an application in `applications` registers
    // with Capture One.
    std::filesystem::path bundle;

    // The real places: the home folder, "/Applications", the resources' "Plugins", the
    // application's data folder, Adobe's agent path and the running executable's folder.
    static PluginRoots product();
};

// How long the installer agent may run before it is asked to end, then made to.
struct AgentTimeLimits {
    std::chrono::milliseconds run{60000};
    std::chrono::milliseconds afterTerminate{3000};
    std::chrono::milliseconds afterKill{2000};
};

}  // namespace zr::host::plugins
