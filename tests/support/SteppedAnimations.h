#pragma once
// Qt's animations moved by hand: while one of these lives, motions take their real durations but
// stand still until the test steps them, so a probe lands at a known point of a fade without
// waiting on wall time. One at a time, on the main thread of a view test program.
#include <QAbstractAnimation>
#include <QCoreApplication>

#include <chrono>

#include "ui/design/Motion.h"

namespace zr::test {

class SteppedAnimations final : public QAnimationDriver {
public:
    SteppedAnimations() {
        ui::design::setAnimationFactor(1);
        install();
    }
    ~SteppedAnimations() override {
        uninstall();
        ui::design::setAnimationFactor(0);
    }
    SteppedAnimations(const SteppedAnimations&) = delete;
    SteppedAnimations& operator=(const SteppedAnimations&) = delete;

    // Moves every running animation on by `step`, then lets the views lay out and repaint.
    void step(std::chrono::milliseconds step) {
        // Animations started since the last step join on the event loop, in two posted rounds.
        settle();
        elapsed_ += step.count();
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

    qint64 elapsed_ = 0;
};

}  // namespace zr::test
