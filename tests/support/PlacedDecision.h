#pragma once
// A heal decision placed at (x, y) with radius r, all in fractions of the working size.
#include "corrections/planner/HealDecision.h"

namespace zr::corrections::test {

inline HealDecision placedDecision(double x, double y, double radius, HealDecision::Kind kind,
                                   HealDecision::Outcome outcome) {
    HealDecision d;
    d.x = x;
    d.y = y;
    d.radius = radius;
    d.kind = kind;
    d.outcome = outcome;
    return d;
}

}  // namespace zr::corrections::test
