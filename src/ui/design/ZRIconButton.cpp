/*
 * Draws a square symbol button and keeps its picture in step with its state. The setters and the
 * hover handlers store a changed value and ask for a repaint; paintEvent then gathers the state
 * into a key and hands the drawing to the paint cache. Clicks leave the checked state alone, so
 * the active look changes only through setActive.
 */
#include "ui/design/ZRIconButton.h"

#include "ui/design/FocusRing.h"
#include "ui/design/PaintCache.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/design/Accessibility.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/detail/KeyboardFocus.h"
#include "ui/design/ZRSymbol.h"

namespace zr::ui::design {

ZRIconButton::ZRIconButton(const QString& symbol, const QString& help, bool active, double size, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), active_(active), size_(size) {
    installAccessibilityFactory();
    setAttribute(Qt::WA_Hover);
    // Tab reaches the button, but a mouse click does not take the focus away from where the person
    // was working.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setHelp(help);
}

void ZRIconButton::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void ZRIconButton::setHelp(const QString& help) {
    // The accessible name is compared too, so a name changed elsewhere is put back even when the
    // help text is the same.
    if (help == help_ && accessibleName() == help) return;
    help_ = help;
    setToolTip(help);
    setAccessibleName(help);  // sends the name change itself
}

void ZRIconButton::setActive(bool active) {
    // This runs before the early return so that a button made checkable after it became active
    // still gets checked. Slots on toggled run inside setChecked, while active_ still holds the
    // old value.
    if (isCheckable() && isChecked() != active) setChecked(active);
    if (active == active_) return;
    active_ = active;
    update();
}

void ZRIconButton::setSide(double size) {
    if (size == size_) return;
    size_ = size;
    updateGeometry();
    update();
}

QSize ZRIconButton::sizeHint() const {
    const int side = int(std::ceil(size_));
    return {side, side};
}

void ZRIconButton::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void ZRIconButton::leaveEvent(QEvent* event) {
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void ZRIconButton::focusInEvent(QFocusEvent* event) {
    // The flag keeps its value after the focus leaves, which is why painting also tests
    // hasFocus().
    focusRing_ = detail::focusRingShows(event->reason(), focusRing_);
    QAbstractButton::focusInEvent(event);
}

void ZRIconButton::keyPressEvent(QKeyEvent* event) {
    // Enter on the numeric keypad arrives with KeypadModifier, so that one is masked out before
    // testing for modifiers.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain && isEnabled()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ZRIconButton::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    update();
}

void ZRIconButton::paintEvent(QPaintEvent*) {
    QPainter target(this);
    PaintKey key;
    // The key lists the state that the drawing below reads; a new state that changes the picture
    // has to join it.
    key << double(isEnabled()) << double(active_) << double(hovering_) << size_ << double(hasFocus() && focusRing_)
        << symbol_;
    look_.draw(target, *this, std::move(key), [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : 0.4);
        // The square is centred when a layout gives more room than asked.
        const QRectF square(QPointF(width() - size_, height() - size_) / 2, QSizeF(size_, size_));
        // A colour left invalid means no background, as for a button neither active nor hovered.
        QColor background;
        if (active_) {
            background = withOpacity(ZRPalette::accent(), 0.14);
        } else if (hovering_) {
            background = ZRPalette::control();
        }
        if (background.isValid()) {
            QPainterPath shape;
            shape.addRoundedRect(square, 6, 6);
            painter.fillPath(shape, background);
        }
        if (hasFocus() && focusRing_) paintFocusRing(painter, square, 6);
        const QColor tint = active_     ? ZRPalette::accent()
                            : hovering_ ? ZRPalette::textPrimary()
                                        : ZRPalette::textSecondary();
        // At the default size of 28 the symbol is 13.44 wide and starts 7.28 from the square's
        // edge.
        const double symbolSide = 0.48 * size_;
        ZRSymbol::paint(painter,
                        QRectF(square.center() - QPointF(symbolSide, symbolSide) / 2, QSizeF(symbolSide, symbolSide)),
                        symbol_, tint);
    });
}

}  // namespace zr::ui::design
