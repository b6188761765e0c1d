#pragma once
// The heal decisions as the canvas's decision map reads and changes them, asked on the main
// thread. The workspace gives it beside the picture; tests give a fake.
#include <vector>

#include "workspace/DecisionMap.h"

namespace zr::workspace {

class DecisionMapSource {
public:
    virtual ~DecisionMapSource() = default;
    // The map is switched on and the open photograph's corrections are built.
    virtual bool canShowDecisionMap() const = 0;
    // Every decision of the open photograph in image pixels (y up); empty while the map cannot
    // be shown.
    virtual std::vector<DecisionMarker> decisionMarkers() const = 0;
    virtual void toggleDecisionMap() = 0;
    // Reverses the marker's decision.
    virtual void toggleDecision(const DecisionMarker& marker) = 0;
    // A removal mark at an image point, sized by the workspace.
    virtual void addRemovalMark(double x, double y) = 0;
};

}  // namespace zr::workspace
