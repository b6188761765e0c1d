/*
 * Moves values by elapsed time: a motion or loop registers with the animation driver while it
 * moves and computes its state from `startedAt_` and `length_`, never by adding up steps, so a
 * late frame causes no drift. `value` and `phase` can therefore be read between frames. Springs
 * reach a motion as an easing curve backed by a sampled table.
 */
#include "ui/design/Motion.h"

#include <QWidget>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace zr::ui::design {
namespace {

std::atomic<double> factor{1.0};

// The spring's position at time t (seconds), starting at 0 at rest and heading to 1.
double springPosition(const Spring& spring, double t) {
    const double omega = 2 * M_PI / spring.response;
    // Kept below 1, as the formula is for a spring that swings: at 1 `damped` would be 0 and the
    // division below would fail.
    const double zeta = std::clamp(spring.damping, 0.0, 0.999);
    const double decay = zeta * omega;
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-decay * t) * (std::cos(damped * t) + decay / damped * std::sin(damped * t));
}

// Curves as tables sampled once: QEasingCurve takes a bare function for a custom type.
constexpr int samples = 256;
using Table = std::array<double, samples + 1>;

Table tabulated(const Spring& spring) {
    Table table{};
    const double seconds = double(spring.settlingTime().count()) / 1000;
    for (int i = 0; i <= samples; ++i) table[i] = springPosition(spring, seconds * i / samples);
    // The swing has not quite died out at the settling time; pinning the last sample makes the
    // curve end exactly at 1.
    table[samples] = 1;
    return table;
}

double lookUp(const Table& table, qreal progress) {
    const double position = std::clamp(double(progress), 0.0, 1.0) * samples;
    // Progress 1 gives position 256, but i stops at 255, so i + 1 stays inside the table and the
    // fraction of 1 yields the last sample.
    const int i = std::min(samples - 1, static_cast<int>(position));
    return table[i] + (table[i + 1] - table[i]) * (position - i);
}

template <int Which>
qreal springCurve(qreal progress) {
    // Each instantiation builds its own table on its first call and keeps it.
    static const Table table = tabulated(Which == 0 ? quickSpring : Which == 1 ? softSpring : gentleSpring);
    return lookUp(table, progress);
}

}  // namespace

double animationFactor() { return factor.load(std::memory_order_relaxed); }
void setAnimationFactor(double value) { factor.store(std::max(0.0, value), std::memory_order_relaxed); }

std::chrono::milliseconds Spring::settlingTime() const {
    // Until the swing stays within a thousandth of the end.
    const double decay = std::clamp(damping, 0.01, 0.999) * 2 * M_PI / response;
    // For `quickSpring` the decay is 0.78 * 2 * pi / 0.24, about 20.42 per second; ln 1000 / 20.42
    // is about 0.3383 s, rounded up to 339 ms.
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(std::log(1000.0) / decay * 1000)));
}

QEasingCurve Spring::curve() const {
    QEasingCurve curve;
    if (response == quickSpring.response && damping == quickSpring.damping) {
        curve.setCustomType(&springCurve<0>);
    } else if (response == softSpring.response && damping == softSpring.damping) {
        curve.setCustomType(&springCurve<1>);
    } else if (response == gentleSpring.response && damping == gentleSpring.damping) {
        curve.setCustomType(&springCurve<2>);
    } else {
        // Only the design's springs are tabulated; any other settles as an ease-out.
        curve.setType(QEasingCurve::OutCubic);
    }
    return curve;
}

ZRMotion::ZRMotion(QWidget* owner, std::chrono::milliseconds duration, QEasingCurve curve, double start)
    : QObject(owner), owner_(owner), duration_(duration), curve_(std::move(curve)), value_(start), target_(start) {}

ZRMotion::~ZRMotion() { AnimationDriver::instance().remove(this); }

// During a move the new curve applies at once, while the new duration waits for the next `moveTo`,
// as `length_` is already fixed.
void ZRMotion::setDuration(std::chrono::milliseconds duration, QEasingCurve curve) {
    duration_ = duration;
    curve_ = std::move(curve);
}

double ZRMotion::value() const { return moving_ ? valueAt(AnimationDriver::instance().now()) : value_; }

double ZRMotion::valueAt(AnimationDriver::Duration now) const {
    const double progress = std::clamp(double((now - startedAt_).count()) / double(length_.count()), 0.0, 1.0);
    if (progress >= 1) return target_;
    return from_ + (target_ - from_) * curve_.valueForProgress(progress);
}

void ZRMotion::stop() {
    moving_ = false;
    AnimationDriver::instance().remove(this);
}

// Ends a move under way without emitting `finished`.
void ZRMotion::jumpTo(double value) {
    stop();
    const bool moved = value != value_;
    value_ = value;
    target_ = value;
    if (moved) emit changed();
}

void ZRMotion::moveTo(double target) {
    // Compared with the target, not the current value, so repeating a call during a move does not
    // restart it.
    if (target == target_) return;
    // A reversal starts from where the progress stands now.
    AnimationDriver& driver = AnimationDriver::instance();
    // Read before `target_` changes, because `valueAt` still needs the old target to place a move
    // under way.
    const double from = value();
    target_ = target;
    const double scaled = double(duration_.count()) * animationFactor();
    // Here the move is over before `moveTo` returns, and both signals are emitted inside the call.
    if (scaled < 1 || owner_ == nullptr || !owner_->isVisible()) {
        stop();
        value_ = target;
        emit changed();
        emit finished();
        return;
    }
    value_ = from;
    from_ = from;
    // A reversal takes only the share of the way still to go.
    const double share = std::clamp(std::abs(target - from), 0.0, 1.0);
    // With 200 ms and factor 1, turning back at 0.25 toward 0 gives a share of 0.25 and a length
    // of 50. At least 1, as `valueAt` divides by it.
    length_ = AnimationDriver::Duration(std::max(1LL, static_cast<long long>(scaled * share)));
    startedAt_ = driver.now();
    moving_ = true;
    driver.add(this);
}

void ZRMotion::frame(AnimationDriver::Duration now) {
    value_ = valueAt(now);
    emit changed();
    if (now - startedAt_ < length_) return;
    // Settled before `finished` goes out, so a slot may start the next move at once without it
    // being undone here.
    stop();
    value_ = target_;
    emit finished();
}

ZRLoop::ZRLoop(std::chrono::milliseconds period, QObject* parent) : QObject(parent), period_(period) {}

ZRLoop::~ZRLoop() { AnimationDriver::instance().remove(this); }

double ZRLoop::phaseAt(AnimationDriver::Duration now) const {
    // Stopped at 0.75 and then run for half a period, the sum is 1.25 and the phase 0.25.
    const double turns = stoppedAt_ + double((now - startedAt_).count()) / double(length_.count());
    return turns - std::floor(turns);
}

double ZRLoop::phase() const { return turning_ ? phaseAt(AnimationDriver::instance().now()) : stoppedAt_; }

void ZRLoop::setRunning(bool running) {
    if (running == running_) return;
    running_ = running;
    AnimationDriver& driver = AnimationDriver::instance();
    if (!running) {
        if (turning_) stoppedAt_ = phaseAt(driver.now());
        turning_ = false;
        driver.remove(this);
        return;
    }
    const double scaled = double(period_.count()) * animationFactor();
    // `running_` is already true here while `turning_` stays false, so a factor raised later takes
    // effect only after a stop and a new start.
    if (scaled <= 0) return;
    length_ = AnimationDriver::Duration(std::max(1LL, static_cast<long long>(scaled)));
    startedAt_ = driver.now();
    turning_ = true;
    driver.add(this);
}

void ZRLoop::frame(AnimationDriver::Duration) { emit changed(); }

}  // namespace zr::ui::design
