#pragma once
// How smoothly the windowed application runs: main-thread stalls, canvas draw and GPU times,
// correction builds; one "PERF" line a second on standard output when ZR_PERF is set.
// Everything runs on the main thread; the application's timer drives tick().
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zr::engine {

class PerformanceMonitor {
public:
    using Clock = std::function<double()>;                   // monotonic seconds
    using Writer = std::function<void(const std::string&)>;  // one whole line, line feed included

    // The program's monitor: enabled when ZR_PERF is present (read now), monotonic clock,
    // lines to standard output, flushed at once. The runtime owns one.
    static std::unique_ptr<PerformanceMonitor> program();
    // A program monitor for callers not given the runtime's; ZR_PERF is read once.
    static PerformanceMonitor& shared();

    PerformanceMonitor(bool enabled, Clock clock, Writer writer);

    bool enabled() const { return enabled_; }
    bool started() const { return started_; }

    // When enabled and not started yet, asks the caller once for a repeating timer of the given
    // interval (0.004 s) that calls tick(); otherwise does nothing.
    void start(const std::function<void(double intervalSeconds)>& makeTimer);

    // The media time at which a canvas draw began.
    void recordDraw(double drawStart);
    // A canvas command buffer's GPU time, handed to the main thread.
    void recordGPU(double seconds);
    // A correction build's duration.
    void recordBuild(double seconds);

    // One timer tick: measures the gap since the last one and closes the window after 1 s.
    void tick();

    static constexpr double tickInterval = 0.004;
    static constexpr double stallThreshold = 0.025;

private:
    void closeWindow();

    bool enabled_;
    Clock clock_;
    Writer writer_;
    bool started_ = false;
    double last_;
    double worst_ = 0;
    int hitches_ = 0;
    std::vector<double> draws_;
    std::vector<double> builds_;
    std::vector<double> gpu_;
    double windowStart_;
};

}  // namespace zr::engine
