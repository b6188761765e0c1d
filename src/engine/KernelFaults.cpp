#include "engine/KernelFaults.h"

#include <algorithm>
#include <mutex>

#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "platform/CarriedContext.h"

namespace zr::engine {
namespace {

thread_local std::shared_ptr<KernelFaults> boundFaults;

// Work handed to a lane runs with the record of the thread that handed it over, so a kernel
// failing there is recorded where the caller looks. Registered with the first binding: until
// then there is nothing to carry.
void carryAcrossThreads() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        platform::CarriedContext::registerKind(
            [] { return std::shared_ptr<void>(KernelFaults::current()); },
            [](const std::shared_ptr<void>& captured) -> std::shared_ptr<void> {
                return std::make_shared<KernelFaults::Scope>(std::static_pointer_cast<KernelFaults>(captured));
            });
    });
}

}  // namespace

void KernelFaults::record(const std::string& name) {
    {
        std::lock_guard guard(lock_);
        if (std::find(names_.begin(), names_.end(), name) != names_.end()) return;
        names_.push_back(name);
    }
    // Outside our lock: the log takes the diagnostics lock.
    logLine("kernel apply failed " + name);
}

std::vector<std::string> KernelFaults::names() const {
    std::lock_guard guard(lock_);
    return names_;
}

std::optional<std::string> KernelFaults::firstName() const {
    std::lock_guard guard(lock_);
    if (names_.empty()) return std::nullopt;
    return names_.front();
}

std::shared_ptr<KernelFaults> KernelFaults::current() { return boundFaults; }

// Registered before the binding changes, so that a failed registration leaves it as it was.
KernelFaults::Scope::Scope(std::shared_ptr<KernelFaults> faults)
    : previous_((carryAcrossThreads(), std::exchange(boundFaults, std::move(faults)))) {}

KernelFaults::Scope::~Scope() { boundFaults = std::move(previous_); }

imaging::Image applyColorKernel(const imaging::ColorKernel& kernel, std::vector<imaging::Argument> arguments,
                                const imaging::Rect& extent) {
    if (auto image = kernel.apply(extent, std::move(arguments))) return *image;
    if (auto faults = KernelFaults::current()) faults->record(kernel.name());
    throw EngineError::kernelFailed(kernel.name());
}

}  // namespace zr::engine
