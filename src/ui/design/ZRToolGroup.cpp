/*
 * Lays small tool widgets side by side and paints one rounded plate with a hairline edge behind
 * them. The fixed size policy ties the group to its layout's size hint, so each added tool widens
 * it.
 */
#include "ui/design/ZRToolGroup.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "ui/design/StrokeInside.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {

ZRToolGroup::ZRToolGroup(QWidget* parent) : QWidget(parent), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(3, 3, 3, 3);
    row_->setSpacing(2);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ZRToolGroup::addTool(QWidget* tool) { row_->addWidget(tool, 0, Qt::AlignVCenter); }

void ZRToolGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(rect());
    // Half the shorter side makes the ends full semicircles: 13 for a group 90 by 26.
    const double radius = std::min(shape.width(), shape.height()) / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(shape, radius, radius);
    painter.fillPath(capsule, whiteLevel(1, 0.045));
    strokeInside(painter, shape, radius, QPen(ZRPalette::hairline(), 1));
}

}  // namespace zr::ui::design
