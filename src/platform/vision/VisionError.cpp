/*
 * Holds one process-wide sink atomically; visionLog loads it once, so a concurrent reset cannot
 * null it before the call.
 */
#include "platform/vision/VisionError.h"

#include <atomic>

namespace zr::vision {

namespace {
std::atomic<VisionLogSink> logSink{nullptr};
}

void setVisionLogSink(VisionLogSink sink) { logSink.store(sink); }

void visionLog(const std::string& line) {
    if (auto sink = logSink.load()) sink(line);
}

}  // namespace zr::vision
