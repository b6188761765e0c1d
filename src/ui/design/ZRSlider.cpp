/*
 * Ties a bound value to a drawn track, a pill with its text and a surface that takes the input.
 * Moves and nudges from the surface and text typed into the pill end in propose, which settles the
 * number, writes it through the binding and calls refresh; reset writes the default directly and
 * refreshes too. refresh compares the binding with shownValue_ and shownText_, the state last
 * shown, and from the difference starts a glide, updates the pill and tells accessibility clients.
 * Surface states take their own path through followState to the pill and the eased knob.
 */
#include "ui/design/ZRSlider.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/design/InteractiveKey.h"
#include "ui/design/Motion.h"
#include "ui/design/NumberText.h"
#include "ui/design/SpringChange.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSurfaceView.h"
#include "ui/design/ZRValuePill.h"
#include "ui/design/detail/SliderAccessible.h"
#include "ui/design/detail/ThumbEase.h"
#include "ui/design/detail/ZRSliderTrack.h"

namespace zr::ui::design {
namespace {

constexpr double trackHeight = 20;
constexpr double captionHeight = 11;
constexpr double inlineHeight = 24;
constexpr double inlineSpacing = 8;
constexpr double headerSpacing = 6;

// The title's font shrunk as far as 85 % to fit `width`.
QFont fittedTitleFont(QFont font, const QString& text, double width) {
    const double full = font.pointSizeF();
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    // A title 100 wide is set at 90 % in a space of 90; in a space of 60 it stops at 85 % and the
    // painter elides the rest. The second test keeps an empty title out of the division.
    if (natural > width && natural > 0) {
        font.setPointSizeF(full * std::max(0.85, width / natural));
    }
    return font;
}

}  // namespace

// The scale is filled before attachSurface, whose callbacks work with it, and both child widgets
// exist before layoutParts places them. The shown value and text are taken from the binding here,
// so the first refresh compares against what the pill already displays. The motion starts at 1,
// its place at rest.
ZRSlider::ZRSlider(Setup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)), surface_(nullptr), pill_(nullptr),
      glide_(new ZRMotion(this, softSpring.settlingTime(), softSpring.curve(), 1)),
      knobEase_(std::make_unique<detail::ThumbEase>(
          this, 1, [this] { update(trackFrame_.toAlignedRect().adjusted(-8, -8, 8, 8)); })) {
    installSliderAccessibility();
    // With these defaults in place, displayText and commitText can call both functions without a
    // test.
    if (!setup_.display) setup_.display = hundredthsText;
    if (!setup_.parse) setup_.parse = parsePercentText;
    scale_.lo = setup_.lo;
    scale_.hi = setup_.hi;
    scale_.defaultValue = setup_.defaultValue;
    scale_.bipolar = setup_.bipolar;
    scale_.origin = setup_.origin;
    scale_.hasOffText = setup_.offText.has_value();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(setup_.help);
    surface_ = new ZRSurfaceView(this);
    surface_->holdFocusIn(this);
    pill_ = new ZRValuePill(this);
    pill_->setLarge(setup_.prominent);
    connect(pill_, &ZRValuePill::committed, this, &ZRSlider::commitText);
    connect(glide_, &ZRMotion::changed, this, [this] { update(trackFrame_.toAlignedRect().adjusted(-8, -8, 8, 8)); });
    connect(glide_, &ZRMotion::finished, this, [this] {
        // Clearing the flag hands the drawing back from the interpolation to the value itself.
        gliding_ = false;
        update(trackFrame_.toAlignedRect().adjusted(-8, -8, 8, 8));
    });
    attachSurface();
    shownValue_ = value();
    shownText_ = displayText();
    pill_->setText(shownText_);
    pill_->setModified(scale_.isModified(shownValue_));
    layoutParts();
}

ZRSlider::~ZRSlider() = default;

double ZRSlider::value() const { return setup_.value.get ? setup_.value.get() : 0.0; }

bool ZRSlider::isOff() const { return scale_.isOff(value()); }

QString ZRSlider::displayText() const {
    const double v = value();
    // The threshold is half a hundredth: 0.004 shows the off text, 0.005 does not. Negative values
    // lie below it as well.
    if (setup_.offText && v < 0.005) return *setup_.offText;
    return setup_.display(v);
}

QString ZRSlider::spokenName() const { return setup_.accessibilityName.value_or(setup_.title); }

double ZRSlider::shownNumber(double v) const { return std::round(v * setup_.shownUnits); }

ZRSurfaceState ZRSlider::drawnState() const { return preview_.value_or(interaction_); }

ZRThumb::Levels ZRSlider::knobLevels() const { return knobEase_->levels(0); }

// Serves both a report from the surface and a new preview. While a preview is set it wins in
// drawnState, so a surface state that arrives meanwhile is stored in interaction_ and shows once
// the preview is gone.
void ZRSlider::followState() {
    const ZRSurfaceState state = drawnState();
    pill_->setLive(state.isLive());
    knobEase_->follow(state);
    update();
}

void ZRSlider::setHelp(const QString& help) {
    if (help == setup_.help) return;
    setup_.help = help;
    setToolTip(help);
    attachSurface();
    announceHelpChange(this);
}

// Builds the whole description anew. Help and the enabled state are copied into it, so a change of
// either has to come through here again; the position is read through its callback when asked for,
// and needs no such call.
void ZRSlider::attachSurface() {
    ZRSurface surface;
    surface.kind = ZRSurfaceKind::track(inset());
    surface.enabled = isEnabled();
    surface.help = setup_.help;
    surface.scrolls = true;
    surface.hoverScroll = setup_.hoverScroll;
    surface.positions = [this] { return std::vector<double>{scale_.position(value())}; };
    surface.move = [this](int, double fraction, ZRMove move, ZRModifiers modifiers) {
        propose(scale_.proposal(fraction, move, modifiers));
    };
    // A step is 0.01 in the value's own units, whatever the range: from 0 to 2, ten steps propose
    // 0.1 more, a twentieth of the range.
    surface.nudge = [this](int, double steps) { propose(value() + steps * 0.01); };
    surface.reset = [this] { reset(); };
    surface.changed = [this](const ZRSurfaceState& state) {
        // Taking hold of the thumb ends a glide: the pointer works on the true value.
        if (state.isLive()) stopGlide();
        interaction_ = state;
        followState();
    };
    surface_->setSurface(std::move(surface));
}

void ZRSlider::propose(double proposed) {
    // Input during a glide takes over from it at once.
    stopGlide();
    // Without a result from settle there is no write and no refresh, yet the glide above has ended
    // all the same.
    const std::optional<double> settled = scale_.settle(proposed, value());
    if (!settled || !setup_.value.set) return;
    setup_.value.set(*settled);
    refresh();
}

void ZRSlider::reset() {
    if (!isEnabled() || value() == setup_.defaultValue || !setup_.value.set) return;
    if (!std::isfinite(setup_.defaultValue)) return;
    // Has to live until refresh has run, which asks SpringChange::current for the spring. The
    // default is written as given, without passing through settle.
    const SpringChange change(softSpring);
    setup_.value.set(setup_.defaultValue);
    refresh();
}

void ZRSlider::commitText(const QString& text) {
    const std::optional<double> parsed = setup_.parse(text);
    if (parsed) propose(*parsed);
    refresh();
}

double ZRSlider::drawnPosition() const {
    // During a glide the motion's value is mapped between the two ends: from 0.2 to 0.7, a value
    // of 0.5 draws the thumb at 0.45.
    if (!gliding_) return scale_.position(value());
    // The spring may overshoot a little; the thumb stays on the track.
    return std::clamp(glideFrom_ + (glideTo_ - glideFrom_) * glide_->value(), 0.0, 1.0);
}

bool ZRSlider::isGliding() const { return gliding_; }

void ZRSlider::stopGlide() {
    if (!gliding_) return;
    // From here drawnPosition reads the value again, so the thumb stands at its true place at the
    // next paint; the motion is parked at 1.
    gliding_ = false;
    glide_->jumpTo(1);
    update(trackFrame_.toAlignedRect().adjusted(-8, -8, 8, 8));
}

double ZRSlider::pointOf(double v) const {
    // On a plain slider the thumb of 14 gives an inset of 8, so a track 200 wide from x = 0 has
    // 184 usable points and position 0.5 stands at 8 + 92 = 100. The lower bound of 1 keeps the
    // length positive on a track narrower than its insets.
    const double length = std::max(1.0, trackFrame_.width() - 2 * inset());
    return trackFrame_.left() + inset() + scale_.position(v) * length;
}

void ZRSlider::refresh() {
    const double v = value();
    const QString text = displayText();
    const bool moved = v != shownValue_;
    if (moved) {
        const std::optional<Spring> spring = SpringChange::current();
        // From wherever the thumb is drawn now, which may be mid-way through another glide.
        const double from = gliding_ ? drawnPosition() : scale_.position(shownValue_);
        const double to = scale_.position(v);
        // Only finite ends can be interpolated. Without a spring, a glide still running is dropped
        // and the thumb goes straight to its place.
        if (spring && std::isfinite(from) && std::isfinite(to)) {
            glideFrom_ = from;
            glideTo_ = to;
            gliding_ = true;
            // The ends and the flag are set before the motion restarts, so its steps are drawn
            // between the new ends.
            glide_->setDuration(spring->settlingTime(), spring->curve());
            glide_->jumpTo(0);
            glide_->moveTo(1);
        } else {
            stopGlide();
        }
        // Overwritten only now, because the start of the glide was taken from the old value above.
        shownValue_ = v;
        update(trackFrame_.toAlignedRect().adjusted(-6, -6, 6, 6));
        pill_->setModified(scale_.isModified(v));
    }
    if (text != shownText_) {
        shownText_ = text;
        pill_->setText(text);
        // A longer text can need a wider pill, which takes its room from the title or the track;
        // the parts are placed again only when the width differs.
        if (pill_->sizeHint().width() != pill_->width()) layoutParts();
    }
    if (moved && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, shownNumber(v));
        QAccessible::updateAccessibility(&event);
        // The value's text reaches the bridge only as the description.
        QAccessibleEvent described(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
}

void ZRSlider::setPreview(std::optional<ZRSurfaceState> preview) {
    if (preview == preview_) return;
    preview_ = preview;
    followState();
}

QSize ZRSlider::sizeHint() const {
    if (setup_.inlineLayout) return QSize(240, static_cast<int>(inlineHeight));
    // The same sums as in layoutParts, and the two must agree because the height is fixed. Plain
    // with captions: 19 + 3 + 20 = 42 for header and track, then 3 + 11 - 3 = 11 more, 53 in all.
    double height = headerHeight() + spacing() + trackHeight;
    if (setup_.captions) height += spacing() + captionHeight - 3;
    return QSize(220, static_cast<int>(std::ceil(height)));
}

QSize ZRSlider::minimumSizeHint() const { return QSize(120, sizeHint().height()); }

// The pill gets its natural size at the right edge, and the other parts share what is left. It
// runs on each resize and whenever the pill's wanted width changes.
void ZRSlider::layoutParts() {
    const QSize pillSize = pill_->sizeHint();
    const double w = width();
    if (setup_.inlineLayout) {
        const double titleWidth =
            setup_.titleWidth.value_or(QFontMetricsF(ZRFont::label()).horizontalAdvance(setup_.title) + 1);
        titleFrame_ = QRectF(0, 0, titleWidth, inlineHeight);
        const double pillX = w - pillSize.width();
        pill_->setGeometry(static_cast<int>(pillX), static_cast<int>((inlineHeight - pillSize.height()) / 2),
                           pillSize.width(), pillSize.height());
        const double trackX = titleWidth + inlineSpacing;
        // With 240 points, a title of 60 and a pill of 50, the track starts at 68 and is 190 - 8 -
        // 68 = 114 wide. In a widget too narrow for all three it keeps a width of 1.
        trackFrame_ = QRectF(trackX, (inlineHeight - trackHeight) / 2, std::max(1.0, pillX - inlineSpacing - trackX),
                             trackHeight);
        captionsFrame_ = QRectF();
    } else {
        const double header = headerHeight();
        pill_->setGeometry(static_cast<int>(w - pillSize.width()), static_cast<int>((header - pillSize.height()) / 2),
                           pillSize.width(), pillSize.height());
        titleFrame_ = QRectF(0, 0, std::max(0.0, w - pillSize.width() - headerSpacing), header);
        trackFrame_ = QRectF(0, header + spacing(), w, trackHeight);
        captionsFrame_ = setup_.captions ? QRectF(0, trackFrame_.bottom() + spacing() - 3, w, captionHeight) : QRectF();
    }
    // The surface covers the track frame and is given the same inset, so the fractions it reports
    // match the places where the thumb is drawn.
    surface_->setGeometry(trackFrame_.toRect());
    update();
}

void ZRSlider::resizeEvent(QResizeEvent*) { layoutParts(); }

void ZRSlider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        attachSurface();
        update();
    }
    QWidget::changeEvent(event);
}

void ZRSlider::mouseDoubleClickEvent(QMouseEvent* event) {
    // The title lies outside the surface, so a double click on it is turned into a reset here.
    if (titleFrame_.contains(event->position()) && isInteractive(this)) {
        reset();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void ZRSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const double v = value();
    const bool off = scale_.isOff(v);
    const ZRSurfaceState state = drawnState();
    painter.setOpacity(enabled ? 1.0 : 0.42);

    QColor titleColour = ZRPalette::textSecondary();
    // The first match wins: hovering brightens the title even of a slider that is off, and being
    // off dims a prominent one.
    if (!enabled) {
        titleColour = ZRPalette::textDisabled();
    } else if (state.hovering || state.isLive()) {
        titleColour = ZRPalette::textPrimary();
    } else if (off) {
        titleColour = ZRPalette::textTertiary();
    } else if (setup_.prominent) {
        titleColour = withOpacity(ZRPalette::textPrimary(), 0.9);
    }
    const QFont titleFont = fittedTitleFont(setup_.prominent ? ZRFont::labelEmphasis() : ZRFont::label(), setup_.title,
                                            titleFrame_.width());
    painter.setFont(titleFont);
    painter.setPen(titleColour);
    painter.drawText(
        titleFrame_, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(setup_.title, Qt::ElideRight, static_cast<int>(titleFrame_.width())));

    detail::ZRSliderTrack track;
    // Thumb and fill follow the glide, while the anchor and the default mark come from the scale
    // and stay put.
    track.position = drawnPosition();
    track.anchor = scale_.anchor();
    track.mark = scale_.mark();
    track.track = setup_.track;
    track.thumb = thumbSize();
    track.bar = setup_.prominent ? 6 : 5;
    track.intensity = setup_.prominent ? 1.0 : 0.8;
    track.knobLevels = knobEase_->levels(0);
    // A slider that is off has its track drawn as disabled, though its surface goes on taking
    // input.
    track.enabled = enabled && !off;
    track.paint(painter, trackFrame_);

    if (setup_.captions && !setup_.inlineLayout) {
        const double pad = setup_.prominent ? 5 : 4;
        const QRectF row = captionsFrame_.adjusted(pad, 0, -pad, 0);
        painter.setFont(ZRFont::tiny());
        painter.setPen(ZRPalette::textTertiary());
        // Half the row less 4 for each caption leaves 8 points between them: a plain slider 200
        // wide has a row of 192 and gives each 92.
        const int half = static_cast<int>(row.width() / 2 - 4);
        const QFontMetrics metrics(ZRFont::tiny());
        painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(setup_.captions->low, Qt::ElideRight, half));
        painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter,
                         metrics.elidedText(setup_.captions->high, Qt::ElideRight, half));
    }
}

}  // namespace zr::ui::design
