/*
 * Runs the clock on the steady clock and one QTimer per timer object; both kinds of start replace
 * the stored callback and restart that QTimer.
 */
#include "desktop/Clock.h"

#include <QTimer>

#include <utility>

namespace zr::desktop {
namespace {

class QtTimer final : public Clock::Timer {
public:
    QtTimer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The callback may restart or stop this timer; it runs from a copy.
            auto fire = fire_;
            // An empty callback is skipped, as calling it would throw.
            if (fire) fire();
        });
    }
    void startOnce(Clock::Duration delay, std::function<void()> fire) override { start(delay, std::move(fire), true); }
    void startRepeating(Clock::Duration interval, std::function<void()> fire) override {
        start(interval, std::move(fire), false);
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    void start(Clock::Duration delay, std::function<void()> fire, bool once) {
        // Stored before the timer starts, so the next timeout runs the new callback.
        fire_ = std::move(fire);
        timer_.setSingleShot(once);
        timer_.start(delay);
    }

    QTimer timer_;
    std::function<void()> fire_;
};

}  // namespace

Clock::Duration QtClock::now() const {
    // Truncated to whole milliseconds; only differences between readings mean anything.
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
}

std::unique_ptr<Clock::Timer> QtClock::makeTimer() { return std::make_unique<QtTimer>(); }

}  // namespace zr::desktop
