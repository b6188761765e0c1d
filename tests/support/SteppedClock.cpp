/*
 * Timers register themselves with their clock and wait until advance walks the time forward,
 * firing whichever due timer comes earliest until none is left within the step. The clock holds
 * plain pointers: a timer takes itself out of the list when destroyed, and a clock destroyed first
 * cuts its timers loose. Callbacks run inside advance, on the caller's stack.
 */
#include "support/SteppedClock.h"

#include <algorithm>
#include <utility>

namespace zr::test {

class SteppedClock::SteppedTimer final : public Timer {
public:
    explicit SteppedTimer(SteppedClock& clock) : clock_(&clock) { clock_->timers_.push_back(this); }
    ~SteppedTimer() override {
        if (clock_ != nullptr) std::erase(clock_->timers_, this);
    }

    // The clock is gone: nothing is due any more.
    void letGo() {
        clock_ = nullptr;
        active_ = false;
    }

    void startOnce(Duration delay, std::function<void()> fire) override { start(delay, std::move(fire), false); }
    void startRepeating(Duration interval, std::function<void()> fire) override {
        start(interval, std::move(fire), true);
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    Duration due() const { return due_; }

    // Called when the clock has reached the due time.
    void fire() {
        auto callback = fire_;  // it may restart or destroy this timer
        if (repeating_) {
            // Counted from the last due time, so an interval of 10 stepped by 35 fires at 10, 20
            // and 30.
            due_ += interval_;
        } else {
            // Cleared before the callback runs, so a one-shot timer restarted from inside it stays
            // active.
            active_ = false;
        }
        callback();
    }

private:
    void start(Duration delay, std::function<void()> fire, bool repeating) {
        if (clock_ == nullptr) return;
        fire_ = std::move(fire);
        // At least one tick, since a repeating interval of zero would never move due_ on and
        // advance would loop for ever.
        interval_ = std::max(delay, Duration(1));
        due_ = clock_->now_ + delay;
        repeating_ = repeating;
        active_ = true;
    }

    SteppedClock* clock_;
    std::function<void()> fire_;
    Duration interval_{0};
    Duration due_{0};
    bool repeating_ = false;
    bool active_ = false;
};

SteppedClock::~SteppedClock() {
    for (SteppedTimer* timer : timers_) timer->letGo();
}

std::unique_ptr<desktop::Clock::Timer> SteppedClock::makeTimer() { return std::make_unique<SteppedTimer>(*this); }

void SteppedClock::advance(Duration step) {
    const Duration target = now_ + step;
    for (;;) {
        SteppedTimer* next = nullptr;
        // Searched afresh after each firing, because a callback may start, stop, create or destroy
        // timers. Of two due together, the one registered first wins.
        for (SteppedTimer* timer : timers_)
            if (timer->isActive() && timer->due() <= target && (next == nullptr || timer->due() < next->due()))
                next = timer;
        if (next == nullptr) break;
        now_ = std::max(now_, next->due());
        next->fire();
    }
    now_ = target;
}

int SteppedClock::activeTimerCount() const {
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(), [](auto* t) { return t->isActive(); }));
}

}  // namespace zr::test
