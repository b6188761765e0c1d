/*
 * Draws a gear button by hand: entering and leaving flip one hover flag and ask for a repaint, and
 * the paint step picks the plate and the gear's colour from that flag.
 */
#include "app/SettingsButton.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/design/FocusRing.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"

namespace zr::app {


SettingsButton::SettingsButton(QWidget* parent) : QAbstractButton(parent) {
    // Reached with Tab only: a click presses the button without taking the keyboard focus from
    // where it was.
    setFocusPolicy(Qt::TabFocus);
    ui::design::FocusRingFrame::attach(this, 6);
    setCursor(Qt::ArrowCursor);
    setFixedSize(side, side);
    setToolTip(tr("Настройки (Ctrl+,)"));
    setAccessibleName(tr("Настройки"));
    setAccessibleDescription(toolTip());
}

QSize SettingsButton::sizeHint() const { return {side, side}; }

void SettingsButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SettingsButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SettingsButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovering_) {
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(plate, ui::design::ZRPalette::control());
    }
    // The 13-point gear sits centred in the 26-point square: (26 - 13) / 2 leaves 6.5 on each
    // side. A change of `side` needs this rectangle changed too.
    ui::design::ZRSymbol::paint(
        painter, QRectF(6.5, 6.5, 13, 13), QStringLiteral("gearshape"),
        hovering_ ? ui::design::ZRPalette::textPrimary() : ui::design::ZRPalette::textSecondary());
}

}  // namespace zr::app
