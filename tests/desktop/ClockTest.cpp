// The stepped clock tests use in place of waiting, the application's own clock, and requests
// coalesced on a clock.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/Clock.h"
#include "desktop/Coalescer.h"
#include "support/EventLoop.h"
#include "support/SteppedClock.h"

namespace zr::desktop {
namespace {

using namespace std::chrono_literals;

TEST(SteppedClock, ARestartedTimerDoesNotFireEarly) {
    test::SteppedClock clock;
    auto timer = clock.makeTimer();
    int fired = 0;
    // The first start is due at 650 ms. Restarting it at 400 ms moves that to 1050 ms, so an old
    // deadline left in place would fire inside the next step, which ends at 800 ms.
    timer->startOnce(650ms, [&] { ++fired; });
    clock.advance(400ms);
    timer->startOnce(650ms, [&] { ++fired; });
    clock.advance(400ms);
    EXPECT_EQ(fired, 0);
    // Now at 400 + 400 + 249 = 1049 ms, one short of the restarted deadline.
    clock.advance(249ms);
    EXPECT_EQ(fired, 0);
    clock.advance(1ms);
    EXPECT_EQ(fired, 1);
    clock.advance(10s);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isActive());
}

TEST(SteppedClock, TimersFallingDueInOneStepFireInTimeOrder) {
    test::SteppedClock clock;
    std::vector<std::string> fired;
    auto notice = clock.makeTimer(), archive = clock.makeTimer(), brush = clock.makeTimer(), hint = clock.makeTimer();
    // Started first but due after the one-shots, so the expected order cannot come from the order
    // of starting. Reading the clock inside the callback shows that time stands at each due
    // moment, 10000 and then 20000, and not at the 25 s where the step ends.
    archive->startRepeating(10s, [&] { fired.push_back("10 s at " + std::to_string(clock.now().count())); });
    notice->startOnce(3600ms, [&] { fired.push_back("3.6 s"); });
    hint->startOnce(650ms, [&] { fired.push_back("650 ms"); });
    brush->startOnce(280ms, [&] { fired.push_back("280 ms"); });
    auto stopped = clock.makeTimer();
    stopped->startOnce(100ms, [&] { fired.push_back("stopped"); });
    // Due at 100 ms, it would head the list if stopping left it armed.
    stopped->stop();

    clock.advance(25s);
    EXPECT_EQ(fired, (std::vector<std::string>{"280 ms", "650 ms", "3.6 s", "10 s at 10000", "10 s at 20000"}));
    EXPECT_EQ(clock.activeTimerCount(), 1);
    // Destroying a running timer must also take it off the clock's count.
    archive.reset();
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST(QtClock, ATimerFiresFromTheEventLoopAndARestartReplacesIt) {
    QtClock clock;
    auto timer = clock.makeTimer();
    int first = 0, second = 0;
    timer->startOnce(1ms, [&] { ++first; });
    // The event loop has not run since the first start, so that callback had no chance to fire
    // before being replaced.
    timer->startOnce(1ms, [&] { ++second; });
    ASSERT_TRUE(test::processEventsUntil([&] { return second > 0; }));
    test::processPendingEvents();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(timer->isActive());
}

TEST(Coalescer, RequestsDuringAWaitRunTheCallOnceAtItsEnd) {
    test::SteppedClock clock;
    int calls = 0;
    Coalescer coalescer(clock, 120ms, [&] { ++calls; });
    // A request returns true when it begins a wait and false when it joins one.
    EXPECT_TRUE(coalescer.request());
    clock.advance(100ms);
    // Joining requests do not push the call back.
    EXPECT_FALSE(coalescer.request());
    EXPECT_FALSE(coalescer.request());
    clock.advance(19ms);
    EXPECT_EQ(calls, 0);
    clock.advance(1ms);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(coalescer.pending());

    // After the call a request waits afresh; a cancelled wait calls nothing.
    EXPECT_TRUE(coalescer.request());
    clock.advance(119ms);
    EXPECT_EQ(calls, 1);
    coalescer.cancel();
    clock.advance(1s);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(coalescer.request());
    clock.advance(120ms);
    EXPECT_EQ(calls, 2);
}

TEST(Coalescer, TheCallMayAskForTheNextWait) {
    test::SteppedClock clock;
    int calls = 0;
    // The callback names the coalescer it belongs to, so the variable has to exist before the
    // object is built in it.
    std::optional<Coalescer> coalescer;
    coalescer.emplace(clock, 50ms, [&] {
        ++calls;
        if (calls < 3) {
            // True here means the finished wait was already cleared when the call ran; otherwise
            // this request would merely join it.
            EXPECT_TRUE(coalescer->request());
        }
    });
    coalescer->request();
    // One step covers the calls at 50, 100 and 150 ms, so waits begun during a step must also end
    // within it. The third call asks for nothing, which ends the chain.
    clock.advance(1s);
    EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace zr::desktop
