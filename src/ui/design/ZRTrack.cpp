/*
 * Picks the colours of a slider's track and samples them at a point. `ramp` maps a track to its
 * palette list, and `color` blends the two neighbours around the position, with the plain accent
 * standing in where there is no ramp.
 */
#include "ui/design/ZRTrack.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/design/ZRPalette.h"

namespace zr::ui::design {
const std::vector<QColor>* ramp(ZRTrack track) {
    switch (track) {
        case ZRTrack::accent:
            return nullptr;
        case ZRTrack::temperature:
            return &ZRPalette::temperatureRamp();
        case ZRTrack::brightness:
            return &ZRPalette::brightnessRamp();
        case ZRTrack::skinSaturation:
            return &ZRPalette::skinSaturationRamp();
        case ZRTrack::irisSaturation:
            return &ZRPalette::irisSaturationRamp();
    }
    return nullptr;
}

QColor color(ZRTrack track, double x) {
    const std::vector<QColor>* colours = ramp(track);
    // With fewer than two colours, the unsigned `size() - 2` below would wrap around.
    if (colours == nullptr || colours->size() < 2) return ZRPalette::accent();
    // NaN would pass std::clamp untouched; it counts as the start.
    const double position = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
    const double t = double(colours->size() - 1) * position;
    // The cap keeps `i + 1` inside the list at the far end: with five colours and x = 1, t is 4, i
    // is 3 and the weight is 1.
    const std::size_t i = std::min(colours->size() - 2, static_cast<std::size_t>(std::floor(t)));
    const double weight = t - double(i);
    const QColor from = (*colours)[i].toRgb();
    const QColor to = (*colours)[i + 1].toRgb();
    return blended(from, to, weight);
}

}  // namespace zr::ui::design
