/*
 * Paints the two layers of a slider's groove, each with a vertical gradient over the bar's height.
 * The caller draws its fill between the two calls; with the edge drawn first, the fill would cover
 * it.
 */
#include "ui/design/detail/SliderGroove.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "ui/design/StrokeInside.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design::detail {

void paintGrooveBed(QPainter& painter, const QRectF& bar) {
    QPainterPath shape;
    // Half the height as radius rounds the ends fully.
    shape.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    QLinearGradient bed(bar.topLeft(), bar.bottomLeft());
    bed.setColorAt(0, whiteLevel(1, 0.025));
    bed.setColorAt(1, whiteLevel(1, 0.095));
    painter.fillPath(shape, bed);
}

void paintGrooveEdge(QPainter& painter, const QRectF& bar) {
    QLinearGradient edge(bar.topLeft(), bar.bottomLeft());
    edge.setColorAt(0, whiteLevel(0, 0.5));
    edge.setColorAt(1, whiteLevel(1, 0.09));
    strokeInside(painter, bar, bar.height() / 2, QPen(QBrush(edge), 0.5));
}

}  // namespace zr::ui::design::detail
