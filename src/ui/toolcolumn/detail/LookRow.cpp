/*
 * Paints one look of the list as a selectable row. The checked flag of the base button holds the
 * selection, but a click leaves it alone because nextCheckState() does nothing; the owner moves
 * the tick with setSelected(). This way the list shows the owner's choice and not merely the last
 * click.
 */
#include "ui/toolcolumn/detail/LookRow.h"

#include <QPainterPath>

#include "ui/design/Metrics.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"
#include "ui/toolcolumn/detail/ToolColumnAccessible.h"

namespace zr::ui::toolcolumn::detail {

using design::ZRPalette;

// The parameters are moved from, so the body has to read choice_ and name_ instead of them.
LookRow::LookRow(looks::LookChoice choice, QString name, bool selected, QWidget* parent)
    : QAbstractButton(parent), choice_(std::move(choice)), name_(std::move(name)) {
    installInspectorAccessibility();
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(name_);
    // A missing look stays in the list but cannot be clicked or focused. It can still carry the
    // tick, since setSelected() works on a disabled row too.
    setEnabled(choice_.kind != looks::LookChoice::Kind::missing);
}

void LookRow::setSelected(bool selected) {
    if (selected == isChecked()) return;
    setChecked(selected);
    update();
}

void LookRow::paintEvent(QPaintEvent*) {
    const bool selected = isChecked();
    const bool missing = choice_.kind == looks::LookChoice::Kind::missing;
    design::PaintKey key;
    key << double(selected) << name_ << double(missing) << double(hasFocus());
    QPainter target(this);
    look_.draw(target, *this, std::move(key), [&](QPainter& p) {
        if (selected) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), design::Radius::pt6, design::Radius::pt6);
            p.fillPath(shape, design::withOpacity(ZRPalette::accent(), 0.1));
        }
        // The circle is centred in height: in a row 24 high it starts at 5.5. It ends at 19
        // across, so the name begins at 27, and a row 260 wide leaves it 227.
        const QRectF mark(6, (height() - 13) / 2.0, 13, 13);
        design::ZRSymbol::paint(p, mark, selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                selected ? ZRPalette::accent() : ZRPalette::textTertiary());
        const QFont font = design::ZRFont::callout();
        p.setFont(font);
        // Missing is tested first, so such a look keeps the warning colour even while it is
        // selected.
        p.setPen(missing ? ZRPalette::warning() : selected ? ZRPalette::textPrimary() : ZRPalette::textSecondary());
        const double left = mark.right() + 8;
        const double room = width() - left - 6;
        p.drawText(QRectF(left, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(name_, Qt::ElideMiddle, room));
        if (hasFocus()) {
            p.setPen(QPen(design::withOpacity(ZRPalette::accent(), 0.6), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), design::Radius::pt6, design::Radius::pt6);
        }
    });
}

}  // namespace zr::ui::toolcolumn::detail
