#pragma once
// A handle on one asynchronous job of the main thread that any number of callers may
// hold and await. The work watches the cancel flag (its stop token) and calls finish once it
// has ended, cancelled or not; every awaiter then hears of it exactly once. Main thread only.
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace zr::desktop {

class TaskHandle {
public:
    // A new, unfinished task.
    TaskHandle();

    // Asks the work to stop; it still has to finish. Idempotent.
    void cancel();
    bool isCancelled() const;
    // The token the work reads.
    std::stop_token stopToken() const;

    // Marks the task finished and calls every awaiter once, in the order they came. Later calls
    // do nothing.
    void finish();
    bool isFinished() const;

    // Calls `awaiter` once the task has finished: at once when it already has.
    void whenFinished(std::function<void()> awaiter);

    // Two handles of the same task are equal.
    friend bool operator==(const TaskHandle& a, const TaskHandle& b) { return a.state_ == b.state_; }

private:
    struct State {
        std::stop_source cancelFlag;
        bool finished = false;
        std::vector<std::function<void()>> awaiters;
    };
    std::shared_ptr<State> state_;
};

}  // namespace zr::desktop
