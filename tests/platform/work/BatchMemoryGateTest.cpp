/*
 * Checks a gate that counts its holders and carries a throttle flag. A table first walks
 * single-threaded sequences of calls, then many threads race on one gate, and last the shared
 * instance is fetched from several threads. The rules tested are that the first holder in and the
 * last one out are told so, and that a new first holder starts unthrottled.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "platform/work/BatchMemoryGate.h"

namespace zr::work {
namespace {

enum class Op { enter, leave, throttle, throttleIfHeld };

TEST(BatchMemoryGate, HoldersAndTheThrottle) {
    struct Step {
        Op op;
        bool answer;  // enter: first holder; leave: last holder; otherwise unused
        bool held, throttled;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
    };
    // Each step lists the call, its expected answer, and then the held and throttled state
    // expected after it. For the two throttle calls the answer is a placeholder that nothing
    // compares.
    const Row rows[] = {
        {"a free gate is not throttled by pressure", {{Op::throttleIfHeld, false, false, false}}},
        {"pressure while held throttles", {{Op::enter, true, true, false}, {Op::throttleIfHeld, false, true, true}}},
        {"entering twice and leaving once keeps the hold and the throttle",
         {{Op::enter, true, true, false},
          {Op::enter, false, true, false},
          {Op::throttle, false, true, true},
          {Op::leave, false, true, true},
          {Op::leave, true, false, false}}},
        {"leaving a free gate leaves it free", {{Op::leave, true, false, false}, {Op::enter, true, true, false}}},
        {"a throttle set while free is cleared by the next first holder",
         {{Op::throttle, false, false, true}, {Op::enter, true, true, false}}},
        {"a later holder does not clear the throttle",
         {{Op::enter, true, true, false}, {Op::throttle, false, true, true}, {Op::enter, false, true, true}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BatchMemoryGate gate;
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = row.steps[i];
            switch (step.op) {
                case Op::enter:
                    EXPECT_EQ(gate.enter(), step.answer);
                    break;
                case Op::leave:
                    EXPECT_EQ(gate.leave(), step.answer);
                    break;
                case Op::throttle:
                    gate.throttle();
                    break;
                case Op::throttleIfHeld:
                    gate.throttleIfHeld();
                    break;
            }
            // Both flags are checked after each step, so a call that changes the wrong one fails
            // at that step and not at the end of the row.
            EXPECT_EQ(gate.isHeld(), step.held);
            EXPECT_EQ(gate.isThrottled(), step.throttled);
        }
    }
}

// Many holders come and go on several threads while others throttle and read: exactly one
// first and one last holder per period of holding, and the gate ends free and unthrottled.
TEST(BatchMemoryGate, ConcurrentHoldersCountCorrectly) {
    BatchMemoryGate gate;
    constexpr int threads = 8, rounds = 2000;
    std::atomic<int> firsts{0}, lasts{0}, heldWhileHolding{0};
    // Counts the eight workers and the reader, so all nine begin together and really contend.
    std::latch start(threads + 1);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < rounds; ++i) {
                if (gate.enter()) firsts++;
                // This thread is between its own enter and leave, so the gate must read as held
                // whatever the others do. That makes the expected total exact: 8 * 2000 = 16000.
                if (gate.isHeld()) heldWhileHolding++;
                gate.throttleIfHeld();
                if (gate.leave()) lasts++;
            }
        });
    }
    std::atomic<bool> done{false};
    std::thread reader([&] {
        start.arrive_and_wait();
        while (!done) {
            // Throttles whether or not anyone holds the gate, so it also races with the clearing
            // done by a first holder.
            gate.throttle();
            (void)gate.isThrottled();
        }
    });
    for (auto& w : workers) w.join();
    // Set after the workers have joined, which keeps the reader contending for their whole run.
    done = true;
    reader.join();
    EXPECT_EQ(heldWhileHolding.load(), threads * rounds);
    // How many periods of holding occur depends on scheduling, so the test can only ask that each
    // one that began also ended, and that there was at least one.
    EXPECT_EQ(firsts.load(), lasts.load());
    EXPECT_GE(firsts.load(), 1);
    EXPECT_FALSE(gate.isHeld());
    // The last leave cleared it unless the reader throttled after; a free gate's next holder
    // starts unthrottled either way.
    EXPECT_TRUE(gate.enter());
    EXPECT_FALSE(gate.isThrottled());
    EXPECT_TRUE(gate.leave());
}

TEST(BatchMemoryGate, OneSharedGate) {
    BatchMemoryGate* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes its own slot, and the joins below make the writes visible, so no lock is
    // needed.
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { seen[i] = &BatchMemoryGate::shared(); });
    for (auto& t : threads) t.join();
    for (auto* gate : seen) EXPECT_EQ(gate, seen[0]);
}

}  // namespace
}  // namespace zr::work
