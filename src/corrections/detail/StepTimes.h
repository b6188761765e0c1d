#pragma once
// Where a build's time goes, read without a profiler: under diagnostics, lines of
// "  <prefix><name> <ms> ms". Without diagnostics nothing is printed.
#include <chrono>
#include <cstdio>
#include <string_view>

#include "platform/SystemLog.h"

namespace zr::corrections::detail {

// Each mark prints the time since the previous one (since the timer was made, for the first).
class LapTimer {
public:
    explicit LapTimer(std::string_view prefix) : prefix_(prefix) {}
    void mark(std::string_view name) {
        if (!platform::diagnosticsEnabled()) return;
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - last_).count();
        char line[160];
        std::snprintf(line, sizeof line, "  %.*s%.*s %.1f ms", int(prefix_.size()), prefix_.data(), int(name.size()),
                      name.data(), ms);
        platform::printDiagnosticLine(line);
        last_ = now;
    }

private:
    std::string_view prefix_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// One line for a whole step, printed as the step ends, however it ends.
class StepTimer {
public:
    StepTimer(std::string_view prefix, std::string_view step) : lap_(prefix), step_(step) {}
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;
    ~StepTimer() { lap_.mark(step_); }

private:
    LapTimer lap_;
    std::string_view step_;
};

}  // namespace zr::corrections::detail
