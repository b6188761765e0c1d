/*
 * Routes log lines either to a replaceable sink or, when none is set, to syslog and the diagnostic
 * echo. The sink sits behind one mutex, while the diagnostics switch is an atomic that is
 * consulted on each diagnostic line and overrides the environment when it is 0 or 1.
 */
#include "platform/SystemLog.h"

#include <syslog.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace zr::platform {
namespace {

std::mutex& sinkLock() {
    static std::mutex lock;
    return lock;
}

LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

// -1: follow the environment; 0 or 1: set by a test.
std::atomic<int>& diagnosticsOverride() {
    static std::atomic<int> value{-1};
    return value;
}

}  // namespace

void writeSystemLog(std::string_view line) {
    static std::once_flag once;
    std::call_once(once, [] { openlog("ZorvikaDavurod", LOG_PID, LOG_USER); });
    // syslog needs a terminated string, which a string_view does not promise. The "%s" format
    // keeps percent signs in the line from being read as conversions.
    std::string text(line);
    syslog(LOG_NOTICE, "%s", text.c_str());
}

bool diagnosticsEnabled() {
    static const bool fromEnvironment = std::getenv("ZR_DIAG") != nullptr;
    const int forced = diagnosticsOverride().load(std::memory_order_relaxed);
    return forced < 0 ? fromEnvironment : forced == 1;
}

std::optional<bool> overrideDiagnostics(std::optional<bool> enabled) {
    // Swaps in the new setting and fetches the old in one step, so concurrent callers each get the
    // value they replaced.
    const int previous = diagnosticsOverride().exchange(enabled ? (*enabled ? 1 : 0) : -1);
    if (previous < 0) return std::nullopt;
    return previous == 1;
}

void writeDiagnosticLine(std::string_view line) {
    if (!diagnosticsEnabled()) return;
    static std::mutex lock;
    std::string text(line);
    text += '\n';
    std::lock_guard guard(lock);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void printDiagnosticLine(std::string_view line) {
    if (!diagnosticsEnabled()) return;
    static std::mutex lock;
    std::string text(line);
    text += '\n';
    std::lock_guard guard(lock);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void systemLog(std::string_view line) {
    // The sink is copied under the lock but called outside it, so a sink may itself log or replace
    // the sink without deadlock.
    LogSink sink;
    {
        std::lock_guard guard(sinkLock());
        sink = currentSink();
    }
    if (sink) {
        sink(line);
    } else {
        writeSystemLog(line);
        writeDiagnosticLine(line);
    }
}

LogSink setSystemLogSink(LogSink sink) {
    std::lock_guard guard(sinkLock());
    return std::exchange(currentSink(), std::move(sink));
}

}  // namespace zr::platform
