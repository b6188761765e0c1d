/*
 * Draws a symbol with an optional text and works in one of two sizing modes: with side_ at 0 the
 * measures follow the font, and with side_ above 0 the symbol fills the widget. symbolSide serves
 * both sizeHint and paintEvent, so the room asked for and the room drawn in agree. A new symbol or
 * colour schedules a repaint only, because neither takes part in the size.
 */
#include "ui/design/ZRPlainButton.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "ui/design/ZRSymbol.h"
#include "ui/design/detail/KeyboardFocus.h"

namespace zr::ui::design {
namespace {

constexpr double textGap = 5;

}  // namespace

ZRPlainButton::ZRPlainButton(const QString& symbol, const QString& text, const TextStyle& style, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), color_(style.color) {
    setFont(style.font);
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button but a click does not focus it, so the focus stays where it was.
    setFocusPolicy(Qt::TabFocus);
    if (!text.isEmpty()) setAccessibleName(text);
}

ZRPlainButton::ZRPlainButton(const QString& symbol, double side, const QColor& color, const QString& help,
                             QWidget* parent)
    : ZRPlainButton(symbol, QString(), TextStyle{QFont(), color}, parent) {
    // The delegated constructor ran with side_ still 0; it must be set before sizeHint is asked
    // for the fixed size.
    side_ = side;
    setAccessibleName(help);
    setFixedSize(sizeHint());
}

void ZRPlainButton::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void ZRPlainButton::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void ZRPlainButton::setHelp(const QString& help) {
    setToolTip(help);
    if (text().isEmpty()) setAccessibleName(help);
}

double ZRPlainButton::symbolSide() const {
    return side_ > 0 ? side_ : std::round(QFontMetricsF(font()).height() * 0.8);
}

QSize ZRPlainButton::sizeHint() const {
    if (side_ > 0) {
        const int side = static_cast<int>(std::ceil(side_));
        return {side, side};
    }
    const QFontMetricsF metrics(font());
    double width = symbolSide();
    if (!text().isEmpty()) width += textGap + metrics.horizontalAdvance(text());
    return {int(std::ceil(width)) + 2, int(std::ceil(metrics.height())) + 2};
}

void ZRPlainButton::focusInEvent(QFocusEvent* event) {
    focusRing_ = detail::focusRingShows(event->reason(), focusRing_);
    QAbstractButton::focusInEvent(event);
}

void ZRPlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = color_;
    if (isDown()) ink.setAlphaF(ink.alphaF() * 0.7f);
    const double side = symbolSide();
    const QRectF mark = side_ > 0 ? QRectF(rect()) : QRectF(1, (height() - side) / 2, side, side);
    ZRSymbol::paint(painter, mark, symbol_, ink);
    if (hasFocus() && focusRing_) {
        painter.setPen(QPen(color_, 1));
        painter.setBrush(Qt::NoBrush);
        // The half-unit inset keeps the whole 1-wide pen stroke inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    if (text().isEmpty()) return;
    painter.setPen(ink);
    painter.setFont(font());
    // At width 100 with a symbol of 16, the text starts at 22 and has 78 left. At the hinted width
    // this is at least one more than the text needs, so eliding starts only when the button is
    // squeezed.
    const QRectF area(1 + side + textGap, 0, width() - side - textGap - 1, height());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, area.width()));
}

}  // namespace zr::ui::design
