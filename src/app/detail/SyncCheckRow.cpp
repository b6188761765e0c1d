#include "app/detail/SyncCheckRow.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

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
    updateGeometry();
    update();
}

QSize SyncCheckRow::sizeHint() const {
    double width = 2 * padding + box + spacing + 16 + spacing + QFontMetricsF(titleFont()).horizontalAdvance(title_);
    if (!note_.isEmpty()) width += 4 + QFontMetricsF(noteFont()).horizontalAdvance(note_);
    return {int(std::ceil(width)), rowHeight};
}

QSize SyncCheckRow::minimumSizeHint() const { return {int(2 * padding + box + spacing + 16), rowHeight}; }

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
    plate.addRoundedRect(shape, 8, 8);
    painter.fillPath(plate, hovering_ ? ui::design::withOpacity(ui::design::ZRPalette::control(), 0.6)
                                      : ui::design::withOpacity(ui::design::ZRPalette::card(), 0.7));

    const QRectF checkbox(padding, (height() - box) / 2, box, box);
    QPainterPath square;
    square.addRoundedRect(checkbox, 4.5, 4.5);
    painter.fillPath(square, ZRPalette::control());
    if (on > 0) {
        painter.save();
        painter.setOpacity(on);
        painter.fillPath(square, ZRPalette::accentGradient(checkbox));
        painter.restore();
    }
    painter.setPen(QPen(ui::design::blended(ui::design::ZRPalette::border(),
                                            ui::design::withOpacity(ui::design::ZRPalette::white(), 0.25), on),
                        1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(checkbox.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (on > 0) {
        painter.save();
        painter.setOpacity(on);
        ui::design::ZRSymbol::paint(painter, checkbox.adjusted(3.5, 3.5, -3.5, -3.5), QStringLiteral("checkmark"),
                                    ZRPalette::accentInk());
        painter.restore();
    }

    double x = checkbox.right() + spacing;
    const QRectF symbol(x, (height() - 12) / 2.0, 16, 12);
    ui::design::ZRSymbol::paint(painter, symbol, symbol_,
                                ui::design::blended(ZRPalette::textTertiary(), ZRPalette::accent(), on));
    x = symbol.right() + spacing;

    double noteWidth = 0;
    if (!note_.isEmpty()) {
        noteWidth = QFontMetricsF(noteFont()).horizontalAdvance(note_);
        painter.setFont(noteFont());
        painter.setPen(ZRPalette::textTertiary());
        painter.drawText(QRectF(width() - padding - noteWidth, 0, noteWidth, height()),
                         Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, note_);
        noteWidth += 4;
    }
    const QRectF titleRect(x, 0, std::max(0.0, width() - padding - noteWidth - x), height());
    painter.setFont(titleFont());
    painter.setPen(ui::design::blended(ZRPalette::textSecondary(), ZRPalette::textPrimary(), on));
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(titleFont()).elidedText(title_, Qt::ElideRight, titleRect.width()));
}

}  // namespace zr::app::detail
