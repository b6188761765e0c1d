// The render-recovery ladder: a piece of GPU work retried after ever stronger remedies while
// it fails for reasons that pass.
#include <charconv>
#include <cmath>

#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/KernelFaults.h"

namespace zr::engine {
namespace {

constexpr double kShrinkFactors[] = {0.7, 0.5};

// "x" and the factor in the shortest form that reads back as the same double: x0.7, x0.5.
std::string shrinkStage(double factor) {
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, factor).ptr;
    return "x" + std::string(text, end);
}

std::string wholeNumber(double value) {
    return std::isfinite(value) ? std::to_string(static_cast<long long>(std::trunc(value))) : "0";
}

}  // namespace

void DavurodEngine::runRecoveryLadder(const std::string& label, WorkSize full, KernelFaults& faults,
                                      const std::function<WorkSize()>& workSize,
                                      const std::function<void(double)>& degrade,
                                      const std::function<void()>& attempt) const {
    // One run of the body; a kernel recorded meanwhile fails it, whatever the body gave.
    auto attemptOnce = [&]() -> std::exception_ptr {
        std::exception_ptr error;
        try {
            attempt();
        } catch (...) {
            error = std::current_exception();
        }
        if (auto kernel = faults.firstName()) error = std::make_exception_ptr(EngineError::kernelFailed(*kernel));
        return error;
    };
    std::exception_ptr last;
    // True when the rung succeeded; a failure that does not pass is thrown at once, unlogged.
    auto settled = [&](std::exception_ptr error, const std::string& stage) {
        if (!error) return true;
        if (!isTransientGPUError(error)) std::rethrow_exception(error);
        const WorkSize work = workSize();
        logLine("render " + label + " " + stage + " " + platform::describeError(error) + " full=" +
                wholeNumber(full.width) + "x" + wholeNumber(full.height) + " work=" + wholeNumber(work.width) + "x" +
                wholeNumber(work.height) + " " + resourceSummary() + " route=" + degradation().route.label());
        last = error;
        return false;
    };

    if (settled(attemptOnce(), "first")) return;
    if (degradeRoute()) {
        relieveGPU();
        if (settled(attemptOnce(), "degraded")) return;
    }
    relieveGPU();
    if (settled(attemptOnce(), "relieved")) return;
    for (double factor : kShrinkFactors) {
        relieveGPU();
        std::exception_ptr error;
        try {
            degrade(factor);
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) error = attemptOnce();
        if (settled(error, shrinkStage(factor))) return;
    }
    if (!useSafeRoute()) std::rethrow_exception(last);
    relieveGPU();
    if (settled(attemptOnce(), "safe")) return;
    std::rethrow_exception(last);
}

}  // namespace zr::engine
