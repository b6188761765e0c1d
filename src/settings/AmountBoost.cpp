/*
 * Raises an amount by a curve chosen per tool, and finds the amount that yields a wanted boosted
 * value. Up to the curve's threshold an amount passes unchanged; above it a factor grows from 1 to
 * 1 plus the gain at full amount.
 */
#include "settings/AmountBoost.h"

#include <algorithm>
#include <cmath>

namespace zr::settings {
namespace {

// Above 1, so the added part starts with zero slope and the curve leaves the threshold without a
// kink.
constexpr double boostExponent = 1.6;
constexpr int inversionSteps = 60;

double clampUnit(double value) {
    if (value <= 0) return 0;
    return value > 1 ? 1 : value;
}

double boostAbove(const BoostCurve& curve, double t) {
    if (t <= curve.threshold) return t;
    double span = 1.0 - curve.threshold;
    // With threshold 0.5 and gain 5, an amount of 0.75 gives reach 0.5, a factor of about 2.65 and
    // a result of about 1.99.
    double reach = std::min(1.0, (t - curve.threshold) / span);
    return t * (1.0 + curve.gain * std::pow(reach, boostExponent));
}

}  // namespace

BoostCurve boostCurve(DavurodTool tool) {
    switch (tool) {
        case DavurodTool::heal:
        case DavurodTool::skinTone:
            return {};
        case DavurodTool::dodgeBurn:
            return {true, 0.55, 3};
        // The gains of the two mild curves are the largest factor minus one, rounded as doubles.
        case DavurodTool::mattify:
            return {true, 0.5, 1.2 - 1.0};
        case DavurodTool::eyeWhites:
            return {true, 0.55, 3};
        case DavurodTool::eyeBrilliance:
            return {true, 0.5, 5};
        case DavurodTool::teeth:
            return {true, 0.65, 3};
        case DavurodTool::volume:
            return {true, 0, 3.5};
        case DavurodTool::backdrop:
            return {true, 0.7, 2.2 - 1.0};
        case DavurodTool::fabric:
            return {true, 0.45, 2.5};
    }
    return {};
}

double amountBoost(DavurodTool tool, double t) {
    BoostCurve curve = boostCurve(tool);
    return curve.boosted ? boostAbove(curve, t) : t;
}

double invertAmountBoost(DavurodTool tool, double wanted) {
    BoostCurve curve = boostCurve(tool);
    if (!curve.boosted || wanted <= curve.threshold) return clampUnit(wanted);
    double lo = curve.threshold;
    double hi = 1;
    // The curve rises throughout this interval, so bisection works; 60 halvings shrink it below a
    // double's spacing near 1. A value beyond the curve's top, such as 7 where the top is 6, ends
    // at 1.
    for (int i = 0; i < inversionSteps; ++i) {
        double mid = (hi + lo) * 0.5;
        if (wanted > boostAbove(curve, mid)) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return clampUnit((hi + lo) * 0.5);
}

}  // namespace zr::settings
