#pragma once
// One opened photograph, ready to be retouched again and again: its decoded source, the engine
// its work runs on, its analysis with the correction builder made from it, and its record of
// failed kernels. Every road that turns a photograph into pixels (the command line, batch and
// bridge jobs, the workspace, the prefetcher) goes through a session.
//
// Threads: every operation runs on the calling thread and waits for its renders; a session may
// be used from several lanes at once. Its locks are never held together: `stateLock_` guards
// the analysis, builder and factor (held only to copy or swap them, never across a render or an
// analysis); `previewLock_` guards the preview sources and `maskLock_` the look's protection
// mask, each held across the making of what is missing, so each is made once.
//
// Analysis and builder are always read together, in one hold of the state lock (state()): a
// re-analysis on another lane can then never pair corrections built from the old analysis
// with the new one. A render that must see one analysis throughout (the export with its
// reference) takes one state() and uses it for every step.
//
// Cancellation: the renders take a stop token; once it is requested they end with
// platform::CancellationError between steps or within one band of the image render, and an
// export then writes nothing.
//
// Kernel faults: the session installs its record around its work; once a kernel has failed,
// every later render, look render and run through withRecovery fails with kernelFailed naming
// the first failed kernel. The record is never emptied; a new session is the way back.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "corrections/WorkCorrections.h"
#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"
#include "engine/KernelFaults.h"
#include "engine/export/ExportOptions.h"
#include "engine/export/ExportTarget.h"
#include "engine/export/RenderedImage.h"
#include "engine/loading/LoadedImage.h"
#include "looks/ColorLUT.h"
#include "looks/LookLibrary.h"
#include "looks/LookRender.h"
#include "platform/imaging/Image.h"
#include "session/AutoSettingsProvider.h"
#include "session/OverlayKind.h"
#include "settings/DavurodSettings.h"

namespace zr::vision {
class FaceDetector;
}

namespace zr::session {

// The long side of a first look, and of the grid the automatic settings of a photograph that
// has one are measured on: both are the same picture, so the first look's settings are the
// full size's.
inline constexpr int kFirstLookLongSide = 1600;

struct SessionOptions {
    // Null: programAutoSettingsProvider().
    std::shared_ptr<AutoSettingsProvider> autoSettings;
    // A detector of this session's own, used one analysis at a time. Null: `sharedDetector`.
    std::shared_ptr<vision::FaceDetector> detector;
    // The runtime's detector, safe for several sessions at once; null: the current runtime's,
    // else the process's.
    std::shared_ptr<vision::FaceDetector> sharedDetector;
    // The looks switch; absent: the program's (looks::looksEnabled()).
    std::optional<bool> looksOn;
    // The caches of kernels made outside the engine's table and of uploaded look tables, owned
    // with the engine (the runtime's); null: the current runtime's, else the process's. A session
    // on a runtime's caches ends before the runtime does.
    engine::OptionalKernelCache* optionalKernels = nullptr;
    looks::LookTextureCache* lookTextures = nullptr;
    // The pool of the heal planner's large arrays; null: the current runtime's, else the process's.
    std::shared_ptr<corrections::PixelBlockPool> pixelBlocks;
    // A session that renders one export and ends (the command line's `process`): the builder's
    // caches are released before the export's full-size render, which has their memory instead.
    bool releaseCachesBeforeExport = false;
    // A full-size session an editor keeps open: its builder lets go of the per-scale detection
    // blurs once a build that composes has read them (the measurement build keeps them for
    // it). No edit that leaves the detection settings alone (a dab, the other tools' sliders,
    // undo and redo, the export) reads them again; one that changes them blurs anew.
    bool detectionBlursUntilComposed = false;
    // Whether the stages after healing keep their last images for a rebuild over what a dab
    // changed. An editor's full-size session leaves it off: its dabs show a small retouch first,
    // and the photograph it keeps open holds about a third less.
    bool stageImagesKept = true;
    // Automatic settings of a photograph at least twice this long side are measured on a copy
    // reduced to it, the grid of its first look; 0: on the session's own analysis.
    int measureLongSide = kFirstLookLongSide;
    // The photograph's own pixel size when the source is a reduced copy of it (a first look, a
    // measurement grid); absent: the source's.
    std::optional<engine::LoadedImage::Size> photographSize;
    // A record of failed kernels to share (a measurement grid's is its photograph's); null: one of its own.
    std::shared_ptr<engine::KernelFaults> faults;
};

class DavurodSession {
public:
    using Size = engine::LoadedImage::Size;

    // The analysis, the builder made from it and the factor it was made at; replaced whole.
    struct State {
        std::shared_ptr<const analysis::PhotoAnalysis> analysis;
        std::shared_ptr<corrections::CorrectionBuilder> builder;
        double factor = 1;
    };

    struct PreviewSource {
        imaging::Image image;
        double scale = 1;  // the image's width over the photograph's
    };

    // Analyses the photograph through the engine's recovery ladder ("analysis"; shrunk to 0.7
    // and 0.5 after transient failures) and makes its correction builder. Throws what the
    // ladder finally throws; then there is no session. `looks` must outlive the session.
    DavurodSession(engine::LoadedImage source, std::shared_ptr<const engine::DavurodEngine> engine,
                   looks::LookResolving& looks, SessionOptions options = {});
    DavurodSession(const DavurodSession&) = delete;
    DavurodSession& operator=(const DavurodSession&) = delete;

    // Starts the face models loading on their own thread, decodes the file beside it, and makes
    // the session. Throws ImageIOError for the file, and what the constructor throws.
    static std::shared_ptr<DavurodSession> open(const std::filesystem::path& url,
                                                std::shared_ptr<const engine::DavurodEngine> engine,
                                                looks::LookResolving& looks, SessionOptions options = {});

    const engine::LoadedImage& source() const { return source_; }
    const std::shared_ptr<const engine::DavurodEngine>& engine() const { return engine_; }
    const engine::ImageOps& ops() const { return ops_; }
    const std::shared_ptr<engine::KernelFaults>& faults() const { return faults_; }
    bool looksOn() const { return looksOn_; }

    // ---- State (each one hold of the state lock).

    State state() const;
    analysis::PhotoAnalysis analysisSnapshot() const;
    double factor() const;
    // The analysis's work size: what the recovery ladder logs for a failed render.
    Size workSize() const;

    // ---- Recovery.

    // Runs `body` under the engine's recovery ladder with this session's fault record bound
    // for the whole call, its work size as the describer and reanalyze as the degrader.
    template <class Body>
    auto withRecovery(const std::string& label, Body&& body) {
        engine::KernelFaults::Scope scope(faults_);
        return engine_->renderWithRecovery(
            label, source_, *faults_, [this] { return workSize(); }, [this](double factor) { reanalyze(factor); },
            std::forward<Body>(body));
    }

    // Re-analyses at a smaller factor and replaces analysis and builder together; does nothing
    // unless the factor is below the current one. A failed analysis is thrown and the state
    // stays as it was.
    void reanalyze(double factor);

    // The session is put aside (kept in the cache, its photograph off screen): its builder lets
    // go of what it keeps for the next edit, without waiting for a build under way. Its
    // corrections stay as built; the next build computes anew what it needs.
    void putAside();

    // ---- Corrections and automatic settings.

    // The builder's layers for the settings (the builder's own lock serialises builds).
    corrections::WorkCorrections buildCorrections(const settings::DavurodSettings& settings, bool forMeasurement,
                                                  std::stop_token stop = {});
    // buildCorrections(settings, false) under the ladder, label "corrections".
    corrections::WorkCorrections buildCorrectionsWithRecovery(const settings::DavurodSettings& settings,
                                                              std::stop_token stop = {});
    // The photograph's own pixel size: the source's, unless the source is a reduced copy.
    Size photographSize() const { return photographSize_; }
    // The photograph reduced to the grid its automatic settings are measured on (see
    // SessionOptions::measureLongSide), analysed as a session of its own that shares this one's
    // fault record; null when this session's own analysis is that grid. Throws the reduction's
    // and the analysis's errors.
    std::unique_ptr<DavurodSession> measurementSession() const;
    // The provider's automatic settings for this photograph.
    settings::DavurodSettings autoSettings();
    // autoSettings under the ladder, label "auto". The workspace's entry is the same operation.
    settings::DavurodSettings autoSettingsWithRecovery();
    settings::DavurodSettings workspaceAutoWithRecovery() { return autoSettingsWithRecovery(); }

    // ---- Renders.

    // The retouched image without look at full size. Throws the builder's and the compose
    // pass's errors, kernelFailed once the record names a kernel, and CancellationError.
    imaging::Image renderDavuroded(const settings::DavurodSettings& settings, std::stop_token stop = {});
    // The source scaled to a long side of `longSide` pixels and stored, made once per size and
    // kept; the source itself (scale 1, nothing kept) from 0.999 of its long side up. A failed
    // store is thrown and nothing is kept.
    PreviewSource previewSource(int longSide);
    // The look a render of these settings applies: none when the looks switch is off, no look is
    // chosen or its amount is below 0.005. Throws LookError::missing when it cannot be resolved.
    std::optional<looks::ResolvedLook> resolveLook(const settings::DavurodSettings& settings) const;
    // The look laid over an image at `scale` of the full photograph, skin protected; the image
    // itself when no look applies. Throws LookError::unavailable when protection is needed and
    // its kernel cannot run, the look render's errors, and kernelFailed once the record names a
    // kernel.
    imaging::Image applyLook(const imaging::Image& image, const settings::DavurodSettings& settings,
                             const std::optional<looks::ResolvedLook>& look, double scale);
    // The grey highlight mask of an overlay kind at work resolution; an empty image where a
    // channel cannot be had, never an error.
    imaging::Image toolMask(OverlayKind kind, const corrections::WorkCorrections& corrections) const noexcept;

    // ---- Export.

    // The retouched photograph with its look at a long side of at most 256 pixels (never
    // enlarged): the reference an export's render is checked against.
    imaging::Image referencePreview(const settings::DavurodSettings& settings,
                                    const std::optional<looks::ResolvedLook>& look);
    // Its size for a photograph: the long side brought to 256 (never enlarged), sides rounded
    // half away from zero and at least 1.
    static Size referencePreviewSize(Size photo);
    // The export's finished image: full size with look, rendered for the target and checked
    // against the reference preview. With `inBands`, rendered band by band as the writer reads
    // its rows (ExportTarget::renderInBands): the render's errors and the check's verdict then
    // come from the write.
    engine::RenderedImage renderForExport(const settings::DavurodSettings& settings,
                                          const std::optional<looks::ResolvedLook>& look,
                                          const engine::ExportTarget& target, std::stop_token stop = {},
                                          bool inBands = false);
    // Writes the retouched photograph to `destination`. Writes nothing (written false) when
    // the settings change nothing, no look applies, the destination is the source file itself
    // (same file on disk, or the same path), the options match the source and the file is
    // there. Until the file is written nothing at the destination is created or changed, and a
    // failed write leaves what was there; so does a stopped one (CancellationError: the stop
    // is never retried by the ladder). Throws LookError::missing, the destination check's
    // ImageIOError, what the "export" ladder finally throws, and the writer's errors.
    // A symbolic link at the destination is refused (ImageIOError::linkAtDestination) and
    // never written through, except the user's own link at the photograph's own name when it is
    // saved in place, whose file is replaced. With `links` replace, the destination's folder is
    // opened with no link anywhere on its way and the file is made and renamed in it: a link at
    // the destination's name is refused, and one that appears later is replaced, never written
    // through (an output another program named).
    enum class DestinationLinks { follow, replace };
    engine::ExportResult exportTo(const settings::DavurodSettings& settings, const std::filesystem::path& destination,
                                  const engine::ExportOptions& options, std::stop_token stop = {},
                                  DestinationLinks links = DestinationLinks::follow);

private:
    // The steps of the renders on one state and its corrections, so that a render reads one
    // analysis throughout and an export builds once for its full render and its reference.
    imaging::Image renderDavuroded(const settings::DavurodSettings& settings, const State& state,
                                   const corrections::WorkCorrections& corrections,
                                   const std::optional<imaging::Image>& merged = std::nullopt);
    imaging::Image applyLook(const imaging::Image& image, const settings::DavurodSettings& settings,
                             const std::optional<looks::ResolvedLook>& look, double scale, const State& state);
    imaging::Image referencePreview(const settings::DavurodSettings& settings,
                                    const std::optional<looks::ResolvedLook>& look, const State& state,
                                    const corrections::WorkCorrections& corrections,
                                    const std::optional<imaging::Image>& merged = std::nullopt);
    // The merge of the correction layers stored once for an export's full render and its
    // reference, which both read it; none without settings of effect.
    std::optional<imaging::Image> storedMerge(const settings::DavurodSettings& settings, const State& state,
                                              const corrections::WorkCorrections& corrections) const;
    // The corrections of the state's builder, with the fault record bound. A render reads the
    // engine's degradation once, builds with it and composes with the same effective settings;
    // CancellationError when `stop` is requested before or while it builds.
    corrections::WorkCorrections build(const settings::DavurodSettings& effective,
                                       const engine::Degradation& degradation, const State& state,
                                       std::stop_token stop = {});
    // The compose pass over `image` at `scale`, with the effective settings of the build.
    imaging::Image compose(const imaging::Image& image, const corrections::WorkCorrections& corrections,
                           const settings::DavurodSettings& settings, const analysis::PhotoAnalysis& analysis,
                           double scale, const std::optional<imaging::Image>& merged = std::nullopt) const;
    // The look's skin-protection mask of the state's analysis, stored once per analysis (it
    // depends on nothing else) so that every preview does not compute it again.
    imaging::Image protectionMask(const State& state);
    // Whether a look applies to these settings at all.
    bool lookApplies(const settings::DavurodSettings& settings) const;
    // Throws CancellationError once `stop` is requested.
    static void throwIfStopped(const std::stop_token& stop);
    // Throws kernelFailed with the first recorded name, if any.
    void throwRecordedFault() const;
    analysis::PhotoAnalysis analyse(double factor) const;
    // The photograph reduced to the measurement grid, as its first look is reduced.
    engine::LoadedImage measurementGridSource() const;
    // A builder of the analysis with the session's retention options.
    std::shared_ptr<corrections::CorrectionBuilder> makeBuilder(const analysis::PhotoAnalysis& analysis) const;

    engine::LoadedImage source_;
    std::shared_ptr<const engine::DavurodEngine> engine_;
    looks::LookResolving& looks_;
    looks::LookRenderCaches lookCaches_;
    engine::ImageOps ops_;
    std::shared_ptr<engine::KernelFaults> faults_;
    std::shared_ptr<AutoSettingsProvider> autoSettings_;
    std::shared_ptr<vision::FaceDetector> detector_;
    std::shared_ptr<vision::FaceDetector> sharedDetector_;
    std::shared_ptr<corrections::PixelBlockPool> pixelBlocks_;
    bool releaseCachesBeforeExport_;
    bool detectionBlursUntilComposed_;
    bool stageImagesKept_;
    int measureLongSide_;
    Size photographSize_;
    // Serialises analyses with a detector of the session's own, which is not safe for two
    // threads at once; shared with the session's measurement grid, which uses the same detector.
    std::shared_ptr<std::mutex> detectorLock_ = std::make_shared<std::mutex>();
    bool looksOn_ = true;

    mutable std::mutex previewLock_;
    std::map<int, imaging::Image> previewSources_;

    mutable std::mutex stateLock_;
    State state_;

    // Guards the stored protection mask; held across its making, like the preview lock.
    std::mutex maskLock_;
    std::weak_ptr<const analysis::PhotoAnalysis> maskAnalysis_;
    imaging::Image mask_;
};

}  // namespace zr::session
