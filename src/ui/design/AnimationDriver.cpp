#include "ui/design/AnimationDriver.h"

#include <algorithm>

#include "ui/design/ControlClock.h"

namespace zr::ui::design {

AnimationDriver& AnimationDriver::instance() {
    // Never destroyed: widgets that end after the application's statics still leave it.
    static auto* driver = new AnimationDriver;
    return *driver;
}

AnimationDriver::Duration AnimationDriver::now() {
    lastNow_ = controlClock().now();
    return lastNow_;
}

void AnimationDriver::add(Animated* animated) {
    if (std::find(animated_.begin(), animated_.end(), animated) != animated_.end()) return;
    animated_.push_back(animated);
    scheduleFrame();
}

void AnimationDriver::remove(Animated* animated) {
    std::erase(animated_, animated);
    // At rest no timer wakes the process.
    if (animated_.empty() && timer_ != nullptr) timer_->stop();
}

void AnimationDriver::scheduleFrame() {
    if (animated_.empty()) return;
    if (timer_ == nullptr) timer_ = controlClock().makeTimer();
    const Duration at = now();
    Duration next = at + frameInterval;
    for (const Animated* animated : animated_)
        if (const auto end = animated->endsAt()) next = std::min(next, std::max(at, *end));
    // A frame already due sooner stays: motions started one after another must not keep
    // pushing the next frame away.
    if (timer_->isActive() && nextFrame_ <= next) return;
    nextFrame_ = next;
    timer_->startOnce(next - at, [this] { frame(); });
}

void AnimationDriver::frame() {
    const Duration at = now();
    timer_->stop();
    // A frame may end motions or start others; each one still added when its turn comes moves.
    const std::vector<Animated*> moving = animated_;
    for (Animated* animated : moving)
        if (std::find(animated_.begin(), animated_.end(), animated) != animated_.end()) animated->frame(at);
    scheduleFrame();
}

void AnimationDriver::clockChanging() {
    now();
    // The old clock's timer goes while that clock still stands.
    timer_.reset();
}

void AnimationDriver::clockChanged() {
    const Duration before = lastNow_;
    const Duration shift = now() - before;
    for (Animated* animated : animated_) animated->shiftTimes(shift);
    scheduleFrame();
}

}  // namespace zr::ui::design
