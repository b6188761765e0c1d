// The process-wide registry of relief handlers: what caches give back when memory runs short.
#include <mutex>

#include "engine/DavurodEngine.h"

namespace zr::engine {
namespace {

struct ReliefRegistry {
    std::mutex lock;
    std::vector<std::function<void()>> handlers;
};

ReliefRegistry& registry() {
    static ReliefRegistry* instance = new ReliefRegistry;
    return *instance;
}

}  // namespace

void DavurodEngine::registerRelief(std::function<void()> handler) {
    if (!handler) return;
    auto& state = registry();
    std::lock_guard guard(state.lock);
    state.handlers.push_back(std::move(handler));
}

void DavurodEngine::runReliefHandlers() {
    std::vector<std::function<void()>> handlers;
    {
        auto& state = registry();
        std::lock_guard guard(state.lock);
        handlers = state.handlers;
    }
    for (auto& handler : handlers) handler();
}

}  // namespace zr::engine
