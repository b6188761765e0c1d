/*
 * Paints a preset's glyph, title and subtitle as one button and animates its hover and open
 * states. Two motions run between 0 and 1; each change repaints the card, and paintEvent reads
 * their current values. The hovering and open flags change at once and choose colours, while the
 * motions carry the gradual part. sizeHint, textColumn and paintEvent build on the same constants
 * and fonts, so a change to the drawing's spacing must be carried into the hint.
 */
#include "ui/presets/PresetPickerCard.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>

#include "ui/design/Accessibility.h"
#include "ui/design/CardBody.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Metrics.h"
#include "ui/design/Motion.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"
#include "ui/presets/PresetGlyph.h"

namespace zr::ui::presets {
namespace {

using design::ZRPalette;

constexpr double leadingPad = 9;
constexpr double trailingPad = 12;
constexpr double spacing = 10;
constexpr double radius = design::Radius::pt11;
constexpr std::chrono::milliseconds hoverTime{150};

// Measuring and drawing both take their fonts from these two functions; with different fonts, text
// that fits by the hint could be cut when drawn.
QFont titleFont() { return design::ZRFont::titleMedium(); }
QFont subtitleFont() { return design::ZRFont::caption(); }

}  // namespace

PresetPickerCard::PresetPickerCard(QWidget* parent) : PresetPickerCard(Content(), parent) {}

PresetPickerCard::PresetPickerCard(Content content, QWidget* parent)
    : QAbstractButton(parent), content_(std::move(content)),
      hover_(new design::ZRMotion(this, hoverTime, QEasingCurve::OutCubic)),
      openness_(new design::ZRMotion(this, hoverTime, QEasingCurve::OutCubic)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setProperty("accessibleExpanded", false);  // it opens the gallery
    design::FocusRingFrame::attach(this, radius);
    setAccessibleName(content_.title);
    setAccessibleDescription(content_.subtitle);
    connect(hover_, &design::ZRMotion::changed, this, qOverload<>(&QWidget::update));
    connect(openness_, &design::ZRMotion::changed, this, qOverload<>(&QWidget::update));
}

void PresetPickerCard::setContent(Content content) {
    if (content == content_) return;
    content_ = std::move(content);
    setAccessibleName(content_.title);
    setAccessibleDescription(content_.subtitle);
    update();
}

// The flag and the property are set before the announcement, so whoever reacts to it reads the new
// state. The last update() shows the edge and the chevron's colour at once, since they follow the
// flag and not the motion.
void PresetPickerCard::setOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    openness_->moveTo(open ? 1 : 0);
    setProperty("accessibleExpanded", open);
    design::announceExpansion(this);
    update();
}

void PresetPickerCard::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    hover_->moveTo(hovering ? 1 : 0);
    update();
}

void PresetPickerCard::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void PresetPickerCard::leaveEvent(QEvent* event) {
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

QSize PresetPickerCard::sizeHint() const {
    // The title's 15 are the gap of 5, the chevron of 9 and the 1 added to its rectangle. The
    // subtitle's 11 make room for the dot even when there is none, so the modified flag does not
    // change the width. Texts of 100 and 120 give 131, and a card 194 wide.
    const double text = std::max(QFontMetricsF(titleFont()).horizontalAdvance(content_.title) + 5 + 10,
                                 QFontMetricsF(subtitleFont()).horizontalAdvance(content_.subtitle) + 11);
    return {int(std::ceil(leadingPad + glyphSize + spacing + text + trailingPad)), cardHeight};
}

QSize PresetPickerCard::minimumSizeHint() const {
    // Leaves 40 for the text, 103 in all; below the full hint the texts are elided.
    return {int(leadingPad + glyphSize + spacing + 40 + trailingPad), cardHeight};
}

QRectF PresetPickerCard::textColumn() const {
    // The column starts at 51, so a card 200 wide leaves 137 for text. A card narrower than its
    // paddings gives zero, not a negative width.
    const double left = leadingPad + glyphSize + spacing;
    return {left, 0, std::max(0.0, width() - left - trailingPad), double(height())};
}

QString PresetPickerCard::shownSubtitle() const {
    // The dot of 6 and its gap of 5 must match what paintEvent moves the text by: a column of 137
    // leaves 126 beside the dot.
    const double dot = content_.modified ? 6 + 5 : 0;
    return QFontMetricsF(subtitleFont())
        .elidedText(content_.subtitle, content_.subtitleTruncation, textColumn().width() - dot);
}

void PresetPickerCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0, 0, 0, 0);
    // The larger of the two keeps the hover fill while the card is open, even after the pointer
    // has left it.
    const double hover = std::max(hover_->value(), openness_->value());
    design::CardBody card;
    card.radius = radius;
    card.shadow = ZRPalette::softShadow();
    card.fill = design::blended(ZRPalette::card(), ZRPalette::cardHover(), hover);
    if (open_) card.edge = design::withOpacity(ZRPalette::accent(), 0.55);
    design::paintCardBody(painter, body, card);

    const QRectF glyph(leadingPad, (height() - glyphSize) / 2, glyphSize, glyphSize);
    PresetGlyph::paint(painter, glyph, content_.symbol, content_.monogram, content_.muted);

    const QRectF column = textColumn();
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF subtitleMetrics(subtitleFont());
    const double lines = titleMetrics.height() + 2 + subtitleMetrics.height();
    // The two lines and the gap of 2 are centred as one block: heights of 17 and 14 make 33, so
    // the title starts at 8.5 in a card of 50.
    const double top = (height() - lines) / 2;
    // The title, then the chevron right after it.
    const double chevron = 9;
    // The chevron's room is taken off before eliding, so a long title shortens and the chevron
    // stays inside the column.
    const QString title =
        titleMetrics.elidedText(content_.title, Qt::ElideRight, std::max(0.0, column.width() - 5 - chevron));
    painter.setFont(titleFont());
    painter.setPen(ZRPalette::textPrimary());
    const QRectF titleRect(column.left(), top, titleMetrics.horizontalAdvance(title) + 1, titleMetrics.height());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    const QRectF chevronRect(titleRect.right() + 5, titleRect.center().y() - chevron / 2, chevron, chevron);
    painter.save();
    // Turns the chevron about its own centre; without the two shifts it would swing around the
    // card's corner. Fully open, it points up.
    painter.translate(chevronRect.center());
    painter.rotate(180 * openness_->value());
    painter.translate(-chevronRect.center());
    design::ZRSymbol::paint(painter, chevronRect, QStringLiteral("chevron.down"),
                            hovering_ || open_ ? ZRPalette::textSecondary() : ZRPalette::textTertiary());
    painter.restore();

    double x = column.left();
    const double subtitleTop = top + titleMetrics.height() + 2;
    if (content_.modified) {
        const QRectF dot(x, subtitleTop + (subtitleMetrics.height() - 6) / 2, 6, 6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ZRPalette::accentGradient(dot));
        painter.drawEllipse(dot);
        x += 6 + 5;
    }
    painter.setFont(subtitleFont());
    // The dot switched the pen off, so it has to be set again before the subtitle is drawn.
    painter.setPen(content_.modified ? ZRPalette::accentLight() : ZRPalette::textTertiary());
    painter.drawText(QRectF(x, subtitleTop, column.right() - x, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, shownSubtitle());
}

}  // namespace zr::ui::presets
