/*
 * Fills and outlines rounded shapes, and toggles the visibility of widgets.
 */
#include "ui/editor/detail/EditorPaint.h"

#include <QPainter>
#include <QPen>

#include "ui/design/StrokeInside.h"

namespace zr::ui::editor::detail {

void paintRounded(QPainter& painter, const QRectF& shape, double radius, const QBrush& fill, const QBrush& border) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill has no pen, so the only outline is the one strokeInside adds.
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, radius, radius);
    if (border.style() != Qt::NoBrush) {
        design::strokeInside(painter, shape, radius, QPen(border, 1));
    }
    painter.restore();
}

void paintCapsule(QPainter& painter, const QRectF& shape, const QBrush& fill, const QBrush& border) {
    // A shape 24 high gets a radius of 12, which turns its ends into half circles.
    paintRounded(painter, shape, shape.height() / 2, fill, border);
}

}  // namespace zr::ui::editor::detail

#include <QWidget>

#include "ui/design/Metrics.h"

namespace zr::ui::editor::detail {

// A child that was never shown also counts as hidden; the attribute singles out an explicit show
// or hide call.
void showIf(QWidget* widget, bool shown) {
    if (!shown)
        widget->hide();
    else if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
        widget->show();
}

}  // namespace zr::ui::editor::detail
