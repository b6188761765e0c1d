/*
 * Draws one line of text centred in a capsule of fixed height. A new text also renews the
 * accessible name and the layout, while a new tint just repaints. Size hints and painting use the
 * same font and padding, so the text fits at the hinted width and is shortened below it.
 */
#include "ui/design/ZRBadge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {
namespace {

constexpr double horizontalPadding = 6;
constexpr int badgeHeight = 16;

}  // namespace

ZRBadge::ZRBadge(const QString& text, const QColor& tint, QWidget* parent) : QWidget(parent), text_(text), tint_(tint) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void ZRBadge::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ZRBadge::setTint(const QColor& tint) {
    if (tint == tint_) return;
    tint_ = tint;
    update();
}

QSize ZRBadge::sizeHint() const {
    // Rounded up so a fraction of a pixel does not cost a letter: 20.3 of text plus 12 of padding
    // gives 33.
    return {int(std::ceil(QFontMetricsF(ZRFont::micro()).horizontalAdvance(text_) + 2 * horizontalPadding)),
            badgeHeight};
}

QSize ZRBadge::minimumSizeHint() const {
    // Leaves room for the ellipsis alone.
    const double ellipsis = QFontMetricsF(ZRFont::micro()).horizontalAdvance(QStringLiteral("…"));
    return {int(std::ceil(ellipsis + 2 * horizontalPadding)), badgeHeight};
}

void ZRBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A taller widget keeps the capsule in its middle: at height 20 it starts at 2.
    const QRectF shape(0, (height() - badgeHeight) / 2.0, width(), badgeHeight);
    QPainterPath capsule;
    capsule.addRoundedRect(shape, badgeHeight / 2.0, badgeHeight / 2.0);
    painter.fillPath(capsule, withOpacity(tint_, 0.14));
    const QFont font = ZRFont::micro();
    painter.setFont(font);
    painter.setPen(tint_);
    const QRectF label = shape.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(text_, Qt::ElideRight, label.width()));
}

}  // namespace zr::ui::design
