#include "ui/design/ZRCard.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/design/Shadow.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {
namespace {

constexpr int contentPadding = 14;
constexpr double cornerRadius = 12;
constexpr int shadowBlur = 6;
constexpr int shadowDrop = 2;

}  // namespace

QMargins ZRCard::shadowRoom() { return {shadowBlur, shadowBlur - shadowDrop, shadowBlur, shadowBlur + shadowDrop}; }

ZRCard::ZRCard(QWidget* content, QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(shadowRoom() +
                                QMargins(contentPadding, contentPadding, contentPadding, contentPadding));
    if (content != nullptr) addContent(content);
}

void ZRCard::addContent(QWidget* content) { layout_->addWidget(content); }

void ZRCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(cardRect());
    paintShadow(painter, shape, cornerRadius, withOpacity(QColor(Qt::black), 0.25), shadowBlur, QPointF(0, shadowDrop));
    QPainterPath path;
    path.addRoundedRect(shape, cornerRadius, cornerRadius);
    painter.fillPath(path, ZRPalette::card());
    painter.setPen(QPen(QBrush(ZRPalette::sheen(shape)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
}

}  // namespace zr::ui::design
