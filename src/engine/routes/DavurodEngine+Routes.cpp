// The two ways the engine's route state changes after creation, and how a change is published.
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
    auto [changed, notice] = withRouteState([&](RouteState& state) {
        const Degradation& current = state.degradation;
        Degradation next;
        const bool nothingNew = candidate.route == EngineRoute::defaultRoute() && candidate.disabled.empty();
        const bool keepRoute = nothingNew || current.route == EngineRoute::safe();
        next.route = keepRoute ? current.route : candidate.route;
        next.disabled = current.disabled;
        next.disabled.insert(candidate.disabled.begin(), candidate.disabled.end());
        next.brokenCore = candidate.brokenCore;
        next.firstFailing = candidate.firstFailing ? candidate.firstFailing : current.firstFailing;
        if (next == current) return std::make_pair(false, DegradationNotice{});
        return std::make_pair(true, storeDegradation(state, std::move(next)));
    });
    if (changed) {
        logLine(notice.change.degradation.logLine());
        notice.deliver();
    }
    return changed;
}

bool DavurodEngine::useSafeRoute() const {
    auto [changed, notice] = withRouteState([this](RouteState& state) {
        if (state.degradation.route == EngineRoute::safe()) return std::make_pair(false, DegradationNotice{});
        Degradation next = state.degradation;
        next.route = EngineRoute::safe();
        return std::make_pair(true, storeDegradation(state, std::move(next)));
    });
    if (changed) {
        logLine(notice.change.degradation.logLine());
        notice.deliver();
    }
    return changed;
}

DavurodEngine::DegradationNotice DavurodEngine::storeDegradation(RouteState& locked, Degradation next) const {
    locked.degradation = std::move(next);
    return {degradationObserver_, {locked.degradation, ++degradationChanges_}};
}

void DavurodEngine::DegradationNotice::deliver() const {
    if (observer && *observer) (*observer)(change);
}

DegradationChange DavurodEngine::setDegradationObserver(DegradationObserver observer) const {
    auto shared = std::make_shared<const DegradationObserver>(std::move(observer));
    return withRouteState([&](RouteState& state) {
        degradationObserver_ = std::move(shared);
        return DegradationChange{state.degradation, degradationChanges_};
    });
}

}  // namespace zr::engine
