#pragma once
// The round knob of the sliders: halo, focus ring, gradient face with a rim, the centre dot and
// its shadow; larger while held.
#include <QColor>
#include <QPointF>

class QPainter;

namespace zr::ui::design {

struct ZRThumb {
    double size = 14;  // knob diameter, points
    QColor dot;
    bool live = false;
    bool hovering = false;
    bool focused = false;
    bool enabled = true;

    // Paints the knob centred on `centre`; it reaches size / 2 + 6 (the halo) around it.
    void paint(QPainter& painter, QPointF centre) const;
};

}  // namespace zr::ui::design
