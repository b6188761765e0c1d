#pragma once
// The presenter's side of the gallery's actions that lead to a sheet, a panel or a question: the
// gallery closes first and the action runs 180 ms later, on the presenter's clock, so the popover
// is gone before anything else appears. A wait that is cut short (another action, or the
// presenter going away) runs its action at once.
#include <chrono>
#include <functional>
#include <memory>

#include "desktop/Clock.h"

namespace zr::ui::presets {

class DeferredAction {
public:
    static constexpr std::chrono::milliseconds delay{180};

    explicit DeferredAction(desktop::Clock& clock);
    ~DeferredAction();
    DeferredAction(const DeferredAction&) = delete;
    DeferredAction& operator=(const DeferredAction&) = delete;

    void run(std::function<void()> action);
    bool isPending() const { return static_cast<bool>(pending_); }
    // Runs the waiting action now.
    void flush();

private:
    std::unique_ptr<desktop::Clock::Timer> timer_;
    std::function<void()> pending_;
};

}  // namespace zr::ui::presets
