#pragma once
// A lane that holds its items until told to run them on the calling thread, so a benchmark
// decides what is timed.
#include <memory>
#include <stop_token>
#include <vector>

#include "desktop/Lane.h"

namespace zr::bench {

class HeldLane final : public desktop::Lane {
public:
    void enqueue(std::stop_token, std::shared_ptr<Item> item) override { items_.push_back(std::move(item)); }
    void runAll() {
        auto items = std::move(items_);
        items_.clear();
        for (auto& item : items) item->run();
    }

private:
    std::vector<std::shared_ptr<Item>> items_;
};

}  // namespace zr::bench
