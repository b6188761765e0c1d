/*
 * Shows the disclosure line of a card and keeps its spoken state in step with the painted one. The
 * owner calls setExpanded(), which stores the state, refreshes the accessible texts and sends the
 * chevron's motion to 0 or 1. Each change of that motion asks for a repaint, and paintEvent()
 * turns the chevron by the motion's current value. No click handler here flips the state, so the
 * owner has to answer a click with setExpanded().
 */
#include "ui/toolcolumn/detail/DisclosureButton.h"

#include <QAccessible>

#include "ui/design/Accessibility.h"
#include "ui/design/Metrics.h"
#include "ui/design/Motion.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"
#include "ui/toolcolumn/detail/ToolColumnAccessible.h"

namespace zr::ui::toolcolumn::detail {

DisclosureButton::DisclosureButton(QWidget* parent)
    : QAbstractButton(parent),
      turn_(new design::ZRMotion(this, std::chrono::milliseconds(180), QEasingCurve(QEasingCurve::OutQuad))) {
    connect(turn_, &design::ZRMotion::changed, this, qOverload<>(&QWidget::update));
    installInspectorAccessibility();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The state is already false here, so this call only fills in the name, value and tooltip;
    // nothing is announced and the chevron stays still.
    setExpanded(false, QString());
}

double DisclosureButton::turn() const { return turn_->value(); }

// A new card title alone changes only the accessible name and asks for no repaint, since the title
// is not painted.
void DisclosureButton::setExpanded(bool expanded, const QString& cardTitle, bool animated) {
    const bool changed = expanded != expanded_;
    expanded_ = expanded;
    cardTitle_ = cardTitle;
    setAccessibleName(tr("Подробнее: %1").arg(cardTitle));
    setProperty("accessibleValue", expanded ? tr("раскрыто") : tr("свёрнуто"));
    setProperty("accessibleExpanded", expanded);
    setToolTip(expanded ? tr("Скрыть тонкие настройки") : tr("Тонкие настройки"));
    if (changed) {
        // The properties are set above, before this event and the announcement, so a screen reader
        // that asks back gets the new value.
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent event(this, property("accessibleValue"));
            QAccessible::updateAccessibility(&event);
        }
        design::announceExpansion(this);
        if (animated) {
            turn_->moveTo(expanded ? 1 : 0);
        } else {
            turn_->jumpTo(expanded ? 1 : 0);
        }
        update();
    }
}

void DisclosureButton::paintEvent(QPaintEvent*) {
    design::PaintKey key;
    // The motion's value is part of the key because the chevron differs at each step between
    // closed and open.
    key << double(expanded_) << turn_->value() << double(hasFocus());
    QPainter target(this);
    look_.draw(target, *this, std::move(key), [&](QPainter& p) {
        const QColor ink = expanded_ ? design::ZRPalette::textSecondary() : design::ZRPalette::textTertiary();
        const QPointF centre(4.5, height() / 2.0);
        p.save();
        p.translate(centre);
        // The origin now lies at the chevron's centre, so it turns in place: a value of 0.5 gives
        // 45 degrees, and 1 points it down.
        p.rotate(90 * turn_->value());
        design::ZRSymbol::paint(p, QRectF(-4.5, -4.5, 9, 9), QStringLiteral("chevron.right"), ink);
        p.restore();
        const QFont font = design::ZRFont::caption();
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRectF(14, 0, width() - 14, height()), Qt::AlignLeft | Qt::AlignVCenter, tr("Подробнее"));
        if (hasFocus()) {
            p.setPen(QPen(design::withOpacity(design::ZRPalette::accent(), 0.6), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), design::Radius::pt4, design::Radius::pt4);
        }
    });
}

}  // namespace zr::ui::toolcolumn::detail
