#pragma once
// Turns one photograph's analysis and a settings value into its correction layers. The
// builder owns every cache of the correction stages and reuses a stage while its key (the
// JSON of its settings after every strength was set to 1, behind the keys of the heal
// settings and of every stage before it) is unchanged, so a strength slider rebuilds nothing
// and a slider of one tool rebuilds that stage and the ones after it.
//
// One builder per analysed photograph; it lives exactly as long as its analysis. build() may
// be called from any thread; builds of one builder run one at a time under its lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/PhotoAnalysis.h"
#include "corrections/WorkCorrections.h"
#include "corrections/planner/DonorPlan.h"
#include "engine/ImageOps.h"
#include "engine/PixelRead.h"
#include "engine/routes/Degradation.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/Rect.h"
#include "platform/imaging/RegionReads.h"
#include "settings/DavurodSettings.h"

namespace zr::engine {
class DavurodEngine;
}

namespace zr::corrections {

struct ToneField;
struct StageContext;
class PixelBlockPool;

// A keyed stage's entry: the delta it adds to its input (the Lab image with healing and the
// stages before it applied), unmaterialised, or none when it has nothing to contribute. It reads
// its own fields of the working settings.
using StageEntry = std::function<std::optional<imaging::Image>(StageContext&, const imaging::Image& input,
                                                               const settings::DavurodSettings&)>;

// One row of the builder's stage table. The stage's key is the JSON of settingsField; its delta
// fills layer of the corrections (none: the stage only shapes the input of those after it).
// measured: automatic settings read its layer, or the layer of a row after it; a measurement
// build stops after the last measured row.
struct StageRow {
    std::string_view name;
    std::string_view settingsField;
    StageEntry entry;
    imaging::Image WorkCorrections::*layer = nullptr;
    bool measured = true;
};

class CorrectionBuilder {
public:
    // Key bytes; compared byte for byte, never leave the process.
    using Key = std::string;

    // A cached keyed stage: the running key it was made under and its materialised delta
    // (none when the stage had nothing to contribute).
    struct Stage {
        Key key;
        std::optional<imaging::Image> delta;
    };
    struct HealResult {
        Key key;
        imaging::Image delta;
        imaging::Image map;
        double maxDonor = 0;
        CorrectionStats stats;
        std::vector<HealDecision> decisions;
    };
    struct BackdropResult {
        Key key;
        imaging::Image mask;  // channel 0 used
        imaging::Image color;
        float tau = 0.01f;
    };
    // What the mattify stage leaves for the build: the last measured coverage, the read of the
    // next one (started by a rebuilt stage, collected by the same build) and the last map.
    struct Shine {
        float coverage = 0;
        std::optional<engine::PendingRead> read;
        std::optional<imaging::Image> map;
    };

    // The stage operations build() calls, in the order it calls them: healing, the table of
    // keyed stages, the backdrop and powder. Each is given the stage context and runs under the
    // builder's lock; it may use the builder's caches; a throw ends the build. Keyed stages
    // return an unmaterialised delta, or none when they have nothing to contribute.
    struct StageOperations {
        std::function<HealResult(StageContext&, const settings::HealSettings&, const Key&, bool spare)> heal;
        // The keyed stages between healing and the backdrop, in the order they build on each
        // other.
        std::vector<StageRow> stages;
        std::function<BackdropResult(StageContext&, const settings::BackdropSettings&, const Key&)> backdrop;
        std::function<std::optional<imaging::Image>(StageContext&, const imaging::Image& healDelta, const Key& healKey)>
            powder;

        // The entry of the keyed stage of that name; throws std::out_of_range for a name not in
        // the table.
        StageEntry& entry(std::string_view name);

        // The program's stages. A stage not written yet acts as its tool switched off: the
        // keyed stages and powder give nothing, the backdrop gives the result of a photograph
        // without a person, and healing gives the empty heal result.
        static StageOperations program();
    };

    // The engine must stay alive as long as the builder (it is shared for that). The heal
    // planner's large arrays come from `pixelBlocks` (the runtime's); null: the process's pool.
    CorrectionBuilder(std::shared_ptr<const engine::DavurodEngine> engine, analysis::PhotoAnalysis analysis,
                      std::shared_ptr<PixelBlockPool> pixelBlocks = nullptr);
    // The same with stage operations of the caller's (tests count and fail them).
    CorrectionBuilder(std::shared_ptr<const engine::DavurodEngine> engine, analysis::PhotoAnalysis analysis,
                      StageOperations operations, std::shared_ptr<PixelBlockPool> pixelBlocks = nullptr);
    CorrectionBuilder(const CorrectionBuilder&) = delete;
    CorrectionBuilder& operator=(const CorrectionBuilder&) = delete;

    // The correction layers for the settings, rebuilding only the stages whose keys changed.
    // forMeasurement is true only for the build that automatic settings measure: it makes what
    // they read (healing, the measured rows, the shine coverage) and leaves the rows after the
    // last measured one, the heal map, the backdrop, the regions and powder clear. Throws the
    // errors of materialisation and read-backs (and of the stages); the lock is released and
    // the stages before a failing one stay cached. A stop requested on `stop` ends the build
    // between two stages with platform::CancellationError, the same way. Reads the engine's
    // degradation itself.
    WorkCorrections build(const settings::DavurodSettings& settings, bool forMeasurement, std::stop_token stop = {});
    // The same under the degradation the caller read once for a render and hands to the compose
    // pass too (with effectiveSettings), so the two never see different switched-off features.
    WorkCorrections build(const settings::DavurodSettings& settings, const engine::Degradation& degradation,
                          bool forMeasurement, std::stop_token stop = {});

    // Whether passes whose smallest structure spans several working pixels run on reduced grids
    // (the default); off, they run at working size, the reference the reduction is held to.
    // Set before the first build.
    void setReducedGrids(bool on) { reducedGrids_ = on; }
    bool reducedGrids() const { return reducedGrids_; }

    // Whether the heal stage lets go of each of its caches as soon as a build has read it (off
    // by default). For a caller whose next build is its last: the per-scale detection blurs, the
    // lesion field's basis and the read-back maps are then not held through the fills and
    // evenness, where a full-size build peaks. A later build computes them again, as a new
    // builder would.
    void setHealCachesSingleUse(bool on) { healCachesSingleUse_ = on; }
    bool healCachesSingleUse() const { return healCachesSingleUse_; }
    // Whether the per-scale detection blurs of the working grid and the grid halved are let go
    // as soon as the detection levels have read them (off by default): the stages after healing
    // then run without them, and a build that detects again blurs anew. The reduced levels, the
    // blurs of coarser grids and each scale's noise stay, small.
    void setDetectionBlursSingleUse(bool on) { detectionBlursSingleUse_ = on; }
    // The same, but a measurement build keeps them for the build that follows it, which detects
    // again with the settings measured (off by default): for an editor's builder, whose edits
    // after that build never read them unless they change the detection settings.
    void setDetectionBlursUntilComposed(bool on) { detectionBlursUntilComposed_ = on; }
    // Whether dodge and burn lets go of its analysis (tensors, local normalisation) once its
    // build has read it (off by default): the stages after it then run without it, and a later
    // build analyses again.
    void setDodgeAnalysisSingleUse(bool on) { dodgeAnalysisSingleUse_ = on; }

    // ---- For the stages (called under the lock, from inside build).

    const engine::DavurodEngine& engine() const { return *engine_; }
    const analysis::PhotoAnalysis& analysis() const { return analysis_; }
    const engine::ImageOps& ops() const { return ops_; }
    // (0, 0, W, H) of the working size.
    imaging::Rect workRect() const;
    Shine& shine() { return shine_; }

    // A keyed stage rebuilt because only the heal spots changed since its last build (or, with
    // small images, heal settings it does not read): its last delta, and the images of this
    // build that differ from that build's, each with the windows where (the stage's input
    // first). A stage that renders what changed over those windows adds each image it fixed
    // anew with its windows and sets `windowed`; the builder then renders the delta over the
    // tiles reading them alone, set into the last delta.
    struct Rebuild {
        // The running key of the stage's last build, which its kept images must carry, and
        // that of its input then (the key of the stage before it, or of healing).
        Key previousKey;
        Key previousInputKey;
        std::optional<imaging::Image> previousDelta;
        std::vector<imaging::ChangedImage> changes;
        bool windowed = false;
    };
    // The rebuild the stage being built may make, or null (built whole).
    Rebuild* rebuild() { return rebuild_ ? &*rebuild_ : nullptr; }
    // The running key of the keyed stage being built.
    const Key& stageKey() const { return stageKey_; }
    // Whether the build under way is the one automatic settings measure: its stages leave out
    // what only the compose pass reads (the heal map).
    bool measuring() const { return measuring_; }
    // Whether stages keep the images of their last build for windowed rebuilds (on by default).
    void setKeepsRebuildImages(bool on) { keepsRebuildImages_ = on; }
    bool keepsRebuildImages() const { return keepsRebuildImages_ && !dodgeAnalysisSingleUse_; }
    // Whether the keyed stages after healing keep the images of their last build too (on by
    // default). Off, healing still rebuilds over what a spot edit changed, and the stages after
    // it are rebuilt whole on its result: slower after a dab, but a settled full-size photograph
    // no longer holds a second copy of each stage's intermediates (for an editor's builder,
    // whose first frame after a dab comes from a small retouch). Results are the same either way.
    void setStageImagesKept(bool on) { stageImagesKept_ = on; }
    bool keepsStageImages() const { return keepsRebuildImages() && stageImagesKept_; }
    // Whether this builder's images are small (a photograph retouched at the canvas's size; off
    // by default): memory is then spent for time. The stages after healing are rebuilt over what
    // the heal delta changed after any edit of the heal settings that leaves what they read of
    // them alone (a preset that differs in the sensitivity), not only after an edit of the spots,
    // their last images held through the heal instead of lending it their memory; such a rebuild
    // keeps the last noise thresholds of dodge and burn and of powder when they moved by under
    // 2 % (within a hair of a new builder's result, no longer equal to it); and the lesion
    // field's basis is made beside the detection levels. Set before the first build.
    void setSmallImages(bool on) { smallImages_ = on; }
    // The share of the photo beyond which a rebuild renders whole (windows save little then);
    // 1 renders windows however large.
    void setRebuildWindowShare(double share) { rebuildWindowShare_ = share; }
    double rebuildWindowShare() const { return rebuildWindowShare_; }
    // The names of the keyed stages the last build rebuilt over windows. Takes the lock.
    std::vector<std::string> windowedStages() const;

    // Soft grey masks of parts of the faces, 1 inside, over the working rectangle; transparent
    // without faces. Never throw.
    // One ellipse over each eye.
    imaging::Image makeEyeMask() const;
    // Nose, lips, eyes with their brows, and under the eyes, filled.
    imaging::Image makeGuardMask() const;
    // The lines that carry the face's form: contour, nose crest, folds, lip outline, and the nose.
    imaging::Image makeFormMask() const;
    // The guard mask fixed as R16F on first use and kept; throws a materialise error and keeps
    // nothing then.
    imaging::Image cachedGuardMask();
    // The form mask as made, kept from first use.
    imaging::Image cachedFormMask();

    // Robust noise of a band image (R: weighted L energy, G: weighted a energy, B: weight, A:
    // weighted b energy), per channel: 1.4826 × the median of the per-pixel RMS over pixels of
    // weight above 0.8, read at no more than 420 px; the weighted mean when fewer than 60 pixels
    // count. Throws read-back errors.
    struct BandNoise {
        float tauL = 0, tauA = 0, tauB = 0;
    };
    BandNoise noiseScale(const imaging::Image& band) const;
    // The same read from `probe`, the band already reduced to noiseProbeRect of its extent.
    BandNoise noiseScale(const imaging::Image& band, const imaging::Image& probe) const;
    static imaging::Rect noiseProbeRect(const imaging::Rect& extent);
    // (a, w, w, w), w the weights' given channel, packed and reduced to at most 300 px on the
    // longer side, with the rectangle to read it back from.
    std::pair<imaging::Image, imaging::Rect> makeProbe(const imaging::Image& a, const imaging::Image& weights,
                                                       int channel) const;

    // ---- The stage bodies, each in corrections/stages/<Stage>.cpp or corrections/heal; build()
    // calls them through StageOperations::program(), under the lock.

    HealResult buildHeal(const settings::HealSettings& settings, const Key& key, bool spare);
    std::optional<imaging::Image> buildMattify(const imaging::Image& input, const settings::MattifySettings& settings);
    std::optional<imaging::Image> buildDodgeBurn(const imaging::Image& input,
                                                 const settings::DodgeBurnSettings& settings);
    std::optional<imaging::Image> buildSkinTone(const imaging::Image& input, const settings::SkinToneSettings& settings,
                                                bool keepFreckles);
    std::optional<imaging::Image> buildVolume(const imaging::Image& input, const settings::VolumeSettings& settings);
    std::optional<imaging::Image> buildFabric(const imaging::Image& input, bool enabled, double amount, double scale,
                                              double protectPatterns);
    BackdropResult buildBackdrop(const settings::BackdropSettings& settings, const Key& key);
    std::optional<imaging::Image> buildPowder(const imaging::Image& healDelta, const Key& healKey);

    // ---- Skin stages (mattify, powder, dodge and burn): helpers other stages share.

    // The skin weight: the skin probability, times the face zone unless bodyToo or without
    // faces; fixed as R16F on first use and kept. Throws a materialise error and keeps nothing.
    imaging::Image storedSkin(bool bodyToo);
    // zr_shape_weight of the image and the zones over the working rectangle, the weight of the
    // skin a stage treats; the empty image when the kernel fails. Never throws.
    imaging::Image shapeWeight(const imaging::Image& image) const;
    // Gaussian blur of a mask at the working size, run on a copy reduced by up to 4.
    imaging::Image reducedBlur(const imaging::Image& mask, double sigma) const;
    // Robust amplitudes (micro, mid, large) of a dodge-and-burn squares image. Throws read-back
    // errors.
    std::array<float, 3> dodgeTaus(const imaging::Image& squares) const;
    // The local normalisation of dodge and burn, blurred by sigma, RGBA32F at the working size.
    // Throws materialise errors.
    imaging::Image dodgeLocal(const imaging::Image& squares, const std::array<float, 3>& tau, double sigma) const;
    // The same read from `probe`, the squares already reduced to the rectangle they are read at.
    std::array<float, 3> dodgeTaus(const imaging::Image& squares, const imaging::Image& probe) const;
    // The reduced local normalisation before it is fixed and stretched, with its rectangle.
    std::pair<imaging::Image, imaging::Rect> dodgeLocalReduced(const imaging::Image& squares,
                                                               const std::array<float, 3>& tau, double sigma) const;

    // ---- Heal stage: its cached bases and the helpers of detection and fill (the records are
    // defined in corrections/heal/HealCaches.h).

    struct HealLevel;
    struct HealScale;
    struct HealPrime;
    struct HealBasis;
    // The heal weight image for bodyToo (R lesion-enclosed skin, G skin, B closed, A 1), RGBA16F,
    // made once per value and kept. Throws materialise errors and keeps nothing then.
    imaging::Image makeHealWeights(bool bodyToo);
    // A working copy of the basis kept for bodyToo, or a new one (low-pass Lab and shrink
    // images, empty tables) that is not stored. Throws materialise errors.
    HealBasis makeHealBasis(bool bodyToo, const imaging::Image& weights);
    // Keeps the basis for heal.bodyToo.
    void storeHealBasis(const settings::HealSettings& heal, HealBasis basis);
    // The detection images reduced by factor (2, 4 or 8; kept in the basis); factor 1 gives the
    // images and the rectangle as they are. Throws materialise errors.
    HealLevel healLevel(int factor, const imaging::Image& lowpass, const imaging::Image& weight,
                        const imaging::Image& shrink, HealBasis& basis, const imaging::Rect& rect) const;
    // The block maximum of the image reduced by factor over rect, dilated by radius (at least 1),
    // R16F. Throws materialise errors.
    imaging::Image maxDownsample(const imaging::Image& image, int factor, const imaging::Rect& rect,
                                 double radius) const;
    // The coarse lightness of the bump pass (R16F) and the noise of the band between the image
    // and its coarse Lab.
    // Throws materialise and read-back errors.
    std::pair<imaging::Image, float> makeBumps(const imaging::Image& image, const imaging::Image& weight,
                                               const imaging::Rect& rect) const;
    // The manual spots drawn over the working size: R heal strength, G protect strength (1 within
    // 55 % of a spot's radius, 0 at the radius); none without spots or when drawing fails.
    std::optional<imaging::Image> drawHealSpots(const std::vector<settings::HealSpot>& spots) const;
    // Fills the holes of a (weight b, hole mask c) by normalised convolution at five
    // face-relative scales merged coarse to fine; RGBA16F. Throws materialise errors.
    imaging::Image multiScaleFill(const imaging::Image& a, const imaging::Image& b, const imaging::Image& c) const;

    // ---- Skin tone: the tone field and its reference colours (the field is defined in
    // corrections/stages/ToneCaches.h).

    // The field of the current Lab image for bodyToo, stored under key by the stage. Throws
    // materialise and read-back errors; the caches filled before a throw stay filled.
    ToneField makeToneField(const imaging::Image& input, bool bodyToo, const Key& key);
    // The shield masks over rect, RGBA16F, kept while the heal result's kept and protected
    // decisions and rect stay.
    imaging::Image toneShield(const imaging::Rect& rect);
    // The tone regions image over rect (feature exclusion, face form and eyes, hair, under-eye),
    // RGBA16F, made once. Throws materialise errors.
    imaging::Image toneRegions(const imaging::Rect& rect);
    // Discs over the heal result's protected decisions (and its kept moles and freckles when
    // includeKept) at the working size; transparent without any. Never throws.
    imaging::Image drawDecisionMask(bool includeKept) const;
    // The reference grid (hue a, hue b, red, shading per cell) of a quarter-size Lab image and
    // its weight, RGBA16F. Throws read-back and materialise errors.
    imaging::Image toneReferences(const imaging::Image& lab, const imaging::Image& weight);
    // The reference value of the accepted cells of a gw × gh grid of (L, a, b, w) floats, rows
    // from the top; none when fewer than 24 accepted cells weigh more than 0.7.
    static std::optional<std::array<float, 4>> scoreToneReference(const std::function<bool(int x, int y)>& accepts,
                                                                  int gh, int gw, const std::vector<float>& cells);

    // ---- Volume: its masks (the records are defined in corrections/stages/VolumeCaches.h).

    struct VolumeWeights;
    // (weight, guarded, smooth) for bodyToo, made once per value and kept; a mask that cannot
    // be fixed into a texture is kept as its recipe. Never throws.
    const VolumeWeights& volumeWeights(bool bodyToo);

    // ---- Evenness and the halo pass of the heal stage.

    // The correction that evens blotchy skin left after healing (RGBA16F Lab offsets to add to
    // the heal delta); features, edges, protected and kept marks and `source` (what the heal
    // stage already treated, channel 0) are spared. `stored` lists, in an order the caller keeps
    // from build to build (an empty image for one absent), the stored images `delta` and
    // `source` are made of that may differ between builds; the rest they read must not. With
    // them the images are kept, and a later build renders over the tiles that read what changed
    // alone. Throws materialise errors.
    imaging::Image evenSkin(const imaging::Image& delta, const settings::HealSettings& heal,
                            const imaging::Image& weights, const imaging::Image& source,
                            const std::vector<HealDecision>& decisions, const std::vector<imaging::Image>& stored = {});
    // Discs over protected decisions and kept moles and freckles, blurred; clear when none.
    imaging::Image drawEvenDecisionMask(const std::vector<HealDecision>& decisions) const;
    // A healed red mark of open skin with at most one other healed mark within its reach.
    bool isIsolatedRedness(const DonorPlanner::Decision& decision, std::span<const std::uint8_t> closed, int width,
                           int height, const DonorPlan& plan, const std::vector<DonorPlanner::Decision>& healed) const;
    // The correction that takes off the ring healing left round isolated red marks, or none
    // when no mark qualifies; lesions of the field pass under protect spots were not healed and
    // take no part. Throws materialise errors.
    std::optional<imaging::Image> haloPass(const imaging::Image& delta, const DonorPlan& plan,
                                           const std::vector<settings::HealSpot>& spots, const imaging::Image& weights,
                                           std::span<const std::uint8_t> closed, int width, int height);

    // Each stage's own caches, defined beside the stage and created on first use; all are
    // released with the builder.
    struct HealCaches;    // heal bases and weights
    struct SkinCaches;    // stored and strict skin weights, the powder delta, the dodge analysis
    struct ToneCaches;    // tone field, weights, shield and references
    struct VolumeCaches;  // volume weights
    HealCaches& healCaches();
    SkinCaches& skinCaches();
    ToneCaches& toneCaches();
    VolumeCaches& volumeCaches();

    // ---- State, for tests and the session; they take the lock, so never from inside a build.

    std::optional<HealResult> healResult() const;
    std::vector<Stage> stages() const;

    // Forgets cached stages, masks and stage caches, so that their memory is free for a large
    // render that reads only the corrections already built, or for a build with other settings;
    // what is forgotten is computed again by the next build that needs it, as a new builder
    // would. allButHealCaches keeps the heal stage's own caches (detection among them), which a
    // build with other settings may still reuse; allButAnalysisCaches keeps them and every other
    // cache that follows the analysis alone (face-part masks, skin weights, the tone regions and
    // weights, volume masks), so that such a build recomputes only what its settings change.
    enum class Release { everything, allButHealCaches, allButAnalysisCaches };
    void releaseCaches(Release what = Release::everything);
    // releaseCaches(everything) for a builder whose photograph left the screen, without waiting:
    // at once when no build runs, else when the running build ends (or, at the latest, when the
    // next one starts). Safe from the main thread.
    void releaseCachesWhenIdle();

private:
    // Lets go of the stage caches that follow the heal result (under the lock): a build whose
    // heal key changed with more than its spots reuses none of them.
    void releaseStageImages();
    // releaseCaches under the lock.
    void releaseLocked(Release what);
    // Releases everything under the lock when releaseCachesWhenIdle asked for it.
    void releaseIfAsked();

    std::shared_ptr<const engine::DavurodEngine> engine_;
    analysis::PhotoAnalysis analysis_;
    engine::ImageOps ops_;
    StageOperations operations_;
    std::shared_ptr<PixelBlockPool> pixelBlocks_;
    bool reducedGrids_ = true;
    bool healCachesSingleUse_ = false;
    bool detectionBlursSingleUse_ = false;
    bool detectionBlursUntilComposed_ = false;
    bool dodgeAnalysisSingleUse_ = false;
    mutable std::mutex lock_;
    std::atomic<bool> releaseAsked_{false};
    std::atomic<bool> building_{false};  // a build holds the lock
    std::optional<HealResult> heal_;
    std::vector<Stage> stages_;
    // What the stages after healing read of the heal settings, of the heal result held.
    Key healKeyForStages_;
    std::optional<Rebuild> rebuild_;
    Key stageKey_;
    bool measuring_ = false;
    bool keepsRebuildImages_ = true;
    bool stageImagesKept_ = true;
    bool smallImages_ = false;
    double rebuildWindowShare_ = 0.5;
    std::vector<std::string> windowedStages_;
    std::optional<BackdropResult> backdrop_;
    // The packed regions image and the backdrop key it was made with ("" without a backdrop).
    std::optional<std::pair<Key, imaging::Image>> regions_;
    Shine shine_;
    std::optional<imaging::Image> guardCache_;
    std::optional<imaging::Image> formCache_;
    // Shared pointers, so the types may stay incomplete here.
    std::shared_ptr<HealCaches> healCaches_;
    std::shared_ptr<SkinCaches> skinCaches_;
    std::shared_ptr<ToneCaches> toneCaches_;
    std::shared_ptr<VolumeCaches> volumeCaches_;
};

// Byte keys of the builder: the JSON of a record with its object keys sorted.
namespace keys {
// The heal key: the heal record, then the switched-off features, then one 0x00 byte for a
// measurement build.
CorrectionBuilder::Key healKey(const settings::DavurodSettings& working, const std::string& disabledFeatures,
                               bool forMeasurement);
// The keys of the program's keyed stages, in table order.
std::vector<CorrectionBuilder::Key> stageKeys(const settings::DavurodSettings& working);
// [edgeProtection, scale, dust]: the backdrop's amount and grain never rebuild it.
CorrectionBuilder::Key backdropKey(const settings::DavurodSettings& working);
}  // namespace keys

// What a keyed stage entry is given besides its input and settings: the builder whose lock it
// runs under, with its engine, analysis, image operations, shared masks and the stages' caches.
struct StageContext {
    CorrectionBuilder& builder;
    const engine::DavurodEngine& engine;
    const analysis::PhotoAnalysis& analysis;
    const engine::ImageOps& ops;
};

}  // namespace zr::corrections
