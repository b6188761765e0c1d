#pragma once
// The heal decisions of a photograph as the decision-map overlay draws them: each decision with
// its centre and radius in the pixels of the photograph's source.
#include <vector>

#include "corrections/planner/HealDecision.h"

namespace zr::workspace {

// What the heal stage decided about one mark, as the views read it.
using HealDecision = corrections::HealDecision;

struct DecisionMarker {
    struct Point {
        double x = 0;
        double y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };

    HealDecision decision;
    Point center;       // image pixels
    double radius = 0;  // image pixels
    friend bool operator==(const DecisionMarker&, const DecisionMarker&) = default;
};

// The decision map's legend: how many markers of each outcome, kept marks split by kind; marks
// removed with the brush count apart from the automatic ones.
struct DecisionCounts {
    int healed = 0;
    int moles = 0;
    int freckles = 0;
    int protected_ = 0;
    int manual = 0;
    friend bool operator==(const DecisionCounts&, const DecisionCounts&) = default;
};

DecisionCounts countDecisions(const std::vector<DecisionMarker>& markers);

// One marker per decision, in the decisions' order, on a width × height image: the centre is
// the decision's position times the image size, the radius its radius times the longer side.
std::vector<DecisionMarker> decisionMarkersInImage(const std::vector<corrections::HealDecision>& decisions,
                                                   double width, double height);

}  // namespace zr::workspace
