/*
 * Tests a lane that runs bodies one at a time, in order, on its own thread, and hands each outcome
 * back through a future or a completion. The cases follow an item through its life: queued,
 * cancelled before, during or after its wait, run with the submitter's bound state, and dropped
 * when the lane closes or is destroyed. Most timing is forced with latches and gates, so a body is
 * known to be running or waiting before the test acts; the short sleeps merely give a wrong
 * behaviour time to show.
 */
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/CarriedContext.h"
#include "platform/PlatformError.h"
#include "platform/work/WorkQueue.h"

namespace zr::work {
namespace {

using namespace std::chrono_literals;
using platform::CancellationError;

// A gate a body waits at until the test opens it.
struct Gate {
    // A promise can be fulfilled once, so a gate opens once and each use needs a new one.
    std::promise<void> opened;
    // Initialised from opened, which therefore has to be declared first. Being shared, the future
    // can be waited on repeatedly.
    std::shared_future<void> ready{opened.get_future().share()};
    void open() { opened.set_value(); }
    void wait() const { ready.wait(); }
};

template <class T>
bool isReady(const std::future<T>& future) {
    // A zero timeout asks for the state without blocking.
    return future.wait_for(0s) == std::future_status::ready;
}

TEST(WorkQueue, RunsBodiesInOrderOneAtATimeOnItsOwnThread) {
    WorkQueue lane("test.order", WorkQueue::Priority::userInitiated);
    std::vector<int> order;  // touched only by bodies, which never overlap
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::vector<std::future<std::thread::id>> futures;
    for (int i = 0; i < 200; ++i) {
        futures.push_back(lane.run([&, i] {
            // fetch_add returns the count before the addition, so anything but 0 means another
            // body was still inside.
            if (running.fetch_add(1) != 0) overlaps++;
            order.push_back(i);
            // Bodies 0, 50, 100 and 150 linger, giving a lane that ran bodies in parallel a chance
            // to be caught.
            if (i % 50 == 0) std::this_thread::sleep_for(1ms);
            running.fetch_sub(1);
            return std::this_thread::get_id();
        }));
    }
    const auto laneThread = futures.front().get();
    EXPECT_NE(laneThread, std::this_thread::get_id());
    // Starts at 1 because get() above used up the first future. Once all have been read, no body
    // touches order any more and it can be checked without a lock.
    for (std::size_t i = 1; i < futures.size(); ++i) EXPECT_EQ(futures[i].get(), laneThread);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(overlaps.load(), 0);
}

// Items handed over from several threads each keep their own thread's order, and never overlap.
TEST(WorkQueue, KeepsEachSubmittersOrderUnderConcurrentSubmission) {
    WorkQueue lane("test.submitters", WorkQueue::Priority::userInitiated);
    constexpr int threads = 6, perThread = 300;
    std::vector<std::vector<int>> seen(threads);
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::vector<std::future<void>> futures[threads];
    std::latch start(threads);
    std::vector<std::thread> submitters;
    for (int t = 0; t < threads; ++t) {
        submitters.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < perThread; ++i) {
                // futures[t] belongs to submitter t until the join, while seen[t] is written only
                // by bodies on the lane, so neither needs a lock. Items of different submitters
                // may interleave in any way; just the order within one list is checked.
                futures[t].push_back(lane.run([&, t, i] {
                    if (running.fetch_add(1) != 0) overlaps++;
                    seen[t].push_back(i);
                    running.fetch_sub(1);
                }));
            }
        });
    }
    for (auto& s : submitters) s.join();
    for (auto& list : futures)
        for (auto& f : list) f.get();
    EXPECT_EQ(overlaps.load(), 0);
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(seen[t].size(), std::size_t(perThread));
        for (int i = 0; i < perThread; ++i) EXPECT_EQ(seen[t][i], i);
    }
}

TEST(WorkQueue, DeliversValuesErrorsAndNothing) {
    // A utility lane runs its bodies where their parallel loops yield the workers: the same outcomes.
    for (const auto priority : {WorkQueue::Priority::userInitiated, WorkQueue::Priority::utility}) {
        SCOPED_TRACE(priority == WorkQueue::Priority::utility ? "utility" : "user initiated");
        WorkQueue lane("test.results", priority);
        EXPECT_EQ(lane.run([] { return std::string("seven"); }).get(), "seven");
        auto failing = lane.run([]() -> int { throw std::runtime_error("boom"); });
        EXPECT_THROW(failing.get(), std::runtime_error);
        bool ran = false;
        lane.run([&] { ran = true; }).get();
        EXPECT_TRUE(ran);
        // A move-only result travels too.
        EXPECT_EQ(*lane.run([] { return std::make_unique<int>(4); }).get(), 4);
        // A parallel loop inside a body: its sum, and the error one of its tasks throws.
        EXPECT_EQ(lane.run([] {
                          std::atomic<int> sum{0};
                          // The upper bound is exclusive, so this adds 1 to 100, which is 5050.
                          // The sum is atomic because several workers add to it.
                          tbb::parallel_for(1, 101, [&](int i) { sum += i; });
                          return sum.load();
                      }).get(),
                  5050);
        auto stopped = lane.run([] {
            tbb::parallel_for(0, 64, [](int i) {
                // TBB cancels the rest of the loop and rethrows the exception in the thread that
                // called it, here the body, from where it reaches the future.
                if (i == 37) throw CancellationError{};
            });
        });
        EXPECT_THROW(stopped.get(), CancellationError);
        // The lane goes on after a failure.
        EXPECT_EQ(lane.run([] { return 1; }).get(), 1);
    }
}

TEST(WorkQueue, StoppedBeforeTheCallTheBodyNeverRuns) {
    WorkQueue lane("test.cancel-early", WorkQueue::Priority::userInitiated);
    std::stop_source stop;
    stop.request_stop();
    std::atomic<bool> ran{false};
    auto future = lane.run(stop.get_token(), [&] {
        ran = true;
        return 1;
    });
    EXPECT_THROW(future.get(), CancellationError);
    // The lane keeps order, so once this empty body has finished, the cancelled item's turn is
    // past and ran can be judged.
    lane.run([] {}).get();  // everything handed over before has had its turn
    EXPECT_FALSE(ran);
}

TEST(WorkQueue, StoppedWhileWaitingItFailsWhenItsTurnComesWithoutRunning) {
    WorkQueue lane("test.cancel-waiting", WorkQueue::Priority::userInitiated);
    Gate gate;
    // Makes sure the first body occupies the lane before the second is handed over, so the second
    // is certain to be waiting when the stop is requested.
    std::latch started(1);
    auto first = lane.run([&] {
        started.count_down();
        gate.wait();
        return 1;
    });
    started.wait();
    std::stop_source stop;
    std::atomic<bool> ran{false};
    auto second = lane.run(stop.get_token(), [&] {
        ran = true;
        return 2;
    });
    stop.request_stop();
    // Leaves time for a cancellation delivered too early to show up in the check below.
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(isReady(second)) << "the caller hears of the cancellation only at the item's turn";
    gate.open();
    EXPECT_EQ(first.get(), 1);
    EXPECT_THROW(second.get(), CancellationError);
    EXPECT_FALSE(ran);
}

TEST(WorkQueue, StoppedWhileRunningTheBodysOutcomeStands) {
    WorkQueue lane("test.cancel-running", WorkQueue::Priority::userInitiated);
    struct Row {
        bool throws;
    };
    // The stop arrives while the body is held at its gate. The body never looks at the token, so
    // its own value or its own exception must come through, not CancellationError.
    for (Row row : {Row{false}, Row{true}}) {
        std::stop_source stop;
        Gate gate;
        std::latch started(1);
        auto future = lane.run(stop.get_token(), [&, row]() -> int {
            started.count_down();
            gate.wait();
            if (row.throws) throw std::out_of_range("own error");
            return 42;
        });
        started.wait();
        stop.request_stop();
        gate.open();
        if (row.throws) {
            EXPECT_THROW(future.get(), std::out_of_range);
        } else {
            EXPECT_EQ(future.get(), 42);
        }
    }
}

TEST(WorkQueue, TheBodysCapturesAreGoneWhenTheResultArrives) {
    WorkQueue lane("test.captures", WorkQueue::Priority::userInitiated);
    auto held = std::make_shared<int>(1);
    auto future = lane.run([copy = held] { return *copy; });
    EXPECT_EQ(future.get(), 1);
    // Checked right after get(), without waiting: the lane has to destroy the body and its
    // captures before it makes the result available. In the other order this count could still be
    // 2.
    EXPECT_EQ(held.use_count(), 1);

    std::stop_source stop;
    stop.request_stop();
    auto skipped = lane.run(stop.get_token(), [copy = held] { return *copy; });
    EXPECT_THROW(skipped.get(), CancellationError);
    // The same holds for a body that was skipped: its copy is released before the error is
    // delivered.
    EXPECT_EQ(held.use_count(), 1);
}

// A thread-bound value of the test's own, carried by the lanes once registered.
thread_local std::shared_ptr<int> boundValue;

void carryBoundValue() {
    static std::once_flag registered;
    // Keeps the kind from being registered again if the test runs more than once in a process.
    std::call_once(registered, [] {
        // The first function captures the value where the work is handed over. The second binds it
        // on the thread that runs the body and returns an object whose release puts the earlier
        // value back.
        platform::CarriedContext::registerKind(
            [] { return std::shared_ptr<void>(boundValue); },
            [](const std::shared_ptr<void>& captured) -> std::shared_ptr<void> {
                auto previous = std::exchange(boundValue, std::static_pointer_cast<int>(captured));
                // A shared_ptr made from nullptr with a deleter still calls that deleter when its
                // last owner goes, so it serves as a scope guard with no object behind it.
                return std::shared_ptr<void>(nullptr, [previous](void*) mutable { boundValue = previous; });
            });
    });
}

TEST(WorkQueue, BodiesRunWithTheCallersBoundStateAndTheLaneKeepsNone) {
    carryBoundValue();
    WorkQueue lane("test.carried", WorkQueue::Priority::userInitiated);
    auto seen = [] { return boundValue ? *boundValue : 0; };

    boundValue = std::make_shared<int>(7);
    auto first = lane.run(seen);
    std::promise<int> submitted;
    lane.submit(std::stop_token{}, seen, [&](std::future<int>&& result) { submitted.set_value(result.get()); });
    // Captured when handed over, not when run.
    boundValue = std::make_shared<int>(8);
    auto second = lane.run(seen);
    // Watches the value 8 without keeping it alive. With boundValue reset next, copies held for
    // the second item are the only ones left.
    const std::weak_ptr<int> last = boundValue;
    boundValue.reset();
    auto unbound = lane.run(seen);

    EXPECT_EQ(first.get(), 7);
    EXPECT_EQ(submitted.get_future().get(), 7);
    EXPECT_EQ(second.get(), 8);
    // The body before this one ran with 8 bound; reading 0 shows that the lane did not carry it
    // over to an item submitted with nothing bound.
    EXPECT_EQ(unbound.get(), 0);
    // Nothing of the caller's is held once its results are in.
    EXPECT_TRUE(last.expired());
}

TEST(WorkQueue, SubmitCallsItsCompletionOnceOnTheLane) {
    WorkQueue lane("test.submit", WorkQueue::Priority::userInitiated);
    // Learns the lane's thread first, so the completion below can be shown to run there and not on
    // the submitting thread.
    const auto laneThread = lane.run([] { return std::this_thread::get_id(); }).get();
    std::promise<std::pair<int, std::thread::id>> delivered;
    std::atomic<int> calls{0};
    lane.submit(
        std::stop_token{}, [] { return 5; },
        [&](std::future<int>&& result) {
            calls++;
            delivered.set_value({result.get(), std::this_thread::get_id()});
        });
    auto [value, thread] = delivered.get_future().get();
    EXPECT_EQ(value, 5);
    EXPECT_EQ(thread, laneThread);

    std::stop_source stop;
    stop.request_stop();
    std::promise<bool> cancelled;
    // A cancelled item still gets its completion. The error sits in the future and appears when
    // the completion calls get().
    lane.submit(
        stop.get_token(), [] { return 6; },
        [&](std::future<int>&& result) {
            calls++;
            try {
                result.get();
                cancelled.set_value(false);
            } catch (const CancellationError&) {
                cancelled.set_value(true);
            }
        });
    EXPECT_TRUE(cancelled.get_future().get());
    // Lets the lane finish what was queued, so a completion called twice would have been counted:
    // one call for each submit makes 2.
    lane.run([] {}).get();
    EXPECT_EQ(calls.load(), 2);
}

TEST(WorkQueue, LanesRunAtTheSameTime) {
    WorkQueue interactive("test.interactive", WorkQueue::Priority::userInitiated);
    WorkQueue prefetch("test.prefetch", WorkQueue::Priority::utility);
    // Each body waits for the other to have started: only lanes that run in parallel finish.
    std::atomic<int> arrived{0};
    auto meet = [&] {
        arrived++;
        // If the lanes shared one thread, the first body would wait for a partner that cannot
        // start; the deadline turns that hang into a failed check.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (arrived.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100us);
        return arrived.load() == 2;
    };
    auto a = interactive.run(meet);
    auto b = prefetch.run(meet);
    ASSERT_EQ(a.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(b.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(a.get());
    EXPECT_TRUE(b.get());
}

TEST(WorkQueue, ClosingCancelsWaitingItemsAndWaitsForTheRunningOne) {
    WorkQueue lane("test.close", WorkQueue::Priority::userInitiated);
    Gate gate;
    std::latch started(1);
    std::atomic<bool> firstDone{false};
    auto first = lane.run([&] {
        started.count_down();
        gate.wait();
        firstDone = true;
        return 1;
    });
    started.wait();
    std::atomic<int> laterBodies{0};
    std::vector<std::future<int>> waiting;
    for (int i = 0; i < 5; ++i) waiting.push_back(lane.run([&] { return ++laterBodies; }));

    // close() waits for the running body, which waits for the gate that this thread opens further
    // down. Calling it here directly would deadlock.
    std::thread closer([&] { lane.close(); });
    while (!lane.isClosed()) std::this_thread::yield();
    // The first body is still held at its gate, so these errors must arrive without waiting for it
    // to end.
    for (auto& f : waiting) EXPECT_THROW(f.get(), CancellationError);
    gate.open();
    closer.join();
    // close() returned only after the running body had ended, and nothing ran after it.
    EXPECT_TRUE(firstDone);
    EXPECT_EQ(first.get(), 1);
    EXPECT_EQ(laterBodies.load(), 0);
    // A closed lane takes no new work: the call ends in CancellationError and the body is not run.
    EXPECT_THROW(lane.run([&] { return ++laterBodies; }).get(), CancellationError);
    EXPECT_EQ(laterBodies.load(), 0);
}

TEST(WorkQueue, ABodyMayCloseItsOwnLane) {
    WorkQueue lane("test.self-close", WorkQueue::Priority::userInitiated);
    Gate gate;
    auto closing = lane.run([&] {
        // Holds the lane until the second item is queued, so that close() finds it waiting.
        gate.wait();
        // Called on the lane's own thread, where waiting for the running body would mean waiting
        // for itself. It has to return, and the body's value still has to arrive.
        lane.close();
        return 1;
    });
    std::atomic<bool> ran{false};
    auto after = lane.run([&] { ran = true; });
    gate.open();
    EXPECT_EQ(closing.get(), 1);
    EXPECT_THROW(after.get(), CancellationError);
    EXPECT_FALSE(ran);
}

TEST(WorkQueue, NoBodyRunsAfterTheLaneIsDestroyed) {
    std::atomic<int> ran{0};
    std::vector<std::future<void>> futures;
    {
        // The inner scope destroys the lane while the counter and the futures, which outlive it,
        // can still be examined.
        WorkQueue lane("test.destroy", WorkQueue::Priority::utility);
        for (int i = 0; i < 100; ++i) {
            futures.push_back(lane.run([&] {
                // A hundred bodies need at least 10 ms in total, so destruction normally finds
                // some still queued.
                std::this_thread::sleep_for(100us);
                ran++;
            }));
        }
    }
    const int atDestruction = ran.load();
    int cancelled = 0;
    for (auto& f : futures) {
        // Destruction must have settled each future already; a plain get() would block here on one
        // that was left open.
        ASSERT_TRUE(isReady(f)) << "every call hears back, also when its body never ran";
        try {
            f.get();
        } catch (const CancellationError&) {
            cancelled++;
        }
    }
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(ran.load(), atDestruction);
    // Each item either ran or was cancelled, none both and none neither; how the hundred divide
    // depends on timing.
    EXPECT_EQ(atDestruction + cancelled, 100);
}

TEST(WorkQueue, TheSharedLaneIsOneInteractiveLane) {
    std::vector<WorkQueue*> seen(8);
    std::vector<std::thread> threads;
    // The threads race for the first use of the shared lane. The vector has its full size
    // beforehand, so each one writes its own element.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &WorkQueue::shared(); });
    for (auto& t : threads) t.join();
    for (auto* lane : seen) EXPECT_EQ(lane, seen.front());
    EXPECT_EQ(WorkQueue::shared().label(), "net.zorvika.davurod.interactive");
    EXPECT_EQ(WorkQueue::shared().priority(), WorkQueue::Priority::userInitiated);
    EXPECT_EQ(WorkQueue::shared().run([] { return 3; }).get(), 3);
}

}  // namespace
}  // namespace zr::work
