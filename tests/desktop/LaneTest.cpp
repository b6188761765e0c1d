// Lane results reach the main thread: the same cases on the product's lane and on the manual
// lane the other tests use, so the stand-in keeps the real lane's rule.
#include <QCoreApplication>
#include <QThread>

#include <future>
#include <memory>
#include <stdexcept>
#include <stop_token>

#include <gtest/gtest.h>

#include "desktop/Lane.h"
#include "platform/PlatformError.h"
#include "platform/work/WorkQueue.h"
#include "support/EventLoop.h"
#include "support/ManualLane.h"

namespace zr::desktop {
namespace {

// A lane whose items the test can hold back until it has done what it wants first.
class HeldLane {
public:
    virtual ~HeldLane() = default;
    virtual Lane& lane() = 0;
    // Items enqueued from now on wait until release().
    virtual void hold() = 0;
    // Lets the held items go. On the manual lane this also runs them, on the calling thread.
    virtual void release() = 0;
    // Returns once every item enqueued so far has run or been cancelled.
    virtual void drain() = 0;
};

// Holds a real queue by occupying it with an item that waits on a gate, which relies on the queue
// running its items one after another. The lane refers to the queue, so the queue is declared
// first and destroyed last. The gate is destroyed before both, and a promise destroyed unset still
// wakes its waiters.
class HeldWorkQueue final : public HeldLane {
public:
    Lane& lane() override { return lane_; }
    void hold() override {
        // A promise can be set only once, so each hold needs a new one; a second release() without
        // a hold() between them would throw.
        gate_ = std::promise<void>();
        queue_.run([opened = gate_.get_future().share()] { opened.wait(); });
    }
    void release() override { gate_.set_value(); }
    // Waits for an empty item placed behind all the others. Calling this while the gate is closed
    // would block for good.
    void drain() override {
        queue_.run([] {}).wait();
    }

private:
    work::WorkQueue queue_{"test.lane", work::WorkQueue::Priority::userInitiated};
    WorkQueueLane lane_{queue_};
    std::promise<void> gate_;
};

class HeldManualLane final : public HeldLane {
public:
    Lane& lane() override { return lane_; }
    // Nothing to do: items here wait until the test runs them.
    void hold() override {}
    void release() override { lane_.runAll(); }
    void drain() override { lane_.runAll(); }

private:
    test::ManualLane lane_;
};

enum class LaneKind { workQueue, manual };

std::unique_ptr<HeldLane> makeLane(LaneKind kind) {
    if (kind == LaneKind::workQueue) return std::make_unique<HeldWorkQueue>();
    return std::make_unique<HeldManualLane>();
}

enum class Expect { value, cancelled, error };

// One row of the table: when a stop is requested, whether the body throws, and what the delivered
// future must then hold.
struct LaneCase {
    const char* name;
    bool stopBeforeStart;
    bool stopInsideBody;
    bool bodyThrows;
    Expect expect;
};

const LaneCase laneCases[] = {
    {"runs and delivers its value", false, false, false, Expect::value},
    {"stopped before its start: cancelled, body never ran", true, false, false, Expect::cancelled},
    {"stopped once started: delivered all the same", false, true, false, Expect::value},
    {"an error of the body is delivered", false, false, true, Expect::error},
};

class LaneDelivery : public testing::TestWithParam<LaneKind> {};

TEST_P(LaneDelivery, EachCaseDeliversOnceOnTheMainThread) {
    for (const LaneCase& c : laneCases) {
        SCOPED_TRACE(c.name);
        auto held = makeLane(GetParam());
        QObject context;
        std::stop_source stop;
        // Atomic because the work queue runs the body off the main thread; the plain variables
        // below are written only in the delivery.
        std::atomic<bool> bodyRan{false};
        int deliveries = 0;
        bool onMainThread = false;
        // Starts out equal to Expect::value, so it means something only once a delivery has been
        // counted.
        Expect outcome{};
        int value = 0;

        // Without the hold, the work queue could start the body before the stop below is
        // requested, and the cancelled case would depend on timing.
        held->hold();
        runThenDeliver(
            held->lane(), stop.get_token(), &context,
            [&]() -> int {
                bodyRan = true;
                // The body is already running, so this stop comes too late to cancel it and 42
                // must still arrive.
                if (c.stopInsideBody) stop.request_stop();
                if (c.bodyThrows) throw std::runtime_error("body failed");
                return 42;
            },
            [&](std::future<int> result) {
                ++deliveries;
                onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
                try {
                    // get() rethrows whatever the future carries, so cancellation and the body's
                    // own error are told apart by exception type.
                    value = result.get();
                    outcome = Expect::value;
                } catch (const platform::CancellationError&) {
                    outcome = Expect::cancelled;
                } catch (const std::runtime_error&) {
                    outcome = Expect::error;
                }
            });
        if (c.stopBeforeStart) stop.request_stop();
        held->release();

        ASSERT_TRUE(test::processEventsUntil([&] { return deliveries > 0; }));
        // The wait above ends at the first delivery. Emptying the lane and then the event loop
        // gives a wrongful second one the chance to be counted.
        held->drain();
        test::processPendingEvents();
        EXPECT_EQ(deliveries, 1);
        EXPECT_TRUE(onMainThread);
        EXPECT_EQ(outcome, c.expect);
        EXPECT_EQ(bodyRan.load(), !c.stopBeforeStart);
        if (c.expect == Expect::value) {
            EXPECT_EQ(value, 42);
        }
    }
}

TEST_P(LaneDelivery, AContextGoneBeforeDeliveryGetsNothingAndKeepsNothing) {
    auto held = makeLane(GetParam());
    auto context = std::make_unique<QObject>();
    auto result = std::make_shared<int>(7);
    // Watches the value without keeping it alive. The pointer itself moves into the body below,
    // leaving the test no share of its own.
    std::weak_ptr<int> watched = result;
    int deliveries = 0;

    runThenDeliver(
        held->lane(), std::stop_token{}, context.get(), [result = std::move(result)] { return result; },
        [&](std::future<std::shared_ptr<int>>) { ++deliveries; });
    // The delivery is posted by now, but the main thread has not run it.
    held->drain();
    // Destroyed between the posting of the delivery and its turn in the event loop, which is the
    // moment under test.
    context.reset();
    test::processPendingEvents();

    EXPECT_EQ(deliveries, 0);
    // Both the body's captured pointer and the copy in the undelivered future must be gone for
    // this to hold.
    EXPECT_TRUE(watched.expired());
}

// Runs each LaneDelivery test once per lane kind, with the returned name as the suffix of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Lanes, LaneDelivery, testing::Values(LaneKind::workQueue, LaneKind::manual),
                         [](const auto& info) { return info.param == LaneKind::workQueue ? "WorkQueue" : "Manual"; });

TEST(ManualLane, RunsItemsInTheOrderTheTestPicks) {
    test::ManualLane lane;
    QObject context;
    std::vector<int> ran;
    for (int i = 0; i < 3; ++i)
        runThenDeliver(
            lane, std::stop_token{}, &context, [&ran, i] { ran.push_back(i); }, [](std::future<void>) {});
    // Positions count the items still waiting: taking 2 leaves 0 and 1, taking position 0 leaves
    // 1, and runNext() takes that last one.
    lane.runAt(2);
    lane.runAt(0);
    lane.runNext();
    EXPECT_EQ(ran, (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(lane.waitingCount(), 0u);
}

}  // namespace
}  // namespace zr::desktop
