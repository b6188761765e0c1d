#pragma once
// The round knob of the sliders: halo, focus ring, gradient face with a rim, the centre dot and
// its shadow; larger while held. Held, hovered and focused come in as levels 0…1, so a knob
// easing between states blends its halo, ring, glow and scale.
#include <QColor>
#include <QPointF>

class QPainter;

namespace zr::ui::design {

struct ZRThumb {
    // How far each state has come in: 0 out, 1 in.
    struct Levels {
        double live = 0;
        double hovering = 0;
        double focused = 0;
        friend bool operator==(const Levels&, const Levels&) = default;
    };

    double size = 14;  // knob diameter, points
    QColor dot;
    Levels levels;
    bool enabled = true;

    // Paints the knob centred on `centre`; it reaches size / 2 + 6 (the halo) around it.
    void paint(QPainter& painter, QPointF centre) const;
};

}  // namespace zr::ui::design
