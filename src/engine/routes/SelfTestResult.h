#pragma once
// The records of one kernel self-test run and their report lines.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/routes/EngineRoute.h"

namespace zr::engine {

struct KernelFailure {
    std::string kernel;
    RenderPath path = RenderPath::previewTexture;
    std::string detail;

    friend bool operator==(const KernelFailure&, const KernelFailure&) = default;

    // "selftest fail <kernel> @<path>: <detail>"
    std::string logLine() const;
    static std::vector<std::string> formatAll(const std::vector<KernelFailure>& failures);
};

struct SelfTestResult {
    std::vector<std::string> kernels;     // every tested kernel, in test order
    std::vector<KernelFailure> failures;  // by kernel, then by path order
    double seconds = 0;

    friend bool operator==(const SelfTestResult&, const SelfTestResult&) = default;

    // "selftest kernels=N failed=F first=K <seven path tallies> 2.4s"
    std::string summaryLine() const;
    // "<path>=<passed>/<tested>"
    std::string pathTally(RenderPath path) const;
};

// The kernels with at least one failure on one of the paths.
std::set<std::string> failedKernels(const std::vector<RenderPath>& paths, const std::vector<KernelFailure>& failures);
// The first kernel of the list that some failure names, on any path.
std::optional<std::string> firstFailingKernel(const std::vector<std::string>& kernels,
                                              const std::vector<KernelFailure>& failures);

}  // namespace zr::engine
