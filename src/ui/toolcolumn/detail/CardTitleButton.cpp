/*
 * Paints the title area of a tool card as one checkable button: icon tile, state dot, title and a
 * second line. setContent supplies the texts and the logical on state, while setSwitchProgress
 * supplies the painted one, a value from 0 (off) to 1 (on) that colours and opacities are blended
 * by. The two are separate, so a caller has to send both for the picture to match the state.
 */
#include "ui/toolcolumn/detail/CardTitleButton.h"

#include <QAccessible>
#include <QPainterPath>

#include "ui/design/Accessibility.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Metrics.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"
#include "ui/toolcolumn/detail/ToolColumnAccessible.h"

namespace zr::ui::toolcolumn::detail {

using design::withOpacity;
using design::ZRPalette;

CardTitleButton::CardTitleButton(QWidget* parent) : QAbstractButton(parent) {
    installInspectorAccessibility();
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The ring as every control shows it: only when the keyboard brought the focus.
    design::FocusRingFrame::attach(this, 8);
}

void CardTitleButton::setContent(const QString& title, const QString& subtitle, const QString& symbol, bool on,
                                 const std::optional<QString>& note) {
    // The checked state is compared through isChecked, because the button itself holds it and
    // there is no second copy.
    const bool changed =
        title != title_ || subtitle != subtitle_ || symbol != symbol_ || on != isChecked() || note != note_;
    if (!changed) return;
    // Has to be read before setChecked below, after which the old state is gone.
    const bool switched = on != isChecked();
    title_ = title;
    subtitle_ = subtitle;
    symbol_ = symbol;
    note_ = note;
    setChecked(on);
    setAccessibleName(title);
    setProperty("accessibleValue", design::onOffText(on));
    setAccessibleDescription(on ? tr("Выключить инструмент") : tr("Включить инструмент"));
    setToolTip(subtitle + QLatin1Char('\n') +
               (on ? tr("Щелчок по названию — выключить") : tr("Щелчок по названию — включить")));
    // Assistive tools hear of a change of state, not of a changed text, and the event is built
    // only while one is listening.
    if (switched && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, design::onOffText(on));
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void CardTitleButton::setSwitchProgress(double progress) {
    if (progress == switch_) return;
    switch_ = progress;
    update();
}

QSize CardTitleButton::sizeHint() const { return {200, 30}; }
QSize CardTitleButton::minimumSizeHint() const { return {80, 30}; }

void CardTitleButton::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void CardTitleButton::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void CardTitleButton::paintEvent(QPaintEvent*) {
    const double on = switch_;
    const bool hover = hovering_;
    // The key lists the members the painting below depends on, so a new one used there must be
    // added here too. The note goes in twice: its text alone could not tell an empty note from
    // none, and the two are laid out differently.
    design::PaintKey key;
    key << title_ << subtitle_ << symbol_ << note_.value_or(QString()) << double(note_.has_value()) << on
        << double(hover);
    QPainter target(this);
    look_.draw(target, *this, std::move(key), [&](QPainter& p) {
        const double tileTop = (height() - 28) / 2.0;
        // At the hinted height of 30 the tile starts at y = 1. Its outline is inset by 0.5 so that
        // the 1 pt stroke stays inside the 28 pt square.
        const QRectF tile(0, tileTop, 28, 28);
        QPainterPath tileShape;
        tileShape.addRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), design::Radius::pt8, design::Radius::pt8);
        p.fillPath(tileShape, design::blended(design::withOpacity(design::ZRPalette::control(), hover ? 0.9 : 0.5),
                                              withOpacity(ZRPalette::accent(), hover ? 0.20 : 0.12), on));
        p.setPen(QPen(design::blended(design::ZRPalette::hairline(), withOpacity(ZRPalette::accent(), 0.22), on), 1));
        p.drawPath(tileShape);
        const QRectF glyph(tile.center().x() - 7.5, tile.center().y() - 7.5, 15, 15);
        // The grey glyph gives way to the gradient one.
        if (on < 1) {
            // The two glyphs cross-fade: at on = 0.25 the grey one is drawn at 0.75 and the
            // gradient one at 0.25.
            p.setOpacity(1 - on);
            design::ZRSymbol::paint(p, glyph, symbol_, hover ? ZRPalette::textSecondary() : ZRPalette::textTertiary());
        }
        if (on > 0) {
            p.setOpacity(on);
            design::ZRSymbol::paint(p, glyph, symbol_, QBrush(ZRPalette::accentGradient(glyph)));
        }
        // Without this reset the dot and the title would inherit the glyph's opacity.
        p.setOpacity(1);
        // The state dot sits on the tile's bottom-trailing corner, 2 pt outside it.
        const QRectF dot(tile.right() - 6 + 2 - 0.75, tile.bottom() - 6 + 2 - 0.75, 8, 8);
        p.setPen(Qt::NoPen);
        // The card-coloured disc, 8 pt wide, cuts a 1.5 pt gap around the 5 pt dot drawn over it.
        p.setBrush(design::ZRPalette::card());
        p.drawEllipse(dot);
        p.setBrush(design::blended(design::ZRPalette::toggleOff(), ZRPalette::success(), on));
        p.drawEllipse(dot.adjusted(1.5, 1.5, -1.5, -1.5));

        const double textLeft = tile.right() + 10;
        const double textWidth = width() - textLeft;
        QFont titleFont = design::ZRFont::title();
        QFont small = design::ZRFont::caption();
        // The subtitle line (off and without a note) leaves as the card comes on.
        const double secondLine = note_.has_value() ? 1 : 1 - on;
        const double titleHeight = QFontMetricsF(titleFont).height();
        const double smallHeight = QFontMetricsF(small).height();
        // Without a note the block shrinks from two lines to one as on goes from 0 to 1, so the
        // centred title glides down to the middle. A note keeps both lines.
        const double block = titleHeight + secondLine * (1 + smallHeight);
        double y = (height() - block) / 2;
        // The title shrinks to 85 % before it is cut.
        QFontMetricsF titleMetrics(titleFont);
        if (titleMetrics.horizontalAdvance(title_) > textWidth) {
            // titleHeight keeps its full-size value, so a shrunken title does not shift the lines.
            titleFont.setPointSizeF(titleFont.pointSizeF() * 0.85);
            titleMetrics = QFontMetricsF(titleFont);
        }
        p.setFont(titleFont);
        p.setPen(design::blended(ZRPalette::textSecondary(), ZRPalette::textPrimary(), on));
        p.drawText(QRectF(textLeft, y, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(title_, Qt::ElideRight, textWidth));
        y += titleHeight + 1;
        p.setFont(small);
        const QFontMetricsF smallMetrics(small);
        if (note_) {
            const QColor amber = withOpacity(ZRPalette::warning(), 0.9);
            // The 11 pt mark and a 4 pt gap make up the 15 pt the note is indented by.
            const QRectF mark(textLeft, y + (smallHeight - 11) / 2, 11, 11);
            design::ZRSymbol::paint(p, mark, QStringLiteral("exclamationmark.circle"), amber);
            p.setPen(amber);
            p.drawText(QRectF(textLeft + 15, y, textWidth - 15, smallHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       smallMetrics.elidedText(*note_, Qt::ElideRight, textWidth - 15));
        } else if (on < 1) {
            p.setOpacity(1 - on);
            p.setPen(ZRPalette::textTertiary());
            p.drawText(QRectF(textLeft, y, textWidth, smallHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       smallMetrics.elidedText(subtitle_, Qt::ElideRight, textWidth));
            p.setOpacity(1);
        }
    });
}

}  // namespace zr::ui::toolcolumn::detail
