/*
 * Paints a card from back to front, shadow, fill and then border, between a save and a restore, so
 * the caller's painter state comes back unchanged.
 */
#include "ui/design/CardBody.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/design/Shadow.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {

void paintCardBody(QPainter& painter, const QRectF& shape, const CardBody& body) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (body.shadow.isValid()) {
        painter.save();
        painter.setOpacity(painter.opacity() * body.shadowOpacity);
        paintShadow(painter, shape, body.radius, body.shadow, body.shadowBlur, body.shadowOffset);
        painter.restore();
    }
    QPainterPath path;
    path.addRoundedRect(shape, body.radius, body.radius);
    painter.fillPath(path, body.fill);
    QPainterPath border;
    // Half a point in on each side, so the 1-pt pen centred on this path stays within the shape; a
    // radius of 12 becomes 11.5 to keep the corners parallel.
    border.addRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), body.radius - 0.5, body.radius - 0.5);
    painter.setPen(body.edge ? QPen(*body.edge, 1) : QPen(QBrush(ZRPalette::sheen(shape)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
    painter.restore();
}

}  // namespace zr::ui::design
