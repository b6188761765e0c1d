/*
 * Maps each host application to a raw text and to a display name, and finds the host for a raw
 * text by running the forward mapping over the host list, so the two directions cannot disagree.
 */
#include "host/plugins/PluginHost.h"

namespace zr::host::plugins {

std::string_view rawValue(PluginHost host) {
    switch (host) {
        case PluginHost::photoshop:
            return "photoshop";
        case PluginHost::lightroom:
            return "lightroom";
        case PluginHost::captureOne:
            return "captureOne";
    }
    return "photoshop";
}

std::string_view displayName(PluginHost host) {
    switch (host) {
        case PluginHost::photoshop:
            return "Adobe Photoshop";
        case PluginHost::lightroom:
            return "Lightroom Classic";
        case PluginHost::captureOne:
            return "Capture One";
    }
    return "Adobe Photoshop";
}

// The match is exact and case-sensitive: "lightroom" gives the host, "Lightroom" gives nullopt.
std::optional<PluginHost> pluginHostFromRawValue(std::string_view text) {
    for (PluginHost host : allPluginHosts)
        if (rawValue(host) == text) return host;
    return std::nullopt;
}

}  // namespace zr::host::plugins
