/*
 * Makes kernels on first request and keeps the outcome, success or failure, in a slot for each
 * engine. kernel() finds the slot, then looks among the loaded and the missing keys, and loads
 * only when neither holds the key. One lock covers the slots and the loading, so two threads
 * cannot make the same kernel twice.
 */
#include "engine/routes/OptionalKernelCache.h"

#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/KernelFaults.h"

namespace zr::engine {

OptionalKernelCache& OptionalKernelCache::shared() {
    // Allocated and never deleted, so no destructor runs at process exit while other code may
    // still use the cache.
    static OptionalKernelCache* cache = new OptionalKernelCache;
    return *cache;
}

OptionalKernelCache::Slot& OptionalKernelCache::slot(const std::shared_ptr<const DavurodEngine>& engine) {
    auto found = slots_.find(engine.get());
    // An address can be reused after an engine is destroyed, so the pointer key alone proves
    // nothing. The weak pointer must still lock to this same engine.
    if (found != slots_.end() && found->second.engine.lock() == engine) return found->second;
    // A slot under this address whose engine has gone belongs to an earlier engine.
    std::erase_if(slots_, [](const auto& entry) { return entry.second.engine.expired(); });
    Slot& fresh = slots_[engine.get()];
    fresh = Slot{engine, {}, {}};
    return fresh;
}

std::shared_ptr<const imaging::Kernel> OptionalKernelCache::kernel(std::string_view name, bool general,
                                                                   const std::shared_ptr<const DavurodEngine>& engine) {
    if (!engine) return nullptr;
    std::exception_ptr failure;
    {
        std::lock_guard guard(lock_);
        Slot& entry = slot(engine);
        Key key{std::string(name), general};
        if (auto made = entry.loaded.find(key); made != entry.loaded.end()) return made->second;
        if (entry.missing.count(key) != 0) return nullptr;
        try {
            const auto& source = engine->kernelSource();
            if (!source) throw EngineError::kernelLibraryMissing();
            auto made = loadKernelFromLibrary(
                name, *source, general ? imaging::KernelKind::General : imaging::KernelKind::Color, engine->faults());
            entry.loaded.emplace(std::move(key), made);
            return made;
        } catch (...) {
            // The failure is only stored here and is logged after the lock is released, so other
            // requests do not wait for the logging.
            failure = std::current_exception();
            entry.missing.insert(std::move(key));
        }
    }
    logLine("kernel unavailable " + std::string(name) + " " + platform::describeError(failure));
    return nullptr;
}

imaging::Image OptionalKernelCache::apply(const imaging::ColorKernel& kernel, std::vector<imaging::Argument> arguments,
                                          const imaging::Rect& extent) {
    return applyColorKernel(kernel, std::move(arguments), extent);
}

}  // namespace zr::engine
