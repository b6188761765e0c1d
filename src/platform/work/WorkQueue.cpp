#include "platform/work/WorkQueue.h"

#include "platform/work/LaneThread.h"
#include "platform/work/YieldingWork.h"

namespace zr::work {
namespace {

// Thread names hold 15 characters: the part of the label after "davurod.".
std::string threadName(const std::string& label) {
    std::string name = label;
    auto at = name.find("davurod.");
    if (at != std::string::npos) name = name.substr(at + 8);
    return "zr." + name;
}

}  // namespace

WorkQueue::WorkQueue(std::string label, Priority priority) : label_(std::move(label)), priority_(priority) {
    thread_ = std::thread([this] { loop(); });
}

WorkQueue::~WorkQueue() {
    close();
    if (thread_.joinable()) thread_.join();
}

WorkQueue& WorkQueue::shared() {
    // Never released: bodies may still be running on it while the process ends.
    static WorkQueue* lane = new WorkQueue(interactiveLabel, Priority::userInitiated);
    return *lane;
}

void WorkQueue::enqueue(std::unique_ptr<ItemBase> item) {
    {
        std::lock_guard guard(lock_);
        if (!closed_) {
            items_.push_back(std::move(item));
            wake_.notify_one();
            return;
        }
    }
    item->abandon();
}

void WorkQueue::close() {
    std::deque<std::unique_ptr<ItemBase>> pending;
    {
        std::unique_lock guard(lock_);
        closed_ = true;
        pending.swap(items_);
        wake_.notify_all();
    }
    for (auto& item : pending) item->abandon();
    pending.clear();
    // A body closing its own lane would wait for itself; the loop ends after it anyway.
    if (std::this_thread::get_id() == thread_.get_id()) return;
    std::unique_lock guard(lock_);
    idle_.wait(guard, [this] { return !running_; });
}

bool WorkQueue::isClosed() const {
    std::lock_guard guard(lock_);
    return closed_;
}

void WorkQueue::loop() {
    nameThisThread(threadName(label_));
    if (priority_ == Priority::utility) lowerThisThreadPriority();
    for (;;) {
        std::unique_ptr<ItemBase> item;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return closed_ || !items_.empty(); });
            if (closed_) return;
            item = std::move(items_.front());
            items_.pop_front();
            running_ = true;
        }
        // A utility lane's loops leave the pool's workers to the lanes the person waits on.
        if (priority_ == Priority::utility) {
            runYieldingWorkers([&item] { item->execute(); });
        } else {
            item->execute();
        }
        item.reset();
        {
            std::lock_guard guard(lock_);
            running_ = false;
        }
        idle_.notify_all();
    }
}

}  // namespace zr::work
