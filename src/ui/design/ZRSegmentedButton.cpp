/*
 * Draws and measures one checkable segment, and leaves its checked state to whoever calls
 * setSelected. A new selection or symbol announces new geometry and asks for a repaint, since both
 * can alter the width. The size hints and the painting use the same font and the same symbol room,
 * which keeps the measured width in step with the drawn one. The focus handlers record how focus
 * arrived, and painting shows the ring from that record.
 */
#include "ui/design/ZRSegmentedButton.h"

#include "ui/design/PaintCache.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetricsF>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/design/Accessibility.h"
#include "ui/design/FocusRing.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"

namespace zr::ui::design {
namespace {

constexpr double horizontalPadding = 12;
constexpr double leastPadding = 4;
constexpr int buttonHeight = 24;
constexpr double cornerRadius = 6;
constexpr double segmentSymbolSide = 12;
constexpr double segmentSymbolGap = 5;

}  // namespace

ZRSegmentedButton::ZRSegmentedButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    installAccessibilityFactory();
    setText(text);
    setCheckable(true);
    // Reached by Tab and pressed with Space, as real buttons are; a click does not take focus.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The selected label is set in a heavier font, so the natural width changes with the state and the
// geometry is announced along with the repaint. The early return keeps a repeated call from
// announcing a change that did not happen.
void ZRSegmentedButton::setSelected(bool selected) {
    if (selected == isChecked()) return;
    setChecked(selected);
    announceSelectionChange(this);
    updateGeometry();
    update();
}

void ZRSegmentedButton::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    updateGeometry();
    update();
}

// QAbstractButton would toggle a checkable button here on activation. Left empty, a click is still
// signalled while the checked state stays as setSelected put it.
void ZRSegmentedButton::nextCheckState() {}

QFont ZRSegmentedButton::labelFont() const {
    // Built on first use and kept, as measuring and painting both ask for them again and again.
    static const QFont selected = ZRFont::system(12, QFont::DemiBold);
    static const QFont plain = ZRFont::system(12, QFont::Normal);
    return isChecked() ? selected : plain;
}

QSize ZRSegmentedButton::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    const double symbolRoom = symbol_.isEmpty() ? 0 : segmentSymbolSide + segmentSymbolGap;
    // Rounded up so that a fractional advance is not cut: a title 40.3 wide with a symbol needs
    // 40.3 + 17 + 24 = 81.3 and gets 82.
    return {int(std::ceil(metrics.horizontalAdvance(text()) + symbolRoom + 2 * horizontalPadding)), buttonHeight};
}

QSize ZRSegmentedButton::minimumSizeHint() const {
    const QFontMetricsF metrics(labelFont());
    const double symbolRoom = symbol_.isEmpty() ? 0 : segmentSymbolSide + segmentSymbolGap;
    // The same title with the least padding needs 40.3 + 17 + 8 = 65.3 and gets 66, so 16 points
    // can go before the label is shortened.
    return {int(std::ceil(metrics.horizontalAdvance(text()) + symbolRoom + 2 * leastPadding)), buttonHeight};
}

bool ZRSegmentedButton::event(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) updateGeometry();
    return QAbstractButton::event(event);
}

void ZRSegmentedButton::paintEvent(QPaintEvent*) {
    QPainter target(this);
    PaintKey key;
    // The key gathers the widget state that the lambda reads; a new input to the drawing belongs
    // here too.
    key << double(isEnabled()) << double(isChecked()) << double(focusRing_ && hasFocus()) << text() << symbol_
        << double(width());
    look_.draw(target, *this, std::move(key), [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) painter.setOpacity(0.45);
        const QRectF shape(rect());
        if (isChecked()) {
            QPainterPath path;
            path.addRoundedRect(shape, cornerRadius, cornerRadius);
            painter.fillPath(path, ZRPalette::controlHover());
        }
        if (focusRing_ && hasFocus()) paintFocusRing(painter, shape, cornerRadius);
        const QColor ink = isChecked() ? ZRPalette::textPrimary() : ZRPalette::textSecondary();
        // Symbol and title centred as one, the title shortened only where even the least padding
        // leaves no room for it.
        const QFontMetricsF metrics(labelFont());
        const double symbolRoom = symbol_.isEmpty() ? 0 : segmentSymbolSide + segmentSymbolGap;
        const QString label = metrics.elidedText(text(), Qt::ElideRight,
                                                 std::max(0.0, shape.width() - 2 * leastPadding - symbolRoom));
        QRectF textRect = shape.adjusted(leastPadding, 0, -leastPadding, 0);
        if (!symbol_.isEmpty()) {
            const double textWidth = metrics.horizontalAdvance(label);
            // Half of symbol, gap and title lies on each side of the centre: in a button 100 wide,
            // a title of 43 makes a group of 60 that starts at 20, with the text at 37.
            const double start = shape.center().x() - (segmentSymbolSide + segmentSymbolGap + textWidth) / 2;
            ZRSymbol::paint(
                painter,
                QRectF(start, shape.center().y() - segmentSymbolSide / 2, segmentSymbolSide, segmentSymbolSide),
                symbol_, ink);
            textRect = QRectF(start + segmentSymbolSide + segmentSymbolGap, shape.top(), textWidth + 1, shape.height());
        }
        painter.setFont(labelFont());
        painter.setPen(ink);
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, label);
    });
}

void ZRSegmentedButton::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    focusRing_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void ZRSegmentedButton::focusOutEvent(QFocusEvent* event) {
    // Cleared on each loss, so focus that returns with the window shows no ring even if Tab had
    // brought it before.
    focusRing_ = false;
    QAbstractButton::focusOutEvent(event);
}

}  // namespace zr::ui::design
