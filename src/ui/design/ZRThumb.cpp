/*
 * Paints a slider knob from back to front: halo, focus ring, shadow, face, rims and centre dot.
 * The painter is first moved to the knob's centre, so each circle is placed by its diameter alone.
 * Three levels held within 0…1 blend the states, and nothing is kept between calls.
 */
#include "ui/design/ZRThumb.h"

#include <QPainter>

#include <algorithm>

#include "ui/design/Shadow.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {

void ZRThumb::paint(QPainter& painter, QPointF centre) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    const double live = std::clamp(levels.live, 0.0, 1.0);
    const double hovering = std::clamp(levels.hovering, 0.0, 1.0);
    const double focused = std::clamp(levels.focused, 0.0, 1.0);
    // Scaling after the move keeps the centre in place and enlarges everything drawn below: a 14
    // point knob held fully measures 15.68.
    if (live > 0) painter.scale(1 + 0.12 * live, 1 + 0.12 * live);
    const auto circle = [](double diameter) { return QRectF(-diameter / 2, -diameter / 2, diameter, diameter); };

    // Held wins over hovered: the halo goes from 9 % to 22 % as the hold comes in.
    const double halo = 0.22 * live + 0.09 * hovering * (1 - live);
    if (halo > 0.001) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(ZRPalette::accent(), halo));
        painter.drawEllipse(circle(size + 12));
    }
    // The ring is for focus at rest: a hold fades it out.
    const double ring = focused * (1 - live);
    if (ring > 0.001) {
        painter.setPen(QPen(withOpacity(ZRPalette::accent(), 0.9 * ring), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle(size + 6));
    }
    const QRectF knob = circle(size);
    if (enabled) paintShadow(painter, knob, size / 2, whiteLevel(0, 0.5), 2.5, QPointF(0, 1.5));
    painter.setPen(Qt::NoPen);
    if (enabled) {
        QLinearGradient face(knob.topLeft(), knob.bottomLeft());
        face.setColorAt(0, ZRPalette::knobTop());
        face.setColorAt(1, ZRPalette::knobBottom());
        painter.setBrush(face);
    } else {
        // Disabled, the knob is one flat grey, with no shadow and no gloss.
        painter.setBrush(whiteLevel(0.5));
    }
    painter.drawEllipse(knob);
    if (enabled) {
        // The glossy rim, set in by half a point.
        const QRectF rim = knob.adjusted(0.5 + 0.375, 0.5 + 0.375, -0.875, -0.875);
        QLinearGradient gloss(rim.topLeft(), rim.bottomLeft());
        gloss.setColorAt(0, whiteLevel(1, 0.9));
        gloss.setColorAt(1, whiteLevel(1, 0.15 * 0.9));
        painter.setPen(QPen(QBrush(gloss), 0.75));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(rim);
    }
    painter.setPen(QPen(whiteLevel(0, 0.38), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(knob.adjusted(0.25, 0.25, -0.25, -0.25));

    const QRectF dotRect = circle(0.32 * size);
    if (live > 0.001) {
        // Faded through the painter, so one blurred glow serves every step of the ease.
        const double opacity = painter.opacity();
        // Multiplied so that an opacity set by the caller still counts, and put back afterwards so
        // that the dot itself does not fade with the hold.
        painter.setOpacity(opacity * live);
        paintShadow(painter, dotRect, dotRect.width() / 2, withOpacity(dot, 0.9), 2, QPointF());
        painter.setOpacity(opacity);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(dotRect);
    painter.setPen(QPen(whiteLevel(0, 0.28), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(dotRect.adjusted(0.25, 0.25, -0.25, -0.25));
    painter.restore();
}

}  // namespace zr::ui::design
