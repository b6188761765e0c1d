/*
 * Lets two thumbs pick a run of steps and paints it from the caller's bindings, which hold the
 * selection itself. Input arrives through the callbacks that attachSurface hands to the child
 * surface: moveThumb and nudge work out step indices and pass them to write, while reset restores
 * the defaults. A change ends in refresh, which repaints, and lays out and announces only if the
 * label text differs from the one last shown. The surface's state, or a preview in its place,
 * drives the highlights and the easing of the knobs. Nothing here watches the bindings, so code
 * that changes them elsewhere has to call refresh.
 */
#include "ui/design/ZRRangeSlider.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/design/InteractiveKey.h"
#include "ui/design/Motion.h"
#include "ui/design/Shadow.h"
#include "ui/design/StrokeInside.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSurfaceView.h"
#include "ui/design/ZRThumb.h"
#include "ui/design/detail/SliderAccessible.h"
#include "ui/design/detail/SliderGroove.h"
#include "ui/design/detail/ThumbEase.h"

namespace zr::ui::design {
namespace {

constexpr double inset = 8;
constexpr double headerHeight = 19;
constexpr double columnSpacing = 3;
constexpr double trackAreaHeight = 30;
constexpr double surfaceHeight = 20;

}  // namespace

ZRRangeSlider::ZRRangeSlider(Setup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)), surface_(nullptr),
      slide_(new ZRMotion(this, softSpring.settlingTime(), softSpring.curve(), 1)),
      knobEase_(std::make_unique<detail::ThumbEase>(this, 2, [this] { update(); })) {
    installSliderAccessibility();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(setup_.help);
    surface_ = new ZRSurfaceView(this);
    surface_->holdFocusIn(this);
    connect(slide_, &ZRMotion::changed, this, qOverload<>(&QWidget::update));
    attachSurface();
    // The text comes before the layout because the value field is sized to it. The surface must
    // exist by then too, as layoutParts places it.
    shownText_ = labelText();
    layoutParts();
}

ZRRangeSlider::~ZRRangeSlider() = default;

ZRThumb::Levels ZRRangeSlider::knobLevels(int thumb) const { return knobEase_->levels(thumb); }

void ZRRangeSlider::followState() {
    knobEase_->follow(drawnState());
    update();
}

// Never 0, so callers can divide by it. Five labels give 4 intervals; none, one or two give 1.
int ZRRangeSlider::stepCount() const {
    const int n = static_cast<int>(setup_.labels.size());
    return n >= 3 ? n - 1 : 1;
}

int ZRRangeSlider::stepIndex(double fraction) const {
    const int n = stepCount();
    // Stops NaN from reaching the cast to int, which would be undefined. With 4 intervals, 0.6
    // gives round(2.4) = 2, and 1.3 gives 5, clamped to 4.
    if (!std::isfinite(fraction)) return 0;
    return static_cast<int>(std::clamp(std::round(fraction * n), 0.0, static_cast<double>(n)));
}

int ZRRangeSlider::lowIndex() const { return stepIndex(std::min(setup_.lower.get(), setup_.upper.get())); }

int ZRRangeSlider::highIndex() const { return stepIndex(std::max(setup_.lower.get(), setup_.upper.get())); }

QString ZRRangeSlider::labelText() const {
    const QStringList& labels = setup_.labels;
    if (labels.isEmpty()) return QString();
    const int last = static_cast<int>(labels.size()) - 1;
    // A single label still has one interval, so highIndex can be 1 when only label 0 exists; the
    // cap keeps the lookup in range.
    const int lo = std::min(lowIndex(), last);
    const int hi = std::min(highIndex(), last);
    if (lowIndex() == 0 && highIndex() == stepCount() && !setup_.everything.isEmpty()) return setup_.everything;
    if (lo == hi) return labels[lo];
    return tr("%1 – %2").arg(labels[lo], labels[hi]);
}

// Compares the stored fractions, not the steps, so a value of 0.05 that shows on step 0 is still
// not a default of 0. The tolerance absorbs rounding.
bool ZRRangeSlider::isAtDefault() const {
    return std::abs(setup_.lower.get() - setup_.defaultLower) < 0.001 &&
           std::abs(setup_.upper.get() - setup_.defaultUpper) < 0.001;
}

// Steps 1 and 3 of 4 become 0.25 and 0.75. Both ends are passed even when one thumb moves, so the
// other snaps to its step and ends stored in reverse come back in order. A binding already at its
// value is not set again, so dragging within one step causes no further writes.
void ZRRangeSlider::write(int low, int high) {
    const double n = stepCount();
    const double lower = low / n;
    const double upper = high / n;
    if (setup_.lower.get() != lower) setup_.lower.set(lower);
    if (setup_.upper.get() != upper) setup_.upper.set(upper);
    refresh();
}

// With the selection on steps 1 to 3, taking thumb 1 to step 0 leaves it on 1, and taking thumb 0
// to step 4 leaves it on 3. The thumbs can meet but not swap.
void ZRRangeSlider::moveThumb(int thumb, double fraction) {
    const int step = stepIndex(fraction);
    const int lo = lowIndex();
    const int hi = highIndex();
    if (thumb == 1) {
        write(lo, std::max(step, lo));
    } else {
        write(std::min(hi, step), hi);
    }
}

// Any key index other than 1 counts as the lower thumb, so the result is 0 or 1.
int ZRRangeSlider::keyThumb() const { return surface_->machine().keyIndex() == 1 ? 1 : 0; }

void ZRRangeSlider::nudge(int thumb, double delta) {
    if (delta == 0 || !std::isfinite(delta)) return;
    // Only the sign of delta counts: 0.01 and 5 both move the thumb one step. The limits are the
    // track's end on one side and the other thumb on the other.
    const int direction = delta > 0 ? 1 : -1;
    const int lo = lowIndex();
    const int hi = highIndex();
    if (thumb == 1) {
        write(lo, std::min(stepCount(), std::max(lo, hi + direction)));
    } else {
        write(std::min(hi, std::max(0, lo + direction)), hi);
    }
}

void ZRRangeSlider::reset() {
    if (!isEnabled() || isAtDefault()) return;
    const double n = stepCount();
    // Taken before the bindings change: paintEvent slides the thumbs from these positions to the
    // new ones.
    fromLow_ = lowIndex() / n;
    fromHigh_ = highIndex() / n;
    setup_.lower.set(setup_.defaultLower);
    setup_.upper.set(setup_.defaultUpper);
    // Returning to 0 first gives the motion a distance to run, since it rests at 1 between resets.
    slide_->jumpTo(0);
    slide_->moveTo(1);
    refresh();
}

void ZRRangeSlider::setHelp(const QString& help) {
    if (help == setup_.help) return;
    setup_.help = help;
    setToolTip(help);
    // The surface was given the old help with its setup, so it is handed a new one.
    attachSurface();
    announceHelpChange(this);
}

// Hands over the complete setup each time, as the enabled flag and the help are copied into it. A
// change of either must therefore call this again, while positions reads the bindings whenever it
// is called.
void ZRRangeSlider::attachSurface() {
    ZRSurface surface;
    surface.kind = ZRSurfaceKind::track(inset);
    surface.enabled = isEnabled();
    surface.help = setup_.help;
    surface.scrolls = false;
    surface.hoverScroll = false;
    surface.positions = [this] {
        const double n = stepCount();
        return std::vector<double>{lowIndex() / n, highIndex() / n};
    };
    surface.move = [this](int thumb, double fraction, ZRMove, ZRModifiers) { moveThumb(thumb, fraction); };
    surface.nudge = [this](int thumb, double delta) { nudge(thumb, delta); };
    surface.reset = [this] { reset(); };
    surface.changed = [this](const ZRSurfaceState& state) {
        // Stored even while a preview is drawn, so that clearing the preview shows the current
        // state.
        interaction_ = state;
        followState();
    };
    surface_->setSurface(std::move(surface));
}

void ZRRangeSlider::refresh() {
    const QString text = labelText();
    // Comes before the early return because the picture can change under the same text: the
    // value's colour depends on isAtDefault, which reads the raw fractions.
    update();
    if (text == shownText_) return;
    shownText_ = text;
    layoutParts();
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent event(this, keyThumbIndex());
    QAccessible::updateAccessibility(&event);
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

void ZRRangeSlider::setPreview(std::optional<ZRSurfaceState> preview) {
    if (preview == preview_) return;
    preview_ = preview;
    followState();
}

// On a track 220 wide starting at 0, the fraction 0.5 gives 0.5 * 204 + 8 = 110, the middle. The
// length stays at least 1 when the widget is narrower than its insets.
double ZRRangeSlider::pointOf(double fraction) const {
    const double length = std::max(1.0, trackFrame_.width() - 2 * inset);
    return trackFrame_.left() + fraction * length + inset;
}

QSize ZRRangeSlider::sizeHint() const {
    return QSize(220, static_cast<int>(headerHeight + columnSpacing + trackAreaHeight));
}

void ZRRangeSlider::layoutParts() {
    const double w = width();
    // The extra 14 is the 7 of room that paintEvent leaves on each side of the text.
    const double valueWidth = std::ceil(QFontMetricsF(ZRFont::value()).horizontalAdvance(shownText_)) + 14;
    valueFrame_ = QRectF(w - valueWidth, 0, valueWidth, headerHeight);
    titleFrame_ = QRectF(0, 0, std::max(0.0, valueFrame_.left() - 6), headerHeight);
    trackFrame_ = QRectF(0, headerHeight + columnSpacing, w, trackAreaHeight);
    // The surface takes the upper 20 of the track area's 30, which leaves the dots, centred 25
    // down, outside it.
    surface_->setGeometry(QRectF(trackFrame_.topLeft(), QSizeF(w, surfaceHeight)).toRect());
    update();
}

void ZRRangeSlider::resizeEvent(QResizeEvent*) { layoutParts(); }

void ZRRangeSlider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        attachSurface();
        update();
    }
    QWidget::changeEvent(event);
}

void ZRRangeSlider::mouseDoubleClickEvent(QMouseEvent* event) {
    // The title lies outside the surface, so its double-click reset is handled here.
    if (titleFrame_.contains(event->position()) && isInteractive(this)) {
        reset();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void ZRRangeSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const ZRSurfaceState state = drawnState();
    const bool live = state.isLive();
    painter.setOpacity(enabled ? 1.0 : 0.42);

    painter.setFont(ZRFont::label());
    painter.setPen(state.hovering || live ? ZRPalette::textPrimary() : ZRPalette::textSecondary());
    painter.drawText(
        titleFrame_, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(ZRFont::label()).elidedText(setup_.title, Qt::ElideRight, static_cast<int>(titleFrame_.width())));
    QPainterPath valueShape;
    valueShape.addRoundedRect(valueFrame_, 5.5, 5.5);
    painter.fillPath(valueShape, live ? withOpacity(ZRPalette::accent(), 0.16) : ZRPalette::fieldFill());
    strokeInside(painter, valueFrame_, 5.5,
                 QPen(live ? withOpacity(ZRPalette::accent(), 0.4) : ZRPalette::hairline(), 1));
    painter.setFont(ZRFont::value());
    painter.setPen(live ? ZRPalette::accentLight()
                        : (isAtDefault() ? ZRPalette::textSecondary() : ZRPalette::textPrimary()));
    painter.drawText(valueFrame_.adjusted(7, 0, -7, 0), Qt::AlignCenter, shownText_);

    const double n = stepCount();
    const double progress = slide_->value();
    // Halfway through a slide from 0.25 to 0.75 this gives 0.5. Capping progress at 1 cuts off any
    // overshoot of the spring, and at rest the result is the step itself, so drags are not
    // delayed.
    const double low = fromLow_ + (lowIndex() / n - fromLow_) * (progress >= 1 ? 1 : progress);
    const double high = fromHigh_ + (highIndex() / n - fromHigh_) * (progress >= 1 ? 1 : progress);
    const QRectF frame = trackFrame_;
    // The 16 is twice the inset, as in pointOf; the two must agree or the thumbs would leave the
    // bar. The bar runs 4.5 beyond the thumbs' end positions on both sides.
    const double length = std::max(1.0, frame.width() - 16);
    const QRectF bar(frame.left() + 3.5, frame.top() + 7.5, length + 9, 5);
    QPainterPath barShape;
    barShape.addRoundedRect(bar, 2.5, 2.5);
    detail::paintGrooveBed(painter, bar);

    const double lowX = pointOf(low);
    const double highX = pointOf(high);
    // With both thumbs on one step the span keeps a width of 0.5 instead of vanishing.
    const QRectF span(lowX, bar.top() - 1, std::max(0.5, highX - lowX), bar.height() + 2);
    if (live && enabled) {
        paintShadow(painter, QRectF(span.left(), bar.top(), span.width(), bar.height()), 2.5,
                    withOpacity(ZRPalette::accent(), 0.55), 4, QPointF());
    }
    painter.save();
    // The whole bar is filled and clipped to the span, so the gradient stays fixed to the track
    // and does not stretch with the selection.
    painter.setClipRect(span);
    // Multiplied into the current opacity, so the fading of a disabled slider is kept.
    painter.setOpacity(painter.opacity() * (live ? 1.0 : 0.8));
    if (enabled) {
        QLinearGradient fill(bar.topLeft(), bar.topRight());
        const auto& stops = ZRPalette::accentStops();
        for (std::size_t i = 0; i < stops.size(); ++i) {
            // A single stop is placed at 0, which avoids dividing 0 by 0.
            fill.setColorAt(stops.size() == 1 ? 0.0 : static_cast<double>(i) / (stops.size() - 1), stops[i]);
        }
        painter.fillPath(barShape, fill);
    } else {
        painter.fillPath(barShape, whiteLevel(0.42));
    }
    painter.restore();

    detail::paintGrooveEdge(painter, bar);

    // At least two dots, one for each end, so dots - 1 below is never 0.
    const int dots = setup_.labels.size() >= 3 ? static_cast<int>(setup_.labels.size()) : 2;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < dots; ++i) {
        const double s = static_cast<double>(i) / (dots - 1);
        // The dots grow from 2.5 to 8 along the track; the middle one of five measures 5.25.
        const double diameter = 2.5 + 5.5 * s;
        // Tests against the sliding ends, so dots light up as the thumbs pass. The margin keeps a
        // dot right under a thumb lit despite rounding.
        const bool inside = enabled && low - 0.001 <= s && s <= high + 0.001;
        painter.setBrush(inside ? whiteLevel(0.82) : whiteLevel(1, 0.16));
        painter.drawEllipse(QPointF(pointOf(s), frame.top() + 25), diameter / 2, diameter / 2);
    }

    // The upper thumb is painted last and covers the lower one when both stand on the same step.
    for (int thumb = 0; thumb < 2; ++thumb) {
        ZRThumb knob;
        knob.size = 14;
        knob.dot = enabled ? ZRPalette::accent() : whiteLevel(0.4);
        knob.levels = knobEase_->levels(thumb);
        knob.enabled = enabled;
        knob.paint(painter, QPointF(thumb == 0 ? lowX : highX, frame.top() + 10));
    }
}

}  // namespace zr::ui::design
