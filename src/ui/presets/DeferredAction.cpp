/*
 * Holds at most one waiting action; the timer, a new run() and the destructor all go through
 * flush() to run it.
 */
#include "ui/presets/DeferredAction.h"

#include <utility>

namespace zr::ui::presets {

DeferredAction::DeferredAction(desktop::Clock& clock) : timer_(clock.makeTimer()) {}

DeferredAction::~DeferredAction() { flush(); }

void DeferredAction::run(std::function<void()> action) {
    flush();
    pending_ = std::move(action);
    timer_->startOnce(delay, [this] { flush(); });
}

void DeferredAction::flush() {
    timer_->stop();
    // Emptied before the call, so an action that itself calls run() or flush() is not run a second
    // time.
    auto action = std::exchange(pending_, nullptr);
    if (action) action();
}

}  // namespace zr::ui::presets
