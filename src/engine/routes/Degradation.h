#pragma once
// The engine's current route and switched-off features.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/routes/DegradableFeature.h"
#include "engine/routes/EngineRoute.h"
#include "engine/routes/SelfTestResult.h"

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
    // The notice shown to the user, in the catalogue's language; nothing when no feature is
    // switched off.
    std::optional<std::string> userMessage() const;
    // The switched-off features' raw values joined by ","; empty when none.
    std::string cacheKey() const;

    // The route and switched-off features a self-test result calls for: of the candidate
    // routes, the one with the fewest broken core kernels, then the fewest failing kernels,
    // then the earliest; narrow targets widened and exports moved onto the route's context
    // when that avoids failures; the features of the kernels still failing switched off.
    static Degradation fromSelfTest(const std::vector<std::string>& kernels,
                                    const std::vector<KernelFailure>& failures);
    // The kernels of the list, in its order, that are in `failed` and are core kernels.
    static std::vector<std::string> brokenCoreKernels(const std::set<std::string>& failed,
                                                      const std::vector<std::string>& kernels);
    // Whether a kernel may be used: its feature is on and, when the self-test ran, it did not
    // fail on a path this route uses.
    bool allowsKernel(std::string_view kernel, const std::optional<SelfTestResult>& selfTest) const;
};

}  // namespace zr::engine
