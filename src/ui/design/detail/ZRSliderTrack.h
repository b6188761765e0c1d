#pragma once
// The value slider's drawn track: bar, ramp, fill with its highlight and glow, outline, default
// mark and thumb, inside a frame 20 points high.
#include <QRectF>

#include <optional>

#include "ui/design/ZRThumb.h"
#include "ui/design/ZRTrack.h"

class QPainter;

namespace zr::ui::design::detail {

struct ZRSliderTrack {
    double position = 0;  // where the thumb stands, 0…1
    double anchor = 0;    // where the fill starts, 0…1
    std::optional<double> mark;
    ZRTrack track = ZRTrack::accent;
    double thumb = 14;           // thumb diameter
    double bar = 5;              // bar thickness
    double intensity = 0.8;      // fill opacity at rest on the accent ramps
    ZRThumb::Levels knobLevels;  // the thumb's eased states; the fill glows with the hold
    bool enabled = true;

    // The inset of the track's ends: half the thumb and a point.
    double inset() const { return thumb / 2 + 1; }
    double pointAt(const QRectF& frame, double fraction) const;
    void paint(QPainter& painter, const QRectF& frame) const;
};

}  // namespace zr::ui::design::detail
