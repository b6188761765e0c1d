/*
 * Draws an optional symbol followed by text that either wraps or stays on one line. leadWidth is
 * the room the symbol takes, and textRect applies it in both measuring and painting, so the two
 * agree. Wrapped heights are cached by width in heights_, so a change of text, font or lead has to
 * clear them; textChanged does that and asks the layout to measure again.
 */
#include "ui/editor/detail/SymbolLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/design/ZRSymbol.h"

namespace zr::ui::editor::detail {

namespace {
constexpr int textFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
}

SymbolLabel::SymbolLabel(const QString& symbol, const QString& text, const design::TextStyle& style, QWidget* parent)
    : QWidget(parent), symbol_(symbol), text_(text), color_(style.color), symbolBrush_(style.color), wrap_(style.wrap) {
    setFont(style.font);
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SymbolLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text_);
    textChanged();
    update();
}

void SymbolLabel::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    // Only gaining or losing the symbol moves the text. Swapping one for another keeps the lead,
    // since the side depends on the font alone.
    const bool leadChanged = symbol.isEmpty() != symbol_.isEmpty();
    symbol_ = symbol;
    if (leadChanged) textChanged();
    update();
}

void SymbolLabel::setSymbolBrush(const QBrush& brush) {
    symbolBrush_ = brush;
    // From here on the symbol keeps this brush instead of the text's colour.
    ownSymbolBrush_ = true;
    update();
}

void SymbolLabel::setSpacing(double spacing) {
    spacing_ = spacing;
    textChanged();
}

void SymbolLabel::setWrapping(bool wrap) {
    if (wrap == wrap_) return;
    wrap_ = wrap;
    QSizePolicy policy = sizePolicy();
    // Layouts ask heightForWidth only when the policy says that height depends on width.
    policy.setHeightForWidth(wrap);
    // A fixed height would be one line's: wrapped lines below it were cut off.
    policy.setVerticalPolicy(wrap ? QSizePolicy::Minimum : QSizePolicy::Fixed);
    setSizePolicy(policy);
    textChanged();
}

void SymbolLabel::setElideMode(Qt::TextElideMode mode) {
    elide_ = mode;
    textChanged();
    update();
}

void SymbolLabel::textChanged() {
    // Cleared before the layout is told, so it cannot be handed a height of the old text.
    heights_.clear();
    updateGeometry();
}

void SymbolLabel::changeEvent(QEvent* event) {
    // A new font makes the cached heights wrong; the base class then asks for the repaint and the
    // new layout.
    if (event->type() == QEvent::FontChange) heights_.clear();
    QWidget::changeEvent(event);
}

double SymbolLabel::leadWidth() const {
    if (symbol_.isEmpty()) return 0;
    // Spacing counts only between symbol and text: a side of 18 with spacing 6 gives 24, or 18
    // when there is no text.
    return text_.isEmpty() ? symbolSide() : symbolSide() + spacing_;
}

double SymbolLabel::symbolSide() const {
    if (symbol_.isEmpty()) return 0;
    return std::round(QFontMetricsF(font()).height() * 0.92);
}

QSize SymbolLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double lead = leadWidth();
    return {int(std::ceil(lead + metrics.horizontalAdvance(text_))), int(std::ceil(metrics.height()))};
}

QSize SymbolLabel::minimumSizeHint() const {
    // With neither wrapping nor elision nothing may be cut, so the minimum is the full size.
    // Otherwise about four characters beside the symbol are enough.
    if (!wrap_ && elide_ == Qt::ElideNone) return sizeHint();
    const double lead = leadWidth();
    return {int(std::ceil(lead + QFontMetricsF(font()).averageCharWidth() * 4)),
            int(std::ceil(QFontMetricsF(font()).height()))};
}

QRectF SymbolLabel::textRect(double width) const {
    const double lead = leadWidth();
    // At least 1 wide even when the symbol takes all the room. The great height leaves the number
    // of lines open for measuring; paintEvent replaces it with the real one.
    return {lead, 0, std::max(1.0, width - lead), 100000};
}

int SymbolLabel::heightForWidth(int width) const {
    if (!wrap_) return sizeHint().height();
    if (const auto known = heights_.constFind(width); known != heights_.constEnd()) return *known;
    const QFontMetricsF metrics(font());
    const QRectF bounds = metrics.boundingRect(textRect(width), textFlags, text_);
    // An empty text still takes the height of one line.
    const int height = int(std::ceil(std::max(bounds.height(), metrics.height())));
    // A handful of widths at most: the column's and the few a layout tries on its way there.
    if (heights_.size() > 8) heights_.clear();
    // Up to nine widths are held; a tenth empties the cache before it is stored.
    heights_.insert(width, height);
    return height;
}

void SymbolLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(font());
    const double side = symbolSide();
    if (side > 0) {
        // Centred on the first line and not on the widget, so the symbol stays beside the first
        // line when the text wraps.
        const double top = (metrics.height() - side) / 2;
        design::ZRSymbol::paint(painter, QRectF(0, top, side, side), symbol_,
                                ownSymbolBrush_ ? symbolBrush_ : QBrush(color_));
    }
    painter.setPen(color_);
    painter.setFont(font());
    QRectF area = textRect(width());
    area.setHeight(height());
    if (wrap_) {
        painter.drawText(area, textFlags, text_);
    } else {
        // Even with eliding off, a label squeezed below its text's width ends in an ellipsis
        // rather than a cut letter.
        const auto mode = elide_ == Qt::ElideNone ? Qt::ElideRight : elide_;
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text_, mode, area.width() + 0.5));
    }
}

}  // namespace zr::ui::editor::detail
