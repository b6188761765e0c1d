#pragma once
// Motions moved by hand: while one of these lives, motions take their real durations (or those
// the animation factor gives them) but stand still until the test steps them, so a probe lands at
// a known point of a fade without waiting on wall time. Both time sources motions may run on step
// together: the control clock, replaced by a stepped one (or a stepped one the fixture has
// already made the control clock), and Qt's animation timer, through a driver installed here.
// One at a time, on the main thread of a view test program.
#include <QAbstractAnimation>

#include <chrono>

#include "support/EventLoop.h"
#include "support/SteppedClock.h"
#include "ui/design/ControlClock.h"
#include "ui/design/Motion.h"

namespace zr::test {

class SteppedMotion final : public QAnimationDriver {
public:
    // On a clock of its own, the control clock until this ends.
    explicit SteppedMotion(double factor = 1) : clock_(own_), previousClock_(&ui::design::controlClock()) {
        ui::design::setControlClock(&own_);
        begin(factor);
    }
    // On `clock`, which the fixture has already made the control clock.
    explicit SteppedMotion(SteppedClock& clock, double factor = 1) : clock_(clock) { begin(factor); }
    ~SteppedMotion() override {
        uninstall();
        ui::design::setAnimationFactor(0);
        if (previousClock_) ui::design::setControlClock(previousClock_);
    }
    SteppedMotion(const SteppedMotion&) = delete;
    SteppedMotion& operator=(const SteppedMotion&) = delete;

    // Time passes as in the running program: what is queued is handled first (animations started
    // since the last step join on the event loop), every running motion moves on by `step`, and
    // the views lay out and repaint.
    void advance(std::chrono::milliseconds step) {
        processPendingEvents();
        elapsed_ += step.count();
        clock_.advance(step);
        QAnimationDriver::advance();
        processPendingEvents();
    }
    SteppedClock& clock() { return clock_; }

    qint64 elapsed() const override { return elapsed_; }

protected:
    void start() override {
        elapsed_ = 0;
        QAnimationDriver::start();
    }

private:
    void begin(double factor) {
        ui::design::setAnimationFactor(factor);
        install();
    }

    SteppedClock own_;
    SteppedClock& clock_;
    desktop::Clock* previousClock_ = nullptr;
    qint64 elapsed_ = 0;
};

}  // namespace zr::test
