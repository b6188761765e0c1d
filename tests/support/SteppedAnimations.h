#pragma once
// Motions moved by hand: while one of these lives, motions take their real durations but stand
// still until the test steps them, so a probe lands at a known point of a fade without waiting on
// wall time. Both time sources motions may run on step together: Qt's animation timer, through
// a driver installed here, and the control clock, replaced by a stepped one. One at a time, on
// the main thread of a view test program.
#include <QAbstractAnimation>
#include <QCoreApplication>

#include <chrono>

#include "support/SteppedClock.h"
#include "ui/design/ControlClock.h"
#include "ui/design/Motion.h"

namespace zr::test {

class SteppedAnimations final : public QAnimationDriver {
public:
    SteppedAnimations() : previousClock_(&ui::design::controlClock()) {
        ui::design::setControlClock(&clock_);
        ui::design::setAnimationFactor(1);
        install();
    }
    ~SteppedAnimations() override {
        uninstall();
        ui::design::setAnimationFactor(0);
        ui::design::setControlClock(previousClock_);
    }
    SteppedAnimations(const SteppedAnimations&) = delete;
    SteppedAnimations& operator=(const SteppedAnimations&) = delete;

    // Moves every running motion on by `step`, then lets the views lay out and repaint.
    void step(std::chrono::milliseconds step) {
        // Animations started since the last step join on the event loop, in two posted rounds.
        settle();
        elapsed_ += step.count();
        clock_.advance(step);
        advance();
        settle();
    }

    qint64 elapsed() const override { return elapsed_; }

protected:
    void start() override {
        elapsed_ = 0;
        QAnimationDriver::start();
    }

private:
    static void settle() {
        for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
    }

    SteppedClock clock_;
    desktop::Clock* previousClock_;
    qint64 elapsed_ = 0;
};

}  // namespace zr::test
