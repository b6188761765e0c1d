#pragma once
// The one way a rounded shape gets its outline: the pen's whole width lies inside the shape's
// edge (a pen straddles its path, so the path goes half a width in, and the corner with it), so
// an outline never spills onto a neighbour or past a fill of the same shape.
#include <QPen>
#include <QRectF>

class QPainter;

namespace zr::ui::design {

// Strokes `shape`, whose corners have `radius`, with `pen` inside its edge; the brush is none
// afterwards.
void strokeInside(QPainter& painter, const QRectF& shape, double radius, const QPen& pen);

}  // namespace zr::ui::design
