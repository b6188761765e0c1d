/*
 * Paints a capsule switch from its checked, enabled and focus state and from two animated levels,
 * one for the knob's place and one for the hover lift. Toggling the button or moving the pointer
 * only gives a motion a new target. Each motion's change signal then asks for a repaint, and
 * paintEvent reads the levels as they stand. The drawing goes through a cache under a key, so any
 * further state it reads has to join that key too.
 */
#include "ui/design/ZRSwitch.h"

#include "ui/design/PaintCache.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/design/Accessibility.h"
#include "ui/design/Motion.h"
#include "ui/design/detail/KeyboardFocus.h"
#include "ui/design/Shadow.h"
#include "ui/design/StrokeInside.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {

using namespace std::chrono_literals;

ZRSwitch::ZRSwitch(bool small, const QString& label, QWidget* parent)
    : QAbstractButton(parent), small_(small),
      knob_(new ZRMotion(this, quickSpring.settlingTime(), quickSpring.curve())),
      hover_(new ZRMotion(this, 120ms, QEasingCurve(QEasingCurve::OutQuad))) {
    // Spoken as a check box with an on/off value; the factory must exist before Qt asks.
    installAccessibilityFactory();
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
    connect(knob_, &ZRMotion::changed, this, qOverload<>(&QWidget::update));
    connect(hover_, &ZRMotion::changed, this, qOverload<>(&QWidget::update));
    // `toggled` fires for clicks and for setChecked alike, so both paths move the knob and
    // announce the value. Setting the state it already has emits nothing.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        knob_->moveTo(on ? 1 : 0);
        QAccessibleValueChangeEvent event(this, on);
        QAccessible::updateAccessibility(&event);
    });
}

void ZRSwitch::setSmall(bool small) {
    if (small == small_) return;
    small_ = small;
    // The size policy is fixed, so the layout must read sizeHint again for the widget to go
    // between 34 x 20 and 28 x 16.
    updateGeometry();
    update();
}

void ZRSwitch::setLabel(const QString& label) { setAccessibleName(label); }

QSize ZRSwitch::sizeHint() const { return switchSize(small_).toSize(); }

void ZRSwitch::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void ZRSwitch::leaveEvent(QEvent* event) {
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void ZRSwitch::focusInEvent(QFocusEvent* event) {
    // The flag is not cleared when focus leaves, which is why the painting tests hasFocus() beside
    // it.
    focusRing_ = detail::focusRingShows(event->reason(), focusRing_);
    QAbstractButton::focusInEvent(event);
}

void ZRSwitch::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    hover_->moveTo(hovering ? 1 : 0);
}

void ZRSwitch::paintEvent(QPaintEvent*) {
    QPainter target(this);
    PaintKey key;
    // Both levels are part of the key, so each step of an ease counts as a new look. Focus and
    // ring flag go in as one value because the drawing uses them only together.
    key << double(isEnabled()) << double(isChecked()) << hover_->value() << knob_->value() << double(small_)
        << double(hasFocus() && focusRing_) << double(layoutDirection());
    look_.draw(target, *this, std::move(key), [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        const bool enabled = isEnabled();
        const bool on = isChecked();
        // At most 0.05, at full hover; a disabled switch does not brighten under the pointer.
        const double lift = enabled ? 0.05 * hover_->value() : 0.0;
        const double progress = knob_->value();
        const QSizeF size = switchSize(small_);
        // Centred in whatever size the widget has: in a widget 40 wide the 34 point track starts
        // at x = 3.
        const QRectF track(QPointF(width() - size.width(), height() - size.height()) / 2, size);
        const double capsule = size.height() / 2;
        painter.setOpacity(enabled ? 1.0 : 0.4);

        QPainterPath shape;
        shape.addRoundedRect(track, capsule, capsule);
        // The track's colours follow the checked state at once, while the knob may still be
        // travelling.
        if (on) {
            QLinearGradient fill = ZRPalette::accentGradient(track);
            fill.setStops(brightened(fill.stops(), lift));
            painter.fillPath(shape, fill);
        } else {
            painter.fillPath(shape, brightened(ZRPalette::switchTrack(), lift));
        }
        // Inner shade, deepest at the top edge and gone by the middle.
        QLinearGradient shade(track.topLeft(), QPointF(track.left(), track.center().y()));
        shade.setColorAt(0, brightened(whiteLevel(0, on ? 0.12 : 0.32), lift));
        shade.setColorAt(1, Qt::transparent);
        painter.fillPath(shape, shade);
        strokeInside(painter, track, capsule,
                     QPen(brightened(on ? whiteLevel(1, 0.22) : whiteLevel(0, 0.40), lift), 0.5));

        const double diameter = knobDiameter();
        // 2 points stay free at either end: 34 - 4 - 16 = 14 points of travel for the large
        // switch, 28 - 4 - 12 = 12 for the small one.
        const double travel = size.width() - 4 - diameter;
        // Right to left the knob starts at the right and moves left. On a large track starting at
        // 0, x goes from 16 to 2 there, and from 2 to 16 otherwise.
        const double x =
            isRightToLeft() ? track.right() - 2 - diameter - travel * progress : track.left() + 2 + travel * progress;
        const QRectF knob(x, track.top() + 2, diameter, diameter);
        paintShadow(painter, knob, diameter / 2, whiteLevel(0, 0.42), 1.5, QPointF(0, 1));
        QLinearGradient knobFill(knob.topLeft(), knob.bottomLeft());
        knobFill.setColorAt(0, brightened(ZRPalette::knobTop(), lift));
        knobFill.setColorAt(1, brightened(ZRPalette::knobBottom(), lift));
        painter.setPen(Qt::NoPen);
        painter.setBrush(knobFill);
        painter.drawEllipse(knob);
        painter.setPen(QPen(brightened(whiteLevel(0, 0.18), lift), 0.5));
        painter.setBrush(Qt::NoBrush);
        // Set in by half the pen's width, so the outer edge of the line meets the knob's edge.
        painter.drawEllipse(knob.adjusted(0.25, 0.25, -0.25, -0.25));

        if (hasFocus() && focusRing_) {
            strokeInside(painter, track, capsule, QPen(withOpacity(ZRPalette::accentLight(), 0.8), 1));
        }
    });
}

}  // namespace zr::ui::design
