#pragma once
// The engine's current route and switched-off features.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/DegradableFeature.h"
#include "engine/EngineRoute.h"
#include "settings/DavurodSettings.h"

namespace zr::engine {

struct Degradation {
    EngineRoute route = EngineRoute::defaultRoute();
    std::set<DegradableFeature> disabled;  // ordered by feature order
    std::vector<std::string> brokenCore;   // core kernels failing on the route's paths, in test order
    std::optional<std::string> firstFailing;

    friend bool operator==(const Degradation&, const Degradation&) = default;

    // The default route with nothing switched off: every engine starts here.
    static Degradation none() { return {}; }

    // "degradation route=<label> disabled=<features> core=<kernels> first=<kernel or ->"
    std::string logLine() const;
    // The notice shown to the user; nothing when no feature is switched off.
    std::optional<std::string> userMessage() const;
    // The switched-off features' raw values joined by ","; empty when none.
    std::string cacheKey() const;
    // A copy with the tools of switched-off features turned off; nothing else changes.
    settings::DavurodSettings applyToSettings(const settings::DavurodSettings& settings) const;
};

}  // namespace zr::engine
