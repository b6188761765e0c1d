#pragma once
// Requests coalesced on a clock: the first request starts the wait, those made while it runs
// join it, and the call runs once when it ends; the next request starts a new wait. Main thread.
#include <functional>
#include <memory>

#include "desktop/Clock.h"

namespace zr::desktop {

class Coalescer {
public:
    Coalescer(Clock& clock, Clock::Duration wait, std::function<void()> call);

    // False when the request joined a wait already under way.
    bool request();
    bool pending() const { return timer_->isActive(); }
    // The wait under way ends without the call.
    void cancel() { timer_->stop(); }

private:
    Clock::Duration wait_;
    std::function<void()> call_;
    std::unique_ptr<Clock::Timer> timer_;
};

}  // namespace zr::desktop
