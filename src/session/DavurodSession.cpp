// The session's making, its state, re-analysis, corrections, automatic settings, preview
// sources and tool masks.
#include "session/DavurodSession.h"

#include <algorithm>
#include <cmath>

#include "analysis/FaceDetection.h"
#include "engine/EngineError.h"
#include "engine/ImageIOError.h"
#include "engine/Kernels.h"
#include "engine/loading/ImageTypeSniffer.h"
#include "engine/routes/OptionalKernelCache.h"
#include "looks/LookTextureCache.h"
#include "looks/LooksSwitch.h"
#include "platform/imaging/PixelFormat.h"
#include "session/FirstLook.h"
#include "session/Runtime.h"

namespace zr::session {

using imaging::Image;
using imaging::Rect;

namespace {

// Nearest integer, halves away from zero.
double nint(double value) { return std::round(value); }

// A session cannot exist without an engine to run on.
const engine::DavurodEngine& required(const std::shared_ptr<const engine::DavurodEngine>& engine) {
    if (!engine) throw engine::EngineError::metalUnavailable();
    return *engine;
}

// Until every caller passes the runtime's caches: the current runtime's, else the process's.
engine::OptionalKernelCache& processKernelCache() {
    if (Runtime* runtime = Runtime::current()) return runtime->optionalKernels();
    return engine::OptionalKernelCache::shared();
}

looks::LookTextureCache& processLookTextures() {
    if (Runtime* runtime = Runtime::current()) return runtime->lookTextures();
    return looks::LookTextureCache::shared();
}

// The shared detector a session runs on: the one given, else the current runtime's; null
// leaves the analysis to the process's.
std::shared_ptr<vision::FaceDetector> sharedDetectorFor(const SessionOptions& options) {
    if (options.detector || options.sharedDetector) return options.sharedDetector;
    if (Runtime* runtime = Runtime::current()) return runtime->faceDetector();
    return nullptr;
}

std::shared_ptr<corrections::PixelBlockPool> pixelBlocksFor(std::shared_ptr<corrections::PixelBlockPool> given) {
    if (given) return given;
    if (Runtime* runtime = Runtime::current()) return runtime->pixelBlocks();
    return nullptr;
}

}  // namespace

DavurodSession::DavurodSession(engine::LoadedImage source, std::shared_ptr<const engine::DavurodEngine> engine,
                               looks::LookResolving& looks, SessionOptions options)
    : source_(std::move(source)), engine_(std::move(engine)),
      looks_(looks), lookCaches_{options.optionalKernels ? *options.optionalKernels : processKernelCache(),
                                 options.lookTextures ? *options.lookTextures : processLookTextures()},
      ops_(required(engine_)),
      faults_(options.faults ? std::move(options.faults) : std::make_shared<engine::KernelFaults>()),
      autoSettings_(options.autoSettings ? std::move(options.autoSettings) : programAutoSettingsProvider()),
      detector_(std::move(options.detector)), sharedDetector_(sharedDetectorFor(options)),
      pixelBlocks_(pixelBlocksFor(std::move(options.pixelBlocks))),
      releaseCachesBeforeExport_(options.releaseCachesBeforeExport),
      detectionBlursUntilComposed_(options.detectionBlursUntilComposed), stageImagesKept_(options.stageImagesKept),
      measureLongSide_(options.measureLongSide),
      photographSize_(options.photographSize.value_or(source_.pixelSize)),
      looksOn_(options.looksOn.value_or(looks::looksEnabled())) {
    // No analysis exists yet, so a failed attempt is described with a work size of 0 × 0; the
    // shrinking steps lower the factor the next attempt analyses at.
    double factor = 1.0;
    engine::KernelFaults::Scope scope(faults_);
    analysis::PhotoAnalysis analysis = engine_->renderWithRecovery(
        "analysis", source_, *faults_,
        [] {
            return Size{0, 0};
        },
        [&](double smaller) { factor = smaller; }, [&] { return analyse(factor); });
    auto shared = std::make_shared<const analysis::PhotoAnalysis>(std::move(analysis));
    state_.builder = makeBuilder(*shared);
    state_.analysis = std::move(shared);
    state_.factor = factor;
}

std::shared_ptr<DavurodSession> DavurodSession::open(const std::filesystem::path& url,
                                                     std::shared_ptr<const engine::DavurodEngine> engine,
                                                     looks::LookResolving& looks, SessionOptions options) {
    // The face models load on their own thread while the file decodes here (a detector
    // starts its loads when it is made).
    options.sharedDetector = sharedDetectorFor(options);
    if (!options.detector && !options.sharedDetector) analysis::prepareFaceDetection();
    engine::LoadedImage source = engine::LoadedImage::load(url);
    return std::make_shared<DavurodSession>(std::move(source), std::move(engine), looks, std::move(options));
}

std::shared_ptr<corrections::CorrectionBuilder> DavurodSession::makeBuilder(
    const analysis::PhotoAnalysis& analysis) const {
    auto builder = std::make_shared<corrections::CorrectionBuilder>(engine_, analysis, pixelBlocks_);
    builder->setDetectionBlursUntilComposed(detectionBlursUntilComposed_);
    builder->setStageImagesKept(stageImagesKept_);
    return builder;
}

analysis::PhotoAnalysis DavurodSession::analyse(double factor) const {
    if (!detector_ && sharedDetector_)
        return analysis::PhotoAnalysis::init(source_, *engine_, factor, *sharedDetector_);
    if (!detector_) return analysis::PhotoAnalysis::init(source_, *engine_, factor);
    std::lock_guard guard(*detectorLock_);
    return analysis::PhotoAnalysis::init(source_, *engine_, factor, *detector_);
}

// ---- State

DavurodSession::State DavurodSession::state() const {
    std::lock_guard guard(stateLock_);
    return state_;
}

analysis::PhotoAnalysis DavurodSession::analysisSnapshot() const { return *state().analysis; }

void DavurodSession::putAside() {
    if (const auto builder = state().builder) builder->releaseCachesWhenIdle();
}

double DavurodSession::factor() const {
    std::lock_guard guard(stateLock_);
    return state_.factor;
}

DavurodSession::Size DavurodSession::workSize() const {
    std::lock_guard guard(stateLock_);
    return state_.analysis->workSize;
}

void DavurodSession::reanalyze(double factor) {
    if (!(this->factor() > factor)) return;
    auto analysis = std::make_shared<const analysis::PhotoAnalysis>(analyse(factor));
    auto builder = makeBuilder(*analysis);
    std::lock_guard guard(stateLock_);
    // Another lane may have gone lower meanwhile; the factor never rises.
    if (!(state_.factor > factor)) return;
    state_ = State{std::move(analysis), std::move(builder), factor};
}

// ---- Corrections and automatic settings

corrections::WorkCorrections DavurodSession::buildCorrections(const settings::DavurodSettings& settings,
                                                              bool forMeasurement, std::stop_token stop) {
    const auto builder = state().builder;
    return builder->build(settings, forMeasurement, std::move(stop));
}

corrections::WorkCorrections DavurodSession::buildCorrectionsWithRecovery(const settings::DavurodSettings& settings,
                                                                          std::stop_token stop) {
    return withRecovery("corrections", [&] { return buildCorrections(settings, false, stop); });
}

engine::LoadedImage DavurodSession::measurementGridSource() const {
    // Reduced as a first look is, so that the settings measured on it are the first look's: a
    // JPEG is decoded again with the decoder's own reduction, whose coarser colour a resampling
    // of the full decode does not reproduce.
    if (!source_.url.empty() && source_.type == engine::imagetype::jpeg) {
        try {
            engine::LoadedImage small =
                engine::LoadedImage::loadReduced(source_.url, firstLookDecodeSide(measureLongSide_));
            const Size big = source_.pixelSize, got = small.pixelSize;
            // The same photograph, not one that replaced it since it was opened.
            if (got.height > 0 && std::abs(got.width - big.width * got.height / big.height) <= 1.0)
                return reducedSource(std::move(small), measureLongSide_, *engine_);
        } catch (const engine::ImageIOError&) {
            // Gone since it was opened: the decoded photograph itself is reduced.
        }
    }
    return reducedSource(source_, measureLongSide_, *engine_);
}

std::unique_ptr<DavurodSession> DavurodSession::measurementSession() const {
    if (measureLongSide_ <= 0 || !warrantsFirstLook(source_.pixelSize, measureLongSide_)) return nullptr;
    SessionOptions options;
    options.autoSettings = autoSettings_;
    options.detector = detector_;
    options.sharedDetector = sharedDetector_;
    options.looksOn = looksOn_;
    options.optionalKernels = &lookCaches_.kernels;
    options.lookTextures = &lookCaches_.textures;
    options.pixelBlocks = pixelBlocks_;
    options.measureLongSide = 0;
    options.photographSize = photographSize_;
    options.faults = faults_;
    // Its analyses take this session's detector lock: the detector is the same.
    engine::LoadedImage reduced = measurementGridSource();
    std::unique_ptr<DavurodSession> grid;
    {
        std::unique_lock guard(*detectorLock_, std::defer_lock);
        if (detector_) guard.lock();
        grid = std::make_unique<DavurodSession>(std::move(reduced), engine_, looks_, std::move(options));
    }
    grid->detectorLock_ = detectorLock_;
    grid->state().builder->setSmallImages(true);
    return grid;
}

settings::DavurodSettings DavurodSession::autoSettings() { return autoSettings_->autoSettings(*this); }

settings::DavurodSettings DavurodSession::autoSettingsWithRecovery() {
    return withRecovery("auto", [&] { return autoSettings(); });
}

// ---- Preview sources

DavurodSession::PreviewSource DavurodSession::previewSource(int longSide) {
    const double w = source_.pixelSize.width, h = source_.pixelSize.height;
    const double s = double(longSide) / std::max(w, h);
    if (s >= 0.999) return {source_.image, 1.0};

    // Held across the making, so concurrent callers wait and a size is made once.
    std::lock_guard guard(previewLock_);
    if (auto found = previewSources_.find(longSide); found != previewSources_.end())
        return {found->second, found->second.extent().width / w};
    // At least one pixel: a long side of 0 or below still yields an image.
    const double scaledW = std::max(1.0, nint(w * s)), scaledH = std::max(1.0, nint(h * s));
    const Image resized = engine::ImageOps::resize(source_.image, scaledW, scaledH);
    Image stored = engine_->materialize(resized, imaging::PixelFormat::RGBA16F, true);
    previewSources_.emplace(longSide, stored);
    return {std::move(stored), scaledW / w};
}

// ---- Tool masks

Image DavurodSession::toolMask(OverlayKind kind, const corrections::WorkCorrections& corrections) const noexcept {
    try {
        const State current = state();
        const analysis::PhotoAnalysis& analysis = *current.analysis;
        const Rect work(0, 0, analysis.workSize.width, analysis.workSize.height);
        switch (kind) {
            case OverlayKind::skinMap:
                return ops_.channel(analysis.maps, 0);
            case OverlayKind::healMap:
                return ops_.channel(corrections.healMap, 3);
            case OverlayKind::shine:
                return ops_.channel(corrections.shine, 0);
            case OverlayKind::eyes:
                return ops_.maximum(ops_.channel(analysis.eyes, 0), ops_.channel(analysis.eyes, 1));
            case OverlayKind::teeth:
                return ops_.channel(analysis.eyes, 2);
            case OverlayKind::regions:
                return ops_.channel(corrections.regions, 3);
            case OverlayKind::fabric:
                try {
                    return ops_.apply(engine_->kernels().fabricWeight,
                                      {ops_.channel(analysis.maps, 3), ops_.channel(analysis.maps, 0), analysis.zones,
                                       imaging::Vector(0.55f, 0.9f, 0, 0)},
                                      work);
                } catch (const std::exception&) {
                    return engine::ImageOps::emptyImage(work);
                }
            case OverlayKind::powder:
                if (corrections.powder) return ops_.channel(*corrections.powder, 3);
                return engine::ImageOps::transparentImage(work);
        }
    } catch (...) {
        // Only memory can run out here; the canvas then shows no highlight.
    }
    return Image();
}

}  // namespace zr::session
