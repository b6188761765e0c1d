// The heal stage up to the donor plan: multi-scale detection on the GPU, manual spots, the
// lesion field, the read-back of a few byte maps and the plan. The rest lives in +HealMap.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "analysis/FaceGeometry.h"
#include "analysis/MaskCanvas.h"
#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "corrections/heal/HealCaches.h"
#include "corrections/heal/HealSpotWindow.h"
#include "corrections/heal/HealStage.h"
#include "corrections/heal/HeldTiles.h"
#include "corrections/detail/FieldImages.h"
#include "corrections/heal/detail/AtOnce.h"
#include "corrections/heal/detail/HealDetection.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/EngineLog.h"
#include "engine/ImageOps.h"
#include "kernels/RegionRules.h"
#include "platform/CarriedContext.h"
#include "platform/SystemLog.h"
#include "platform/imaging/Filters.h"
#include "platform/imaging/PixelMemory.h"

namespace zr::corrections {

using detail::blur;
using detail::clear;
using detail::fixed;
using engine::ImageOps;
using engine::PixelRead;
using imaging::Image;
using imaging::PixelFormat;
using imaging::Rect;
using imaging::Vector;

namespace {

// The detection map's shape: a smoothstep between these. A blurred map that read nothing above
// kBelowShape stays below the lower edge, rounding and all.
constexpr float kShapeLow = 0.08f, kShapeHigh = 0.42f;
constexpr float kBelowShape = 0.07f;

// The hair's fringe, grown over the forehead: the Lab and the zones blurred by faceScale /
// kFringeBlurDivisor; kFringeSteps steps of faceScale / kFringeStepDivisor each; the strands'
// texture energy edges (in units of four times the skin's) and how far below the skin's mean L
// they lie (in the skin's spreads); the edges of the hair grown so far, dilated by a step.
constexpr double kFringeBlurDivisor = 60, kFringeStepDivisor = 40;
constexpr int kFringeSteps = 16;
const Vector kFringeStrands(0.28f, 0.4f, 0.3f, 1.0f);
constexpr float kFringeNearLow = 0.3f, kFringeNearHigh = 0.6f;
// The lesion field is held out of the hair where the hair mask is past these edges: at its soft
// rim a mark beside the hair is still a mark.
const Vector kHairHoldsLesions(0.5f, 0.9f, 0, 0);

// Detection sigmas are faceScale / divisor, finest first; 6 and 7 only on faces.
constexpr std::array<double, 8> kLevelDivisors = {400, 270, 180, 120, 80, 54, 34, 22};

Image solid(const Image& image, const Rect& extent) { return image.isEmpty() ? clear(extent) : image; }

// Above the eyes of every face, a quarter of its width past it on either side: where hair falls
// over the skin. Lower down a face's own edges and folds are as rough as a fringe.
Image aboveTheEyes(const std::vector<analysis::FaceGeometry>& faces, const Rect& W) {
    const int cw = std::max(int(std::round(W.width / 4)), 16), ch = std::max(int(std::round(W.height / 4)), 16);
    auto canvas = analysis::MaskCanvas::make(cw, ch);
    if (!canvas) return clear(W);
    const double kx = cw / W.width, ky = ch / W.height;
    for (const analysis::FaceGeometry& f : faces) {
        const Rect& b = f.bounds;
        const auto eyes = f.eyeCenters();
        const double low = eyes ? std::max(eyes->first.y, eyes->second.y) + 0.1 * b.width : b.y + 0.6 * b.height;
        const double x0 = b.x - 0.25 * b.width, x1 = b.maxX() + 0.25 * b.width, top = b.maxY() + 0.5 * b.height;
        canvas->fillPolygon({{x0 * kx, low * ky}, {x1 * kx, low * ky}, {x1 * kx, top * ky}, {x0 * kx, top * ky}}, 1);
    }
    return ImageOps::stretchToRect(blur(canvas->makeImage(), 2), W);
}

// The hair mask grown over its fringe: where the hair ends on the forehead its strands are too
// few to make the neighbourhood rough and lie on a colour the skin model takes for skin, yet
// they are rougher and darker than the skin. Grown from the hair round the face alone (eyes,
// brows and lips are rough as well, and so is a sheen the mask takes in on the forehead), a step
// at a time through such texture and through the mask itself, above the eyes.
Image withFringe(const engine::DavurodEngine& engine, const analysis::PhotoAnalysis& a, const Image& hair,
                 const Rect& W) {
    const engine::ImageOps ops(engine);
    const auto& k = engine.kernels();
    const double fs = a.faceScale;
    const double sigma = std::max(1.5, fs / kFringeBlurDivisor);
    const Image lab = blur(a.lab, sigma), zones = blur(a.zones, sigma);
    const Vector nearAndSkin(kFringeNearLow, kFringeNearHigh, a.skin.meanL, a.skin.sigmaL);
    const Image offFeatures = ops.applyOrEmpty(k.spotMask, {hair, clear(W), ops.channel(a.zones, 0)}, W);
    Image grown = ops.applyOrEmpty(k.spotMask, {solid(offFeatures, W), clear(W), ops.channel(a.maps, 1)}, W);
    const Image upper = fixed(engine, aboveTheEyes(a.workFaces, W), W, PixelFormat::R16F);
    for (int step = 0; step < kFringeSteps && !grown.isEmpty(); ++step) {
        const Image near = ops.multiply(
            imaging::morphologyMaximumOfChannel(fixed(engine, grown, W, PixelFormat::R16F), 0, fs / kFringeStepDivisor),
            upper);
        grown = ops.applyOrEmpty(k.healFringe, {lab, zones, near, grown, hair, kFringeStrands, nearAndSkin}, W);
    }
    return grown.isEmpty() ? hair : ops.maximum(hair, grown);
}

// Lets go of the reduced local modulations; the working-size one, the modulation itself, stays.
void dropLevelMods(CorrectionBuilder::HealPrime& prime) {
    std::erase_if(prime.levelMods, [&](const auto& entry) { return !(entry.second == prime.localMod); });
}

// The level, by its divisor (fractional, between two), whose sigma is `sigma` on a face of
// `faceScale`, never below `index`: a small face's fine levels are held at the skin's grain and
// their rings see a mark as a coarser level's would.
double ringIndexOf(int index, double faceScale, double sigma) {
    const double q = faceScale / sigma;
    if (!(faceScale > 0) || !(q < kLevelDivisors[std::size_t(index)])) return index;
    for (std::size_t k = std::size_t(index); k + 1 < kLevelDivisors.size(); ++k)
        if (q >= kLevelDivisors[k + 1])
            return double(k) + std::log(kLevelDivisors[k] / q) / std::log(kLevelDivisors[k] / kLevelDivisors[k + 1]);
    return double(kLevelDivisors.size() - 1);
}

// Halves away from zero.
int nint(double x) { return int(std::round(x)); }

}  // namespace

void faultInPlanArrays(std::size_t pixels, bool fieldRecords) {
    const std::size_t needed = planArrayBytes(pixels, fieldRecords);
    if (imaging::pooledPixelBytes() >= needed) return;
    // Taking the whole gathers what the pool holds into the block: only the rest is fresh.
    void* block = nullptr;
    try {
        block = imaging::allocatePixelBlock(needed, false);
    } catch (...) {
        return;  // the planner asks again and fails as it would have
    }
    auto* data = static_cast<std::uint8_t*>(block);
    constexpr std::size_t kChunk = std::size_t(2) << 20;
    tbb::parallel_for(std::size_t(0), (needed + kChunk - 1) / kChunk, [&](std::size_t i) {
        const std::size_t at = i * kChunk;
        std::memset(data + at, 0, std::min(kChunk, needed - at));
    });
    imaging::freePixelBlock(block, needed);
}

CorrectionBuilder::HealResult CorrectionBuilder::buildHeal(const settings::HealSettings& settings, const Key& key,
                                                           bool spare) {
    HealStageTimer timer;
    const Image weight = makeHealWeights(settings.bodyToo);
    HealBasis basis = makeHealBasis(settings.bodyToo, weight);
    HealResult result;
    try {
        const auto& k = engine_->kernels();
        const auto& a = analysis_;
        const Rect W = workRect();
        const double fs = a.faceScale, ts = a.textureSigma;
        const bool diagnostics = platform::diagnosticsEnabled();

        const int lo = int(std::floor(5 * std::min(settings.smallest, settings.largest)));
        const int hi = std::max(lo, int(std::ceil(5 * std::max(settings.smallest, settings.largest))));
        const Vector keep(float(1.25 * settings.redness), 1.0f, settings.keepMoles ? 1.0f : 0.0f,
                          settings.keepFreckles ? 1.0f : 0.0f);
        const float floorAmp = float(0.0062 - 0.0034 * settings.sensitivity);
        const float moleLow = settings.keepMoles ? 0.12f : 0.2f, moleHigh = settings.keepMoles ? 0.19f : 0.3f;
        const double sa = 3.4 - 1.8 * settings.sensitivity, sb = sa + 1.8;
        const bool search = a.hasFaces() || a.hasPerson || a.skinFrame;

        std::vector<int> indices;
        for (int i = lo; i <= std::min(hi, 5); ++i) indices.push_back(i);
        if (a.hasFaces() && hi >= 5) indices.insert(indices.end(), {6, 7});

        // ---- Detection levels, finest first; each carries the marks it explained to the next.
        // They read only part of the settings, so a build that changed the rest (a spot added,
        // the planner's rules of the export's build) takes the last map they left.
        const HealDetectionSettings detectionSettings = HealDetectionSettings::of(settings);
        auto& detectionCache = healCaches().detection;
        const std::string degradationKey = engine_->degradation().cacheKey();
        const bool detectionKept = search && detectionCache && detectionCache->settings == detectionSettings &&
                                   detectionCache->degradation == degradationKey && basis.primes.count(lo) != 0;
        Image accum = detectionKept ? detectionCache->accum : clear(W);
        // Coarse levels keep their spread at their own resolution (half floats, as the working
        // size map holds it); one pass at the end takes the maximum at working size. Rounding
        // keeps order, so one maximum fixed at the end equals one fixed after every level.
        std::vector<Image> coarseSpreads;
        auto accumulated = [&] {
            Image all = accum;
            for (const Image& spread : coarseSpreads) all = ops_.maximum(all, ImageOps::stretchToRect(spread, W));
            return all;
        };
        // The levels that run: each sigma at least 1.15 times the last.
        struct LevelStep {
            int index;
            double sigma;
            int factor;
        };
        std::vector<LevelStep> steps;
        if (search && !detectionKept) {
            double prevSigma = 0;
            for (const int index : indices) {
                const double sigma = std::max(fs / kLevelDivisors[std::size_t(index)], 1.35 * ts);
                if (!(sigma > 1.15 * prevSigma)) continue;
                prevSigma = sigma;
                steps.push_back({index, sigma, sigma >= 13 ? 8 : sigma >= 6.5 ? 4 : sigma >= 3.2 ? 2 : 1});
            }
        }
        // A level's grid and blurs read neither the marks of the levels before it nor the basis
        // the levels add to, so the next level's are made while this one is scored: each leaves
        // most workers idle between its small passes and read-backs. The basis takes what they
        // made once they are joined.
        struct PreparedLevel {
            HealLevel level;
            HealScale scale;
            std::optional<Image> band;
            bool madeLevel = false;
            bool madeScale = false;
        };
        const platform::CarriedContext carried = platform::CarriedContext::capture();
        // The lesion field's basis reads the analysis, the heal weight and the low-pass alone. On
        // small images it is made beside the detection levels, which leave most workers idle;
        // at full size its images would sit beside theirs. A failure leaves no basis: the field
        // makes it again below and meets the error there.
        const bool fieldWanted =
            (a.hasFaces() || a.skinFrame) && !engine_->degradation().disabled.count(engine::DegradableFeature::field);
        if (fieldWanted && !healCaches().field)
            healCaches().field = std::make_unique<LesionFieldBuilder>(
                *engine_, analysis_, [this] { return cachedGuardMask(); }, reducedGrids_);
        tbb::task_group basisBeside;
        struct BasisJoined {
            tbb::task_group& task;
            ~BasisJoined() { task.wait(); }
        } basisJoined{basisBeside};
        if (smallImages_ && fieldWanted && !steps.empty() && !healCaches().field->hasBasis(settings.bodyToo))
            basisBeside.run([&, field = healCaches().field.get(), lowpass = basis.lowpass] {
                const auto bound = carried.bind();
                try {
                    field->makeFieldBasis(settings.bodyToo, weight, lowpass);
                } catch (...) {
                    // Made again, and its error met, where the field is made.
                }
            });
        // The blob score reads a full-size level's blurs only within its ring's reach of a pixel
        // whose weight passes its skin gate (it answers 0 elsewhere): once the level's noise is
        // known they are rendered round such pixels alone, clear elsewhere. The band the noise is
        // read from, and the feature response, read them wherever the weight is not 0.
        const bool primeMade = basis.primes.count(lo) != 0;
        const bool heldLevels = healCaches().heldTiles && std::any_of(steps.begin(), steps.end(), [&](const LevelStep& s) {
                                    return s.factor == 1 && basis.noises.count(s.index) != 0 &&
                                           (primeMade || s.index != steps.front().index);
                                });
        if (heldLevels && !basis.skin) basis.skin = fixed(*engine_, ops_.channel(weight, 0), W, PixelFormat::R16F);
        auto prepareLevel = [&](const LevelStep& step, bool wholeWanted) {
            PreparedLevel p;
            const int factor = step.factor;
            if (const auto found = basis.levels.find(factor); factor != 1 && found != basis.levels.end()) {
                p.level = found->second;
            } else {
                HealBasis made;  // healLevel keeps what it makes here, not in the basis being read
                p.level = healLevel(factor, basis.lowpass, weight, basis.shrink, made, W);
                p.madeLevel = factor != 1;
            }
            if (const auto found = basis.scales.find(step.index);
                found != basis.scales.end() && (found->second.whole || !wholeWanted)) {
                p.scale = found->second;
                return p;
            }
            const HealLevel& level = p.level;
            const Rect& L = level.extent;
            const double s = step.sigma * level.ratio;
            const auto noiseKept = basis.noises.find(step.index);
            const float bD = float(std::max(1.0, 0.85 * s));
            const int reach = int(std::ceil(6.8 * double(bD) + 2)) + 1;
            const bool held = factor == 1 && !wholeWanted && basis.skin && noiseKept != basis.noises.end();
            p.scale.whole = !held;
            auto blurred = [&](double sigma) {
                const Image recipe = ops_.weightedBlur(level.lowpass, level.weight, sigma);
                return held ? fixedOverHeldTiles(*engine_, recipe, *basis.skin, kernels::kSkinGateLow, reach,
                                                 clear(L), L, PixelFormat::RGBA16F)
                            : fixed(*engine_, recipe, L, PixelFormat::RGBA16F);
            };
            detail::atOnce([&] { p.scale.g1 = blurred(s); }, [&] { p.scale.g2 = blurred(2 * s); });
            BandNoise noise;
            if (noiseKept != basis.noises.end()) {
                // The band is then made only where the first scale's modulation reads it.
                noise = noiseKept->second;
            } else {
                p.band = fixed(*engine_, ops_.applyOrEmpty(k.bandSquare, {p.scale.g1, p.scale.g2, level.weight}, L), L,
                               PixelFormat::RGBA16F);
                noise = noiseScale(*p.band);
            }
            p.scale.tauL = noise.tauL, p.scale.tauA = noise.tauA, p.scale.tauB = noise.tauB;
            p.madeScale = true;
            return p;
        };
        auto keepPrepared = [&](const LevelStep& step, const PreparedLevel& p) {
            if (p.madeLevel) basis.levels[step.factor] = p.level;
            if (p.madeScale) {
                basis.scales[step.index] = p.scale;
                basis.noises[step.index] = BandNoise{p.scale.tauL, p.scale.tauA, p.scale.tauB};
            }
        };
        std::optional<PreparedLevel> next;
        if (!steps.empty()) {
            next = prepareLevel(steps.front(), !primeMade);
            keepPrepared(steps.front(), *next);
        }
        // The marks explained so far. With reduced grids they stay on the grid of the last level
        // (factors only grow), so a coarse level neither writes nor reduces a working-size map.
        std::optional<Image> prev;
        int prevFactor = 1;
        std::optional<HealPrime> prime;
        if (detectionKept) prime = basis.primes.at(lo);
        for (std::size_t step = 0; step < steps.size(); ++step) {
            PreparedLevel current = std::move(*next);
            next.reset();
            std::exception_ptr nextFailure;
            tbb::task_group ahead;
            // Joined however this level ends: the task reads the basis and this frame.
            struct Joined {
                tbb::task_group& task;
                ~Joined() { task.wait(); }
            } joined{ahead};
            if (step + 1 < steps.size())
                ahead.run([&, following = steps[step + 1]] {
                    const auto bound = carried.bind();
                    try {
                        next = prepareLevel(following, false);
                    } catch (...) {
                        nextFailure = std::current_exception();
                    }
                });
            // Isolated: while waiting for its own passes this thread takes none of the next
            // level's work, which would hold this level up until that is done.
            tbb::this_task_arena::isolate([&] {
                const int index = steps[step].index;
                const double sigma = steps[step].sigma;
                const int factor = steps[step].factor;
                const double boost = 1 + 0.22 * std::max(0, 5 - index) / 5.0;
                const float faceFlag = a.hasFaces() ? 2.0f : a.skinFrame ? 1.0f : 0.0f;
                const Vector sensitivity(float(sa * boost), float(sb * boost), 6.0f, faceFlag);
                const HealLevel& level = current.level;
                const Rect& L = level.extent;
                const double s = sigma * level.ratio;
                const HealScale& scale = current.scale;
                std::optional<Image>& band = current.band;

                if (!prime) {
                    if (const auto found = basis.primes.find(lo); found != basis.primes.end()) {
                        prime = found->second;
                    } else {
                        // The feature response and the local modulation read nothing of each other.
                        Image feature, lm;
                        detail::atOnce(
                            [&] {
                                feature = ops_.applyOrEmpty(
                                    k.healFeature, {scale.g1, scale.g2, Vector(scale.tauL, scale.tauA, 0, 0)}, L);
                                if (factor >= 2) feature = ImageOps::stretchToRect(feature, W);
                                feature = fixed(*engine_, feature, W, PixelFormat::R16F);
                            },
                            [&] {
                                if (!band)
                                    band = fixed(*engine_,
                                                 ops_.applyOrEmpty(k.bandSquare, {scale.g1, scale.g2, level.weight}, L),
                                                 L, PixelFormat::RGBA16F);
                                Image clip = ops_.applyOrEmpty(k.bandClip, {*band, 9 * scale.tauL * scale.tauL}, L);
                                clip = blur(solid(clip, L), level.ratio * fs / 7);
                                // The kernel unweights the blurred clip itself.
                                lm = fixed(*engine_, ops_.applyOrEmpty(k.localMod, {clip, scale.tauL, 0.0001f}, L), L,
                                           PixelFormat::R16F);
                            });
                        HealPrime made;
                        made.feature = feature;
                        made.localMod =
                            factor == 1 ? lm : fixed(*engine_, ImageOps::stretchToRect(lm, W), W, PixelFormat::R16F);
                        made.levelMods[factor] = lm;
                        prime = std::move(made);
                    }
                }
                const float bD = float(std::max(1.0, 0.85 * s));
                // The ring is 3.4 bD: read against the face, the nearest level it belongs to.
                const float ringIndex =
                    a.hasFaces() ? float(std::round(ringIndexOf(index, fs, bD / 0.85 / level.ratio))) : float(index);
                // The local modulation on this grid and the marks explained so far, grown, read
                // nothing of each other.
                Image levelMod, previous;
                const auto found = prime->levelMods.find(factor);
                const bool modKept = found != prime->levelMods.end();
                if (modKept) levelMod = found->second;
                auto makeLevelMod = [&] {
                    if (!modKept)
                        levelMod = fixed(*engine_, ImageOps::stretchToRect(prime->localMod, L), L, PixelFormat::R16F);
                };
                auto makePrevious = [&] {
                    if (prev && reducedGrids_ && factor > prevFactor) {
                        const auto reduced =
                            ops_.applyGeneral(k.maxReduce, {prev->clampedToExtent(), float(factor / prevFactor)}, L);
                        prev =
                            fixed(*engine_, reduced ? solid(reduced->cropped(L), L) : clear(L), L, PixelFormat::R16F);
                        prevFactor = factor;
                    }
                    previous = prev ? maxDownsample(*prev, reducedGrids_ ? 1 : factor, L, 2.5 * s) : clear(L);
                };
                if (modKept)
                    makePrevious();
                else
                    detail::atOnce(makeLevelMod, makePrevious);
                if (!modKept) prime->levelMods[factor] = levelMod;
                const auto general =
                    ops_.applyGeneral(k.blobScore,
                                      {scale.g1.clampedToExtent(), scale.g2.clampedToExtent(), level.weight, levelMod,
                                       level.shrink, previous, Vector(scale.tauL, scale.tauA, scale.tauB, float(index)),
                                       keep, sensitivity, Vector(floorAmp, moleLow, moleHigh, ringIndex), bD},
                                      L);
                Image score = general ? general->cropped(L) : clear(L);
                score = fixed(*engine_, solid(score, L), L, PixelFormat::RGBA16F);

                // This level's spread joins the map, its explained marks the marks so far: neither
                // reads the other.
                detail::atOnce(
                    [&] {
                        const Image spread = solid(ops_.applyOrEmpty(k.healSpread, {blur(score, 1.3 * s), 2.6f}, L), L);
                        if (factor >= 2)
                            coarseSpreads.push_back(fixed(*engine_, spread, L, PixelFormat::RG16F));
                        else
                            accum = fixed(*engine_, ops_.maximum(accum, spread), W, PixelFormat::RG16F);
                    },
                    [&] {
                        Image explained = solid(ops_.applyOrEmpty(k.healExplained, {score}, L), L);
                        const bool atOrigin = W.minX() == 0 && W.minY() == 0 && L.minX() == 0 && L.minY() == 0;
                        if (factor >= 2 && reducedGrids_ && atOrigin) {
                            // The working-size map holds this level's marks stretched, and later
                            // levels read its block maximum, which reaches past the coarse
                            // pixels' centres; so the coarse grid keeps the block maximum of the
                            // stretched copy (block maxima nest, so the later reductions agree
                            // too), taken without making that copy.
                            const auto reduced = ops_.applyGeneral(
                                k.stretchMaxReduce,
                                {explained.clampedToExtent(), float(factor),
                                 Vector(float(W.width), float(W.height), float(L.width), float(L.height))},
                                L);
                            explained = reduced ? solid(reduced->cropped(L), L) : clear(L);
                        } else if (factor >= 2) {
                            explained = ImageOps::stretchToRect(explained, W);
                            if (reducedGrids_) {
                                const auto reduced =
                                    ops_.applyGeneral(k.maxReduce, {explained.clampedToExtent(), float(factor)}, L);
                                explained = reduced ? solid(reduced->cropped(L), L) : clear(L);
                            }
                        }
                        const Rect onto = reducedGrids_ ? L : W;
                        prev =
                            fixed(*engine_, prev ? ops_.maximum(*prev, explained) : explained, onto, PixelFormat::R16F);
                    });
                if (reducedGrids_) prevFactor = factor;

                if (diagnostics) {
                    const Image s0 = ops_.channel(score, 0);
                    const Image pack = ops_.applyOrEmpty(
                        k.pack4, {s0, ops_.channel(score, 1), ops_.channel(score, 3), level.weight}, s0.extent());
                    const auto m = engine_->averageColor(pack, L);
                    const auto c = engine_->averageColor(accumulated(), W);
                    char line[256];
                    std::snprintf(
                        line, sizeof line,
                        "  heal[%d] x%d sigma=%.2f tauL=%.4f tauA=%.4f meanP=%.5f meanScore=%.3f meanShape=%.3f "
                        "skin=%.3f coverage=%.5f",
                        index, factor, sigma, double(scale.tauL), double(scale.tauA), double(m[0]), double(m[1]),
                        double(m[2]), double(m[3]), double(c[0]));
                    platform::printDiagnosticLine(line);
                }
            });
            ahead.wait();
            if (nextFailure) std::rethrow_exception(nextFailure);
            if (next) keepPrepared(steps[step + 1], *next);
        }

        if (!coarseSpreads.empty()) accum = fixed(*engine_, accumulated(), W, PixelFormat::RG16F);
        // The spreads and the marks explained so far are read by the levels alone.
        coarseSpreads.clear();
        prev.reset();
        // The detection map before its shape, when the shaped one is made of it.
        std::optional<Image> unshaped;
        if (search) {
            if (!detectionKept) detectionCache = HealDetectionMap{detectionSettings, degradationKey, accum};
            unshaped = accum;
            accum = ops_.applyOrEmpty(k.healShape, {blur(accum, 0.9 * ts), Vector(kShapeLow, kShapeHigh, 0, 0)}, W);
        }
        if (prime) basis.primes[lo] = *prime;
        // Only the detection levels read the per-scale blurs and reduced levels. Let go after
        // each build, the reduced levels and the blurs on grids reduced by four or more stay:
        // a small share of the bytes, which the next build's detection reads as they are, where
        // the larger blurs would raise the peak of the stages that follow.
        const bool allBlursGo = healCachesSingleUse_ || (detectionBlursUntilComposed_ && !measuring_);
        if (allBlursGo) {
            for (HealBasis* b : {&basis, &healCaches().healBases[settings.bodyToo]}) {
                b->scales.clear();
                b->levels.clear();
                b->skin.reset();
                for (auto& [index, levelPrime] : b->primes) dropLevelMods(levelPrime);
            }
            if (prime) dropLevelMods(*prime);
        } else if (detectionBlursSingleUse_) {
            for (HealBasis* b : {&basis, &healCaches().healBases[settings.bodyToo]}) {
                std::erase_if(b->scales,
                              [&](const auto& entry) { return 3 * entry.second.g1.extent().width > W.width; });
                b->skin.reset();
            }
        }

        // ---- Manual spots: heal spots join the detection map and raise the donor weight under
        // them; protect spots take marks out of it.
        detail::HealDetection det;
        det.settings = settings;
        det.search = search;
        det.weight = weight;
        Image healSpot = clear(W);
        std::vector<Rect> spotDiscs, spotChanged;
        const auto spotImage = drawSpotWindows(settings.spots, W);
        // Thin dark structures (cords, hair strands) are no marks, unless a heal spot asks.
        if (search) {
            // Detection spreads a little past the strand (its faded ends above all): damped as
            // far as the strands' reach, as under a protect spot.
            // The strands and the hair-like mask read nothing of each other: they are fixed at once.
            SpotStrands strands;
            detail::atOnce(
                [&] {
                    strands =
                        makeSpotStrands(*this, basis.lowpass,
                                        spotImage ? std::optional<Image>(ops_.channel(*spotImage, 0)) : std::nullopt,
                                        settings.spots, std::max(1.5, 2 * ts));
                },
                [&] {
                    // Hair, brows and beard are as skin-coloured as skin on many heads, never as
                    // smooth: no mark is kept or healed there, as under a protect spot. The skin
                    // weight is dilated first: a mark, off the model's colour, is a hole in it.
                    auto& keptHair = healCaches().hairlike;
                    if (const auto found = keptHair.find(settings.bodyToo); found != keptHair.end()) {
                        det.hairlike = found->second;
                        return;
                    }
                    const Image skinNear = imaging::morphologyMaximumOfChannel(ops_.channel(weight, 1), 0, fs / 70);
                    const Image around = blur(
                        solid(ops_.applyOrEmpty(k.pack4, {ops_.channel(a.zones, 3), skinNear, clear(W), clear(W)}, W),
                              W),
                        fs / 30);
                    Image hair = ops_.applyOrEmpty(k.healHairlike, {around, Vector(0.3f, 0.45f, 0.62f, 0.74f)}, W);
                    if (!hair.isEmpty()) {
                        if (a.hasFaces()) hair = withFringe(*engine_, a, hair, W);
                        det.hairlike = fixed(*engine_, hair, W, PixelFormat::R16F);
                        if (!healCachesSingleUse_) keptHair[settings.bodyToo] = *det.hairlike;
                    }
                });
            det.strands = std::move(strands.strands);
            det.strandCut = std::move(strands.cut);
            const Image unmarked = det.hairlike ? ops_.maximum(strands.reach, *det.hairlike) : strands.reach;
            accum = ops_.applyOrEmpty(k.healSpots, {solid(accum, W), clear(W), unmarked}, W);
        }
        if (spotImage) {
            const Image protect = ops_.channel(*spotImage, 1);
            const Image heal = ops_.channel(*spotImage, 0);
            SpotDonorImages donor = makeSpotDonorImages(*this, settings.spots, heal, weight, basis.lowpass);
            det.donorWeight = std::move(donor.donorWeight);
            det.smoothed = std::move(donor.smoothed);
            spotDiscs = std::move(donor.discs);
            // A spot that takes a strand away takes away the damping spread past it as well.
            if (search && !spotDiscs.empty())
                spotDiscs = grownWindows(spotDiscs, std::ceil(std::max(1.5, 2 * ts)) + 1, W);
            spotChanged = std::move(donor.changed);
            accum = ops_.applyOrEmpty(k.healSpots, {solid(accum, W), heal, protect}, W);
            healSpot = heal;
            det.protect = protect;
            det.healSpots = heal;
        } else {
            det.smoothed = basis.lowpass;
            det.donorWeight = weight;
        }
        // Strands lend nothing: no donor, and no colour to a fill.
        if (det.strands) det.donorWeight = ops_.multiply(det.donorWeight, ops_.channel(*det.strands, 1));
        // Spots rendered over their windows are set into what the last build without them made.
        const auto& unspotted = healCaches().unspotted;
        const bool fromUnspotted = !spotChanged.empty() && search && unspotted &&
                                   unspotted->detectionMap == detectionCache->accum && unspotted->weight == weight &&
                                   unspotted->lowpass == basis.lowpass;
        if (fromUnspotted) {
            det.detection = splicedMaterialize(*engine_, unspotted->detection, accum, spotDiscs, PixelFormat::RG16F);
        } else if (unshaped && !spotImage && healCaches().heldTiles) {
            // The shape is 0 up to its lower edge, and a blur never lifts a value above the
            // largest it reads: where the map holds nothing above kBelowShape within its reach,
            // the shaped map, and so what the strands leave of it, is 0 (no spot adds a mark).
            det.detection = fixedOverHeldTiles(*engine_, accum, *unshaped, kBelowShape, blurReach(0.9 * ts),
                                               ImageOps::constantGray(0, W), W, PixelFormat::RG16F);
        } else {
            det.detection = fixed(*engine_, accum, W, PixelFormat::RG16F);
        }
        // The recipe holds the strands' reach; the detection image is all that is read on.
        accum = Image();
        // A caller's last build reads the detection map no more.
        if (healCachesSingleUse_) detectionCache.reset();
        timer.mark("detect");
        basisBeside.wait();

        // ---- The lesion field, where faces or a skin frame give it something to work on.
        if (a.hasFaces() || a.skinFrame) {
            const engine::Degradation degradation = engine_->degradation();
            if (!degradation.disabled.count(engine::DegradableFeature::field)) {
                auto& caches = healCaches();
                if (!caches.field)
                    caches.field = std::make_unique<LesionFieldBuilder>(
                        *engine_, analysis_, [this] { return cachedGuardMask(); }, reducedGrids_);
                // A field made for other settings is replaced: it goes before the new one is made,
                // not beside it.
                auto& stored = caches.field->fieldResult();
                if (stored && !(stored->bodyToo == settings.bodyToo && stored->sensitivity == settings.sensitivity &&
                                stored->redness == settings.redness))
                    stored.reset();
                det.field = caches.field->lesionField(settings, weight, basis.lowpass);
            }
        }
        timer.mark("field");

        // ---- Read-back: every byte map the planner needs, in one batch.
        const int w = int(a.workSize.width), h = int(a.workSize.height);
        const Image donor = ops_.applyOrEmpty(k.donorWeight, {det.donorWeight, a.zones}, W);
        const Image data = ops_.applyOrEmpty(
            k.pack4, {det.detection, donor, ops_.channel(det.smoothed, 0), ImageOps::constantGray(1, W)},
            det.detection.extent());
        const bool sideCacheable = settings.spots.empty() && prime.has_value();
        std::vector<PixelRead> reads;
        SpotWindowReads windowReads(W, fromUnspotted ? spotChanged : std::vector<Rect>{});
        const int dataRead =
            windowReads.append({data, W, PixelFormat::RGBA8, 4}, fromUnspotted ? &unspotted->data : nullptr, reads);
        const int extraRead = windowReads.append(
            {ops_.applyOrEmpty(k.healTraits, {det.detection, det.smoothed}, W), W, PixelFormat::RG8, 2},
            fromUnspotted ? &unspotted->extra : nullptr, reads);
        int sideRead = -1, lesionRead = -1, firmRead = -1, closedRead = -1, crestRead = -1;
        if (!(sideCacheable && prime->side)) {
            Image sideSource = clear(W);
            if (prime) {
                std::optional<Image>& grown = basis.primes.at(lo).grownFeature;
                if (!grown)
                    grown = fixed(*engine_, imaging::morphologyMaximumOfChannel(prime->feature, 0, std::max(1.5, ts)),
                                  W, PixelFormat::R16F);
                sideSource = *grown;
            }
            const Image side = ops_.applyOrEmpty(k.healAux, {det.smoothed, healSpot, sideSource, a.zones}, W);
            sideRead = windowReads.append({side, W, PixelFormat::RGBA8, 4},
                                          fromUnspotted && prime ? prime->side.get() : nullptr, reads);
        }
        std::optional<FieldResult>* fieldResult = healCaches().field ? &healCaches().field->fieldResult() : nullptr;
        if (det.field) {
            // The planner finds no lesion in hair that passes for skin: its grain reads as small ones.
            if (!(fieldResult && *fieldResult && (*fieldResult)->lesion))
                lesionRead = appendPixelRead(
                    {det.hairlike
                         ? ops_.applyOrEmpty(k.spotMask,
                                             {det.field->probability, clear(W),
                                              ops_.applyOrEmpty(k.healShape, {*det.hairlike, kHairHoldsLesions}, W)},
                                             W)
                         : det.field->probability,
                     W, PixelFormat::R8, 1},
                    reads);
            if (!(fieldResult && *fieldResult && (*fieldResult)->firm))
                firmRead = appendPixelRead({ops_.channel(det.field->probability, 2), W, PixelFormat::R8, 1}, reads);
        }
        const int qw = std::max(4, nint(w / 4.0)), qh = std::max(4, nint(h / 4.0));
        const Rect Q(0, 0, qw, qh);
        // The channel is taken after the stretch: the stretch mixes each channel alone, so the
        // bytes are the same, and no full-size copy of the channel is made for it to read.
        if (!basis.closed)
            closedRead =
                appendPixelRead({ops_.channel(ImageOps::stretchToRect(weight, Q), 2), Q, PixelFormat::R8, 1}, reads);
        if (!basis.crest)
            crestRead = appendPixelRead(
                {ops_.channel(ImageOps::stretchToRect(basis.shrink, Q), 1), Q, PixelFormat::R8, 1}, reads);

        std::vector<PixelVector<std::uint8_t>> bytes = engine_->readAll(reads);
        windowReads.finish(bytes);
        if (settings.spots.empty() && search && spare && !healCachesSingleUse_)
            healCaches().unspotted = HealUnspotted{detectionCache->accum,
                                                   weight,
                                                   basis.lowpass,
                                                   det.detection,
                                                   bytes[std::size_t(dataRead)],
                                                   bytes[std::size_t(extraRead)],
                                                   {},
                                                   {},
                                                   {},
                                                   {},
                                                   {}};
        // The side map is shared with the cache, never copied (a full-size byte map per holder
        // would sit on the heap beside the builds' pixels); the planner reads the maps in place.
        std::shared_ptr<const PixelVector<std::uint8_t>> sideKept;
        std::span<const std::uint8_t> side;
        if (sideRead >= 0 && sideCacheable) {
            sideKept = std::make_shared<const PixelVector<std::uint8_t>>(std::move(bytes[std::size_t(sideRead)]));
            basis.primes[lo].side = sideKept;
            side = *sideKept;
        } else if (sideRead >= 0) {
            side = windowReads.bytesAt(sideRead, bytes);
        } else if (prime && prime->side) {
            sideKept = prime->side;
            side = *sideKept;
        }
        // Read where the field result keeps them.
        const PixelVector<std::uint8_t>* lesion = nullptr;
        const PixelVector<std::uint8_t>* firm = nullptr;
        if (det.field) {
            if (fieldResult && *fieldResult) {
                FieldResult& stored = **fieldResult;
                if (lesionRead >= 0) stored.lesion = std::move(bytes[std::size_t(lesionRead)]);
                if (firmRead >= 0) stored.firm = std::move(bytes[std::size_t(firmRead)]);
                if (stored.lesion) lesion = &*stored.lesion;
                if (stored.firm) firm = &*stored.firm;
            }
        }
        if (closedRead >= 0) basis.closed = DonorPlanner::OpenMap{std::move(bytes[std::size_t(closedRead)]), qw, qh};
        if (crestRead >= 0) basis.crest = DonorPlanner::OpenMap{std::move(bytes[std::size_t(crestRead)]), qw, qh};
        timer.mark("readback");

        // ---- The plan.
        DonorPlanner::Inputs inputs;
        inputs.data = windowReads.bytesAt(dataRead, bytes);
        inputs.side = side;
        inputs.extra = DonorPlanner::Bytes(windowReads.bytesAt(extraRead, bytes));
        inputs.width = w;
        inputs.height = h;
        inputs.faces = makeFaceRegions(analysis::faceEllipses(a.workFaces), W);
        inputs.faceScale = float(fs);
        inputs.blur = float(ts);
        inputs.keepMoles = settings.keepMoles;
        inputs.keepFreckles = settings.keepFreckles;
        inputs.closed = basis.closed ? &*basis.closed : nullptr;
        if (lesion) inputs.lesion = DonorPlanner::Bytes(*lesion);
        if (firm) inputs.firmness = DonorPlanner::Bytes(*firm);
        inputs.bumps = a.skinFrame;
        inputs.crest = basis.crest ? &*basis.crest : nullptr;
        inputs.spare = spare;
        inputs.pixelBlocks = pixelBlocks_;
        faultInPlanArrays(std::size_t(w) * std::size_t(h), lesion != nullptr);
        DonorPlan plan = healCaches().planner(inputs);
        timer.mark("plan");
        // The heal map of a build with spots is set into the last unspotted build's where its
        // plan and inputs stay.
        const bool keepsUnspotted = settings.spots.empty() && search && spare && !healCachesSingleUse_;
        const std::optional<Image> fieldProbability =
            det.field ? std::optional<Image>(det.field->probability) : std::nullopt;
        const bool mapFromUnspotted =
            fromUnspotted && unspotted->map && unspotted->fieldProbability == fieldProbability;
        std::vector<std::uint64_t> planTiles;
        if (keepsUnspotted || mapFromUnspotted) planTiles = planTileHashes(plan);
        healCaches().mapWindowed = false;
        if (mapFromUnspotted) {
            // The strands' cut changes as far as it reads round the spots' discs.
            if (auto windows = spotMapWindows(*this, unspotted->planTiles, planTiles,
                                              grownWindows(spotDiscs, detail::loneSpeckReach(), W))) {
                det.mapBase = *unspotted->map;
                det.mapWindows = std::move(*windows);
                det.maskBase = unspotted->masks;
                det.inputWindows = spotChanged;
                healCaches().mapWindowed = true;
            }
        }
        det.keepMasks = keepsUnspotted;

        const std::size_t n = std::size_t(w) * std::size_t(h);
        if (plan.width != w || plan.height != h || plan.offsets.size() != 4 * n)
            throw engine::EngineError::renderFailed();
        // The planner gives an empty plan when the maps disagree with the working size; the photo
        // is then left unhealed rather than the build failed.
        const bool mapsFit =
            inputs.data.size() == 4 * n && inputs.side.size() == 4 * n && inputs.extra->size() == 2 * n;
        // The fill reads the plan alone: the read-back maps go before it.
        inputs = {};
        bytes = {};
        side = {};
        sideKept.reset();
        windowReads.release();
        lesion = firm = nullptr;
        if (healCachesSingleUse_) {
            healCaches().field.reset();
            healCaches().unspotted.reset();
            healCaches().strands.reset();
        }
        if (!mapsFit) {
            engine::logLine("heal plan empty " + std::to_string(w) + "x" + std::to_string(h));
            const Image none = clear(W);
            result = {key, none, none, 0, {}, decisionsFromPlan(plan, settings.spots)};
            result.stats.protectedAreas = int(protectedDecisions(result.decisions).size());
        } else {
            result = detail::finishHeal(*this, det, basis, std::move(plan), key, timer);
            if (healCachesSingleUse_) healCaches().linearLightness.reset();
            if (keepsUnspotted && healCaches().unspotted) {
                healCaches().unspotted->map = result.map;
                healCaches().unspotted->fieldProbability = fieldProbability;
                healCaches().unspotted->planTiles = std::move(planTiles);
            }
        }
    } catch (...) {
        // What was computed before the failure stays cached.
        storeHealBasis(settings, std::move(basis));
        throw;
    }
    storeHealBasis(settings, std::move(basis));
    return result;
}

// The heal stage's entry in the builder's table.
CorrectionBuilder::HealResult healStage(StageContext& context, const settings::HealSettings& settings,
                                        const CorrectionBuilder::Key& key, bool spare) {
    return context.builder.buildHeal(settings, key, spare);
}

}  // namespace zr::corrections
