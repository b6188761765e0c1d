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

std::optional<PluginHost> pluginHostFromRawValue(std::string_view text) {
    for (PluginHost host : allPluginHosts)
        if (rawValue(host) == text) return host;
    return std::nullopt;
}

}  // namespace zr::host::plugins
