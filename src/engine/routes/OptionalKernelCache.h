#pragma once
// Kernels outside the engine's table (the look kernels), made the first time an engine asks
// and remembered per engine, made or failed. A kernel that cannot be made is unavailable to
// that engine; callers cope without it.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/imaging/Image.h"
#include "platform/imaging/Kernel.h"

namespace zr::engine {

class DavurodEngine;

class OptionalKernelCache {
public:
    struct Key {
        std::string name;
        bool general = false;
        friend auto operator<=>(const Key&, const Key&) = default;
    };

    // The process's cache.
    static OptionalKernelCache& shared();

    // The kernel of that name and kind for the engine, made from the engine's kernel source
    // on the first request; null when it cannot be made ("kernel unavailable <name> <error>"
    // is logged once per engine and key, and the failure is never retried for that engine).
    // Requests are served one at a time. Never throws.
    std::shared_ptr<const imaging::Kernel> kernel(std::string_view name, bool general,
                                                  const std::shared_ptr<const DavurodEngine>& engine);

    // Applies an optional colour kernel; when it yields no image, records its name in the bound
    // KernelFaults and throws EngineError::kernelFailed.
    static imaging::Image apply(const imaging::ColorKernel& kernel, std::vector<imaging::Argument> arguments,
                                const imaging::Rect& extent);

private:
    struct Slot {
        std::weak_ptr<const DavurodEngine> engine;
        std::map<Key, std::shared_ptr<const imaging::Kernel>> loaded;
        std::set<Key> missing;
    };
    // With lock_ held: the engine's slot; slots of engines that have gone are dropped when a
    // new one is made.
    Slot& slot(const std::shared_ptr<const DavurodEngine>& engine);

    std::mutex lock_;
    std::map<const DavurodEngine*, Slot> slots_;
};

}  // namespace zr::engine
