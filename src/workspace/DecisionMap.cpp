#include "workspace/DecisionMap.h"

#include <algorithm>

namespace zr::workspace {

std::vector<DecisionMarker> decisionMarkersInImage(const std::vector<corrections::HealDecision>& decisions,
                                                   double width, double height) {
    const double longerSide = std::max(width, height);
    std::vector<DecisionMarker> markers;
    markers.reserve(decisions.size());
    for (const auto& decision : decisions) {
        markers.push_back({decision, {decision.x * width, decision.y * height}, decision.radius * longerSide});
    }
    return markers;
}

}  // namespace zr::workspace
