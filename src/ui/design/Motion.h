#pragma once
// How controls move: one process-wide animation factor (0 in tests: every motion ends at once),
// the design's springs as precomputed easing curves, a 0…1 progress a control owns and a phase
// that runs round. Both move on the animation driver's frames, so on the control clock.
#include <QEasingCurve>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <optional>

#include "ui/design/AnimationDriver.h"

class QWidget;

namespace zr::ui::design {

// Durations are multiplied by this; 0 makes every motion jump to its end.
double animationFactor();
void setAnimationFactor(double factor);

// A spring by its response (seconds) and damping fraction, as a curve over its settling time.
struct Spring {
    double response;
    double damping;

    std::chrono::milliseconds settlingTime() const;
    QEasingCurve curve() const;
};
// The design's three springs.
inline constexpr Spring quickSpring{0.24, 0.78};
inline constexpr Spring softSpring{0.32, 0.86};
inline constexpr Spring gentleSpring{0.36, 0.84};

// A 0…1 progress toward a target, moved along a curve. A reversal starts from where the
// progress stands and takes the remaining share of the time; with the animation factor 0 or the
// owner hidden it jumps to the end. Each arrival emits `finished` once.
class ZRMotion : public QObject, private AnimationDriver::Animated {
    Q_OBJECT
public:
    ZRMotion(QWidget* owner, std::chrono::milliseconds duration, QEasingCurve curve, double start = 0);
    ~ZRMotion() override;

    // Where the progress stands at the control clock's time.
    double value() const;
    double target() const { return target_; }
    void setDuration(std::chrono::milliseconds duration, QEasingCurve curve);
    // Moves toward `target` (0 or 1, or any value between).
    void moveTo(double target);
    // Stands at `value` at once.
    void jumpTo(double value);

signals:
    void changed();
    void finished();

private:
    void frame(AnimationDriver::Duration now) override;
    void shiftTimes(AnimationDriver::Duration shift) override { startedAt_ += shift; }
    std::optional<AnimationDriver::Duration> endsAt() const override { return startedAt_ + length_; }
    double valueAt(AnimationDriver::Duration now) const;
    void stop();

    QPointer<QWidget> owner_;
    std::chrono::milliseconds duration_;
    QEasingCurve curve_;
    double value_;
    double target_;
    // The move under way: where it started, when, and how long it takes.
    bool moving_ = false;
    double from_ = 0;
    AnimationDriver::Duration startedAt_{0};
    AnimationDriver::Duration length_{0};
};

// A 0…1 phase that runs round once a period (times the animation factor) while running; with the
// animation factor 0 it stands still. `changed` comes on every frame it moves.
class ZRLoop : public QObject, private AnimationDriver::Animated {
    Q_OBJECT
public:
    explicit ZRLoop(std::chrono::milliseconds period, QObject* parent = nullptr);
    ~ZRLoop() override;

    bool isRunning() const { return running_; }
    // Starts or stops the loop (stop it while its owner is hidden); a start goes on from the
    // phase it stopped at.
    void setRunning(bool running);
    // The phase at the control clock's time.
    double phase() const;

signals:
    void changed();

private:
    void frame(AnimationDriver::Duration now) override;
    void shiftTimes(AnimationDriver::Duration shift) override { startedAt_ += shift; }
    double phaseAt(AnimationDriver::Duration now) const;

    std::chrono::milliseconds period_;
    bool running_ = false;
    bool turning_ = false;
    double stoppedAt_ = 0;
    AnimationDriver::Duration startedAt_{0};
    AnimationDriver::Duration length_{0};
};

}  // namespace zr::ui::design
