/*
 * Paints a push button entirely by itself while QPushButton goes on handling clicks, keys and
 * focus. Pointer and press changes move two motions between 0 and 1, and each step asks for a
 * repaint. paintEvent() gathers the state the look depends on into a key and hands look_ the
 * function that draws it. The style sets the contents margins, which hold the primary shadow;
 * bodyRect() is what remains, and both painting and hit testing go by it.
 */
#include "ui/design/ZRButton.h"

#include "ui/design/FocusRing.h"
#include "ui/design/PaintCache.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/design/Motion.h"
#include "ui/design/detail/KeyboardFocus.h"
#include "ui/design/Shadow.h"
#include "ui/design/StrokeInside.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"

namespace zr::ui::design {
namespace {

using namespace std::chrono_literals;

constexpr double disabledOpacity = 0.45;
constexpr double pressedScale = 0.98;

// The size hints and the painting take font, padding and symbol size from these helpers, so the
// measured and the drawn label agree.
QFont labelFont(bool large) { return large ? ZRFont::system(14, QFont::DemiBold) : ZRFont::system(12, QFont::Medium); }
double padding(bool large) { return large ? 20 : 12; }
// A symbol before the text: about the label's cap height plus its gap to the text.
double symbolSide(bool large) { return large ? 15 : 12; }
constexpr double symbolGap = 6;

QEasingCurve easeOut() { return QEasingCurve(QEasingCurve::OutQuad); }

}  // namespace

ZRButton::ZRButton(const QString& text, ZRButtonStyle style, QWidget* parent)
    : QPushButton(text, parent), style_(style), hover_(new ZRMotion(this, 150ms, easeOut())),
      press_(new ZRMotion(this, 120ms, easeOut())) {
    setAttribute(Qt::WA_Hover);
    // As on the desktop the design comes from, a click does not take the keyboard focus.
    setFocusPolicy(Qt::TabFocus);
    // Return presses a focused button in a window as it does in a dialog.
    setAutoDefault(true);
    // qOverload<> picks the update() without arguments; the painting then reads the motion's value
    // itself.
    connect(hover_, &ZRMotion::changed, this, qOverload<>(&QWidget::update));
    connect(press_, &ZRMotion::changed, this, qOverload<>(&QWidget::update));
    // Pressed and released also fire when a held pointer leaves and re-enters the button.
    connect(this, &QAbstractButton::pressed, this, &ZRButton::followDown);
    connect(this, &QAbstractButton::released, this, &ZRButton::followDown);
    // Called directly, because setButtonStyle() returns early for the style already stored.
    applyStyle();
}

void ZRButton::setButtonStyle(ZRButtonStyle style) {
    if (style == style_) return;
    style_ = style;
    applyStyle();
    update();
}

void ZRButton::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    updateGeometry();
    update();
}

// Has to follow each change of style_: the margins decide contentsRect() and through it
// bodyRect(). A button that is not full width may shrink below its size hint but not grow past it.
void ZRButton::applyStyle() {
    setContentsMargins(shadowMargins(style_));
    setSizePolicy(style_.fullWidth ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateGeometry();
}

QMargins ZRButton::shadowMargins(ZRButtonStyle style) {
    if (style.kind != ZRButtonKind::primary) return {};
    // The hovered shadow: blur 12 moved 3 down reaches 15 below; kept above too for centring.
    return {12, 15, 12, 15};
}

// The body has the style's height whatever the layout gives, centred in the contents: a body of 28
// in a height of 40 starts 6 down. The strips above and below stay empty and do not take clicks.
QRectF ZRButton::bodyRect() const {
    const QRect inner = contentsRect();
    const double height = bodyHeight(style_);
    return {double(inner.left()), inner.top() + (inner.height() - height) / 2, double(inner.width()), height};
}

QSize ZRButton::sizeHint() const {
    const QFontMetricsF metrics(labelFont(style_.large));
    const QMargins margins = shadowMargins(style_);
    const double symbolRoom = symbol_.isEmpty() ? 0 : symbolSide(style_.large) + symbolGap;
    // A large button with a symbol and 60.4 of text needs 60.4 + 21 + 40 = 121.4, rounded up to
    // 122; a primary one adds 24 for its shadow.
    const double width = std::ceil(metrics.horizontalAdvance(text()) + symbolRoom + 2 * padding(style_.large));
    return {int(width) + margins.left() + margins.right(), int(bodyHeight(style_)) + margins.top() + margins.bottom()};
}

QSize ZRButton::minimumSizeHint() const {
    const QMargins margins = shadowMargins(style_);
    // Leaves out the text and the gap, so a tight layout may squeeze the label until it is
    // shortened or gone.
    const double symbolRoom = symbol_.isEmpty() ? 0 : symbolSide(style_.large);
    return {int(std::ceil(2 * padding(style_.large) + symbolRoom)) + margins.left() + margins.right(),
            int(bodyHeight(style_)) + margins.top() + margins.bottom()};
}

void ZRButton::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QPushButton::enterEvent(event);
}

void ZRButton::leaveEvent(QEvent* event) {
    setHovering(false);
    QPushButton::leaveEvent(event);
}

void ZRButton::focusInEvent(QFocusEvent* event) {
    // The last answer goes in with the reason. Losing the focus does not clear it, which is why
    // the painting asks hasFocus() as well.
    focusRing_ = detail::focusRingShows(event->reason(), focusRing_);
    QPushButton::focusInEvent(event);
}

void ZRButton::changeEvent(QEvent* event) {
    // A button disabled while held is no longer down.
    if (event->type() == QEvent::EnabledChange) followDown();
    QPushButton::changeEvent(event);
}

void ZRButton::setHovering(bool hovering) {
    // A repeated report of the same state must not start the fade again.
    if (hovering == hovering_) return;
    hovering_ = hovering;
    hover_->moveTo(hovering ? 1 : 0);
}

// Reads isDown() instead of relying on which event led here, so press, release and disabling can
// share it.
void ZRButton::followDown() { press_->moveTo(isDown() ? 1 : 0); }

// Keeps clicks on the shadow's margins from pressing the button.
bool ZRButton::hitButton(const QPoint& pos) const { return bodyRect().contains(pos); }

void ZRButton::paintEvent(QPaintEvent*) {
    QPainter target(this);
    PaintKey key;
    // The drawing below reads these values, so anything new it comes to depend on belongs here
    // too. Focus and ring count as one value, since neither shows without the other.
    key << double(isEnabled()) << hover_->value() << press_->value() << double(style_.kind) << double(style_.large)
        << double(style_.fullWidth) << double(hasFocus() && focusRing_) << double(layoutDirection()) << text()
        << symbol_;
    look_.draw(target, *this, std::move(key), [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        const bool enabled = isEnabled();
        const double hover = hover_->value();
        const double press = press_->value();
        const QRectF body = bodyRect();
        const double radius = cornerRadius(style_);

        painter.setOpacity(enabled ? 1.0 : disabledOpacity);
        // The origin moves to the body's centre and back around the scaling, so the button shrinks
        // in place: fully pressed, a body 100 wide is drawn 98 wide, 1 less on each side.
        painter.translate(body.center());
        const double scale = 1 - (1 - pressedScale) * press;
        painter.scale(scale, scale);
        painter.translate(-body.center());

        if (style_.kind == ZRButtonKind::primary && enabled) {
            // Drawn at full colour and faded by opacity, so one cached blur serves the whole fade.
            painter.save();
            // Runs from 0.20 at rest to 0.35 under the pointer. QPainter replaces the opacity
            // instead of multiplying it, which is right here because an enabled button is drawn at
            // 1.
            painter.setOpacity(0.20 + 0.15 * hover);
            // Rounding limits the blur to the whole numbers from 8 to 12 during a fade.
            paintShadow(painter, body, radius, ZRPalette::accent(), std::round(8 + 4 * hover), QPointF(0, 3));
            painter.restore();
        }

        QPainterPath shape;
        shape.addRoundedRect(body, radius, radius);
        // Stays invalid unless a case sets it; the ghost kind does not, and so gets no outline.
        QColor borderColor;
        QColor foreground;
        switch (style_.kind) {
            case ZRButtonKind::primary: {
                // Hovered gives +0.04, hovered and half pressed 0.02 - 0.03 = -0.01, and fully
                // pressed -0.06 with or without hover.
                QLinearGradient fill = ZRPalette::accentGradient(body);
                // Pressed wins over hover: the hover lift fades out as the press comes in.
                fill.setStops(brightened(fill.stops(), 0.04 * hover * (1 - press) - 0.06 * press));
                painter.fillPath(shape, fill);
                borderColor = whiteLevel(1, 0.18);
                foreground = ZRPalette::accentInk();
                break;
            }
            case ZRButtonKind::secondary:
                // The hover mix comes first and the press is mixed over it, so a press starts from
                // the colour on show.
                painter.fillPath(shape, blended(blended(ZRPalette::control(), ZRPalette::controlHover(), hover),
                                                ZRPalette::controlPressed(), press));
                borderColor = ZRPalette::border();
                foreground = ZRPalette::textPrimary();
                break;
            case ZRButtonKind::ghost:
                // Without hover the fill is fully transparent and just the label shows. A press
                // changes nothing here but the scale.
                painter.fillPath(shape, withOpacity(ZRPalette::control(), 0.7 * hover));
                foreground = blended(ZRPalette::textSecondary(), ZRPalette::textPrimary(), hover);
                break;
            case ZRButtonKind::destructive:
                painter.fillPath(shape, withOpacity(ZRPalette::danger(), 0.10 + 0.08 * hover));
                borderColor = withOpacity(ZRPalette::danger(), 0.30);
                foreground = ZRPalette::danger();
                break;
        }
        if (borderColor.isValid()) {
            strokeInside(painter, body, radius, QPen(borderColor, 1));
        }

        const QFont font = labelFont(style_.large);
        const QFontMetricsF metrics(font);
        QRectF textRect = body.adjusted(padding(style_.large), 0, -padding(style_.large), 0);
        if (!symbol_.isEmpty()) {
            // Symbol and text centred as one; the text gives way when room is short.
            const double side = symbolSide(style_.large);
            // The inner max keeps the upper bound from going below 0, which clamp does not allow.
            // With 70 of room and a large symbol, 70 - 15 - 6 leaves 49 for a text of 60.
            const double textWidth =
                std::clamp(metrics.horizontalAdvance(text()), 0.0, std::max(0.0, textRect.width() - side - symbolGap));
            // Without text the gap goes too, so a lone symbol sits exactly in the middle.
            const double total = side + (text().isEmpty() ? 0 : symbolGap + textWidth);
            const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
            const double start = body.center().x() - total / 2;
            // Right to left, the symbol takes the far end: start 10, total 81 and side 15 put it
            // at 76, after a text from 10 to 70 and the gap.
            const double symbolLeft = rightToLeft ? start + total - side : start;
            ZRSymbol::paint(painter, QRectF(symbolLeft, body.center().y() - side / 2, side, side), symbol_, foreground);
            const double textLeft = rightToLeft ? start : start + side + symbolGap;
            // The extra 1 is slack, so a text that just fits is not shortened over a rounding
            // difference.
            textRect = QRectF(textLeft, body.top(), textWidth + 1, body.height());
        }
        const QString label = metrics.elidedText(text(), Qt::ElideRight, textRect.width());
        painter.setFont(font);
        painter.setPen(foreground);
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, label);

        // Drawn last and under the same scaling, so the ring lies over the fill and shrinks with
        // the button.
        if (hasFocus() && focusRing_) paintFocusRing(painter, body, radius);
    });
}

}  // namespace zr::ui::design
