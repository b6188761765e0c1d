// Choosing a render route from the kernel self-test, and the two ways the engine's route
// state changes after creation.
#include <algorithm>

#include "engine/DavurodEngine.h"
#include "engine/Degradation.h"

namespace zr::engine {
namespace {

std::set<std::string> without(std::set<std::string> names, const std::set<std::string>& taken) {
    for (const auto& name : taken) names.erase(name);
    return names;
}

}  // namespace

// Walks `kernels`, so the result keeps that order and a failed name absent from the list is left
// out.
std::vector<std::string> Degradation::brokenCoreKernels(const std::set<std::string>& failed,
                                                        const std::vector<std::string>& kernels) {
    std::vector<std::string> broken;
    for (const auto& name : kernels) {
        if (failed.count(name) != 0 && isCoreKernel(name)) broken.push_back(name);
    }
    return broken;
}

// Scores each candidate route by the kernels that fail on its render paths, takes the best, then
// sets its two fallback flags and records what still fails. Needs at least one candidate, because
// the first is taken unconditionally.
Degradation Degradation::fromSelfTest(const std::vector<std::string>& kernels, const std::vector<KernelFailure>& failures) {
    if (failures.empty()) return none();
    const auto& candidates = EngineRoute::candidates();
    std::size_t best = 0;
    std::set<std::string> bestFailed;
    std::size_t bestBroken = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        auto failed = failedKernels(candidates[i].renderPaths(), failures);
        auto broken = brokenCoreKernels(failed, kernels).size();
        // Fewer broken core kernels win first, then fewer failures overall; a full tie keeps the
        // earlier candidate. With (broken, failed) of (1, 2), (0, 5), (0, 5), the second is
        // chosen.
        bool better = i == 0 || broken < bestBroken || (broken == bestBroken && failed.size() < bestFailed.size());
        if (better) {
            best = i;
            bestBroken = broken;
            bestFailed = std::move(failed);
        }
    }
    Degradation result;
    result.route = candidates[best];
    if (result.route.context == ContextChoice::preview && result.route.materialize == MaterializeMode::texture) {
        // Set only when the narrow preview path fails a kernel that the chosen route does not
        // already fail.
        result.route.widenNarrow = !without(failedKernels({RenderPath::previewNarrow}, failures), bestFailed).empty();
    }
    result.route.exportOnPrimary = !without(failedKernels({RenderPath::exportBitmap}, failures), bestFailed).empty();
    // Taken from the finished route, after both flags are set, so it can differ from bestFailed.
    const auto stillFailing = failedKernels(result.route.usedPaths(), failures);
    for (const auto& name : stillFailing) {
        if (auto feature = featureForKernel(name)) result.disabled.insert(*feature);
    }
    result.brokenCore = brokenCoreKernels(stillFailing, kernels);
    result.firstFailing = firstFailingKernel(kernels, failures);
    return result;
}

bool DavurodEngine::degradeRoute() const {
    const SelfTestResult selfTest = ensureSelfTest();
    const Degradation candidate = Degradation::fromSelfTest(selfTest.kernels, selfTest.failures);
    // Merged with the state current at the store, under one hold of the lock: a change made by
    // another lane while the self-test ran (a switched-off feature, the safe route) is kept.
    auto [changed, merged] = withRouteState([&](RouteState& state) {
        const Degradation& current = state.degradation;
        Degradation next;
        // A self-test that asks for no change must not undo a route chosen earlier, such as the
        // safe one, so the current route is kept.
        const bool nothingNew = candidate.route == EngineRoute::defaultRoute() && candidate.disabled.empty();
        next.route = nothingNew ? current.route : candidate.route;
        next.disabled = current.disabled;
        // Features are only ever added here: one switched off before stays off even if the
        // self-test would allow it.
        next.disabled.insert(candidate.disabled.begin(), candidate.disabled.end());
        next.brokenCore = candidate.brokenCore;
        next.firstFailing = candidate.firstFailing ? candidate.firstFailing : current.firstFailing;
        // An equal result is not stored, so repeated calls return false and log nothing.
        if (next == current) return std::make_pair(false, next);
        state.degradation = next;
        return std::make_pair(true, next);
    });
    if (changed) log(merged.logLine());
    return changed;
}

// Replaces the route alone; disabled features and the recorded kernel failures stay. Returns true
// only for the call that made the change.
bool DavurodEngine::useSafeRoute() const {
    auto [changed, stored] = withRouteState([](RouteState& state) {
        if (state.degradation.route == EngineRoute::safe()) return std::make_pair(false, state.degradation);
        state.degradation.route = EngineRoute::safe();
        return std::make_pair(true, state.degradation);
    });
    if (changed) log(stored.logLine());
    return changed;
}

}  // namespace zr::engine
