#pragma once
// A lane whose items run only when the test says, in the order it picks, on the test's thread.
// It keeps the lanes' rule: an item's stop token is read once, just before its body would run.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <utility>
#include <vector>

#include "desktop/Lane.h"

namespace zr::test {

class ManualLane final : public desktop::Lane {
public:
    void enqueue(std::stop_token token, std::shared_ptr<Item> item) override {
        waiting_.push_back({std::move(token), std::move(item)});
    }

    std::size_t waitingCount() const { return waiting_.size(); }

    // Runs (or cancels, when its token was stopped) the waiting item at `index` in the order
    // they came.
    void runAt(std::size_t index) {
        if (index >= waiting_.size()) throw std::out_of_range("no such lane item");
        Waiting next = std::move(waiting_[index]);
        waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(index));
        if (next.token.stop_requested()) {
            next.item->cancel();
        } else {
            next.item->run();
        }
    }
    void runNext() { runAt(0); }
    void runAll() {
        while (!waiting_.empty()) runNext();
    }

private:
    struct Waiting {
        std::stop_token token;
        std::shared_ptr<Item> item;
    };
    std::vector<Waiting> waiting_;
};

}  // namespace zr::test
