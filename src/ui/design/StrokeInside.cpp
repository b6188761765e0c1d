/*
 * Moves a rounded outline inward by half its pen's width before drawing it.
 */
#include "ui/design/StrokeInside.h"

#include <QPainter>

#include <algorithm>

namespace zr::ui::design {

void strokeInside(QPainter& painter, const QRectF& shape, double radius, const QPen& pen) {
    const double half = pen.widthF() / 2;
    // Radius 8 with a pen of 1 gives 7.5; smaller radii stop at 0.
    const double corner = std::max(0.0, radius - half);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shape.adjusted(half, half, -half, -half), corner, corner);
}

}  // namespace zr::ui::design
