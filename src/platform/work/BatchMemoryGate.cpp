/*
 * Counts holders and keeps one throttled flag, both under the same mutex. Each enter() needs its
 * own leave(), and the flag is cleared both when the count leaves zero and when it returns there.
 */
#include "platform/work/BatchMemoryGate.h"

namespace zr::work {

BatchMemoryGate& BatchMemoryGate::shared() {
    static BatchMemoryGate* gate = new BatchMemoryGate();
    return *gate;
}

bool BatchMemoryGate::enter() {
    std::lock_guard guard(lock_);
    const bool first = depth_ == 0;
    // throttle() may have set the flag while the gate was free; the first holder must not inherit
    // it.
    if (first) throttled_ = false;
    ++depth_;
    return first;
}

bool BatchMemoryGate::leave() {
    std::lock_guard guard(lock_);
    if (depth_ <= 1) {
        depth_ = 0;
        throttled_ = false;
        return true;
    }
    --depth_;
    return false;
}

void BatchMemoryGate::throttle() {
    std::lock_guard guard(lock_);
    throttled_ = true;
}

void BatchMemoryGate::throttleIfHeld() {
    std::lock_guard guard(lock_);
    if (depth_ > 0) throttled_ = true;
}

bool BatchMemoryGate::isHeld() const {
    std::lock_guard guard(lock_);
    return depth_ > 0;
}

bool BatchMemoryGate::isThrottled() const {
    std::lock_guard guard(lock_);
    return throttled_;
}

}  // namespace zr::work
