#pragma once
// The value slider's arithmetic: where a value stands on the track, where the fill starts, where
// the default mark goes, what a pointer position or a typed number sets, and when a change is
// worth writing. Every change is clamped to the range and rounded to 1/1000 of it.
#include <optional>

#include "ui/design/ZRSurface.h"

namespace zr::ui::design {

class SliderScale {
public:
    double lo = 0;
    double hi = 1;
    double defaultValue = 0;
    bool bipolar = false;
    std::optional<double> origin;
    bool hasOffText = false;

    // R, and R floored at 1e-9 for divisions.
    double span() const { return hi - lo; }
    double safeSpan() const;
    // The value's place on the track, 0…1.
    double position(double value) const;
    // Where the fill starts, 0…1.
    double anchor() const;
    // Where the default mark stands, or none when it is left out.
    std::optional<double> mark() const;
    // The step every change is rounded to.
    double quantum() const;
    // `proposed` clamped and rounded to the quantum from `lo`; none when it is not finite or
    // lands within half a quantum of `current` (nothing to write).
    std::optional<double> settle(double proposed, double current) const;
    // The value a pointer at track position `fraction` proposes (before settling).
    double proposal(double fraction, ZRMove move, ZRModifiers modifiers) const;
    // Below 0.005 with an off text, the slider is off.
    bool isOff(double value) const { return hasOffText && value < 0.005; }
    // The pill shows the value as changed from its default.
    bool isModified(double value) const;
};

// Whole hundredths, rounded half away from zero, with an ASCII hyphen: 0.35 → "35", −0.126 → "-13".
QString hundredthsText(double value);

}  // namespace zr::ui::design
