// The process-wide half of the engine: the log ring and the relief registry.
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "engine/DavurodEngine.h"

namespace zr::engine {
namespace {

struct Diagnostics {
    std::mutex lock;
    std::deque<std::string> ring;
    std::vector<std::function<void()>> reliefHandlers;
};

// Never destroyed, so lines logged while the process exits still have somewhere to go.
Diagnostics& diagnostics() {
    static Diagnostics* instance = new Diagnostics;
    return *instance;
}

void openSystemLog() {
    static std::once_flag once;
    std::call_once(once, [] { openlog("ZorvikaDavurod", LOG_PID, LOG_USER); });
}

}  // namespace

std::mutex& DavurodEngine::diagnosticsLock() { return diagnostics().lock; }

void DavurodEngine::log(const std::string& line) {
    auto& state = diagnostics();
    {
        std::lock_guard guard(state.lock);
        state.ring.push_back(line);
        while (state.ring.size() > logRingCapacity) state.ring.pop_front();
    }
    openSystemLog();
    syslog(LOG_NOTICE, "ZorvikaDavurod %s", line.c_str());
    if (std::getenv("ZR_DIAG") != nullptr) {
        // One write per line so lines from several threads do not interleave.
        std::string out = line + "\n";
        std::fwrite(out.data(), 1, out.size(), stderr);
        std::fflush(stderr);
    }
}

std::vector<std::string> DavurodEngine::recentLog() {
    auto& state = diagnostics();
    std::lock_guard guard(state.lock);
    return {state.ring.begin(), state.ring.end()};
}

void DavurodEngine::registerRelief(std::function<void()> handler) {
    if (!handler) return;
    auto& state = diagnostics();
    std::lock_guard guard(state.lock);
    state.reliefHandlers.push_back(std::move(handler));
}

void DavurodEngine::runReliefHandlers() {
    std::vector<std::function<void()>> handlers;
    {
        auto& state = diagnostics();
        std::lock_guard guard(state.lock);
        handlers = state.reliefHandlers;
    }
    for (auto& handler : handlers) handler();
}

}  // namespace zr::engine
