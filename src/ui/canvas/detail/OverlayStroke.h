#pragma once
// The overlays' strokes: a soft black shadow stands in as the same outline widened by the
// shadow's blur on each side, at a share of its opacity, under the coloured stroke.
#include <QColor>
#include <QPainter>
#include <QPen>

#include "ui/design/ZRPalette.h"

namespace zr::ui::canvas::detail {

inline constexpr double shadowBlur = 1.2;
// A blurred shadow's ink spreads over twice its blur: on average about half its opacity shows.
inline constexpr double shadowShare = 0.5;

inline QPen shadowPen(const QPen& pen, double shadowOpacity) {
    QPen shadow(design::withOpacity(design::ZRPalette::black(), shadowOpacity * shadowShare),
                pen.widthF() + 2 * shadowBlur);
    shadow.setCapStyle(pen.capStyle());
    shadow.setJoinStyle(pen.joinStyle());
    return shadow;
}

// Draws `draw` once with the shadow pen, then with `pen`; no fill.
template <class Draw>
void strokeWithShadow(QPainter& painter, const QPen& pen, double shadowOpacity, Draw&& draw) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(shadowPen(pen, shadowOpacity));
    draw();
    painter.setPen(pen);
    draw();
}

}  // namespace zr::ui::canvas::detail
