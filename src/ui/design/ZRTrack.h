#pragma once
// The colouring of a slider's track.
#include <QColor>

#include <vector>

namespace zr::ui::design {

enum class ZRTrack { accent, temperature, brightness, skinSaturation, irisSaturation };

// The track's colours, first to last; none for the accent.
const std::vector<QColor>* ramp(ZRTrack track);
// The track's colour at position x (clamped to 0…1): the accent, or the ramp interpolated
// between its two nearest colours.
QColor color(ZRTrack track, double x);

}  // namespace zr::ui::design
