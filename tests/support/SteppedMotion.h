#pragma once
// Motions on a clock the test steps, for as long as one of these lives: the animation factor on
// and the control clock a stepped one, so a fade stands exactly where the test steps it to.
#include <chrono>

#include "support/EventLoop.h"
#include "support/SteppedClock.h"
#include "ui/design/ControlClock.h"
#include "ui/design/Motion.h"

namespace zr::test {

class SteppedMotion {
public:
    // On a clock of its own, the control clock until this ends.
    explicit SteppedMotion(double factor = 1) : clock_(own_) {
        ui::design::setControlClock(&own_);
        ui::design::setAnimationFactor(factor);
    }
    // On `clock`, which the fixture has already made the control clock.
    explicit SteppedMotion(SteppedClock& clock, double factor = 1) : clock_(clock), borrowed_(true) {
        ui::design::setAnimationFactor(factor);
    }
    ~SteppedMotion() {
        ui::design::setAnimationFactor(0);
        if (!borrowed_) ui::design::setControlClock(nullptr);
    }
    SteppedMotion(const SteppedMotion&) = delete;
    SteppedMotion& operator=(const SteppedMotion&) = delete;

    // Time passes as in the running program: what is queued is handled first and after.
    void advance(std::chrono::milliseconds step) {
        processPendingEvents();
        clock_.advance(step);
        processPendingEvents();
    }
    SteppedClock& clock() { return clock_; }

private:
    SteppedClock own_;
    SteppedClock& clock_;
    bool borrowed_ = false;
};

}  // namespace zr::test
