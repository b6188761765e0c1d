#include "desktop/TaskHandle.h"

#include <utility>

namespace zr::desktop {

TaskHandle::TaskHandle() : state_(std::make_shared<State>()) {}

void TaskHandle::cancel() { state_->cancelFlag.request_stop(); }

bool TaskHandle::isCancelled() const { return state_->cancelFlag.stop_requested(); }

std::stop_token TaskHandle::stopToken() const { return state_->cancelFlag.get_token(); }

void TaskHandle::finish() {
    if (state_->finished) return;
    state_->finished = true;
    // Taken out first: an awaiter may add another (it runs at once) or finish again (ignored).
    std::vector<std::function<void()>> awaiters = std::move(state_->awaiters);
    state_->awaiters.clear();
    // Kept alive through the calls even when an awaiter drops the last other handle.
    std::shared_ptr<State> keep = state_;
    for (auto& awaiter : awaiters) awaiter();
}

bool TaskHandle::isFinished() const { return state_->finished; }

void TaskHandle::whenFinished(std::function<void()> awaiter) {
    if (state_->finished) {
        awaiter();
        return;
    }
    state_->awaiters.push_back(std::move(awaiter));
}

}  // namespace zr::desktop
