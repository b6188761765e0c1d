#include "platform/SystemLog.h"

#include <syslog.h>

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

void writeSystemLog(std::string_view line) {
    static std::once_flag once;
    std::call_once(once, [] { openlog("ZorvikaDavurod", LOG_PID, LOG_USER); });
    std::string text(line);
    syslog(LOG_NOTICE, "%s", text.c_str());
    if (std::getenv("ZR_DIAG") != nullptr) {
        // One write per line so lines from several threads do not interleave.
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
}

}  // namespace

void systemLog(std::string_view line) {
    LogSink sink;
    {
        std::lock_guard guard(sinkLock());
        sink = currentSink();
    }
    if (sink) {
        sink(line);
    } else {
        writeSystemLog(line);
    }
}

LogSink setSystemLogSink(LogSink sink) {
    std::lock_guard guard(sinkLock());
    return std::exchange(currentSink(), std::move(sink));
}

}  // namespace zr::platform
