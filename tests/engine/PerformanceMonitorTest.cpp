/*
 * Drives the performance monitor with a clock moved by hand and collects the lines it prints, so
 * timings come out exact. Ticks 4 ms apart play a main thread that keeps up, and a longer gap is a
 * stall. Draws, builds and GPU times gather in a window of about a second, which a tick closes
 * with one line if there is something to report. The last tests tie the monitor to the ZR_PERF
 * environment variable.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/PerformanceMonitor.h"

namespace zr::engine {
namespace {

// The callbacks hold this, so a Harness must stay where it was made. The monitor comes last, after
// the clock and the lines its callbacks use.
struct Harness {
    double now = 0.0;
    std::vector<std::string> lines;
    PerformanceMonitor monitor;

    explicit Harness(bool enabled = true)
        : monitor(
              enabled, [this] { return now; }, [this](const std::string& line) { lines.push_back(line); }) {}

    // Ticks every 4 ms until `seconds` have passed.
    void run(double seconds) {
        double end = now + seconds;
        // Adding 0.004 again and again drifts slightly; the slack keeps the last tick of the run
        // from being lost.
        while (now + 0.004 <= end + 1e-9) {
            now += 0.004;
            monitor.tick();
        }
    }
};

TEST(PerformanceMonitor, DisabledRecordsNothingAndMakesNoTimer) {
    Harness h(false);
    int timers = 0;
    h.monitor.start([&](double) { ++timers; });
    // With an enabled monitor, this draw, the build and the 2 s gap would be enough for a line.
    h.monitor.recordDraw(-1.0);
    h.monitor.recordBuild(0.5);
    h.now += 2.0;
    h.monitor.tick();
    EXPECT_EQ(timers, 0);
    EXPECT_TRUE(h.lines.empty());
}

TEST(PerformanceMonitor, StartTwiceMakesOneTimer) {
    Harness h;
    std::vector<double> intervals;
    h.monitor.start([&](double interval) { intervals.push_back(interval); });
    h.monitor.start([&](double interval) { intervals.push_back(interval); });
    EXPECT_EQ(intervals, std::vector<double>{0.004});
}

TEST(PerformanceMonitor, TwoDrawsInAQuietWindow) {
    Harness h;
    h.run(0.5);
    // recordDraw takes the start time and measures up to the clock: 4 ms and 6 ms, so the average
    // is 5.0 and the maximum 6.0.
    h.monitor.recordDraw(h.now - 0.004);
    h.monitor.recordDraw(h.now - 0.006);
    h.monitor.recordGPU(0.002);
    h.run(0.5);
    ASSERT_EQ(h.lines.size(), 1u);
    EXPECT_EQ(h.lines[0],
              "PERF stall_max=4.0ms stalls>25ms=0 draws=2 draw_avg=5.0ms draw_max=6.0ms gpu_avg=2.0ms gpu_max=2.0ms "
              "builds=0 build_max=0ms\n");
}

TEST(PerformanceMonitor, OneBuild) {
    Harness h;
    h.monitor.recordBuild(0.180);
    h.run(1.0);
    ASSERT_EQ(h.lines.size(), 1u);
    // With no draws the average prints as 0.0 instead of coming from a division by zero.
    EXPECT_NE(h.lines[0].find("draws=0 draw_avg=0.0ms draw_max=0.0ms"), std::string::npos);
    EXPECT_NE(h.lines[0].find("builds=1 build_max=180ms"), std::string::npos);
}

TEST(PerformanceMonitor, StallThresholdIsStrict) {
    for (double gap : {0.025, 0.0251}) {
        Harness h;
        h.now += gap;
        h.monitor.tick();
        h.now += 1.0;
        h.monitor.tick();  // closes the window; its own gap is a stall too
        ASSERT_EQ(h.lines.size(), 1u);
        int expected = gap > 0.025 ? 2 : 1;
        // The space after the number keeps a count of 1 from matching 10 or more.
        EXPECT_NE(h.lines[0].find("stalls>25ms=" + std::to_string(expected) + " "), std::string::npos) << gap;
    }
}

TEST(PerformanceMonitor, BlockedMainThreadAndQuietWindows) {
    Harness h;
    h.run(1.2);  // nothing to report: GPU times alone print nothing either
    h.monitor.recordGPU(0.01);
    h.run(1.2);
    EXPECT_TRUE(h.lines.empty());
    // A single 2 s gap is reported without any draw or build. The quiet second after it prints
    // nothing, so the stall did not carry over into the next window.
    h.now += 2.0;
    h.monitor.tick();
    ASSERT_EQ(h.lines.size(), 1u);
    EXPECT_EQ(h.lines[0].rfind("PERF stall_max=2000.0ms stalls>25ms=1 ", 0), 0u);
    h.run(1.0);
    EXPECT_EQ(h.lines.size(), 1u);
}

TEST(PerformanceMonitor, TheProgramsFollowsTheEnvironmentWhenMade) {
    setenv("ZR_PERF", "1", 1);
    EXPECT_TRUE(PerformanceMonitor::program()->enabled());
    unsetenv("ZR_PERF");
    EXPECT_FALSE(PerformanceMonitor::program()->enabled());
}

TEST(PerformanceMonitor, SharedFollowsTheEnvironment) {
    // The shared monitor reads ZR_PERF once per process, and an engine made by an earlier test of
    // this program may have read it already: a process of its own checks it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if the monitor was enabled at first use and stayed so after the
    // variable was removed.
    EXPECT_EXIT(
        {
            // An empty value counts as present.
            setenv("ZR_PERF", "", 1);
            const bool whenMade = PerformanceMonitor::shared().enabled();
            unsetenv("ZR_PERF");
            const bool later = PerformanceMonitor::shared().enabled();
            std::_Exit(whenMade && later ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zr::engine
