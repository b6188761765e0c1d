/*
 * Formats self-test failures for the log and reduces them to the kernel names that route selection
 * works with. Failures are recorded per kernel and path, so one kernel can appear several times;
 * the sets used here count it once.
 */
#include "engine/routes/SelfTestResult.h"

#include <algorithm>
#include <cstdio>

namespace zr::engine {

std::string KernelFailure::logLine() const {
    return "selftest fail " + kernel + " @" + std::string(rawValue(path)) + ": " + detail;
}

std::vector<std::string> KernelFailure::formatAll(const std::vector<KernelFailure>& failures) {
    std::vector<std::string> lines;
    lines.reserve(failures.size());
    for (const auto& failure : failures) lines.push_back(failure.logLine());
    return lines;
}

std::set<std::string> failedKernels(const std::vector<RenderPath>& paths, const std::vector<KernelFailure>& failures) {
    std::set<std::string> names;
    for (const auto& failure : failures) {
        if (std::find(paths.begin(), paths.end(), failure.path) != paths.end()) names.insert(failure.kernel);
    }
    return names;
}

std::optional<std::string> firstFailingKernel(const std::vector<std::string>& kernels,
                                              const std::vector<KernelFailure>& failures) {
    // The order of the kernel list decides, not the order of the failures, and a failure on any
    // path counts.
    for (const auto& name : kernels) {
        bool failed = std::any_of(failures.begin(), failures.end(), [&](const auto& f) { return f.kernel == name; });
        if (failed) return name;
    }
    return std::nullopt;
}

std::string SelfTestResult::pathTally(RenderPath path) const {
    auto tested = kernels.size();
    // With 40 kernels and two failures of one of them on this path, the set holds one name and the
    // tally ends in "=39/40".
    auto failed = failedKernels({path}, failures).size();
    return std::string(rawValue(path)) + "=" + std::to_string(tested - failed) + "/" + std::to_string(tested);
}

std::string SelfTestResult::summaryLine() const {
    // A kernel that fails on three paths adds 1 to "failed=" but lowers three of the path tallies.
    std::set<std::string> distinct;
    for (const auto& failure : failures) distinct.insert(failure.kernel);
    std::string line = "selftest kernels=" + std::to_string(kernels.size()) +
                       " failed=" + std::to_string(distinct.size()) +
                       " first=" + firstFailingKernel(kernels, failures).value_or("-");
    for (auto path : allRenderPaths) line += " " + pathTally(path);
    char duration[64];
    std::snprintf(duration, sizeof duration, " %.1fs", seconds);
    return line + duration;
}

}  // namespace zr::engine
