/*
 * Shows a card purely from its Inputs value, with apply() as the one place that turns inputs into
 * widget state. Clicks are signalled to the owner, who is expected to answer with setInputs(),
 * which calls apply() again. While a click is being handled, cause_ holds its origin, and
 * showPart() picks the fade's time from it. The footer and the fine controls join the layout only
 * when first needed, and the card's colours follow the switch_ animation instead of the isOn flag.
 */
#include "ui/toolcolumn/ToolCardChrome.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <chrono>

#include "ui/design/CardBody.h"
#include "ui/design/Metrics.h"
#include "ui/design/Motion.h"
#include "ui/design/NumberText.h"
#include "ui/design/ScrollReveal.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/TabOrder.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSlider.h"
#include "ui/toolcolumn/CardText.h"
#include "ui/design/ZRFade.h"
#include "ui/toolcolumn/detail/CardTitleButton.h"
#include "ui/toolcolumn/detail/DisclosureButton.h"
#include "ui/toolcolumn/detail/ToolColumnAccessible.h"

namespace zr::ui::toolcolumn {

using design::withOpacity;
using design::ZRPalette;

namespace {

using namespace std::chrono_literals;

// A switch recolours the card over 0.16 s; what a switch or the disclosure shows or hides
// fades over 0.18 s; what a reset hides fades with the soft spring.
constexpr std::chrono::milliseconds cardSwitchTime = 160ms;
constexpr std::chrono::milliseconds cardPartFadeTime = 180ms;

// Keeps a hidden widget's space in the layout, so its neighbours do not move.
void keepPlaceWhenHidden(QWidget* widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

}  // namespace

ToolCardChrome::ToolCardChrome(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    detail::installInspectorAccessibility();
    setAttribute(Qt::WA_Hover);
    layout_ = new QVBoxLayout(this);
    layout_->setSpacing(design::Space::pt8);

    auto* header = new QHBoxLayout;
    header->setSpacing(design::Space::pt4);
    header->setContentsMargins(0, 0, 0, 0);
    title_ = new detail::CardTitleButton(this);
    reset_ = new design::ZRIconButton(QStringLiteral("arrow.counterclockwise"),
                                      tr("Вернуть настройки инструмента по умолчанию. Можно отменить — Ctrl+Z"), false,
                                      23, this);
    mask_ = new design::ZRIconButton(QStringLiteral("eye"), QString(), false, 23, this);
    keepPlaceWhenHidden(reset_);
    header->addWidget(title_, 1);
    header->addWidget(reset_, 0, Qt::AlignVCenter);
    header->addWidget(mask_, 0, Qt::AlignVCenter);
    layout_->addLayout(header);
    connect(title_, &QAbstractButton::clicked, this, [this] { titleClicked(); });
    // The owner's setInputs() must come during this emit for the reset's fade to apply; once the
    // emit returns, the cause is restored.
    connect(reset_, &QAbstractButton::clicked, this, [this] { runAs(Cause::resetting, [this] { emit resetClicked(); }); });
    connect(mask_, &QAbstractButton::clicked, this, &ToolCardChrome::maskClicked);

    design::ZRSlider::Setup setup;
    setup.title = tr("Сила");
    // The closures look into inputs_ on each call, so a binding replaced by setInputs() takes
    // effect without a new slider. An empty getter shows 0.
    setup.value = {[this] { return inputs_.strength.get ? inputs_.strength.get() : 0.0; },
                   [this](double value) {
                       if (inputs_.strength.set) inputs_.strength.set(value);
                   }};
    // The default, the help and the accessible name are taken once from the constructor's inputs;
    // setInputs() does not pass later ones to the slider.
    setup.defaultValue = inputs_.defaultStrength;
    setup.display = percentNumberText;
    setup.help = inputs_.strengthHelp + QLatin1Char('\n') +
                 tr("0 — инструмент выключен. Двойной щелчок — по умолчанию, Alt — точнее, прокрутка над ползунком — "
                    "подстройка");
    setup.parse = design::parsePercentText;
    setup.inlineLayout = true;
    setup.hoverScroll = true;
    setup.offText = tr("выкл");
    setup.accessibilityName = tr("%1, сила").arg(inputs_.title);
    slider_ = new design::ZRSlider(std::move(setup), this);
    layout_->addWidget(slider_);

    disclosure_ = new detail::DisclosureButton(this);
    layout_->addWidget(disclosure_);
    connect(disclosure_, &QAbstractButton::clicked, this, [this] { disclosureClicked(); });

    revealer_ = new design::ScrollReveal(this, 0, 12, std::chrono::milliseconds(240));
    resetFade_ = new design::ZRFade(reset_, this);
    maskFade_ = new design::ZRFade(mask_, this);
    disclosureFade_ = new design::ZRFade(disclosure_, this);
    // Starts at the present state, so the first apply() has no distance to animate.
    switch_ = new design::ZRMotion(this, cardSwitchTime, QEasingCurve(QEasingCurve::OutQuad), inputs_.isOn ? 1 : 0);
    connect(switch_, &design::ZRMotion::changed, this, [this] {
        title_->setSwitchProgress(switch_->value());
        update();
    });
    // The title gets its first value by hand, because the signal above reports only changes.
    title_->setSwitchProgress(switch_->value());
    // Comes last, since it uses the slider, the disclosure, the three fades and the switch made
    // above.
    apply();
}

ToolCardChrome::~ToolCardChrome() = default;

QAbstractButton* ToolCardChrome::titleButton() const { return title_; }
QAbstractButton* ToolCardChrome::disclosureButton() const { return disclosure_; }
double ToolCardChrome::switchProgress() const { return switch_->value(); }

const design::ZRFade* ToolCardChrome::fadeOf(const QWidget* part) const {
    if (part == nullptr) return nullptr;
    if (part == reset_) return resetFade_;
    if (part == mask_) return maskFade_;
    if (part == disclosure_) return disclosureFade_;
    if (part == footer_) return footerFade_;
    if (part == details_) return detailsFade_;
    return nullptr;
}

void ToolCardChrome::setInputs(Inputs inputs) {
    // Remembered before the move below overwrites it.
    QWidget* oldFooter = inputs_.footer;
    inputs_ = std::move(inputs);
    // A replaced footer is given up here, and apply() then puts in the new one, if there is one.
    // The same pointer handed in again keeps the footer in place.
    if (oldFooter != nullptr && oldFooter != inputs_.footer && oldFooter == footer_) {
        // Deferred deletion lets the footer finish an event of its own that may have led to this
        // call.
        footer_->deleteLater();
        footer_ = nullptr;
        footerFade_ = nullptr;
    }
    apply();
}

void ToolCardChrome::refreshStrength() { slider_->refresh(); }

void ToolCardChrome::apply() {
    const Inputs& in = inputs_;
    const bool on = in.isOn;
    // The disclosure needs both the factory and the flag; with either one lacking the row stays
    // hidden. The test also guards the read of the flag on the next line.
    const bool hasDetails = in.details && in.expanded.has_value();
    const bool expanded = hasDetails && in.expanded->get();

    setAccessibleName(in.title);
    title_->setContent(in.title, in.subtitle, in.symbol, on, in.note);
    switch_->moveTo(on ? 1 : 0);

    // A reset button on its way out is no longer usable.
    showPart(resetFade_, on && in.modified);
    reset_->setEnabled(on && in.modified);
    // Off cards show no reset: the place is taken only while on.
    QSizePolicy policy = reset_->sizePolicy();
    policy.setRetainSizeWhenHidden(on);
    reset_->setSizePolicy(policy);

    const bool offersMask = on && in.offersMask;
    showPart(maskFade_, offersMask);
    // The symbol and help change only while the button is offered, so one that is fading out keeps
    // its last look.
    if (offersMask) {
        mask_->setSymbol(in.maskActive ? QStringLiteral("eye.fill") : QStringLiteral("eye"));
        mask_->setHelp(in.maskActive ? tr("Скрыть подсветку") : tr("Подсветить на фото, где работает инструмент"));
        mask_->setActive(in.maskActive);
    }

    slider_->refresh();
    // A note on a switched-on card dims the slider; an off card is not dimmed this way.
    const bool dim = on && in.note.has_value();
    if (dim && sliderDim_ == nullptr) {
        sliderDim_ = new QGraphicsOpacityEffect(slider_);
        sliderDim_->setOpacity(0.6);
        slider_->setGraphicsEffect(sliderDim_);
    } else if (!dim && sliderDim_ != nullptr) {
        slider_->setGraphicsEffect(nullptr);
        // Removing the effect made Qt delete it, so the pointer must be cleared or the next pass
        // would take it for a live one.
        sliderDim_ = nullptr;
    }

    if (in.footer != nullptr && footer_ != in.footer) {
        footer_ = in.footer;
        footer_->setParent(this);
        // Placed by the slider's index, so it sits right under the slider even when the disclosure
        // and fine controls are already in the layout.
        layout_->insertWidget(layout_->indexOf(slider_) + 1, footer_);
        design::followInTabOrder(slider_, footer_);
        // Starts hidden; showPart() below brings it in if the card is on.
        footer_->setVisible(false);
        footerFade_ = new design::ZRFade(footer_, this, design::ZRFade::Room::follows);
    }
    if (footer_ != nullptr) {
        showPart(footerFade_, on);
        footer_->setContentsMargins(0, design::Space::pt2, 0, 0);
    }

    showPart(disclosureFade_, on && hasDetails);
    if (hasDetails) disclosure_->setExpanded(expanded, in.title, cause_ == Cause::disclosing);
    const bool showDetails = on && expanded;
    // The factory runs once, at the first moment the card is both on and expanded. An expanded
    // card that is off waits until it is switched on. Later closing only hides the widget, and
    // factories in later inputs are not called while it exists.
    if (showDetails && details_ == nullptr) {
        details_ = in.details();
        details_->setParent(this);
        layout_->addWidget(details_);
        design::followInTabOrder(disclosure_, details_);
        layout_->addSpacing(design::Space::pt6);
        details_->setVisible(false);
        detailsFade_ = new design::ZRFade(details_, this, design::ZRFade::Room::follows);
    }
    if (details_ != nullptr) showPart(detailsFade_, showDetails);

    const QMargins room = shadowRoom();
    // The bottom margin is smaller while the disclosure row is offered, and the shadow's room is
    // added on all sides because the card is painted inside it.
    layout_->setContentsMargins(design::Space::pt12 + room.left(), design::Space::pt10 + room.top(),
                                design::Space::pt12 + room.right(),
                                (on && hasDetails ? design::Space::pt6 : design::Space::pt10) + room.bottom());
    update();
}

// The fade must exist already, so apply() calls this for the footer and the fine controls only
// once they are made. Changes from outside a click have the cause none and pass no time or curve.
void ToolCardChrome::showPart(design::ZRFade* fade, bool shown) {
    switch (cause_) {
        case Cause::none:
            fade->setShown(shown);
            break;
        case Cause::switching:
        case Cause::disclosing:
            fade->setShown(shown, cardPartFadeTime, QEasingCurve(QEasingCurve::OutQuad));
            break;
        case Cause::resetting:
            fade->setShown(shown, design::softSpring.settlingTime(), design::softSpring.curve());
            break;
    }
}

void ToolCardChrome::runAs(Cause cause, const std::function<void()>& action) {
    // The previous cause is put back instead of none, so a nested run does not end the outer one
    // early. Only work done before `action` returns gets the new cause.
    const Cause outer = cause_;
    cause_ = cause;
    action();
    cause_ = outer;
}

void ToolCardChrome::titleClicked() {
    // Read before the signal, because the owner's answer may replace inputs_.
    const bool wasOn = inputs_.isOn;
    runAs(Cause::switching, [this] { emit switchClicked(); });
    // Scrolls into view only on switching on. Each time the token is a new number, 1, 2, 3, so
    // repeated openings stay distinct.
    if (!wasOn) revealer_->setToken(++reveal_);
}

void ToolCardChrome::disclosureClicked() {
    if (!inputs_.expanded) return;
    const bool was = inputs_.expanded->get();
    runAs(Cause::disclosing, [&] {
        inputs_.expanded->set(!was);
        // The flag is read only in apply(), so the new value shows through this call even if the
        // owner sends no inputs.
        apply();
    });
    if (!was) revealer_->setToken(++reveal_);
}

void ToolCardChrome::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void ToolCardChrome::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void ToolCardChrome::paintEvent(QPaintEvent*) {
    // The on state's weight: 1 on, 0 off, between while a switch fades.
    const double on = switch_->value();
    design::PaintKey key;
    // Holds the three states the drawing below depends on. A further state used there must be
    // added here, or a cached picture could be shown for it.
    key << on << double(hovering_) << double(inputs_.maskActive);
    QPainter target(this);
    look_.draw(target, *this, std::move(key), [&](QPainter& p) {
        const QRectF shape = QRectF(rect()).marginsRemoved(QMarginsF(shadowRoom()));
        design::CardBody body;
        // Black faded by opacity: one cached blur serves the whole switch.
        body.shadow = ZRPalette::black();
        // Goes from 0.1 off to 0.22 on; halfway through a switch it is 0.16.
        body.shadowOpacity = 0.1 + 0.12 * on;
        // Hovering replaces the fill whatever the switch state. Otherwise the card's opacity runs
        // from 0.6 off through 0.8 halfway to 1 on.
        body.fill = hovering_ ? ZRPalette::cardHover() : withOpacity(ZRPalette::card(), 0.6 + 0.4 * on);
        if (inputs_.maskActive) body.edge = withOpacity(ZRPalette::accent(), 0.65);
        design::paintCardBody(p, shape, body);
    });
}

}  // namespace zr::ui::toolcolumn
