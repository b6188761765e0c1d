#include "app/DropOverlay.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

#include "ui/design/Motion.h"
#include "ui/design/Shadow.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"

namespace zr::app {
namespace {

using namespace std::chrono_literals;
using ui::design::whiteLevel;
using ui::design::ZRFont;
using ui::design::ZRPalette;

constexpr int pulseMilliseconds = 1100;
constexpr double frameRadius = 22;
constexpr double cardRadius = 20;
constexpr double cardSpacing = 14;
constexpr double symbolSide = 44;

QFont titleFont() { return ZRFont::system(20, QFont::DemiBold); }
QFont subtitleFont() { return ZRFont::system(13, QFont::Normal); }

}  // namespace

DropOverlay::DropOverlay(bool batch, QWidget* parent)
    : QWidget(parent), batch_(batch),
      fade_(new ui::design::ZRMotion(this, 160ms, QEasingCurve(QEasingCurve::OutQuad))) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(title());
    setAccessibleDescription(subtitle());
    connect(fade_, &ui::design::ZRMotion::changed, this, qOverload<>(&QWidget::update));
    connect(fade_, &ui::design::ZRMotion::finished, this, [this] {
        if (leaving_) deleteLater();
    });
}

DropOverlay::~DropOverlay() = default;

QString DropOverlay::title() const {
    return batch_ ? tr("Отпустите, чтобы добавить в пакет") : tr("Отпустите, чтобы открыть");
}

QString DropOverlay::subtitle() { return tr("Фото, папки и RAW — всё сразу"); }

double DropOverlay::opacity() const { return fade_->value(); }

bool DropOverlay::isPulsing() const {
    return pulseAnimation_ != nullptr && pulseAnimation_->state() == QAbstractAnimation::Running;
}

void DropOverlay::setPulse(double pulse) {
    if (pulse == pulse_) return;
    pulse_ = pulse;
    update(pulseRegion());
}

QRectF DropOverlay::cardRect() const {
    const double titleWidth = QFontMetricsF(titleFont()).horizontalAdvance(title());
    const double subtitleWidth = QFontMetricsF(subtitleFont()).horizontalAdvance(subtitle());
    const double width = std::ceil(std::max({badgeSide, titleWidth, subtitleWidth})) + 2 * 36;
    const double height = badgeSide + cardSpacing + std::ceil(QFontMetricsF(titleFont()).height()) + cardSpacing +
                          std::ceil(QFontMetricsF(subtitleFont()).height()) + 2 * 28;
    return {std::round((this->width() - width) / 2), std::round((this->height() - height) / 2), width, height};
}

QRectF DropOverlay::badgeRect() const {
    const QRectF card = cardRect();
    return {card.center().x() - badgeSide / 2, card.top() + 28, badgeSide, badgeSide};
}

QRegion DropOverlay::pulseRegion() const {
    // The dashed band (its corners curve inward less than the radius) and the badge at its largest.
    const QRect outer =
        QRectF(rect()).adjusted(frameInset - 1, frameInset - 1, 1 - frameInset, 1 - frameInset).toAlignedRect();
    const QRect inner = outer.adjusted(int(frameRadius), int(frameRadius), -int(frameRadius), -int(frameRadius));
    QRegion band = QRegion(outer).subtracted(QRegion(inner));
    // The band's straight runs are only as thick as the stroke: only their corners need more.
    const int thick = int(std::ceil(frameWidth)) + 2;
    const QRect middle = outer.adjusted(thick, thick, -thick, -thick);
    band = band.subtracted(QRegion(middle.adjusted(int(frameRadius), 0, -int(frameRadius), 0)))
               .subtracted(QRegion(middle.adjusted(0, int(frameRadius), 0, -int(frameRadius))));
    const QRectF badge = badgeRect();
    const double grow = badgeSide * (1.08 - 1) / 2 + 1;
    return band.united(badge.adjusted(-grow, -grow, grow, grow).toAlignedRect());
}

void DropOverlay::dismiss() {
    leaving_ = true;
    if (pulseAnimation_ != nullptr) pulseAnimation_->stop();
    if (fade_->value() == 0) {
        deleteLater();
        return;
    }
    fade_->moveTo(0);
}

void DropOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (leaving_) return;
    fade_->moveTo(1);
    startPulse();
}

void DropOverlay::hideEvent(QHideEvent* event) {
    if (pulseAnimation_ != nullptr) pulseAnimation_->stop();
    QWidget::hideEvent(event);
}

void DropOverlay::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange) still_.clear();
    QWidget::changeEvent(event);
}

void DropOverlay::startPulse() {
    const double factor = ui::design::animationFactor();
    if (factor <= 0) return;
    if (pulseAnimation_ == nullptr) {
        pulseAnimation_ = new QVariantAnimation(this);
        pulseAnimation_->setStartValue(0.0);
        pulseAnimation_->setEndValue(1.0);
        pulseAnimation_->setEasingCurve(QEasingCurve::InOutSine);
        connect(pulseAnimation_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { setPulse(value.toDouble()); });
        // Forth, then back, for as long as the overlay is shown.
        connect(pulseAnimation_, &QVariantAnimation::finished, this, [this] {
            if (leaving_ || !isVisible()) return;
            pulseAnimation_->setDirection(pulseAnimation_->direction() == QAbstractAnimation::Forward
                                              ? QAbstractAnimation::Backward
                                              : QAbstractAnimation::Forward);
            pulseAnimation_->start();
        });
    }
    pulseAnimation_->setDuration(std::max(1, int(pulseMilliseconds * factor)));
    pulseAnimation_->start();
}

void DropOverlay::paintStill(QPainter& painter) {
    painter.fillRect(rect(), whiteLevel(0, 0.42));
    const QRectF card = cardRect();
    ui::design::paintShadow(painter, card, cardRadius, whiteLevel(0, 0.5), 30, QPointF(0, 12));
    QPainterPath shape;
    shape.addRoundedRect(card, cardRadius, cardRadius);
    painter.fillPath(shape, whiteLevel(0.165, 0.92));
    painter.setPen(QPen(ZRPalette::border(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius - 0.5, cardRadius - 0.5);

    const QRectF badge = badgeRect();
    double y = badge.bottom() + cardSpacing;
    const double titleHeight = std::ceil(QFontMetricsF(titleFont()).height());
    painter.setFont(titleFont());
    painter.setPen(ZRPalette::textPrimary());
    painter.drawText(QRectF(card.left(), y, card.width(), titleHeight), Qt::AlignCenter | Qt::TextSingleLine, title());
    y += titleHeight + cardSpacing;
    painter.setFont(subtitleFont());
    painter.setPen(ZRPalette::textSecondary());
    painter.drawText(QRectF(card.left(), y, card.width(), std::ceil(QFontMetricsF(subtitleFont()).height())),
                     Qt::AlignCenter | Qt::TextSingleLine, subtitle());
}

void DropOverlay::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.setOpacity(fade_->value());
    ui::design::PaintKey key;
    key << title();
    still_.draw(painter, *this, std::move(key), [this](QPainter& p) { paintStill(p); });
    painter.setRenderHint(QPainter::Antialiasing);

    // The frame, stroked inside its rectangle.
    const double half = frameWidth / 2;
    const QRectF frame =
        QRectF(rect()).adjusted(frameInset + half, frameInset + half, -frameInset - half, -frameInset - half);
    QPen pen(
        QBrush(ZRPalette::accentGradient(QRectF(rect()).adjusted(frameInset, frameInset, -frameInset, -frameInset))),
        frameWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt counts dashes and their phase in pen widths.
    pen.setDashPattern({10 / frameWidth, 8 / frameWidth});
    pen.setDashOffset(dashPhase() / frameWidth);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, frameRadius - half, frameRadius - half);

    // The badge breathes; the symbol over it stays still.
    const QRectF badge = badgeRect();
    const double scale = badgeScale();
    const QRectF disc(badge.center() - QPointF(badgeSide * scale / 2, badgeSide * scale / 2),
                      QSizeF(badgeSide * scale, badgeSide * scale));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::design::withOpacity(ZRPalette::accent(), 0.14));
    painter.drawEllipse(disc);
    const QRectF symbol(badge.center() - QPointF(symbolSide / 2, symbolSide / 2), QSizeF(symbolSide, symbolSide));
    ui::design::ZRSymbol::paint(painter, symbol, QStringLiteral("photo.badge.plus"),
                                QBrush(ZRPalette::accentGradient(symbol)));
}

}  // namespace zr::app
