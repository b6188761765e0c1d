/*
 * Draws a symbol and an optional text in one ink, with the symbol sized from the font. sizeHint
 * and paintEvent share symbolSide and the gap, so the text has room at the hinted size and is
 * elided at the right when the button is narrower.
 */
#include "ui/editor/detail/PlainButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "ui/design/FocusRing.h"
#include "ui/design/ZRSymbol.h"

namespace zr::ui::editor::detail {

namespace {
constexpr double gap = 5;
}

PlainButton::PlainButton(const QString& symbol, const QString& text, const QFont& font, const QColor& color,
                         QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), color_(color) {
    setFont(font);
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, while a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    design::FocusRingFrame::attach(this, 4);
    if (!text.isEmpty()) setAccessibleName(text);
}

void PlainButton::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void PlainButton::setHelp(const QString& help) {
    setToolTip(help);
    if (text().isEmpty()) setAccessibleName(help);
}

// A font height of 20 gives a side of 16.
double PlainButton::symbolSide() const { return std::round(QFontMetricsF(font()).height() * 0.8); }

QSize PlainButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    double width = symbolSide();
    if (!text().isEmpty()) width += gap + metrics.horizontalAdvance(text());
    // The 2 extra pixels are a margin of one on each side; paintEvent starts the symbol at x = 1
    // to match.
    return {int(std::ceil(width)) + 2, int(std::ceil(metrics.height())) + 2};
}

void PlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = color_;
    // Scales the ink's own alpha, so a colour at 0.5 drops to 0.35 while pressed.
    if (isDown()) ink.setAlphaF(ink.alphaF() * 0.7f);
    const double side = symbolSide();
    const double top = (height() - side) / 2;
    design::ZRSymbol::paint(painter, QRectF(1, top, side, side), symbol_, ink);
    if (text().isEmpty()) return;
    painter.setPen(ink);
    painter.setFont(font());
    const QRectF area(1 + side + gap, 0, width() - side - gap - 1, height());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, area.width()));
}

}  // namespace zr::ui::editor::detail
