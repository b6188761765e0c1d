/*
 * Turns image graphs into pixels, either read back to CPU memory or stored as new images, and
 * keeps the engine's contexts, route and diagnostics. The render paths follow one order: check the
 * region, take the context of the current route, consult the injected faults, then call the
 * context inside a RenderScope. Route state is reached through withRouteState once the engine is
 * built. The scopes' tickets let relieveGPU wait for renders that began before it.
 */
#include "engine/DavurodEngine.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <unordered_set>

#include <tbb/parallel_for.h>

#include "engine/routes/DegradableFeature.h"
#include "engine/EngineError.h"
#include "engine/EngineFaults.h"
#include "engine/PerformanceMonitor.h"
#include "engine/ImageIOError.h"
#include "engine/WorkPixelBudget.h"
#include "platform/MachineFacts.h"
#include "platform/PlatformError.h"
#include "platform/imaging/Filters.h"
#include "platform/imaging/RenderLog.h"

namespace zr::engine {
namespace {

using imaging::Context;
using imaging::ContextOptions;
using imaging::Image;
using imaging::PixelFormat;
using imaging::PixelRect;
using imaging::Rect;
using imaging::WorkingFormat;

constexpr const char* workingSpaceName = "extendedLinearSRGB";
// renderPathFor recognises contexts by these names, so they must stay distinct; a name it does not
// match is treated as the preview context.
constexpr const char* previewName = "ZorvikaDavurod.Preview";
constexpr const char* exportName = "ZorvikaDavurod.Export";
constexpr const char* standardName = "ZorvikaDavurod.Standard";
constexpr const char* floatName = "ZorvikaDavurod.Float";

std::shared_ptr<const Context> makeContext(const char* name, WorkingFormat format, bool cacheIntermediates) {
    return std::make_shared<const Context>(ContextOptions{name, format, workingSpaceName, cacheIntermediates});
}

bool isFinite(const Rect& rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height) &&
           !rect.isInfinite();
}

// The pixels of a whole-numbered rectangle; renderFailed when it lies beyond the pixel grid,
// where the layer would clip it to another size.
PixelRect exactPixels(const Rect& whole) {
    PixelRect region = PixelRect::fromRect(whole);
    if (region.x != whole.x || region.y != whole.y || region.width != whole.width || region.height != whole.height) {
        throw EngineError::renderFailed();
    }
    return region;
}

// The whole-pixel region of an extent that can be stored; renderFailed for an empty or
// infinite one.
PixelRect storableRegion(const Rect& extent) {
    // Tested before integral() so that the rounding works on finite numbers only.
    if (extent.isEmpty() || !isFinite(extent)) throw EngineError::renderFailed();
    Rect whole = extent.integral();
    if (whole.width < 1 || whole.height < 1 || whole.width > PixelRect::kLimit || whole.height > PixelRect::kLimit) {
        throw EngineError::renderFailed();
    }
    return exactPixels(whole);
}

// Runs f and returns its result by value. Whatever f throws passes through toEngineError first, so
// code outside handles one family of errors. The rethrow does not return, which is why the catch
// block needs no value.
template <class F>
auto translatingErrors(F&& f) {
    try {
        return f();
    } catch (...) {
        std::rethrow_exception(toEngineError(std::current_exception()));
    }
}

// Resident memory of this process; 0 where /proc does not tell.
std::size_t residentBytes() {
    // The first two fields of statm are the total and the resident size, both in pages, so the
    // second is multiplied by the page size: 1000 pages of 4096 bytes are 4096000 bytes.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    unsigned long size = 0, resident = 0;
    const bool read = std::fscanf(statm, "%lu %lu", &size, &resident) == 2;
    std::fclose(statm);
    return read ? std::size_t(resident) * std::size_t(::sysconf(_SC_PAGESIZE)) : 0;
}

// Whole units of 1048576 bytes without a suffix, so 12884901888 becomes "12288".
std::string megabytes(std::uint64_t bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(bytes) / 1048576.0);
    return text;
}

}  // namespace

// ---- Creation.

DavurodEngine::DavurodEngine(std::shared_ptr<const kernels::KernelSource> kernelSource, EngineOptions options)
    : kernelSource_(std::move(kernelSource)), faults_(std::move(options.faults)),
      device_(options.device ? std::move(*options.device) : ComputeDevice::systemDefault()),
      physicalMemory_(options.physicalMemory ? *options.physicalMemory : platform::physicalMemory()),
      workingSpace_(workingSpaceName), previewContext_(makeContext(previewName, WorkingFormat::RGBAh, false)),
      exportOnlyContext_(makeContext(exportName, WorkingFormat::RGBAf, false)),
      kernels_(Kernels::init(kernelSource_.get(), faults_)) {
    // With ZR_PERF every large render pass is one line on standard error, so a slow build shows
    // which passes remain.
    if (PerformanceMonitor::shared().enabled())
        imaging::setPassLog([](const imaging::PassRecord& pass) {
            std::fputs(imaging::formatPassLine(pass).c_str(), stderr);
            // With ZR_PERF_HELD, the stored images at each new high of resident memory (what a
            // peak measured from outside sees: the layer's buffers, the heap and the pool).
            static const bool held = std::getenv("ZR_PERF_HELD") != nullptr;
            static std::atomic<std::size_t> highest{0};
            if (!held) return;
            const std::size_t now = residentBytes();
            // A report needs a rise of more than 32 MiB over the last reported high. After one at
            // 100 MiB, 120 MiB prints nothing and 133 MiB prints and becomes the new mark; without
            // the step a slowly growing process would report at nearly every pass.
            if (now > highest.load() + (std::size_t(32) << 20)) {
                highest = now;
                std::fputs(imaging::heldImagesReport().c_str(), stderr);
            }
        });
    std::set<DegradableFeature> disabled;
    // A kernel that could not be had does not stop the engine when it belongs to a degradable
    // feature: that feature starts out disabled. Several kernels of one feature count once, and
    // names without a feature are passed over here.
    for (const auto& name : kernels_.unavailable) {
        if (auto feature = featureForKernel(name)) disabled.insert(*feature);
    }
    if (!disabled.empty()) {
        Degradation start = Degradation::none();
        start.disabled = std::move(disabled);
        // Written without the lock, because no other thread can have the engine before its
        // constructor returns.
        routeState_.degradation = start;
        logLine(start.logLine());
    }
}

namespace {

// The outcome of the latest makeShared call: the error after a failure, null after a success. The
// lock is needed because one thread may create an engine while another asks why there is none.
struct UnavailableRecord {
    std::mutex lock;
    std::exception_ptr error;
};

UnavailableRecord& unavailableRecord() {
    static UnavailableRecord record;
    return record;
}

}  // namespace

std::shared_ptr<DavurodEngine> DavurodEngine::makeShared() {
    // The built-in registry lives as long as the process; the pointer does not own it.
    return makeShared(
        std::shared_ptr<const kernels::KernelSource>(std::shared_ptr<void>(), &kernels::KernelRegistry::builtIn()));
}

// A failed construction gives null instead of an exception; the reason is then read through
// unavailableError or unavailableMessage.
std::shared_ptr<DavurodEngine> DavurodEngine::makeShared(std::shared_ptr<const kernels::KernelSource> kernelSource) {
    auto& record = unavailableRecord();
    try {
        auto engine = std::make_shared<DavurodEngine>(std::move(kernelSource));
        // Success clears an earlier failure, so unavailableMessage does not go on explaining an
        // error that is over.
        std::lock_guard guard(record.lock);
        record.error = nullptr;
        return engine;
    } catch (...) {
        // Kept so that whoever finds no engine can tell the user why, not only the log.
        auto error = std::current_exception();
        // Described and logged before the lock is taken, so readers of the record do not wait for
        // the log.
        logLine("engine unavailable " + platform::describeError(error));
        std::lock_guard guard(record.lock);
        record.error = error;
        return nullptr;
    }
}

// Null when the latest attempt succeeded or when none has been made.
std::exception_ptr DavurodEngine::unavailableError() {
    auto& record = unavailableRecord();
    std::lock_guard guard(record.lock);
    return record.error;
}

std::string DavurodEngine::unavailableMessage() {
    auto error = unavailableError();
    return error ? platform::userMessage(error) : std::string();
}

std::shared_ptr<DavurodEngine> DavurodEngine::shared() {
    // Built on the first call, and concurrent first callers wait for that one construction. A null
    // result is kept too: later calls return it without another attempt.
    static const std::shared_ptr<DavurodEngine> engine = makeShared();
    return engine;
}

// ---- Contexts.

DavurodEngine::ContextPtr DavurodEngine::resolveContext(ContextChoice choice, RouteState& locked) const {
    // `locked` must be the state handed out by withRouteState, since this may add to its map. The
    // preview context was built with the engine and stays outside that map.
    if (choice == ContextChoice::preview) return previewContext_;
    if (auto found = locked.fallbackContexts.find(choice); found != locked.fallbackContexts.end()) return found->second;
    // The standard context keeps the layer's default working format and caching.
    ContextPtr context =
        choice == ContextChoice::standard
            ? std::make_shared<const Context>(ContextOptions{standardName, WorkingFormat::RGBAh, workingSpaceName})
            : makeContext(floatName, WorkingFormat::RGBAf, false);
    // Kept so that later renders with the same choice reuse this context, and so that clearCaches
    // can find it.
    locked.fallbackContexts.emplace(choice, context);
    return context;
}

DavurodEngine::ContextPtr DavurodEngine::routeContext() const {
    // The returned pointer shares ownership, so the context can be used after the lock is
    // released.
    return withRouteState([this](RouteState& state) { return resolveContext(state.degradation.route.context, state); });
}

void DavurodEngine::clearCaches() const {
    previewContext_->clearCaches();
    exportOnlyContext_->clearCaches();
    // The map is copied under the lock and the caches are cleared outside it, so a slow clear does
    // not hold up threads that need the route. The copied pointers keep the contexts alive
    // meanwhile.
    auto fallbacks = withRouteState([](RouteState& state) { return state.fallbackContexts; });
    for (const auto& [choice, context] : fallbacks) context->clearCaches();
}

// ---- Diagnostics.

std::string DavurodEngine::environmentLine() const {
    std::string families;
    // The comma is added only once there is text before it: two names give "a,b", and no names
    // leave the field empty.
    for (const auto& family : device_.families) families += (families.empty() ? "" : ",") + family;
    return "linux=" + platform::kernelRelease() + " gpu=" + device_.name + " families=" + families +
           " workingSet=" + megabytes(device_.recommendedMaxWorkingSetSize) + "MB";
}

std::vector<std::string> DavurodEngine::diagnosticLines() const {
    std::vector<std::string> lines{environmentLine()};
    // Both values are copied under one lock, so the report does not mix two moments.
    auto [selfTest, degradation] =
        withRouteState([](RouteState& s) { return std::make_pair(s.selfTest, s.degradation); });
    if (!selfTest) {
        lines.push_back("selftest not run");
    } else {
        lines.push_back(selfTest->summaryLine());
        auto failures = KernelFailure::formatAll(selfTest->failures);
        // At most four failures are listed, so seven still give four lines; the summary line
        // stands before them.
        for (std::size_t i = 0; i < failures.size() && i < 4; ++i) lines.push_back(failures[i]);
    }
    // The degradation gets a line only when the route differs from the default or a feature is
    // off.
    if (!(degradation.route == EngineRoute::defaultRoute()) || !degradation.disabled.empty()) {
        lines.push_back(degradation.logLine());
    }
    return lines;
}

std::string DavurodEngine::resourceSummary() const {
    std::uint64_t ram = platform::physicalMemory();
    auto budget = workPixelBudget(ram, device_.recommendedMaxWorkingSetSize, device_.hasUnifiedMemory);
    char text[512];
    // snprintf cuts the text at 511 characters, so a very long device name shortens the line
    // instead of overrunning the buffer. Memory is in binary units, pixels in decimal millions.
    std::snprintf(text, sizeof text, "gpu=%s unified=%s workingSet=%.0fMB allocated=%.0fMB ram=%.0fGB workPixels=%.1fM",
                  device_.name.c_str(), device_.hasUnifiedMemory ? "yes" : "no",
                  static_cast<double>(device_.recommendedMaxWorkingSetSize) / 1048576.0,
                  static_cast<double>(ComputeDevice::currentAllocatedSize()) / 1048576.0,
                  static_cast<double>(ram) / 1073741824.0, budget.budget / 1'000'000.0);
    return text;
}

// ---- Relief and recovery.

DavurodEngine::RenderScope::RenderScope(const DavurodEngine& engine) : engine_(engine) {
    std::lock_guard guard(engine_.renderLock_);
    // Tickets only rise, so the first element of the ordered set is the oldest render still
    // running; relieveGPU depends on that.
    ticket_ = engine_.nextTicket_++;
    engine_.runningRenders_.insert(ticket_);
}

DavurodEngine::RenderScope::~RenderScope() {
    {
        std::lock_guard guard(engine_.renderLock_);
        engine_.runningRenders_.erase(ticket_);
    }
    // Signalled after the lock is released, so a woken waiter does not run straight into it.
    engine_.renderEnded_.notify_all();
}

// Must not be called by a thread that holds a RenderScope of this engine: it would wait for its
// own ticket forever.
void DavurodEngine::relieveGPU() const {
    runReliefHandlers();
    clearCaches();
    // Like draining a queue: wait for the renders started before now, not for later ones.
    std::unique_lock lock(renderLock_);
    // The next free ticket divides earlier renders from later ones. With 7 as the next ticket and
    // 5 running, the wait goes on until 5 ends, even when 8 has started by then; a steady stream
    // of new renders therefore cannot hold it here.
    std::uint64_t now = nextTicket_;
    renderEnded_.wait(lock, [&] { return runningRenders_.empty() || *runningRenders_.begin() >= now; });
}

const std::set<std::string>& DavurodEngine::transientDomains() {
    static const std::set<std::string> domains = {"CIContextStartTask", "CIRenderTaskWaitUntilCompleted",
                                                  "MTLCommandBufferErrorDomain", "MTLLibraryErrorDomain",
                                                  "IOGPUCommandQueueErrorDomain"};
    return domains;
}

// Searches an error and its underlying causes for a listed domain. The domain is tested before the
// depth, so the first error and four levels below it are examined; the bound also ends a chain
// that refers back to itself.
bool DavurodEngine::hasTransientDomain(const platform::ErrorFacts& error, int depth) {
    if (transientDomains().count(error.domain) != 0) return true;
    if (depth > 3) return false;
    for (const auto& underlying : error.multipleUnderlying) {
        if (underlying && hasTransientDomain(platform::bridgeError(underlying), depth + 1)) return true;
    }
    return error.underlying && hasTransientDomain(platform::bridgeError(error.underlying), depth + 1);
}

bool DavurodEngine::isTransientGPUError(const std::exception& error) {
    // Cancellation is ruled out first, so stopped work does not count as something worth trying
    // again.
    if (dynamic_cast<const platform::CancellationError*>(&error) != nullptr) return false;
    // For engine errors the kind alone decides, and causes are not searched. The same holds for
    // ImageIOError below; other exceptions go through the domain search.
    if (const auto* engine = dynamic_cast<const EngineError*>(&error)) {
        return engine->kind() == EngineError::Kind::textureAllocation ||
               engine->kind() == EngineError::Kind::renderFailed;
    }
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return true;
    if (const auto* io = dynamic_cast<const ImageIOError*>(&error))
        return io->kind() == ImageIOError::Kind::corruptRender;
    return hasTransientDomain(platform::bridgeError(error), 0);
}

// Null gives false, and so does a thrown object that is not a std::exception. Rethrowing is how
// the exception's real type is recovered for the overload above.
bool DavurodEngine::isTransientGPUError(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return isTransientGPUError(caught);
    } catch (...) {
    }
    return false;
}

// ---- Faults.

RenderPath DavurodEngine::renderPathFor(const imaging::Context& context, bool texture, PixelFormat format) {
    // The name is tested first; texture and format matter only when it matches none of the three.
    // An R16F texture is previewNarrow on the preview context but floatTexture on the float one.
    const auto& name = context.name();
    if (name == exportName) return RenderPath::exportBitmap;
    if (name == floatName) return RenderPath::floatTexture;
    if (name == standardName) return RenderPath::standardBitmap;
    if (!texture) return RenderPath::previewBitmap;
    if (format == PixelFormat::R16F || format == PixelFormat::RG16F) return RenderPath::previewNarrow;
    if (format == PixelFormat::RGBA8) return RenderPath::previewTexture8;
    return RenderPath::previewTexture;
}

void DavurodEngine::consultFaults(const Image& image, RenderPath path) const {
    if (!faults_) return;
    // Both errors thrown here are kinds that isTransientGPUError accepts, so callers treat an
    // injected fault like a real one. The kernel test fires only if the image's graph contains one
    // of the named nodes.
    if (faults_->countRender()) throw EngineError::textureAllocation();
    auto kernels = faults_->kernelsFailingOn(path);
    if (!kernels.empty() && image.usesNodeNamed(kernels)) throw EngineError::renderFailed();
}

// ---- Read-back.

namespace {

// The pixels a read covers; none for an empty region. Throws renderFailed for a rectangle that is
// not finite or a pixel size that disagrees with the format, textureAllocation past the limit.
std::optional<PixelRect> readRegion(const PixelRead& read) {
    if (read.rect.isEmpty()) return std::nullopt;
    if (!isFinite(read.rect) || read.bytesPerPixel != static_cast<int>(imaging::bytesPerPixel(read.format))) {
        throw EngineError::renderFailed();
    }
    Rect whole = read.rect.integral();
    if (whole.width < 1 || whole.height < 1) return std::nullopt;
    // Too large is a memory error here, whereas storableRegion answers the same case with
    // renderFailed.
    if (whole.width > PixelRect::kLimit || whole.height > PixelRect::kLimit) throw EngineError::textureAllocation();
    return exactPixels(whole);
}

}  // namespace

PendingRead DavurodEngine::beginRead(const PixelRead& read, std::stop_token stop) const {
    const auto region = readRegion(read);
    // Nothing to read: the result carries no bitmap, so readPixels returns null and its callers
    // must test for that.
    if (!region) return {};
    auto context = routeContext();
    consultFaults(read.image, renderPathFor(*context, false, read.format));
    // Does not return null here: readRegion leaves only sizes of at least 1 and a pixel size that
    // fits the format.
    auto bitmap = AlignedBitmap::make(region->width, region->height, read.bytesPerPixel);
    auto destination =
        imaging::Destination::bitmap(bitmap->base(), bitmap->rowBytes(), region->width, region->height, read.format);
    configureBitmapDestination(destination, read.format);
    RenderScope scope(*this);
    // The bitmap travels with the pending render, because the destination was given only its raw
    // address.
    return PendingRead(std::move(bitmap), context->startRender(read.image, *region, destination, std::move(stop)));
}

std::shared_ptr<AlignedBitmap> DavurodEngine::readPixels(const PixelRead& read, std::stop_token stop) const {
    // The token is copied, not moved, as it is read again after the wait.
    auto pending = beginRead(read, stop);
    pending.wait();
    if (pending.failure) std::rethrow_exception(pending.failure);
    // A stop asked for after the render's last check: the pixels are not handed on.
    if (stop.stop_requested()) throw platform::CancellationError{};
    return pending.bitmap;
}

std::vector<imaging::PixelVector<std::uint8_t>> DavurodEngine::readAll(const std::vector<PixelRead>& reads) const {
    // Every read is rendered before the first failure is thrown; a read that fails to start ends
    // the whole call. Each renders straight into its packed array: a padded bitmap beside it
    // would hold every map twice until the last read was copied out. Large arrays come from the
    // pool: from the heap, each build faulted its maps in afresh a 4 KB page at a time (6500
    // faults, a fifth of a heal's read-back time), where the pool has them already faulted in.
    std::vector<imaging::PixelVector<std::uint8_t>> bytes(reads.size());
    // Both vectors have their full length before the first render starts, and each array is sized
    // before its address is taken, so no later step moves memory that a render writes to. Results
    // keep the order of the reads.
    std::vector<PendingRead> pending(reads.size());
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const PixelRead& read = reads[i];
        const auto region = readRegion(read);
        // An empty region leaves an empty array at its index, so the other results do not shift.
        if (!region) continue;
        auto context = routeContext();
        consultFaults(read.image, renderPathFor(*context, false, read.format));
        const std::size_t rowBytes = std::size_t(region->width) * std::size_t(read.bytesPerPixel);
        try {
            // Reported as textureAllocation, the error AlignedBitmap::make gives when readPixels
            // runs out of memory.
            bytes[i].resize(rowBytes * std::size_t(region->height));
        } catch (const std::bad_alloc&) {
            throw EngineError::textureAllocation();
        }
        auto destination =
            imaging::Destination::bitmap(bytes[i].data(), rowBytes, region->width, region->height, read.format);
        configureBitmapDestination(destination, read.format);
        RenderScope scope(*this);
        // No bitmap is passed, because the pixels belong to bytes[i].
        pending[i] = PendingRead(nullptr, context->startRender(read.image, *region, destination));
    }
    for (auto& read : pending) {
        read.wait();
        if (read.failure) std::rethrow_exception(read.failure);
    }
    return bytes;
}

std::vector<std::vector<float>> DavurodEngine::readFloatRegions(
    const std::vector<std::pair<Image, Rect>>& regions) const {
    std::vector<PixelRead> reads;
    reads.reserve(regions.size());
    // 16 is four channels of 4 bytes, which readRegion checks against the format. A 2 × 3 region
    // thus yields 96 bytes and 24 floats.
    for (const auto& [image, rect] : regions) reads.push_back({image, rect, PixelFormat::RGBAf, 16});
    auto bytes = readAll(reads);
    // Copied out across the cores: each fresh array is cleared before the copy, and on one thread
    // the page faults of a dozen of them cost more than their renders.
    std::vector<std::vector<float>> values(bytes.size());
    // Each task touches only its own index, so no lock is needed.
    tbb::parallel_for(std::size_t(0), bytes.size(), [&](std::size_t i) {
        const auto& data = bytes[i];
        values[i].resize(data.size() / sizeof(float));
        if (!values[i].empty()) std::memcpy(values[i].data(), data.data(), values[i].size() * sizeof(float));
    });
    return values;
}

// The second value is the one-pixel rectangle to read, placed at the minimum corner of the
// averaged image's extent. Without a result the image is absent and the rectangle is a default
// one.
std::pair<std::optional<Image>, Rect> DavurodEngine::areaAverageImage(const Image& image, const Rect& rect) const {
    Image average = imaging::areaAverage(image, rect);
    if (average.isEmpty()) return {std::nullopt, Rect()};
    Rect extent = average.extent();
    return {average, Rect(extent.minX(), extent.minY(), 1, 1)};
}

std::array<float, 4> DavurodEngine::averageColor(const Image& image, const Rect& rect) const {
    auto [average, at] = areaAverageImage(image, rect);
    // Four zeros stand for nothing to average; a render that fails throws from readPixels instead.
    if (!average) return {0, 0, 0, 0};
    auto bitmap = readPixels({*average, at, PixelFormat::RGBAf, 16});
    if (!bitmap) return {0, 0, 0, 0};
    return simd4FromArray(bitmap->floatValues());
}

// ---- Materialisation and upload.

Image DavurodEngine::materialize(const Image& image, PixelFormat format, bool wait) const {
    // Route and context are taken under one lock, so they match even if the degradation changes
    // right afterwards.
    auto [route, context] = withRouteState([this](RouteState& state) {
        return std::make_pair(state.degradation.route, resolveContext(state.degradation.route.context, state));
    });
    // This mode ignores the requested format and stores four floats per pixel.
    if (route.materialize == MaterializeMode::bitmap) return materializeBitmap(image, *context);
    // A route can avoid one- and two-channel targets by widening them: R16F then takes 8 bytes per
    // pixel instead of 2.
    if (route.widenNarrow && (format == PixelFormat::R16F || format == PixelFormat::RG16F))
        format = PixelFormat::RGBA16F;
    return materializeTexture(image, format, *context, wait);
}

Image DavurodEngine::materializeTexture(const Image& image, PixelFormat format, const Context& context, bool) const {
    // Called only for its checks; an empty, infinite or oversized extent throws before any render
    // starts.
    storableRegion(image.extent());
    consultFaults(image, renderPathFor(context, true, format));
    RenderScope scope(*this);
    return translatingErrors([&] { return context.materialize(image, format); });
}

Image DavurodEngine::materializeBitmap(const Image& image, const Context& context) const {
    PixelRect region = storableRegion(image.extent());
    consultFaults(image, renderPathFor(context, false, PixelFormat::RGBAf));
    auto bitmap = AlignedBitmap::make(region.width, region.height, 16);
    auto destination = imaging::Destination::bitmap(bitmap->base(), bitmap->rowBytes(), region.width, region.height,
                                                    PixelFormat::RGBAf);
    configureBitmapDestination(destination, PixelFormat::RGBAf);
    {
        // The inner block ends the scope once the render is done, so relieveGPU does not wait for
        // the wrapping below.
        RenderScope scope(*this);
        translatingErrors([&] { context.render(image, region, destination); });
    }
    // The image keeps the bitmap itself alive: no second copy of the pixels.
    const void* pixels = bitmap->base();
    // The address and stride are read before the call that moves the bitmap away. Arguments are
    // evaluated in no fixed order, so reading them inside that call could meet an empty pointer.
    std::size_t rowBytes = bitmap->rowBytes();
    Image stored = Image::fromMemory(pixels, region.width, region.height, rowBytes,
                                     {imaging::SampleType::F32, imaging::ChannelLayout::RGBA}, std::move(bitmap));
    // Moves the stored pixels back to where the source lay: a region starting at (40, 20) starts
    // there again.
    return stored.translated(region.x, region.y);
}

void DavurodEngine::configureDestination(imaging::Destination& destination, PixelFormat textureFormat) {
    destination.topRowFirst = true;
    // The narrow formats have no alpha channel, hence no alpha mode. Only the 8-bit format is
    // clamped; the half-float ones can keep values above 1.
    switch (textureFormat) {
        case PixelFormat::RGBA8:
            destination.alphaMode = imaging::AlphaMode::Premultiplied;
            destination.clamped = true;
            break;
        case PixelFormat::R16F:
        case PixelFormat::RG16F:
            destination.alphaMode = imaging::AlphaMode::None;
            destination.clamped = false;
            break;
        default:
            destination.alphaMode = imaging::AlphaMode::Premultiplied;
            destination.clamped = false;
            break;
    }
}

void DavurodEngine::configureBitmapDestination(imaging::Destination& destination, PixelFormat format) {
    destination.topRowFirst = true;
    destination.alphaMode = imaging::AlphaMode::Premultiplied;
    // The two integer formats are clamped because they cannot hold values outside 0 to 1; in a
    // float bitmap 1.5 stays 1.5.
    destination.clamped = format == PixelFormat::RGBA8 || format == PixelFormat::RGBA16;
}

Image DavurodEngine::makeTextureImage(const std::vector<float>& values, int width, int height) const {
    return makeBitmapImage(values, width, height);
}

Image DavurodEngine::makeBitmapImage(std::vector<float> values, int width, int height) const {
    if (width < 1 || height < 1) throw EngineError::renderFailed();
    std::size_t needed = 0;
    // Four floats per pixel: 3 × 2 pixels need 24. Fewer values, or a product that overflows, is
    // an error, so the image never reads past the array.
    if (__builtin_mul_overflow(static_cast<std::size_t>(width) * 4, static_cast<std::size_t>(height), &needed) ||
        values.size() < needed) {
        throw EngineError::renderFailed();
    }
    // Surplus values are dropped, so 30 values for a 3 × 2 image become 24. The vector was taken
    // by value, which leaves the caller's copy as it was.
    values.resize(needed);
    return translatingErrors([&] { return Image::fromRGBAf(std::move(values), width, height); });
}

}  // namespace zr::engine
