/*
 * Converts between slider values and positions from 0 to 1, and decides which values a gesture may
 * yield. proposal turns a fraction of the track into a value, with coarse steps or snapping;
 * settle clamps and rounds a proposed value and returns none when nothing would change.
 */
#include "ui/design/SliderScale.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace zr::ui::design {
namespace {

constexpr double magnet = 0.012;

}  // namespace

// The floor keeps position from dividing by zero when the range is empty.
double SliderScale::safeSpan() const { return std::max(span(), 1e-9); }

double SliderScale::position(double value) const { return std::clamp((value - lo) / safeSpan(), 0.0, 1.0); }

double SliderScale::anchor() const {
    if (origin) return position(*origin);
    if (!bipolar) return 0;
    // Zero, or the bound nearest to it: a range from 10 to 50 is anchored at 10.
    const double zero = lo > 0 ? lo : (hi < 0 ? hi : 0.0);
    return position(zero);
}

std::optional<double> SliderScale::mark() const {
    const double at = position(defaultValue);
    if (!origin && !bipolar && std::abs(at) < 0.001) return std::nullopt;
    return at;
}

double SliderScale::quantum() const { return span() <= 1e-9 ? 1e-12 : span() / 1000; }

std::optional<double> SliderScale::settle(double proposed, double current) const {
    if (!std::isfinite(proposed)) return std::nullopt;
    const double q = quantum();
    const double top = std::max(lo, hi);
    double value = std::clamp(proposed, lo, top);
    // The grid starts at lo, not at zero: from 0 with a span of 100, 33.333 becomes 33.3. Rounding
    // can step past the top, hence the second clamp.
    value = lo + std::round((value - lo) / q) * q;
    value = std::clamp(value, lo, top);
    if (!std::isfinite(value)) return std::nullopt;  // a range with a bound that is no number
    if (std::isfinite(current) && std::abs(value - current) <= q / 2) return std::nullopt;
    return value;
}

double SliderScale::proposal(double fraction, ZRMove move, ZRModifiers modifiers) const {
    const double r = safeSpan();
    const double candidate = lo + fraction * r;
    // Shift comes first, so tenths are never pulled by the magnet: 0.34 of a span of 100 from 0
    // gives 30.
    if (modifiers.shift) {
        const double tenth = r / 10;
        return lo + std::round((candidate - lo) / tenth) * tenth;
    }
    if (move == ZRMove::drag && !modifiers.alt) {
        const double target = origin ? *origin : (bipolar ? 0.0 : defaultValue);
        // Tested before the low end, so a target close to lo wins over it.
        if (std::abs(fraction - position(target)) < magnet) return target;
        if (hasOffText && fraction < magnet) return lo;
    }
    return candidate;
}

bool SliderScale::isModified(double value) const {
    // Half a quantum, the same tolerance settle uses for an unchanged value.
    const double tolerance = span() <= 1e-9 ? 5e-13 : span() / 2000;
    return std::abs(value - defaultValue) > tolerance && !isOff(value);
}

QString hundredthsText(double value) {
    const double hundredths = std::round(value * 100);
    if (!std::isfinite(hundredths)) return QString();
    return QString::number(static_cast<long long>(hundredths));
}

}  // namespace zr::ui::design
