#pragma once
// The host applications the installer serves, and one host's state as the views show it.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zr::host::plugins {

enum class PluginHost { photoshop, lightroom, captureOne };

inline constexpr std::array<PluginHost, 3> allPluginHosts{PluginHost::photoshop, PluginHost::lightroom,
                                                          PluginHost::captureOne};

// "photoshop", "lightroom", "captureOne".
std::string_view rawValue(PluginHost host);
std::optional<PluginHost> pluginHostFromRawValue(std::string_view text);

// The application's own name, as the views show it: "Adobe Photoshop", "Lightroom Classic",
// "Capture One".
std::string_view displayName(PluginHost host);

struct PluginStatus {
    PluginHost host = PluginHost::photoshop;
    // The host application was found on this computer.
    bool hostInstalled = false;
    // The application's plug-in for it is present, current or not.
    bool pluginInstalled = false;
    // One line for the user.
    std::string detail;

    friend bool operator==(const PluginStatus&, const PluginStatus&) = default;
};

}  // namespace zr::host::plugins
