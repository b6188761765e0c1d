#include "platform/imaging/RenderLog.h"

#include "platform/imaging/detail/RenderLogSink.h"

#include <mutex>
#include <cstdio>
#include <memory>

namespace zr::imaging {

namespace {

using Log = std::function<void(const PassRecord&)>;

// Swapped whole, so a render that already holds the previous receiver keeps it alive.
struct LogSlot {
    std::mutex mutex;
    std::shared_ptr<const Log> log;
};

LogSlot& logSlot() {
    static LogSlot* slot = new LogSlot;  // never destroyed: renders may run during exit
    return *slot;
}

}  // namespace

void setPassLog(std::function<void(const PassRecord&)> log) {
    std::shared_ptr<const Log> next = log ? std::make_shared<const Log>(std::move(log)) : nullptr;
    std::lock_guard lock(logSlot().mutex);
    logSlot().log = std::move(next);
}

std::string formatPassLine(const PassRecord& pass) {
    char line[256];
    std::snprintf(line, sizeof line, "PASS %s %dx%d %s %.2f ms %.1f MB\n", pass.node.c_str(), pass.width, pass.height,
                  pass.format.c_str(), pass.milliseconds, double(pass.bytesRead + pass.bytesWritten) / 1e6);
    return line;
}

namespace detail {

std::shared_ptr<const std::function<void(const PassRecord&)>> currentPassLog() {
    std::lock_guard lock(logSlot().mutex);
    return logSlot().log;
}

}  // namespace detail

}  // namespace zr::imaging
