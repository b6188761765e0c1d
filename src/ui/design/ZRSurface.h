#pragma once
// What a slider-like control asks of the surface laid over it: its geometry, whether it takes
// input, where its thumbs stand, and the operations that change its value.
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <vector>

#include "ui/design/ZRSurfaceState.h"

namespace zr::ui::design {

// The surface's geometry: a horizontal track whose usable length is the width less `amount` at
// each end, or a dial that `amount` points of pointer travel turn by 1.
struct ZRSurfaceKind {
    enum class Shape { track, dial };
    Shape shape = Shape::track;
    double amount = 0;

    static ZRSurfaceKind track(double inset) { return {Shape::track, inset}; }
    static ZRSurfaceKind dial(double travel) { return {Shape::dial, travel}; }
    bool isTrack() const { return shape == Shape::track; }
};

// How a value change was made: a press away from the thumb, or a pointer drag.
enum class ZRMove { jump, drag };

// The modifier keys of an event (Alt stands for the fine mode).
struct ZRModifiers {
    bool shift = false;
    bool alt = false;
    bool control = false;
};

struct ZRSurface {
    ZRSurfaceKind kind = ZRSurfaceKind::track(8);
    bool enabled = true;
    QString help;
    bool scrolls = true;
    bool hoverScroll = false;
    // Thumb positions, fractions 0…1 in thumb order; asked afresh on every press and drag.
    std::function<std::vector<double>()> positions;
    std::function<void(int index, double fraction, ZRMove, ZRModifiers)> move;
    std::function<void(int index, double steps)> nudge;
    std::function<void()> reset;
    // A late single click at a point of a view of a size; empty: single clicks are not reported.
    std::function<void(QPointF point, QSizeF size)> click;
    std::function<void(const ZRSurfaceState&)> changed;
};

}  // namespace zr::ui::design
