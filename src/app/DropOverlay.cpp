/*
 * Paints a translucent layer with a centred card, a dashed frame and a badge, and drives its fade
 * and its pulse. What stands still is drawn once into a pixmap; paintFrame copies the asked part
 * of it and draws the dashes and the badge over it at the current pulse. Showing starts both
 * animations, and each pulse step goes through setPulse, which repaints pulseRegion alone. dismiss
 * stops the pulse and fades out, after which the widget deletes itself, so its pointer must not be
 * kept beyond that. The layout numbers in cardRect, badgeRect, pulseRegion and the paint methods
 * depend on each other and must change together.
 */
#include "app/DropOverlay.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/design/Metrics.h"
#include "ui/design/Motion.h"
#include "ui/design/Shadow.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"

namespace zr::app {
namespace {

using namespace std::chrono_literals;
using ui::design::ZRFont;
using ui::design::ZRPalette;

// One way of the pulse; the loop in startPulse lasts twice this, 2200 ms.
constexpr int pulseMilliseconds = 1100;
constexpr double frameRadius = ui::design::Radius::pt22;
constexpr double cardRadius = ui::design::Radius::pt20;
constexpr double cardSpacing = 14;
constexpr double symbolSide = 44;

// The frame's dashes (10 on, 8 off, starting `phase` points back along the outline), each drawn
// on its own: straight ones as filled rectangles, those on the corners as short arcs. Qt's own
// dashing of the whole outline costs many times the few pixels that change.
void paintDashes(QPainter& painter, const QRectF& frame, double radius, double width, double phase,
                 const QBrush& brush) {
    // The period goes exactly twice into the dash phase's range of 36, so the dashes lie alike at
    // both ends of the pulse.
    constexpr double on = 10;
    constexpr double period = 18;
    const double horizontal = frame.width() - 2 * radius;
    const double vertical = frame.height() - 2 * radius;
    const double arc = M_PI * radius / 2;
    struct Piece {
        bool straight;
        QPointF from;       // straight: start point
        QPointF step;       // straight: unit direction
        QPointF centre;     // arc: centre
        double startAngle;  // arc: degrees, decreasing along the outline
        double length;
    };
    const double l = frame.left(), t = frame.top(), r = frame.right(), b = frame.bottom();
    // Clockwise from the end of the top left corner. The loop below adds up the lengths in this
    // order, so each piece must begin where the one before ends. Qt counts degrees
    // counter-clockwise from three o'clock, which is why a clockwise corner runs downwards, the
    // first from 90 to 0.
    const Piece pieces[] = {
        {true, {l + radius, t}, {1, 0}, {}, 0, horizontal},  {false, {}, {}, {r - radius, t + radius}, 90, arc},
        {true, {r, t + radius}, {0, 1}, {}, 0, vertical},    {false, {}, {}, {r - radius, b - radius}, 0, arc},
        {true, {r - radius, b}, {-1, 0}, {}, 0, horizontal}, {false, {}, {}, {l + radius, b - radius}, -90, arc},
        {true, {l, b - radius}, {0, -1}, {}, 0, vertical},   {false, {}, {}, {l + radius, t + radius}, 180, arc},
    };
    const double total = 2 * (horizontal + vertical) + 4 * arc;
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    // Flat ends keep an arc to its exact length, so it meets the straight part of the same dash
    // without overlapping it.
    stroker.setCapStyle(Qt::FlatCap);
    // Every dash goes into one outline, filled once: one gradient set-up for the whole frame.
    QPainterPath dashes;
    // With the odd-even rule, an area covered twice would become a hole.
    dashes.setFillRule(Qt::WindingFill);
    const double half = width / 2;
    // With phase 5 the first dash runs from -5 to 5 and is cut to 0 to 5. With phase 12 it would
    // run from -12 to -2, wholly before the outline, and is skipped.
    for (double start = -std::fmod(phase, period); start < total; start += period) {
        const double a = std::max(0.0, start);
        const double e = std::min(total, start + on);
        if (e <= a) continue;
        double offset = 0;
        // Cuts the dash at the joints. With a top run of 300, a dash from 295 to 305 gives 295 to
        // 300 on that run and 0 to 5 on the corner after it; on the other pieces `to` is not above
        // `from`.
        for (const Piece& piece : pieces) {
            const double from = std::max(a, offset) - offset;
            const double to = std::min(e, offset + piece.length) - offset;
            offset += piece.length;
            if (to <= from) continue;
            if (piece.straight) {
                // The bottom and left runs go in negative direction, so the rectangle has to be
                // normalised before it is widened.
                const QRectF dash = QRectF(piece.from + piece.step * from, piece.from + piece.step * to).normalized();
                // Along the run the dash is exact; across it, the stroke's width.
                painter.fillRect(
                    piece.step.x() != 0 ? dash.adjusted(0, -half, 0, half) : dash.adjusted(-half, 0, half, 0), brush);
            } else {
                const QRectF circle(piece.centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
                // Length along the arc becomes degrees, the whole piece being 90: on an arc of
                // length 30, 0 to 5 on the first corner is 90 down to 75.
                const double a0 = piece.startAngle - 90 * from / piece.length;
                const double a1 = piece.startAngle - 90 * to / piece.length;
                QPainterPath path;
                path.arcMoveTo(circle, a0);
                path.arcTo(circle, a0, a1 - a0);
                dashes.addPath(stroker.createStroke(path));
            }
        }
    }
    // The straight parts are already painted by now; this path holds the corner arcs.
    painter.fillPath(dashes, brush);
}

// cardRect measures and paintStill draws with these same two fonts, so the card fits its text.
QFont titleFont() { return ZRFont::titleLarge(); }
QFont subtitleFont() { return ZRFont::body(); }

}  // namespace

DropOverlay::DropOverlay(bool batch, QWidget* parent)
    : QWidget(parent), batch_(batch),
      fade_(new ui::design::ZRMotion(this, 160ms, QEasingCurve(QEasingCurve::OutQuad))) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The layer is translucent, so Qt must not fill a background that would hide the content
    // below.
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(title());
    setAccessibleDescription(subtitle());
    // The opacity applies to the whole overlay, so a fade step repaints all of it, unlike a pulse
    // step.
    connect(fade_, &ui::design::ZRMotion::changed, this, qOverload<>(&QWidget::update));
    // The end of the fade-in arrives here too; only leaving_ tells it from the fade-out. Deletion
    // is deferred because the signal comes from a child of this widget.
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

// The loop does not exist until the first showing with animations on.
bool DropOverlay::isPulsing() const { return pulseLoop_ != nullptr && pulseLoop_->isRunning(); }

// Expects 0 to 1: pulseRegion leaves room for the badge at pulse 1 and no more.
void DropOverlay::setPulse(double pulse) {
    if (pulse == pulse_) return;
    pulse_ = pulse;
    update(pulseRegion());
}

QRectF DropOverlay::cardRect() const {
    const double titleWidth = QFontMetricsF(titleFont()).horizontalAdvance(title());
    const double subtitleWidth = QFontMetricsF(subtitleFont()).horizontalAdvance(subtitle());
    // The widest of badge and texts, with 36 on either side: a title 240.3 wide gives 241 + 72 =
    // 313.
    const double width = std::ceil(std::max({badgeSide, titleWidth, subtitleWidth})) + 2 * 36;
    const double height = badgeSide + cardSpacing + std::ceil(QFontMetricsF(titleFont()).height()) + cardSpacing +
                          std::ceil(QFontMetricsF(subtitleFont()).height()) + 2 * 28;
    // Rounded so that the card starts on whole logical pixels: 313 in a width of 1000 starts at
    // 344, not 343.5.
    return {std::round((this->width() - width) / 2), std::round((this->height() - height) / 2), width, height};
}

QRectF DropOverlay::badgeRect() const {
    const QRectF card = cardRect();
    // The 28 is the top padding that cardRect counts in its height.
    return {card.center().x() - badgeSide / 2, card.top() + 28, badgeSide, badgeSide};
}

QRegion DropOverlay::pulseRegion() const {
    // The dashed band: strips along the edges, as deep as the corners' curve at the top and the
    // bottom; and the badge at its largest.
    const QRect outer =
        QRectF(rect()).adjusted(frameInset - 1, frameInset - 1, 1 - frameInset, 1 - frameInset).toAlignedRect();
    // Two more than the radius, as the outer rectangle starts a pixel before the frame and
    // smoothed edges need some room. The side strips are 3 + 2 = 5 thick for the same reason.
    const int corner = int(frameRadius) + 2;
    const int thick = int(std::ceil(frameWidth)) + 2;
    QRegion band(outer.left(), outer.top(), outer.width(), corner);
    // QRect's bottom() and right() name the last pixel inside, hence the + 1 here and for the
    // right strip.
    band += QRect(outer.left(), outer.bottom() - corner + 1, outer.width(), corner);
    band += QRect(outer.left(), outer.top() + corner, thick, outer.height() - 2 * corner);
    band += QRect(outer.right() - thick + 1, outer.top() + corner, thick, outer.height() - 2 * corner);
    const QRectF badge = badgeRect();
    // 1.08 is the largest badgeScale, 0.94 + 0.14. The disc then reaches 3.84 beyond the badge on
    // each side, and one more pixel covers its smoothed edge.
    const double grow = badgeSide * (1.08 - 1) / 2 + 1;
    return band.united(badge.adjusted(-grow, -grow, grow, grow).toAlignedRect());
}

void DropOverlay::dismiss() {
    // Set before the fade starts, so that its end deletes the widget and a later show event cannot
    // bring it back.
    leaving_ = true;
    if (pulseLoop_ != nullptr) pulseLoop_->setRunning(false);
    // At 0 there is nothing left to fade, so deletion does not wait for the finished signal.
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
    // A hidden overlay needs no pulse steps; showEvent starts the loop again unless the overlay is
    // leaving.
    if (pulseLoop_ != nullptr) pulseLoop_->setRunning(false);
    QWidget::hideEvent(event);
}

void DropOverlay::changeEvent(QEvent* event) {
    // The cache key holds neither the fonts nor the subtitle, so these changes have to drop the
    // pixmap by hand.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange) still_ = QPixmap();
    QWidget::changeEvent(event);
}

void DropOverlay::startPulse() {
    // Without animation a new overlay stays at pulse 0: dash phase 0 and the badge at 0.94.
    if (ui::design::animationFactor() <= 0) return;
    if (pulseLoop_ == nullptr) {
        // Forth, then back, for as long as the overlay is shown: one loop is both ways.
        pulseLoop_ = new ui::design::ZRLoop(std::chrono::milliseconds(2 * pulseMilliseconds), this);
        // Connected once, when the loop is made. Phase 0.25 gives progress 0.5 on the way out and
        // 0.75 gives 0.5 on the way back, both pulse 0.5, that is dash phase 18 and badge scale
        // 1.01.
        connect(pulseLoop_, &ui::design::ZRLoop::changed, this, [this] {
            static const QEasingCurve easeInOut(QEasingCurve::InOutSine);
            const double phase = pulseLoop_->phase();
            setPulse(easeInOut.valueForProgress(phase < 0.5 ? 2 * phase : 2 - 2 * phase));
        });
    }
    pulseLoop_->setRunning(true);
}

// Draws from back to front: dimming, shadow, card, border, texts. The badge's place stays empty,
// since the disc changes with the pulse and would otherwise be frozen into the cache.
void DropOverlay::paintStill(QPainter& painter) {
    painter.fillRect(rect(), ui::design::ZRPalette::overlayDim());
    const QRectF card = cardRect();
    ui::design::paintShadow(painter, card, cardRadius, ui::design::ZRPalette::overlayShadow(), 30, QPointF(0, 12));
    QPainterPath shape;
    shape.addRoundedRect(card, cardRadius, cardRadius);
    painter.fillPath(shape, ui::design::withOpacity(ui::design::ZRPalette::raised(), 0.92));
    painter.setPen(QPen(ZRPalette::border(), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inwards, so that the 1 wide line lies inside the card's edge; the radius
    // shrinks by the same half to keep the corners concentric.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius - 0.5, cardRadius - 0.5);

    const QRectF badge = badgeRect();
    // Walks down the same stack that cardRect added up: badge, gap, title, gap, subtitle.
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
    paintFrame(painter, event->region());
}

// `region` limits only the copy of the still layer. Dashes and badge are drawn whole and rely on
// the painter's clip, which a paint event sets.
void DropOverlay::paintFrame(QPainter& painter, const QRegion& region) {
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QString key = QStringLiteral("%1|%2x%3|%4").arg(title()).arg(width()).arg(height()).arg(ratio);
    if (still_.isNull() || key != stillKey_) {
        // At ratio 2 an overlay of 800×600 gets a pixmap of 1600×1200. The copy below therefore
        // scales its source rectangles: 10,20 sized 30×40 is read from 20,40 sized 60×80.
        still_ = QPixmap((QSizeF(size()) * ratio).toSize());
        still_.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content, and the dimming painted onto it is translucent.
        still_.fill(Qt::transparent);
        QPainter cache(&still_);
        cache.setRenderHint(QPainter::Antialiasing);
        paintStill(cache);
        stillKey_ = key;
    }
    painter.save();
    // The fade is applied here and not in the cache, so a fade step rebuilds nothing.
    painter.setOpacity(fade_->value());
    // Only the asked rectangles of the still layer are blitted: a pulse step asks for a thin band.
    for (const QRect& part : region)
        painter.drawPixmap(part, still_, QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio));
    // The paint event already clips to its region, and nothing below leaves the pulse region.
    painter.setRenderHint(QPainter::Antialiasing);

    // The frame, stroked inside its rectangle.
    const double half = frameWidth / 2;
    // Inset by 18 + 1.25 = 19.25 to the middle of the stroke, which then covers 18 to 20.5 from
    // the edge.
    const QRectF frame =
        QRectF(rect()).adjusted(frameInset + half, frameInset + half, -frameInset - half, -frameInset - half);
    const QRectF band = QRectF(rect()).adjusted(frameInset, frameInset, -frameInset, -frameInset);
    // The radius is that of the stroke's middle, half a width less, so the outer edge curves with
    // frameRadius.
    paintDashes(painter, frame, frameRadius - half, frameWidth, dashPhase(), QBrush(ZRPalette::accentGradient(band)));

    // The badge breathes; the symbol over it stays still.
    const QRectF badge = badgeRect();
    const double scale = badgeScale();
    // Grows about the badge's centre, from 90.24 across at pulse 0 to 103.68 at pulse 1.
    const QRectF disc(badge.center() - QPointF(badgeSide * scale / 2, badgeSide * scale / 2),
                      QSizeF(badgeSide * scale, badgeSide * scale));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::design::withOpacity(ZRPalette::accent(), 0.14));
    painter.drawEllipse(disc);
    const QRectF symbol(badge.center() - QPointF(symbolSide / 2, symbolSide / 2), QSizeF(symbolSide, symbolSide));
    ui::design::ZRSymbol::paint(painter, symbol, QStringLiteral("photo.badge.plus"),
                                QBrush(ZRPalette::accentGradient(symbol)));
    painter.restore();
}

}  // namespace zr::app
