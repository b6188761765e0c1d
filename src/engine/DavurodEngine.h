#pragma once
// The process's render service: its device, contexts and kernels, the render-route state,
// pixel read-back and materialisation, and the process-wide relief handlers
// and the transient-failure test.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/AlignedBitmap.h"
#include "engine/ComputeDevice.h"
#include "engine/routes/Degradation.h"
#include "platform/DescribeError.h"
#include "engine/EngineLog.h"
#include "engine/routes/EngineRoute.h"
#include "engine/Kernels.h"
#include "engine/PixelRead.h"
#include "engine/routes/SelfTestResult.h"
#include "kernels/KernelSignature.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/Kernel.h"
#include "platform/imaging/PixelVector.h"

namespace zr::engine {

class EngineFaults;
class KernelFaults;

// A degradation as published: `sequence` grows by one with every change of an engine, so an
// observer that hears of two changes out of order keeps the later one.
struct DegradationChange {
    Degradation degradation = Degradation::none();
    std::uint64_t sequence = 0;
};

struct EngineOptions {
    // Planted faults for tests; the program has none.
    std::shared_ptr<EngineFaults> faults;
    // The device to describe; the machine's own when absent.
    std::optional<ComputeDevice> device;
    // The machine's physical memory in bytes as the work-size budget sees it; the machine's own
    // when absent (tests fix it, so that every machine analyses a picture at the same size).
    std::optional<std::uint64_t> physicalMemory;
};

class DavurodEngine {
public:
    using ContextPtr = std::shared_ptr<const imaging::Context>;

    // The state guarded by the route lock.
    struct RouteState {
        Degradation degradation = Degradation::none();
        std::optional<SelfTestResult> selfTest;
        std::map<ContextChoice, ContextPtr> fallbackContexts;
    };

    // Builds the contexts and every kernel from `kernelSource`; throws EngineError
    // (kernelLibraryMissing for a null source, kernelMissing for a core kernel). Features whose
    // kernels failed to build start switched off, with their "degradation route=" line logged.
    explicit DavurodEngine(std::shared_ptr<const kernels::KernelSource> kernelSource, EngineOptions options = {});
    DavurodEngine(const DavurodEngine&) = delete;
    DavurodEngine& operator=(const DavurodEngine&) = delete;

    // The process's engine, made on first use from the program's kernels; null for the whole
    // process when that failed ("engine unavailable …" is logged once).
    static std::shared_ptr<DavurodEngine> shared();
    // Makes an engine from the program's kernels; null on failure, which is logged and kept
    // (unavailableError) until an engine is made again.
    static std::shared_ptr<DavurodEngine> makeShared();
    // The same from the given kernels (a test plants a failing source).
    static std::shared_ptr<DavurodEngine> makeShared(std::shared_ptr<const kernels::KernelSource> kernelSource);
    // The error that kept the latest makeShared from making an engine; null once one was made.
    static std::exception_ptr unavailableError();
    // The user message of that error; empty when there is none.
    static std::string unavailableMessage();

    const ComputeDevice& device() const { return device_; }
    // Bytes of physical memory (EngineOptions::physicalMemory, else the machine's).
    std::uint64_t physicalMemory() const { return physicalMemory_; }
    const ContextPtr& previewContext() const { return previewContext_; }
    const ContextPtr& exportOnlyContext() const { return exportOnlyContext_; }
    const Kernels& kernels() const { return kernels_; }
    const std::string& workingSpace() const { return workingSpace_; }
    // Where the kernels came from; the self-test and optional kernels make theirs from it.
    const std::shared_ptr<const kernels::KernelSource>& kernelSource() const { return kernelSource_; }
    const std::shared_ptr<EngineFaults>& faults() const { return faults_; }

    // ---- Route state. The self-test lock is always taken before the route lock; the route
    // lock is held only for short reads and writes, never across a render.

    std::mutex& selfTestLock() const { return selfTestLock_; }
    // Runs f(RouteState&) under the route lock and returns its result.
    template <class F>
    auto withRouteState(F&& f) const {
        std::lock_guard guard(routeLock_);
        return f(routeState_);
    }
    Degradation degradation() const {
        return withRouteState([](RouteState& s) { return s.degradation; });
    }
    using DegradationObserver = std::function<void(const DegradationChange& change)>;
    // Sets the one observer of degradation changes (an empty function removes it) and returns
    // the degradation current at that moment. The observer is called once per change, on the
    // thread that made it, after every engine lock is released, so it may call into the
    // engine. An observer being replaced may still hear of a change made at that moment.
    DegradationChange setDegradationObserver(DegradationObserver observer) const;
    std::optional<SelfTestResult> selfTestResult() const {
        return withRouteState([](RouteState& s) { return s.selfTest; });
    }
    // The context of a choice; float and standard are made on first demand and kept. The
    // caller holds the route lock (it passes the state it got from withRouteState).
    ContextPtr resolveContext(ContextChoice choice, RouteState& locked) const;
    // The context of the current route.
    ContextPtr routeContext() const;
    // Clears every context's caches (the fallback contexts are copied out under the lock).
    void clearCaches() const;

    // ---- Diagnostics.

    // "linux=<release> gpu=<name> families=<list> workingSet=<MiB>MB"
    std::string environmentLine() const;
    // The environment line, the self-test's lines (or "selftest not run"), and the degradation
    // line when the route is not the default one or a feature is off.
    std::vector<std::string> diagnosticLines() const;
    // "gpu=… unified=yes workingSet=…MB allocated=…MB ram=…GB workPixels=…M"
    std::string resourceSummary() const;

    // ---- Relief and recovery.

    // Runs every relief handler, clears the caches and waits for the renders that were
    // already running through this engine to end.
    void relieveGPU() const;
    // A failure that may go away on a retry: textureAllocation and renderFailed (memory
    // exhaustion counts as textureAllocation), a corrupt render, or an error with a transient
    // platform domain within four levels of underlying errors. Never a cancellation.
    static bool isTransientGPUError(const std::exception& error);
    static bool isTransientGPUError(const std::exception_ptr& error);
    static bool hasTransientDomain(const platform::ErrorFacts& error, int depth);
    static const std::set<std::string>& transientDomains();

    // ---- Kernel self-test and route degradation.

    // Every kernel function the program uses: the engine's table, then the two look kernels.
    static std::vector<kernels::KernelSignature> selfTestList();
    // Runs each kernel on the probe and renders its output along every render path; every
    // failure becomes a record, nothing is thrown. The library is the engine's kernel source;
    // a null library fails every kernel on every path ("metallib missing").
    SelfTestResult runKernelSelfTest(const std::vector<kernels::KernelSignature>& rows) const;
    SelfTestResult runKernelSelfTest(const std::vector<kernels::KernelSignature>& rows,
                                     const kernels::KernelSource* library) const;
    // The engine's self-test result, running the test on the first call (once per engine,
    // under the self-test lock) and logging its summary and first six failures then.
    SelfTestResult ensureSelfTest() const;
    // The 8 × 8 float probe (a smooth colour ramp) and the arguments of a parameter code string.
    imaging::Image makeSelfTestProbe() const;
    static std::vector<imaging::Argument> makeSelfTestArguments(std::string_view codes, const imaging::Image& probe);
    // The kernel of the row made from the library and applied to the probe over (0, 0, 8, 8);
    // throws the library's error, or PlatformError "ZorvikaSelfTest" #1 when it yields no image.
    imaging::Image applySelfTestKernel(const kernels::KernelSignature& row, const kernels::KernelSource& library,
                                       const imaging::Image& probe) const;
    // Region of interest of a general kernel in the self-test: the asked rectangle grown by 8.
    static imaging::RoiCallback selfTestRegionOfInterest();

    // Moves the engine to the route the self-test calls for and switches off the features of
    // the kernels failing there; true when the state changed (then logged).
    bool degradeRoute() const;
    // Moves the engine to the safe route; false when it is there already.
    bool useSafeRoute() const;

    // ---- Render recovery.

    struct WorkSize {
        double width = 0;
        double height = 0;
    };

    // Runs `body` and, after transient GPU failures, runs it again after ever stronger remedies:
    // a degraded route, relief of GPU memory, the work shrunk to 0.7 and 0.5 of its scale
    // (`degrade`), the safe route. Each failed rung is logged as "render <label> <stage> …". A
    // kernel recorded in `faults` during an attempt fails it with kernelFailed; any failure
    // that is not transient ends the ladder at once. `source` is read for its pixelSize only;
    // `workSize` returns the work's current size (anything with width and height).
    template <class Source, class WorkSizeFn, class DegradeFn, class Body>
    std::invoke_result_t<Body&> renderWithRecovery(const std::string& label, const Source& source, KernelFaults& faults,
                                                   WorkSizeFn&& workSize, DegradeFn&& degrade, Body&& body) const {
        std::optional<std::invoke_result_t<Body&>> result;
        runRecoveryLadder(
            label, WorkSize{static_cast<double>(source.pixelSize.width), static_cast<double>(source.pixelSize.height)},
            faults,
            [&] {
                auto size = workSize();
                return WorkSize{static_cast<double>(size.width), static_cast<double>(size.height)};
            },
            [&](double factor) { degrade(factor); },
            [&] {
                result.reset();
                result.emplace(body());
            });
        return std::move(*result);
    }

    // ---- Read-back.

    // Starts rendering the read's region, rounded out to whole pixels, into a new bitmap
    // through the route's context. An empty region gives an empty pending read. Throws
    // EngineError::renderFailed for an infinite region or a bytesPerPixel that does not fit
    // the format, textureAllocation when the bitmap's memory cannot be had. Once `stop` is
    // requested the render ends within a band's time and the read fails with
    // platform::CancellationError.
    PendingRead beginRead(const PixelRead& read, std::stop_token stop = {}) const;
    // beginRead and wait; null for an empty region; throws the render's error
    // (CancellationError once `stop` is requested).
    std::shared_ptr<AlignedBitmap> readPixels(const PixelRead& read, std::stop_token stop = {}) const;
    // Starts every read, then waits for them in order; each read's packed bytes, an empty array
    // for an empty region. Throws the first failure. The arrays are not cleared first (the renders
    // write every byte), and come from the heap rather than the pixel pool: callers keep them
    // across builds.
    std::vector<imaging::PixelVector<std::uint8_t>> readAll(const std::vector<PixelRead>& reads) const;
    // Each region as RGBA floats, rows from the top, no padding.
    std::vector<std::vector<float>> readFloatRegions(
        const std::vector<std::pair<imaging::Image, imaging::Rect>>& regions) const;
    // Mean RGBA over the rectangle; zeros when no average can be formed.
    std::array<float, 4> averageColor(const imaging::Image& image, const imaging::Rect& rect) const;
    // The 1 × 1 image of the mean and where to read it; nothing and the zero rectangle when the
    // average has no output.
    std::pair<std::optional<imaging::Image>, imaging::Rect> areaAverageImage(const imaging::Image& image,
                                                                             const imaging::Rect& rect) const;

    // ---- Materialisation and upload.

    // Fixes the image into stored pixels as the route says: a texture of `format` (RGBA16F for
    // R16F and RG16F on a widening route) or an RGBA float bitmap. Renders finish before this
    // returns, so `wait` changes nothing here. The result covers the extent rounded out.
    imaging::Image materialize(const imaging::Image& image, imaging::PixelFormat format, bool wait) const;
    imaging::Image materializeTexture(const imaging::Image& image, imaging::PixelFormat format,
                                      const imaging::Context& context, bool wait) const;
    imaging::Image materializeBitmap(const imaging::Image& image, const imaging::Context& context) const;

    // Destination settings: row 0 on top; premultiplied except for one- and two-channel half
    // textures; 8-bit textures and 8/16-bit bitmaps clamped.
    static void configureDestination(imaging::Destination& destination, imaging::PixelFormat textureFormat);
    static void configureBitmapDestination(imaging::Destination& destination, imaging::PixelFormat format);

    // Images of RGBA float values (rows from the top) at the origin. Both throw
    // EngineError::renderFailed for a size below 1 or fewer than width × height × 4 values.
    imaging::Image makeTextureImage(const std::vector<float>& values, int width, int height) const;
    imaging::Image makeBitmapImage(std::vector<float> values, int width, int height) const;

    // ---- Faults (tests).

    // The self-test path a render stands for.
    static RenderPath renderPathFor(const imaging::Context& context, bool texture, imaging::PixelFormat format);
    // Counts a render and throws the fault planted for it; does nothing without faults. Every
    // render of the engine passes here; renders made elsewhere (export bands) call it too.
    void consultFaults(const imaging::Image& image, RenderPath path) const;

    // ---- Relief.

    // Registered for the life of the process; a handler captures its owner weakly and does
    // nothing once the owner is gone. Any thread, also from inside a handler.
    static void registerRelief(std::function<void()> handler);

private:
    // Marks a render of this engine as running until it goes away, for relieveGPU.
    class RenderScope {
    public:
        explicit RenderScope(const DavurodEngine& engine);
        ~RenderScope();
        RenderScope(const RenderScope&) = delete;
        RenderScope& operator=(const RenderScope&) = delete;

    private:
        const DavurodEngine& engine_;
        std::uint64_t ticket_;
    };

    // A stored change and whom to tell of it; deliver() after the route lock is released.
    struct DegradationNotice {
        std::shared_ptr<const DegradationObserver> observer;
        DegradationChange change;
        void deliver() const;
    };
    // Stores `next` as the degradation (the caller holds the route lock) and counts the change.
    DegradationNotice storeDegradation(RouteState& locked, Degradation next) const;

    // Runs every registered handler on the calling thread, outside the diagnostics lock.
    static void runReliefHandlers();

    // The ladder behind renderWithRecovery; `attempt` runs the body once and keeps its result.
    void runRecoveryLadder(const std::string& label, WorkSize full, KernelFaults& faults,
                           const std::function<WorkSize()>& workSize, const std::function<void(double)>& degrade,
                           const std::function<void()>& attempt) const;

    std::shared_ptr<const kernels::KernelSource> kernelSource_;
    std::shared_ptr<EngineFaults> faults_;
    ComputeDevice device_;
    std::uint64_t physicalMemory_ = 0;
    std::string workingSpace_;
    ContextPtr previewContext_;
    ContextPtr exportOnlyContext_;
    Kernels kernels_;

    mutable std::mutex routeLock_;
    mutable std::mutex selfTestLock_;
    mutable RouteState routeState_;
    // Guarded by the route lock, as the degradation they publish.
    mutable std::shared_ptr<const DegradationObserver> degradationObserver_;
    mutable std::uint64_t degradationChanges_ = 0;

    mutable std::mutex renderLock_;
    mutable std::condition_variable renderEnded_;
    mutable std::set<std::uint64_t> runningRenders_;
    mutable std::uint64_t nextTicket_ = 0;
};

}  // namespace zr::engine
