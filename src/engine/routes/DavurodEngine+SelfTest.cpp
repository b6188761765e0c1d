// The kernel self-test: every kernel function on a tiny probe, rendered along every render
// path, each failure recorded. It runs once per engine, the first time a route is degraded.
#include <chrono>

#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "platform/PlatformError.h"

namespace zr::engine {
namespace {

using imaging::Image;
using imaging::PixelFormat;

// makeSelfTestProbe divides by 7, this side less one, so that its ramps run from 0 to 1; the two
// have to change together.
constexpr int kProbeSide = 8;
// Limits the log only; the result keeps every failure.
constexpr std::size_t kLoggedFailures = 6;

}  // namespace

// Joins both signature tables into one list, the general table first and the looks after it. The
// order carries through to the result and so decides which failures come first.
std::vector<kernels::KernelSignature> DavurodEngine::selfTestList() {
    const auto& table = kernels::KernelSignature::table();
    const auto& looks = kernels::KernelSignature::lookTable();
    std::vector<kernels::KernelSignature> rows(table.begin(), table.end());
    rows.insert(rows.end(), looks.begin(), looks.end());
    return rows;
}

// Builds an opaque gradient whose channels differ: red rises along x, green along y, and blue
// falls with both. The first pixel is (0.2, 0.3, 0.5) and the last (0.8, 0.7, 0.2), so the values
// stay inside 0 to 1.
Image DavurodEngine::makeSelfTestProbe() const {
    std::vector<float> values;
    values.reserve(kProbeSide * kProbeSide * 4);
    for (int y = 0; y < kProbeSide; ++y) {
        for (int x = 0; x < kProbeSide; ++x) {
            const float u = static_cast<float>(x) / 7.0f, v = static_cast<float>(y) / 7.0f;
            values.insert(values.end(), {0.6f * u + 0.2f, 0.4f * v + 0.3f, 0.5f - 0.3f * u * v, 1.0f});
        }
    }
    return makeBitmapImage(std::move(values), kProbeSide, kProbeSide);
}

// Makes one argument for each code, in order: "i13" gives the probe image, the number 0.5 and a
// vector of three halves. A code not listed gets a vector of four.
std::vector<imaging::Argument> DavurodEngine::makeSelfTestArguments(std::string_view codes, const Image& probe) {
    std::vector<imaging::Argument> arguments;
    for (char code : codes) {
        switch (code) {
            case 'i':
                arguments.emplace_back(probe.clampedToExtent());
                break;
            case '1':
                arguments.emplace_back(0.5f);
                break;
            case '2':
                arguments.emplace_back(imaging::Vector(0.5f, 0.5f));
                break;
            case '3':
                arguments.emplace_back(imaging::Vector(0.5f, 0.5f, 0.5f));
                break;
            default:
                arguments.emplace_back(imaging::Vector(0.5f, 0.5f, 0.5f, 0.5f));
                break;
        }
    }
    return arguments;
}

imaging::RoiCallback DavurodEngine::selfTestRegionOfInterest() { return imaging::roiGrownBy(8); }

// Loads one kernel and applies it to the probe. The kind asked of the loader must match the class
// cast to, since the static_cast is unchecked; row.general picks both together.
Image DavurodEngine::applySelfTestKernel(const kernels::KernelSignature& row, const kernels::KernelSource& library,
                                         const Image& probe) const {
    auto arguments = makeSelfTestArguments(row.parameters, probe);
    const imaging::Rect extent(0, 0, kProbeSide, kProbeSide);
    std::optional<Image> output;
    if (!row.general) {
        auto kernel = loadKernelFromLibrary(row.name, library, imaging::KernelKind::Color, faults_);
        output = static_cast<const imaging::ColorKernel&>(*kernel).apply(extent, std::move(arguments));
    } else {
        auto kernel = loadKernelFromLibrary(row.name, library, imaging::KernelKind::General, faults_);
        output = static_cast<const imaging::GeneralKernel&>(*kernel).apply(extent, selfTestRegionOfInterest(),
                                                                           std::move(arguments));
    }
    // An empty result becomes an exception, so that the caller records it in the same way as a
    // kernel that fails to load.
    if (!output) {
        throw platform::PlatformError("ZorvikaSelfTest", 1,
                                      {{platform::PlatformError::localizedDescriptionKey, "apply returned nil"}});
    }
    return *output;
}

SelfTestResult DavurodEngine::runKernelSelfTest(const std::vector<kernels::KernelSignature>& rows) const {
    return runKernelSelfTest(rows, kernelSource_.get());
}

// Tries each row on each render path and gathers the failures instead of throwing them, so one
// broken kernel does not hide the rest. The library may be null; then every row is reported as
// failed on every path.
SelfTestResult DavurodEngine::runKernelSelfTest(const std::vector<kernels::KernelSignature>& rows,
                                                const kernels::KernelSource* library) const {
    const auto start = std::chrono::steady_clock::now();
    SelfTestResult result;
    // Both contexts are resolved together under the route lock, before any rendering, so the lock
    // is not held while the kernels run.
    auto [floatContext, standardContext] = withRouteState([this](RouteState& state) {
        return std::make_pair(resolveContext(ContextChoice::float_, state),
                              resolveContext(ContextChoice::standard, state));
    });
    // Each path as its renders happen: a new texture of the format through the context, or a
    // float bitmap; both wait for the render.
    auto render = [&](const Image& output, RenderPath path) {
        switch (path) {
            case RenderPath::previewTexture:
                materializeTexture(output, PixelFormat::RGBA16F, *previewContext_, true);
                break;
            case RenderPath::previewNarrow:
                materializeTexture(output, PixelFormat::R16F, *previewContext_, true);
                break;
            case RenderPath::previewBitmap:
                materializeBitmap(output, *previewContext_);
                break;
            case RenderPath::exportBitmap:
                materializeBitmap(output, *exportOnlyContext_);
                break;
            case RenderPath::floatTexture:
                materializeTexture(output, PixelFormat::RGBA16F, *floatContext, true);
                break;
            case RenderPath::previewTexture8:
                materializeTexture(output, PixelFormat::RGBA8, *previewContext_, true);
                break;
            case RenderPath::standardBitmap:
                materializeBitmap(output, *standardContext);
                break;
        }
    };
    // One probe serves all rows, so their results come from the same input.
    const Image probe = makeSelfTestProbe();
    for (const auto& row : rows) {
        const std::string name(row.name);
        // Recorded before anything can fail, so the list holds every kernel tried and not only
        // those that passed.
        result.kernels.push_back(name);
        // A kernel that cannot be applied has nothing to render, so it counts as failed on all
        // paths.
        auto failEverywhere = [&](const std::string& detail) {
            for (auto path : allRenderPaths) result.failures.push_back({name, path, detail});
        };
        if (library == nullptr) {
            failEverywhere("metallib missing");
            continue;
        }
        Image output;
        try {
            // Loading and applying are caught apart from rendering; the "load " prefix tells the
            // two kinds of failure apart in the details.
            output = applySelfTestKernel(row, *library, probe);
        } catch (...) {
            failEverywhere("load " + platform::describeError(std::current_exception()));
            continue;
        }
        // Each path has its own try: a kernel that fails only on previewNarrow adds one failure,
        // and the remaining paths are still tested.
        for (auto path : allRenderPaths) {
            try {
                render(output, path);
            } catch (...) {
                result.failures.push_back({name, path, platform::describeError(std::current_exception())});
            }
        }
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

// Returns the stored result or makes it. selfTestLock_ is held for the whole run, so a second lane
// waits and then finds the result instead of testing again. The run takes the route lock itself,
// which is why degradeRoute calls this before entering withRouteState.
SelfTestResult DavurodEngine::ensureSelfTest() const {
    std::lock_guard testing(selfTestLock_);
    if (auto cached = selfTestResult()) return *cached;
    SelfTestResult result = runKernelSelfTest(selfTestList());
    // Stored under the route lock, where later calls find it. If the run throws, nothing is stored
    // and the next call starts afresh.
    withRouteState([&](RouteState& state) {
        state.selfTest = result;
        return 0;
    });
    // Reached only by the call that ran the test, so the summary and the failures are logged once
    // and not again for cached results.
    logLine(result.summaryLine() + " " + environmentLine());
    const auto lines = KernelFailure::formatAll(result.failures);
    for (std::size_t i = 0; i < lines.size() && i < kLoggedFailures; ++i) logLine(lines[i]);
    return result;
}

}  // namespace zr::engine
