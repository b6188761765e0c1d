/*
 * Paints the look group's header and reports its state to screen readers. The owner passes open,
 * summary and active together to setState(), which works out what changed, updates the accessible
 * properties, announces the differences and asks for a repaint. paintEvent() lays out the caption
 * from the left and the pill from the right, and the summary is shortened to the space between
 * them. A click does not change the state here; the owner has to call setState().
 */
#include "ui/toolcolumn/detail/LookHeader.h"

#include <QAccessible>
#include <QPainterPath>

#include "ui/design/Accessibility.h"
#include "ui/design/Metrics.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"
#include "ui/toolcolumn/detail/ToolColumnAccessible.h"

namespace zr::ui::toolcolumn::detail {

using design::ZRPalette;

LookHeader::LookHeader(QWidget* parent) : QAbstractButton(parent) {
    installInspectorAccessibility();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(tr("Цвет и лук"));
    // Nothing is announced by this first call: the summary is empty already, and an unset
    // "accessibleExpanded" property reads as false.
    setState(false, QString(), false);
}

void LookHeader::setState(bool open, const QString& summary, bool active) {
    // Compared before summary_ is overwritten below; afterwards the two would be equal and no
    // value change would be sent.
    const bool valueChanged = summary != summary_;
    open_ = open;
    summary_ = summary;
    active_ = active;
    setProperty("accessibleValue", summary);
    // The old state is read from the property because open_ already holds the new one. It must be
    // read before the next line stores the new value, and the announcement follows once the
    // property is right.
    const bool openChanged = property("accessibleExpanded").toBool() != open;
    setProperty("accessibleExpanded", open);
    if (openChanged) design::announceExpansion(this);
    setToolTip(open ? tr("Свернуть группу") : tr("Развернуть группу"));
    if (valueChanged && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, summary);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void LookHeader::paintEvent(QPaintEvent*) {
    design::PaintKey key;
    key << double(open_) << double(active_) << summary_ << double(hasFocus());
    QPainter target(this);
    look_.draw(target, *this, std::move(key), [&](QPainter& p) {
        const double mid = height() / 2.0;
        p.save();
        p.translate(4 + 5, mid);
        if (open_) p.rotate(90);
        design::ZRSymbol::paint(p, QRectF(-4.5, -4.5, 9, 9), QStringLiteral("chevron.right"),
                                ZRPalette::textTertiary());
        p.restore();

        const QFont eyebrow = design::ZRFont::eyebrow();
        p.setFont(eyebrow);
        p.setPen(ZRPalette::textTertiary());
        const QString caption = tr("Цвет и лук").toUpper();
        const double captionLeft = 4 + 10 + 6;
        p.drawText(QRectF(captionLeft, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, caption);
        const double captionRight = captionLeft + QFontMetricsF(eyebrow).horizontalAdvance(caption);

        const QFont pill = design::ZRFont::micro();
        const QFontMetricsF metrics(pill);
        // What is left for the summary text after the right margin of 4, the caption, a gap of 6
        // and the pill's padding of 12. With a width of 300 and a caption ending at 120 that is
        // 158. A narrow header could make it negative, hence the floor of 0 below.
        const double room = width() - 4 - captionRight - 6 - 12;
        const QString shown = metrics.elidedText(summary_, Qt::ElideMiddle, std::max(0.0, room));
        const double pillWidth = metrics.horizontalAdvance(shown) + 12;
        // The pill is fixed to the right edge: with a width of 300 and text 50 wide it is 62 wide
        // and runs from 234 to 296.
        const QRectF capsule(width() - 4 - pillWidth, mid - 8, pillWidth, 16);
        QPainterPath shape;
        shape.addRoundedRect(capsule, design::Radius::pt8, design::Radius::pt8);
        p.fillPath(shape, active_ ? design::withOpacity(ZRPalette::accent(), 0.12)
                                  : design::withOpacity(design::ZRPalette::control(), 0.5));
        p.setFont(pill);
        p.setPen(active_ ? ZRPalette::accent() : ZRPalette::textTertiary());
        p.drawText(capsule, Qt::AlignCenter, shown);
        if (hasFocus()) {
            p.setPen(QPen(design::withOpacity(ZRPalette::accent(), 0.6), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), design::Radius::pt5, design::Radius::pt5);
        }
    });
}

}  // namespace zr::ui::toolcolumn::detail
