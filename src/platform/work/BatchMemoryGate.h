#pragma once
// The process-wide gate through which heavy background work (a batch, a bridge render) tells
// the editor's caches that it holds memory, and through which anyone tells that work that
// memory ran short.
//
// Thread model: every operation may be called from any thread; each one takes the gate's one
// mutex for its few instructions and never takes another lock meanwhile.
#include <mutex>

namespace zr::work {

class BatchMemoryGate {
public:
    BatchMemoryGate() = default;
    BatchMemoryGate(const BatchMemoryGate&) = delete;
    BatchMemoryGate& operator=(const BatchMemoryGate&) = delete;

    // The process's gate, made on first use and never released.
    static BatchMemoryGate& shared();

    // One more holder; a gate going from free to held starts unthrottled. True for the
    // first holder.
    bool enter();
    // One holder fewer; the gate never goes below free. True when it became (or already
    // was) free; a free gate is unthrottled.
    bool leave();
    // Memory ran short: heavy work goes on one job at a time.
    void throttle();
    // throttle() only while somebody holds the gate (memory pressure seen by the caches).
    void throttleIfHeld();
    bool isHeld() const;
    bool isThrottled() const;

private:
    mutable std::mutex lock_;
    int depth_ = 0;
    bool throttled_ = false;
};

}  // namespace zr::work
