/*
 * Paints progress from one of two animations: fill_ moves to the clamped value, and sweep_ loops
 * while there is no value. setValue stores the value as given, moves the fill, starts or stops the
 * sweep and notifies screen readers; paintEvent picks the shape by whether value_ is set. Both
 * animations request repaints through their changed signals.
 */
#include "ui/design/ZRProgressBar.h"

#include <QAccessible>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/design/Accessibility.h"
#include "ui/design/Motion.h"
#include "ui/design/ProgressSweep.h"

namespace zr::ui::design {
namespace {

constexpr auto sweepLoop = std::chrono::milliseconds(2200);  // 1.1 s each way
constexpr auto fillDuration = std::chrono::milliseconds(250);

// 0…1; a value that is not a number counts as nothing done (std::clamp would pass it through).
double fraction(std::optional<double> value) {
    if (!value || std::isnan(*value)) return 0;
    return std::clamp(*value, 0.0, 1.0);
}

}  // namespace

ZRProgressBar::ZRProgressBar(std::optional<double> value, double height, QWidget* parent)
    : QWidget(parent), value_(value), height_(height),
      fill_(new ZRMotion(this, fillDuration, QEasingCurve(QEasingCurve::OutCubic), fraction(value))),
      sweep_(new ZRLoop(sweepLoop, this)) {
    installAccessibilityFactory();
    connect(sweep_, &ZRLoop::changed, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(height)));
    connect(fill_, &ZRMotion::changed, this, qOverload<>(&QWidget::update));
}

ZRProgressBar::~ZRProgressBar() = default;

void ZRProgressBar::setValue(std::optional<double> value) {
    // NaN never equals itself, so two NaN values are matched explicitly; otherwise each repeated
    // call would repaint and announce again.
    const bool same = value.has_value() == value_.has_value() &&
                      (!value || *value == *value_ || (std::isnan(*value) && std::isnan(*value_)));
    if (same) return;
    value_ = value;
    // Without a value the fill is not moved and keeps its last target while the sweep is drawn.
    if (value_) fill_->moveTo(fraction(value_));
    updateSweep();
    update();
    if (QAccessible::isActive()) {
        const std::optional<double> percent = wholePercent();
        QAccessibleValueChangeEvent event(this, percent ? QVariant(*percent) : QVariant());
        QAccessible::updateAccessibility(&event);
    }
}

std::optional<double> ZRProgressBar::wholePercent() const {
    // NaN and the infinities give none. Otherwise 0.426 gives 43 and 1.7 gives 100.
    if (!value_ || !std::isfinite(*value_)) return std::nullopt;
    return std::round(std::clamp(*value_, 0.0, 1.0) * 100);
}

QSize ZRProgressBar::sizeHint() const { return {int(std::ceil(height_ * 10)), int(std::ceil(height_))}; }

QSize ZRProgressBar::minimumSizeHint() const { return {int(std::ceil(height_)), int(std::ceil(height_))}; }

void ZRProgressBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateSweep();
}

void ZRProgressBar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateSweep();
}

// Depends on the value and on visibility, so setValue and the show and hide events all call it. A
// hidden bar does not keep animating.
void ZRProgressBar::updateSweep() { sweep_->setRunning(!value_ && isVisible()); }

void ZRProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The widget's height is rounded up to whole units, so the bar is centred in it: a height of
    // 4.5 gives a widget of 5 and a bar starting at 0.25.
    const QRectF bar(0, (height() - height_) / 2, width(), height_);
    paintProgress(painter, bar, value_ ? progressDone(bar, fill_->value()) : progressSweep(bar, sweep_->phase()),
                  layoutDirection());
}

}  // namespace zr::ui::design
