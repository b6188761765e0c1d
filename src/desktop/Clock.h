#pragma once
// Time for the main thread's timers. The application's clock runs on Qt timers; tests use a
// clock they step by hand (tests/support), so a 3.6 s notice or a 10 s archive timer never
// makes a test wait. Main thread only.
#include <chrono>
#include <functional>
#include <memory>

namespace zr::desktop {

class Clock {
public:
    using Duration = std::chrono::milliseconds;

    // A timer of this clock. Starting an active timer starts it afresh from now; destroying it
    // stops it.
    class Timer {
    public:
        virtual ~Timer() = default;
        // Fires once, `delay` from now.
        virtual void startOnce(Duration delay, std::function<void()> fire) = 0;
        // Fires every `interval`, the first time `interval` from now.
        virtual void startRepeating(Duration interval, std::function<void()> fire) = 0;
        virtual void stop() = 0;
        virtual bool isActive() const = 0;
    };

    virtual ~Clock() = default;
    // Time since some fixed point of this clock.
    virtual Duration now() const = 0;
    virtual std::unique_ptr<Timer> makeTimer() = 0;
};

// The clock of the running application: the monotonic clock and Qt timers.
class QtClock final : public Clock {
public:
    Duration now() const override;
    std::unique_ptr<Timer> makeTimer() override;
};

}  // namespace zr::desktop
