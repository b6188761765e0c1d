/*
 * Collects timing samples and turns them into at most one text line per window of a second or
 * more. The record calls append samples, tick() measures the gap between its own calls, and
 * closing a window summarises and clears both. Nothing here locks, so recording and ticking have
 * to stay on one thread. A disabled monitor keeps no samples and writes nothing.
 */
#include "engine/PerformanceMonitor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>

namespace zr::engine {
namespace {

double mean(const std::vector<double>& values) {
    // The 0.0 start value keeps the sum in double; an empty list gives 0 instead of a division by
    // zero.
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

double largest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::unique_ptr<PerformanceMonitor> PerformanceMonitor::program() {
    return std::make_unique<PerformanceMonitor>(std::getenv("ZR_PERF") != nullptr, monotonicSeconds,
                                                [](const std::string& line) {
                                                    std::fputs(line.c_str(), stdout);
                                                    std::fflush(stdout);
                                                });
}

PerformanceMonitor& PerformanceMonitor::shared() {
    // Released and never deleted, so the monitor can still be used while other static objects are
    // destroyed at exit.
    static PerformanceMonitor* monitor = program().release();
    return *monitor;
}

PerformanceMonitor::PerformanceMonitor(bool enabled, Clock clock, Writer writer)
    : enabled_(enabled), clock_(std::move(clock)), writer_(std::move(writer)) {
    // The clock is read even when disabled, so it must be callable. The first gap counts from
    // here, not from start().
    last_ = clock_();
    windowStart_ = last_;
}

void PerformanceMonitor::start(const std::function<void(double)>& makeTimer) {
    if (!enabled_ || started_) return;
    started_ = true;
    makeTimer(tickInterval);
}

void PerformanceMonitor::recordDraw(double drawStart) {
    // drawStart must come from the same clock as clock_, since only their difference has a
    // meaning.
    if (enabled_) draws_.push_back(clock_() - drawStart);
}

void PerformanceMonitor::recordGPU(double seconds) {
    if (enabled_) gpu_.push_back(seconds);
}

void PerformanceMonitor::recordBuild(double seconds) {
    if (enabled_) builds_.push_back(seconds);
}

void PerformanceMonitor::tick() {
    if (!enabled_) return;
    double now = clock_();
    double gap = now - last_;
    last_ = now;
    // One long gap counts once whatever its length: 30 ms and 300 ms each add 1, and exactly 25 ms
    // adds none.
    if (gap > stallThreshold) ++hitches_;
    worst_ = std::max(worst_, gap);
    if (now - windowStart_ >= 1.0) {
        closeWindow();
        // Restarts at now rather than one second on, so a 3 s stall closes one window, not three.
        windowStart_ = now;
    }
}

void PerformanceMonitor::closeWindow() {
    // GPU samples alone do not cause a line; they are cleared with the window.
    if (hitches_ > 0 || !draws_.empty() || !builds_.empty()) {
        char line[512];
        std::snprintf(line, sizeof line,
                      "PERF stall_max=%.1fms stalls>25ms=%d draws=%d draw_avg=%.1fms draw_max=%.1fms gpu_avg=%.1fms "
                      "gpu_max=%.1fms builds=%d build_max=%.0fms\n",
                      worst_ * 1000, hitches_, static_cast<int>(draws_.size()), mean(draws_) * 1000,
                      largest(draws_) * 1000, mean(gpu_) * 1000, largest(gpu_) * 1000, static_cast<int>(builds_.size()),
                      largest(builds_) * 1000);
        writer_(line);
    }
    worst_ = 0;
    hitches_ = 0;
    draws_.clear();
    builds_.clear();
    gpu_.clear();
}

}  // namespace zr::engine
