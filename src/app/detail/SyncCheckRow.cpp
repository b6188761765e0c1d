/*
 * Paints a check box row entirely itself while QCheckBox keeps the state and the keyboard
 * handling. A toggle starts a 120 ms motion, whose value between 0 and 1 drives the repaints and
 * blends the colours from unchecked to checked. titleRect() gives the title what the box, symbol
 * and note leave over, and the font, the tooltip and the painting all work from that width; a new
 * note or a resize therefore checks the tooltip again.
 */
#include "app/detail/SyncCheckRow.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/design/Metrics.h"
#include "ui/design/Motion.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"

namespace zr::app::detail {
namespace {

using namespace std::chrono_literals;
using ui::design::withOpacity;
using ui::design::ZRFont;
using ui::design::ZRPalette;

constexpr int rowHeight = 30;
constexpr double padding = 9;
constexpr double spacing = 9;
constexpr double box = 16;

QFont titleFont() { return ZRFont::callout(); }
QFont noteFont() { return ZRFont::micro(); }
// A long title gets this much smaller before it is cut.
constexpr double smallestTitleScale = 0.8;

}  // namespace

SyncCheckRow::SyncCheckRow(const QString& title, const QString& symbol, QWidget* parent)
    : QCheckBox(title, parent), title_(title), symbol_(symbol),
      check_(new ui::design::ZRMotion(this, 120ms, QEasingCurve(QEasingCurve::OutQuad))) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, [this](bool on) { check_->moveTo(on ? 1 : 0); });
    connect(check_, &ui::design::ZRMotion::changed, this, qOverload<>(&QWidget::update));
}

void SyncCheckRow::setNote(const QString& note) {
    if (note == note_) return;
    note_ = note;
    setAccessibleDescription(note);
    // The note shares the row's width with the title, so the size hint changes and the title may
    // now need its tooltip.
    updateGeometry();
    refreshToolTip();
    update();
}

QRectF SyncCheckRow::titleRect() const {
    // Box and symbol with their gaps: 9 + 16 + 9 + 16 + 9 = 59. A row 300 wide leaves 232 for the
    // title, or 188 with a note 40 wide and its gap of 4; a row too narrow gives 0, never less.
    const double x = padding + box + spacing + 16 + spacing;
    const double noteWidth = note_.isEmpty() ? 0 : QFontMetricsF(noteFont()).horizontalAdvance(note_) + 4;
    return {x, 0, std::max(0.0, width() - padding - noteWidth - x), double(height())};
}

QFont SyncCheckRow::shownTitleFont() const {
    QFont font = titleFont();
    const double room = titleRect().width();
    // A 12 point title goes down by 0.25 to 9.75 and then to the floor of 9.6, where the loop ends
    // even if the title is still too wide; paintEvent() then cuts it.
    const double natural = font.pointSizeF();
    // Glyphs grow in whole pixels, so the size steps down until the title fits.
    while (QFontMetricsF(font).horizontalAdvance(title_) > room && font.pointSizeF() > natural * smallestTitleScale)
        font.setPointSizeF(std::max(natural * smallestTitleScale, font.pointSizeF() - 0.25));
    return font;
}

bool SyncCheckRow::showsWholeTitle() const {
    // Half a pixel of slack keeps rounding in the text widths from counting as a cut.
    return QFontMetricsF(shownTitleFont()).horizontalAdvance(title_) <= titleRect().width() + 0.5;
}

void SyncCheckRow::refreshToolTip() { setToolTip(showsWholeTitle() ? QString() : title_); }

void SyncCheckRow::resizeEvent(QResizeEvent* event) {
    QCheckBox::resizeEvent(event);
    refreshToolTip();
}

QSize SyncCheckRow::sizeHint() const {
    // The sum that titleRect() takes apart: 68 for the fixed parts, plus the title at its full
    // size and any note; a title 100 wide with a note 30 wide asks for 202.
    double width = 2 * padding + box + spacing + 16 + spacing + QFontMetricsF(titleFont()).horizontalAdvance(title_);
    if (!note_.isEmpty()) width += 4 + QFontMetricsF(noteFont()).horizontalAdvance(note_);
    return {int(std::ceil(width)), rowHeight};
}

// 59 pixels, just the box and the symbol: at this width titleRect() leaves the title no room.
QSize SyncCheckRow::minimumSizeHint() const { return {int(2 * padding + box + spacing + 16), rowHeight}; }

// The whole row takes the click, not just the area QCheckBox would count from its own style.
bool SyncCheckRow::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void SyncCheckRow::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QCheckBox::enterEvent(event);
}

void SyncCheckRow::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QCheckBox::leaveEvent(event);
}

void SyncCheckRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(rect());
    const double on = check_->value();
    QPainterPath plate;
    plate.addRoundedRect(shape, ui::design::Radius::pt8, ui::design::Radius::pt8);
    painter.fillPath(plate, hovering_ ? ui::design::withOpacity(ui::design::ZRPalette::control(), 0.6)
                                      : ui::design::withOpacity(ui::design::ZRPalette::card(), 0.7));

    const QRectF checkbox(padding, (height() - box) / 2, box, box);
    QPainterPath square;
    square.addRoundedRect(checkbox, ui::design::Radius::pt4_5, ui::design::Radius::pt4_5);
    painter.fillPath(square, ZRPalette::control());
    if (on > 0) {
        painter.save();
        // The accent fades in over the plain fill; save and restore keep the opacity from reaching
        // what is painted next.
        painter.setOpacity(on);
        painter.fillPath(square, ZRPalette::accentGradient(checkbox));
        painter.restore();
    }
    painter.setPen(
        QPen(ui::design::blended(ui::design::ZRPalette::border(), ui::design::ZRPalette::checkRim(), on), 1));
    painter.setBrush(Qt::NoBrush);
    // Drawn half a pixel inside so that the 1 wide pen fills the box's outer pixels instead of
    // straddling its edge.
    painter.drawRoundedRect(checkbox.adjusted(0.5, 0.5, -0.5, -0.5), ui::design::Radius::pt4, ui::design::Radius::pt4);
    if (on > 0) {
        painter.save();
        painter.setOpacity(on);
        ui::design::ZRSymbol::paint(painter, checkbox.adjusted(3.5, 3.5, -3.5, -3.5), QStringLiteral("checkmark"),
                                    ZRPalette::accentInk());
        painter.restore();
    }

    const QRectF symbol(checkbox.right() + spacing, (height() - 12) / 2.0, 16, 12);
    ui::design::ZRSymbol::paint(painter, symbol, symbol_,
                                ui::design::blended(ZRPalette::textTertiary(), ZRPalette::accent(), on));

    if (!note_.isEmpty()) {
        const double noteWidth = QFontMetricsF(noteFont()).horizontalAdvance(note_);
        painter.setFont(noteFont());
        painter.setPen(ZRPalette::textTertiary());
        painter.drawText(QRectF(width() - padding - noteWidth, 0, noteWidth, height()),
                         Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, note_);
    }
    const QRectF title = titleRect();
    const QFont font = shownTitleFont();
    painter.setFont(font);
    painter.setPen(ui::design::blended(ZRPalette::textSecondary(), ZRPalette::textPrimary(), on));
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(title_, Qt::ElideRight, title.width()));
}

}  // namespace zr::app::detail
