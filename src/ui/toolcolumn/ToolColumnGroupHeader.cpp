/*
 * Paints a group's row by hand and keeps its accessible texts in step with the picture. A click
 * does not change the open state here: the owner has to answer it with setState(), which stores
 * the state, rewrites the texts through describe(), notifies screen readers and schedules a
 * repaint. The chip is laid out from the right edge, and the caption gets the room that is left.
 */
#include "ui/toolcolumn/ToolColumnGroupHeader.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "ui/design/Accessibility.h"
#include "ui/design/Metrics.h"
#include "ui/toolcolumn/Catalogue.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"
#include "ui/toolcolumn/detail/ToolColumnAccessible.h"

namespace zr::ui::toolcolumn {
namespace {

using design::ZRPalette;

// With these values the caption starts at 4 + 10 + 6 = 20 pixels from the left edge.
constexpr double sidePadding = 4;
constexpr double chevronWidth = 10;
constexpr double spacing = 6;
constexpr double chipHeight = 16;

QFont chipFont() { return design::ZRFont::micro(); }

}  // namespace

ToolColumnGroupHeader::ToolColumnGroupHeader(ToolColumnSection section, QWidget* parent)
    : QAbstractButton(parent), section_(section) {
    detail::installInspectorAccessibility();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    describe();
}

void ToolColumnGroupHeader::setState(bool open, SectionCounts counts) {
    if (open == open_ && counts == counts_) return;
    const bool openChanged = open != open_;
    open_ = open;
    counts_ = counts;
    describe();
    if (QAccessible::isActive()) {
        // describe() must have run before this, because the event carries the property it has just
        // written.
        QAccessibleValueChangeEvent event(this, property("accessibleValue"));
        QAccessible::updateAccessibility(&event);
    }
    if (openChanged) design::announceExpansion(this);
    update();
}

// Every translated text set on the widget is set here, so a language change can rebuild them all
// from the current state.
void ToolColumnGroupHeader::describe() {
    setAccessibleName(toolcolumn::title(section_));
    setProperty("accessibleValue", ToolColumnRules::headerValue(open_, counts_));
    setProperty("accessibleExpanded", open_);
    setToolTip(open_ ? tr("Свернуть группу") : tr("Развернуть группу"));
}

void ToolColumnGroupHeader::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        describe();
        update();
    }
    QAbstractButton::changeEvent(event);
}

QSize ToolColumnGroupHeader::sizeHint() const { return {200, headerHeight}; }
QSize ToolColumnGroupHeader::minimumSizeHint() const { return {80, headerHeight}; }

QRectF ToolColumnGroupHeader::chipRect() const {
    // The text width is rounded up and gets 6 pixels on each side: a text 40.3 wide makes a chip
    // of 41 + 12 = 53. In a row 24 high the chip starts at y = (24 - 16) / 2 = 4.
    const double width = std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(chipText())) + 12;
    return {this->width() - sidePadding - width, (height() - chipHeight) / 2, width, chipHeight};
}

void ToolColumnGroupHeader::paintEvent(QPaintEvent*) {
    design::PaintKey key;
    // The key holds what the drawing below depends on; the counts stand for the chip text, which
    // is built from them.
    key << double(open_) << double(counts_.on) << double(counts_.total) << double(hasFocus())
        << toolcolumn::title(section_);
    QPainter target(this);
    look_.draw(target, *this, std::move(key), [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(sidePadding + chevronWidth / 2, height() / 2.0);
        p.save();
        // Moving the origin to the chevron's centre makes the rotation turn it in place, from
        // pointing right to pointing down. The restore keeps the texts below from being moved and
        // turned as well.
        p.translate(centre);
        if (open_) p.rotate(90);
        design::ZRSymbol::paint(p, QRectF(-4.5, -4.5, 9, 9), QStringLiteral("chevron.right"),
                                ZRPalette::textTertiary());
        p.restore();

        const QRectF chip = chipRect();
        const double titleX = sidePadding + chevronWidth + spacing;
        QFont eyebrow = design::ZRFont::eyebrow();
        // Set before the caption is measured, so the elision takes the wider spacing into account.
        eyebrow.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        p.setFont(eyebrow);
        p.setPen(ZRPalette::textTertiary());
        const QString caption = toolcolumn::title(section_).toUpper();
        // In a row 200 wide with a chip of 53, the chip starts at 143 and the caption gets 143 - 6
        // - 20 = 117. In a row 80 wide the same sum gives -3, which is why the room is clamped to
        // zero below.
        const double room = chip.left() - 6 - titleX;
        p.drawText(QRectF(titleX, 0, std::max(0.0, room), height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(eyebrow).elidedText(caption, Qt::ElideRight, std::max(0.0, room)));

        const bool on = counts_.on > 0;
        QPainterPath capsule;
        capsule.addRoundedRect(chip, chipHeight / 2, chipHeight / 2);
        p.fillPath(capsule, on ? design::withOpacity(ZRPalette::accent(), 0.12)
                               : design::withOpacity(design::ZRPalette::control(), 0.5));
        p.setFont(chipFont());
        p.setPen(on ? ZRPalette::accent() : ZRPalette::textTertiary());
        p.drawText(chip, Qt::AlignCenter, chipText());
        if (hasFocus()) {
            p.setPen(QPen(design::withOpacity(ZRPalette::accent(), 0.6), 1));
            p.setBrush(Qt::NoBrush);
            // The half-pixel inset centres the one-pixel outline on the edge pixels, so it is not
            // cut off by the widget's border.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), design::Radius::pt4, design::Radius::pt4);
        }
    });
}

}  // namespace zr::ui::toolcolumn
