/*
 * Turns the kernel self-test's failures into a route and a set of switched-off features, and
 * reports that state as log text, a user notice and a cache key. fromSelfTest picks a candidate
 * route, settles its two flags, and only then derives the disabled features and broken core
 * kernels from the paths the finished route uses. allowsKernel later judges single kernels against
 * the same state.
 */
#include "engine/routes/Degradation.h"

#include <string>

#include "platform/UserText.h"

namespace zr::engine {
namespace {

template <class Range, class Fn>
std::string join(const Range& items, const char* separator, Fn text) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += separator;
        out += text(item);
    }
    return out;
}

}  // namespace

std::string Degradation::logLine() const {
    return "degradation route=" + route.label() +
           " disabled=" + join(disabled, ",", [](auto f) { return std::string(rawValue(f)); }) +
           " core=" + join(brokenCore, ",", [](const auto& k) { return k; }) + " first=" + firstFailing.value_or("-");
}

std::optional<std::string> Degradation::userMessage() const {
    if (disabled.empty()) return std::nullopt;
    const std::string titles =
        join(disabled, ", ", [](auto f) { return platform::userText(featureTitle(f).c_str()); });
    return platform::userText("На этом компьютере процессор не выполняет часть инструментов, они отключены: %@",
                              {titles});
}

// The set iterates in feature order, so equal sets give equal keys however they were filled:
// dither and halo give "halo,dither".
std::string Degradation::cacheKey() const {
    return join(disabled, ",", [](auto f) { return std::string(rawValue(f)); });
}

bool Degradation::allowsKernel(std::string_view kernel, const std::optional<SelfTestResult>& selfTest) const {
    if (auto feature = featureForKernel(kernel); feature && disabled.count(*feature) != 0) return false;
    // Without a self-test result only a disabled feature can refuse a kernel. With one, the check
    // below also refuses failing core and tolerated kernels, which no feature covers.
    if (!selfTest) return true;
    return failedKernels(route.usedPaths(), selfTest->failures).count(std::string(kernel)) == 0;
}

// ---- Choosing a route from the kernel self-test.

namespace {

std::set<std::string> without(std::set<std::string> names, const std::set<std::string>& taken) {
    for (const auto& name : taken) names.erase(name);
    return names;
}

}  // namespace

std::vector<std::string> Degradation::brokenCoreKernels(const std::set<std::string>& failed,
                                                        const std::vector<std::string>& kernels) {
    std::vector<std::string> broken;
    for (const auto& name : kernels) {
        if (failed.count(name) != 0 && isCoreKernel(name)) broken.push_back(name);
    }
    return broken;
}

Degradation Degradation::fromSelfTest(const std::vector<std::string>& kernels,
                                      const std::vector<KernelFailure>& failures) {
    if (failures.empty()) return none();
    const auto& candidates = EngineRoute::candidates();
    std::size_t best = 0;
    std::set<std::string> bestFailed;
    std::size_t bestBroken = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Only render paths are compared, because exportOnPrimary can still avoid export failures
        // once a route is chosen.
        auto failed = failedKernels(candidates[i].renderPaths(), failures);
        auto broken = brokenCoreKernels(failed, kernels).size();
        // Strict comparisons keep the earlier candidate on a tie. If zr_matte fails on
        // previewTexture alone, preview/texture scores 0 broken and 1 failed, preview/bitmap
        // scores 0 and 0, and so index 1 wins and later equal scores do not replace it.
        bool better = i == 0 || broken < bestBroken || (broken == bestBroken && failed.size() < bestFailed.size());
        if (better) {
            best = i;
            bestBroken = broken;
            bestFailed = std::move(failed);
        }
    }
    Degradation result;
    result.route = candidates[best];
    if (result.route.context == ContextChoice::preview && result.route.materialize == MaterializeMode::texture) {
        // usedPaths() never contains previewNarrow, so a kernel that fails only there disables
        // nothing below; widening is what answers it.
        result.route.widenNarrow = !without(failedKernels({RenderPath::previewNarrow}, failures), bestFailed).empty();
    }
    // If zr_dither fails on exportBitmap alone, bestFailed is empty, the flag becomes true and
    // dither stays enabled.
    result.route.exportOnPrimary = !without(failedKernels({RenderPath::exportBitmap}, failures), bestFailed).empty();
    // Must follow the flags, since usedPaths() leaves out the export path once exportOnPrimary is
    // set.
    const auto stillFailing = failedKernels(result.route.usedPaths(), failures);
    for (const auto& name : stillFailing) {
        if (auto feature = featureForKernel(name)) result.disabled.insert(*feature);
    }
    result.brokenCore = brokenCoreKernels(stillFailing, kernels);
    result.firstFailing = firstFailingKernel(kernels, failures);
    return result;
}

}  // namespace zr::engine
