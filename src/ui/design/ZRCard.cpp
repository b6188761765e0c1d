/*
 * Lays content out in a column inside a painted card. The shadow's room is computed once and used
 * for both the layout margins and cardRect(), so the painted edge and the content move together
 * when the blur or drop changes.
 */
#include "ui/design/ZRCard.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/design/CardBody.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {
namespace {

constexpr int contentPadding = 14;
constexpr double cornerRadius = 12;
constexpr int shadowBlur = 6;
constexpr int shadowDrop = 2;

}  // namespace

// With a blur of 6 and a drop of 2 this gives 6 left, 4 above, 6 right and 8 below.
QMargins ZRCard::shadowRoom() { return {shadowBlur, shadowBlur - shadowDrop, shadowBlur, shadowBlur + shadowDrop}; }

ZRCard::ZRCard(QWidget* content, QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    // Shadow room plus padding: 20 left, 18 above, 20 right and 22 below.
    layout_->setContentsMargins(shadowRoom() +
                                QMargins(contentPadding, contentPadding, contentPadding, contentPadding));
    if (content != nullptr) addContent(content);
}

void ZRCard::addContent(QWidget* content) { layout_->addWidget(content); }

void ZRCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    CardBody body;
    body.radius = cornerRadius;
    body.shadow = withOpacity(QColor(Qt::black), 0.25);
    body.shadowBlur = shadowBlur;
    body.shadowOffset = QPointF(0, shadowDrop);
    body.fill = ZRPalette::card();
    paintCardBody(painter, QRectF(cardRect()), body);
}

}  // namespace zr::ui::design
