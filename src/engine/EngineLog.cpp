#include "engine/EngineLog.h"

#include <deque>
#include <mutex>

#include "platform/SystemLog.h"

namespace zr::engine {
namespace {

struct LogRing {
    std::mutex lock;
    std::deque<std::string> lines;
};

// Never destroyed, so lines logged while the process exits still have somewhere to go.
LogRing& ring() {
    static LogRing* instance = new LogRing;
    return *instance;
}

}  // namespace

void logLine(const std::string& line) {
    auto& state = ring();
    {
        std::lock_guard guard(state.lock);
        state.lines.push_back(line);
        while (state.lines.size() > logRingCapacity) state.lines.pop_front();
    }
    platform::writeSystemLog("ZorvikaDavurod " + line);
    platform::writeDiagnosticLine(line);
}

std::vector<std::string> recentLog() {
    auto& state = ring();
    std::lock_guard guard(state.lock);
    return {state.lines.begin(), state.lines.end()};
}

}  // namespace zr::engine
