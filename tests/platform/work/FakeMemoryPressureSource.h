#pragma once
// A memory-pressure source the test drives: report() calls the handler on the test's thread.
#include <mutex>

#include "platform/work/MemoryPressureSource.h"

namespace zr::work::test {

class FakeMemoryPressureSource final : public MemoryPressureSource {
public:
    void start(Handler handler) override {
        std::lock_guard guard(lock_);
        handler_ = std::move(handler);
    }
    void stop() override {
        std::lock_guard guard(lock_);
        handler_ = nullptr;
    }
    bool isStarted() const {
        std::lock_guard guard(lock_);
        return handler_ != nullptr;
    }
    // Delivers the level as the system would; nothing while stopped.
    void report(MemoryPressure pressure) {
        Handler handler;
        {
            std::lock_guard guard(lock_);
            handler = handler_;
        }
        if (handler) handler(pressure);
    }

private:
    mutable std::mutex lock_;
    Handler handler_;
};

}  // namespace zr::work::test
