#pragma once
// The kernels that failed while one piece of work ran. The work binds a KernelFaults to its
// thread for its duration (KernelFaults::Scope); whatever applies kernels on that thread
// records into it, and the work reports the first name once it is done. Threads do not
// inherit the binding: work handed to a lane carries it (registered with
// platform::CarriedContext once a record is first bound); work handed to another thread,
// a pool or a child task is wrapped with KernelFaults::carry.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/imaging/Image.h"
#include "platform/imaging/Kernel.h"

namespace zr::engine {

class KernelFaults {
public:
    // Adds the name unless it is there already; the first time, writes "kernel apply failed
    // <name>" to the engine log, after the lock is released. Any thread.
    void record(const std::string& name);
    // The names in the order of their first failure.
    std::vector<std::string> names() const;
    std::optional<std::string> firstName() const;

    // The binding of the calling thread; null outside every scope.
    static std::shared_ptr<KernelFaults> current();

    // Binds `faults` (null binds nothing) to the calling thread until the scope ends, then
    // puts the previous binding back. Scopes nest.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<KernelFaults> faults);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<KernelFaults> previous_;
    };

    // `f` wrapped to run under the binding of the thread that calls carry, wherever it is
    // called later: for work given to a worker thread, a pool or a child task.
    template <class F>
    static auto carry(F f) {
        return [faults = current(), f = std::move(f)](auto&&... args) mutable -> decltype(auto) {
            Scope scope(faults);
            return f(std::forward<decltype(args)>(args)...);
        };
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> names_;
};

// Applies a colour kernel over the extent. When the kernel yields no image, records its name
// in the bound KernelFaults (if any) and throws EngineError::kernelFailed with the name.
imaging::Image applyColorKernel(const imaging::ColorKernel& kernel, std::vector<imaging::Argument> arguments,
                                const imaging::Rect& extent);

}  // namespace zr::engine
