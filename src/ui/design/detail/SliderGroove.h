#pragma once
// The groove both sliders draw their values in: a bed lighter toward the bottom, as if sunk into
// the panel, under everything, and an edge darker at the top, over the fill.
#include <QRectF>

class QPainter;

namespace zr::ui::design::detail {

// `bar` is the groove's whole shape; its ends are round.
void paintGrooveBed(QPainter& painter, const QRectF& bar);
void paintGrooveEdge(QPainter& painter, const QRectF& bar);

}  // namespace zr::ui::design::detail
