/*
 * Draws a symbol as a clickable button of fixed square size, with a darker tint while pressed and
 * a thin outline while focused. Click handling comes from QAbstractButton; setSymbol() changes the
 * look without touching the size.
 */
#include "ui/feedback/detail/SymbolButton.h"

#include <QPainter>

#include <cmath>

#include "ui/design/ZRSymbol.h"

namespace zr::ui::feedback::detail {

SymbolButton::SymbolButton(const QString& symbol, const QColor& tint, double side, const QString& label,
                           QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), tint_(tint), side_(side) {
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, while a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void SymbolButton::setSymbol(const QString& symbol, const QColor& tint) {
    if (symbol == symbol_ && tint == tint_) return;
    symbol_ = symbol;
    tint_ = tint;
    update();
}

QSize SymbolButton::sizeHint() const {
    // Rounded up so a fractional side is not cut: 15.5 gives 16.
    const int side = static_cast<int>(std::ceil(side_));
    return {side, side};
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = tint_;
    if (isDown()) tint = tint.darker(125);
    design::ZRSymbol::paint(painter, QRectF(rect()), symbol_, tint);
    if (hasFocus()) {
        painter.setPen(QPen(tint_, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inwards keeps the 1-wide line inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

}  // namespace zr::ui::feedback::detail
