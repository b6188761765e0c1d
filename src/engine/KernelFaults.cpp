#include "engine/KernelFaults.h"

#include <algorithm>

#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"

namespace zr::engine {
namespace {

thread_local std::shared_ptr<KernelFaults> boundFaults;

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

KernelFaults::Scope::Scope(std::shared_ptr<KernelFaults> faults) : previous_(std::exchange(boundFaults, std::move(faults))) {}

KernelFaults::Scope::~Scope() { boundFaults = std::move(previous_); }

imaging::Image applyColorKernel(const imaging::ColorKernel& kernel, std::vector<imaging::Argument> arguments,
                                const imaging::Rect& extent) {
    if (auto image = kernel.apply(extent, std::move(arguments))) return *image;
    if (auto faults = KernelFaults::current()) faults->record(kernel.name());
    throw EngineError::kernelFailed(kernel.name());
}

}  // namespace zr::engine
