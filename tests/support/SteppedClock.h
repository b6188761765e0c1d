#pragma once
// A clock that moves only when the test steps it; timers due within a step fire in time order,
// each at its due time (a repeating timer as often as it falls due).
#include <functional>
#include <memory>
#include <vector>

#include "desktop/Clock.h"

namespace zr::test {

class SteppedClock final : public desktop::Clock {
public:
    SteppedClock() = default;
    SteppedClock(const SteppedClock&) = delete;
    SteppedClock& operator=(const SteppedClock&) = delete;
    // Timers made here may outlive the clock (a widget of the test's fixture keeps one after the
    // test's clock is gone): they are let go, and never fire again.
    ~SteppedClock() override;

    Duration now() const override { return now_; }
    std::unique_ptr<Timer> makeTimer() override;

    // Moves time forward by `step`, firing what falls due on the way.
    void advance(Duration step);
    // Timers of this clock that are running.
    int activeTimerCount() const;

private:
    class SteppedTimer;
    friend class SteppedTimer;

    Duration now_{0};
    std::vector<SteppedTimer*> timers_;
};

}  // namespace zr::test
