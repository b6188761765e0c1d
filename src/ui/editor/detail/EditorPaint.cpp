#include "ui/editor/detail/EditorPaint.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace zr::ui::editor::detail {

void paintRounded(QPainter& painter, const QRectF& shape, double radius, const QBrush& fill, const QBrush& border) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, radius, radius);
    if (border.style() != Qt::NoBrush) {
        // The pen straddles its path: half a point in keeps the whole line inside the shape.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(border, 1));
        const QRectF inner = shape.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(inner, std::max(0.0, radius - 0.5), std::max(0.0, radius - 0.5));
    }
    painter.restore();
}

void paintCapsule(QPainter& painter, const QRectF& shape, const QBrush& fill, const QBrush& border) {
    paintRounded(painter, shape, shape.height() / 2, fill, border);
}

}  // namespace zr::ui::editor::detail

#include <QWidget>

#include "ui/design/Metrics.h"

namespace zr::ui::editor::detail {

void showIf(QWidget* widget, bool shown) {
    if (!shown)
        widget->hide();
    else if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
        widget->show();
}

}  // namespace zr::ui::editor::detail
