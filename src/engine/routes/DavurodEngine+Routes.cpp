// The two ways the engine's route state changes after creation.
#include "engine/DavurodEngine.h"
#include "engine/routes/Degradation.h"

namespace zr::engine {

bool DavurodEngine::degradeRoute() const {
    const SelfTestResult selfTest = ensureSelfTest();
    const Degradation candidate = Degradation::fromSelfTest(selfTest.kernels, selfTest.failures);
    // Merged with the state current at the store, under one hold of the lock, so that what
    // another lane changed is kept: a switched-off feature, and the safe route. The safe route
    // is the ladder's last resort, taken after the self-test's route failed too, so a later
    // degradation (another lane's ladder at its degraded rung) never leaves it.
    auto [changed, merged] = withRouteState([&](RouteState& state) {
        const Degradation& current = state.degradation;
        Degradation next;
        const bool nothingNew = candidate.route == EngineRoute::defaultRoute() && candidate.disabled.empty();
        const bool keepRoute = nothingNew || current.route == EngineRoute::safe();
        next.route = keepRoute ? current.route : candidate.route;
        next.disabled = current.disabled;
        next.disabled.insert(candidate.disabled.begin(), candidate.disabled.end());
        next.brokenCore = candidate.brokenCore;
        next.firstFailing = candidate.firstFailing ? candidate.firstFailing : current.firstFailing;
        if (next == current) return std::make_pair(false, next);
        state.degradation = next;
        return std::make_pair(true, next);
    });
    if (changed) logLine(merged.logLine());
    return changed;
}

bool DavurodEngine::useSafeRoute() const {
    auto [changed, stored] = withRouteState([](RouteState& state) {
        if (state.degradation.route == EngineRoute::safe()) return std::make_pair(false, state.degradation);
        state.degradation.route = EngineRoute::safe();
        return std::make_pair(true, state.degradation);
    });
    if (changed) logLine(stored.logLine());
    return changed;
}

}  // namespace zr::engine
