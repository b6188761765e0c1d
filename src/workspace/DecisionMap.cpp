/*
 * Scales heal decisions to pixel markers, and tallies such markers by outcome in a separate pass
 * that keeps no state.
 */
#include "workspace/DecisionMap.h"

#include <algorithm>

namespace zr::workspace {

std::vector<DecisionMarker> decisionMarkersInImage(const std::vector<corrections::HealDecision>& decisions,
                                                   double width, double height) {
    // Position scales per axis but the radius by one side, so a mark stays round: at 4000 × 3000,
    // x = 0.5 gives 2000 and a radius of 0.01 gives 40.
    const double longerSide = std::max(width, height);
    std::vector<DecisionMarker> markers;
    markers.reserve(decisions.size());
    for (const auto& decision : decisions) {
        markers.push_back({decision, {decision.x * width, decision.y * height}, decision.radius * longerSide});
    }
    return markers;
}

DecisionCounts countDecisions(const std::vector<DecisionMarker>& markers) {
    using Outcome = corrections::HealDecision::Outcome;
    DecisionCounts counts;
    for (const auto& marker : markers) {
        switch (marker.decision.outcome) {
            case Outcome::healed:
                // The kind matters only within an outcome: a manual mark that was protected counts
                // under protected_, not manual.
                ++(marker.decision.kind == corrections::HealDecision::Kind::manual ? counts.manual : counts.healed);
                break;
            case Outcome::protected_:
                ++counts.protected_;
                break;
            case Outcome::kept:
                ++(marker.decision.kind == corrections::HealDecision::Kind::freckle ? counts.freckles : counts.moles);
                break;
        }
    }
    return counts;
}

}  // namespace zr::workspace
