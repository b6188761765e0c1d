/*
 * Fills the area being repainted, then draws a line one unit wide down the left side, or the right
 * side when the layout runs right to left.
 */
#include "ui/design/ZRPanelBackground.h"

#include <QPaintEvent>
#include <QPainter>

#include "ui/design/ZRPalette.h"

namespace zr::ui::design {

// Qt no longer erases the widget before painting, so paintEvent must cover every exposed pixel
// itself.
ZRPanelBackground::ZRPanelBackground(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void ZRPanelBackground::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), ZRPalette::sheet());
    const QRectF edge =
        layoutDirection() == Qt::RightToLeft ? QRectF(width() - 1, 0, 1, height()) : QRectF(0, 0, 1, height());
    painter.fillRect(edge, ZRPalette::shadow());
}

}  // namespace zr::ui::design
