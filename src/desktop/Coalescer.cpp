/*
 * Merges bursts of requests into one delayed call, with the timer's active state as the only
 * record of waiting.
 */
#include "desktop/Coalescer.h"

#include <utility>

namespace zr::desktop {

Coalescer::Coalescer(Clock& clock, Clock::Duration wait, std::function<void()> call)
    : wait_(wait), call_(std::move(call)), timer_(clock.makeTimer()) {}

bool Coalescer::request() {
    if (timer_->isActive()) return false;
    timer_->startOnce(wait_, [this] { call_(); });
    return true;
}

}  // namespace zr::desktop
