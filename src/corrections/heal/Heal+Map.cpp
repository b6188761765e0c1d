// The heal stage from the donor plan on: the extended and frozen masks, the fills, the heal
// delta with its field and bump passes, the heal map, the decisions and the diagnostics.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "corrections/CorrectionBuilder.h"
#include "corrections/heal/HealCaches.h"
#include "corrections/heal/HealSpotWindow.h"
#include "corrections/heal/HealStage.h"
#include "kernels/RegionRules.h"
#include "corrections/detail/FieldImages.h"
#include "corrections/heal/detail/HealDetection.h"
#include "corrections/stages/StageWindows.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "platform/SystemLog.h"
#include "platform/imaging/Filters.h"

namespace zr::corrections {

using detail::blur;
using detail::clear;
using detail::fixed;
using engine::ImageOps;
using imaging::Image;
using imaging::PixelFormat;
using imaging::Rect;
using imaging::Vector;

namespace {

// The texture level a fill keeps, however smooth the skin: about half an L*.
constexpr float kLeastTextureLevel = 0.005f;
// The blur that finds a filled mark's smooth body, in face scales: a quarter of a pimple's radius.
constexpr double kMarkShapeSigma = 0.005;
// How far a filled pixel looks along each axis for a fold through its mark, in face scales.
constexpr double kFoldReach = 0.08;
// How little of a found line (its weight blurred with the mark's shape) lets the skin carried
// through a filled mark count in full.
constexpr float kBesideALineGain = 5;

Image solid(const Image& image, const Rect& extent) { return image.isEmpty() ? clear(extent) : image; }

std::vector<HealDecision> withOutcome(const std::vector<HealDecision>& decisions, HealDecision::Outcome outcome,
                                      std::optional<HealDecision::Kind> kind) {
    std::vector<HealDecision> out;
    for (const auto& d : decisions)
        if (d.outcome == outcome && (!kind || d.kind == *kind)) out.push_back(d);
    return out;
}

// The stored RGBA float image of a planner record array (rows from the top), read in place:
// the array outlives the materialisation, the only render of the view.
Image recordImage(const engine::DavurodEngine& engine, const PixelVector<float>& records, int w, int h) {
    if (w < 1 || h < 1 || records.size() < 4 * std::size_t(w) * std::size_t(h))
        throw engine::EngineError::renderFailed();
    const Image view = Image::fromMemory(records.data(), w, h, 4 * sizeof(float) * std::size_t(w),
                                         {imaging::SampleType::F32, imaging::ChannelLayout::RGBA},
                                         std::shared_ptr<const void>(std::shared_ptr<void>(), records.data()));
    return fixed(engine, view, Rect(0, 0, w, h), PixelFormat::RGBA16F);
}

void printLine(const char* format, auto... values) {
    char line[512];
    std::snprintf(line, sizeof line, format, values...);
    platform::printDiagnosticLine(line);
}

}  // namespace

std::vector<DonorPlanner::FaceRegion> makeFaceRegions(const std::vector<analysis::FaceEllipse>& ellipses,
                                                      const Rect& rect) {
    std::vector<DonorPlanner::FaceRegion> out;
    out.reserve(ellipses.size());
    for (const auto& e : ellipses) {
        out.push_back({float(e.center.x), float(rect.height - e.center.y), float(e.rx), float(e.ry), float(-e.angle),
                       float(1 - e.shrink)});
    }
    return out;
}

bool isFieldLesionUnderProtectSpot(const DonorPlanner::Decision& d, const DonorPlan& plan,
                                   const std::vector<settings::HealSpot>& spots) {
    if (!d.field || !d.healed || plan.width < 1 || plan.height < 1) return false;
    const double Wp = plan.width, Hp = plan.height, M = std::max(Wp, Hp);
    const double x = (d.x + 0.5) / Wp, y = 1 - (d.y + 0.5) / Hp;
    return std::any_of(spots.begin(), spots.end(), [&](const settings::HealSpot& spot) {
        return spot.protect && std::hypot((x - spot.x) * Wp, (y - spot.y) * Hp) <= spot.radius * M;
    });
}

std::vector<HealDecision> decisionsFromPlan(const DonorPlan& plan, const std::vector<settings::HealSpot>& spots) {
    const double Wp = plan.width, Hp = plan.height, M = std::max(Wp, Hp);
    if (Wp < 1 || Hp < 1) return {};
    std::vector<HealDecision> out;
    for (const auto& d : plan.decisions) {
        if (isFieldLesionUnderProtectSpot(d, plan, spots)) continue;
        HealDecision h;
        h.x = (d.x + 0.5) / Wp;
        h.y = 1 - (d.y + 0.5) / Hp;
        h.radius = d.radius / M;
        h.kind = d.kind;
        h.outcome = d.healed ? HealDecision::Outcome::healed : HealDecision::Outcome::kept;
        out.push_back(h);
    }
    // Overlapping protect spots make one protected area: their enclosing circle.
    struct Circle {
        double x, y, r;
    };
    std::vector<Circle> circles;
    const std::size_t first = spots.size() > 600 ? spots.size() - 600 : 0;
    for (std::size_t i = first; i < spots.size(); ++i) {
        const auto& spot = spots[i];
        if (!spot.protect) continue;
        Circle c{spot.x * Wp, spot.y * Hp, spot.radius * M};
        for (std::size_t j = 0; j < circles.size();) {
            const Circle C = circles[j];
            const double m = std::hypot(C.x - c.x, C.y - c.y);
            if (!(c.r + C.r > m)) {
                ++j;
                continue;
            }
            if (C.r >= c.r + m) {
                c = C;
            } else if (C.r + m > c.r) {
                const double R = (C.r + m + c.r) / 2;
                const double t = (R - c.r) / m;
                c = {c.x + (C.x - c.x) * t, c.y + (C.y - c.y) * t, R};
            }
            circles.erase(circles.begin() + std::ptrdiff_t(j));
            j = 0;
        }
        circles.push_back(c);
    }
    for (const auto& c : circles) {
        HealDecision h;
        h.x = c.x / Wp;
        h.y = c.y / Hp;
        h.radius = 0.62 * c.r / M;
        h.kind = HealDecision::Kind::manual;
        h.outcome = HealDecision::Outcome::protected_;
        out.push_back(h);
    }
    return out;
}

std::vector<HealDecision> keptMoleDecisions(const std::vector<HealDecision>& decisions) {
    return withOutcome(decisions, HealDecision::Outcome::kept, HealDecision::Kind::mole);
}
std::vector<HealDecision> keptFreckleDecisions(const std::vector<HealDecision>& decisions) {
    return withOutcome(decisions, HealDecision::Outcome::kept, HealDecision::Kind::freckle);
}
std::vector<HealDecision> protectedDecisions(const std::vector<HealDecision>& decisions) {
    return withOutcome(decisions, HealDecision::Outcome::protected_, std::nullopt);
}

namespace detail {

namespace {

// The centre's share of a Gaussian blur of sigma 1 on the pixel grid, and the least strand the
// pixels round one must hold (as blurred) for it to count.
constexpr double kAroundSigma = 1.0;
constexpr float kCentreShare = 0.159f;
constexpr float kAroundLow = 0.03f, kAroundHigh = 0.06f;

}  // namespace

int loneSpeckReach() { return blurReach(kAroundSigma); }

// What the pixels round each one hold: the blur less the centre's own share.
Image withoutLoneSpecksRecipe(const engine::DavurodEngine& engine, const Image& own, const Rect& work) {
    const engine::ImageOps ops(engine);
    const auto& k = engine.kernels();
    const Image around = ops.applyOrEmpty(
        k.fieldResidual, {blur(own, kAroundSigma), ops.multiply(own, ImageOps::constantGray(kCentreShare, work))},
        work);
    const Image support = ops.applyOrEmpty(k.healShape, {around, Vector(kAroundLow, kAroundHigh, 0, 0)}, work);
    // The strands cover a small part of the image: where `own` is 0 the product is `own` itself
    // (the support is finite and not negative), so the blur runs only along them.
    return imaging::whereNonzero(own, ops.multiply(own, support));
}

Image withoutLoneSpecks(const engine::DavurodEngine& engine, const Image& strands, const Rect& work) {
    const Image own = fixed(engine, strands, work, PixelFormat::R16F);
    return fixed(engine, withoutLoneSpecksRecipe(engine, own, work), work, PixelFormat::R16F);
}

Image healStrandsRecipe(const engine::DavurodEngine& engine, const Image& lowpass, const Image& healSpots,
                        const analysis::PhotoAnalysis& analysis, const Rect& work) {
    // Half the widest strand: a hundredth of the face, below a blemish's radius. The least
    // depth: twice the skin's texture, so pores in a row make no strand.
    const float halfWidth = float(std::max(1.5, 0.01 * analysis.faceScale));
    const float level = std::max(2.0f * analysis.textureRMS, 0.008f);
    const engine::ImageOps ops(engine);
    const auto strands = ops.applyGeneral(engine.kernels().healStrands,
                                          {lowpass.clampedToExtent(), healSpots, Vector(halfWidth, level, 0, 0)}, work);
    Image m = strands ? strands->cropped(work) : Image();
    if (m.isEmpty())
        m = ops.applyOrEmpty(engine.kernels().pack4,
                             {clear(work), ImageOps::constantGray(1, work), clear(work), clear(work)}, work);
    return m;
}

Image healStrands(const engine::DavurodEngine& engine, const Image& lowpass, const Image& healSpots,
                  const analysis::PhotoAnalysis& analysis, const Rect& work) {
    return fixed(engine, healStrandsRecipe(engine, lowpass, healSpots, analysis, work), work, PixelFormat::RGBA16F);
}

namespace {

// The sum fixed, over the tiles where a part differs from the last build's when that build
// summed the same parts, set into its sum.
Image summedDelta(CorrectionBuilder& builder, const Image& recipe, const std::vector<Image>& parts) {
    const auto& engine = builder.engine();
    const Rect W = builder.workRect();
    auto& caches = builder.healCaches();
    std::optional<HealDeltaSum> last = std::move(caches.deltaSum);
    caches.deltaSum.reset();
    std::vector<imaging::ChangedImage> changes;
    bool windowed = last && caches.evenWindows && last->parts.size() == parts.size();
    for (std::size_t i = 0; windowed && i < parts.size(); ++i) {
        const Image& before = last->parts[i];
        if (before.isEmpty() || parts[i].isEmpty()) {
            windowed = before.isEmpty() && parts[i].isEmpty();
            continue;
        }
        const auto tiles = imaging::differingTiles(before, parts[i], kRebuildTile);
        if (!tiles)
            windowed = false;
        else if (!tiles->empty())
            changes.push_back({parts[i], *tiles});
    }
    const Image sum = windowed ? refixChanged(engine, last->sum, recipe, changes, W, PixelFormat::RGBA16F,
                                              builder.rebuildWindowShare())
                                     .image
                               : fixed(engine, recipe, W, PixelFormat::RGBA16F);
    if (builder.keepsRebuildImages() && !builder.healCachesSingleUse()) caches.deltaSum = HealDeltaSum{parts, sum};
    return sum;
}

}  // namespace

CorrectionBuilder::HealResult finishHeal(CorrectionBuilder& builder, const HealDetection& det,
                                         CorrectionBuilder::HealBasis& basis, DonorPlan plan,
                                         const CorrectionBuilder::Key& key, HealStageTimer& timer) {
    const auto& engine = builder.engine();
    const auto& ops = builder.ops();
    const auto& k = engine.kernels();
    const auto& a = builder.analysis();
    const auto& settings = det.settings;
    const Rect W = builder.workRect();
    const int w = int(W.width), h = int(W.height);
    const double ts = a.textureSigma;
    const Image none = clear(W);
    const float amount = float(settings.amount);

    // ---- The plan's records, the extended mask and the frozen mask (no fill across kept marks).
    const Image planTex = recordImage(engine, plan.offsets, w, h);
    // Both record arrays are read once, into textures; their memory serves the fills.
    const bool fieldRecords = plan.fieldOffsets.size() == 4 * std::size_t(w) * std::size_t(h);
    std::optional<Image> fieldRecordTex;
    if (det.field && fieldRecords) fieldRecordTex = recordImage(engine, plan.fieldOffsets, w, h);
    // Which tiles hold marks and lesions, read from the records before they go: outside them
    // (and the field's reach round its lesions) the delta below is zero, so it is rendered
    // over them alone, and the marks' bodies over the few tiles that read them.
    auto& caches = builder.healCaches();
    const std::optional<PlanTileKinds> tiles =
        caches.markWindows && rendersWindows(engine) ? planTileKinds(plan, W) : std::nullopt;
    const double fieldRadius = std::max(2.0, 3 * ts);
    std::optional<std::vector<Rect>> deltaWindows;
    if (tiles) {
        std::vector<Rect> marks = tiles->filled;
        marks.insert(marks.end(), tiles->copied.begin(), tiles->copied.end());
        if (det.field) {
            const auto lesions =
                grownWindows(tiles->field, std::ceil(fieldRadius) + 1 + blurReach(0.7 * fieldRadius), W);
            marks.insert(marks.end(), lesions.begin(), lesions.end());
        }
        marks = grownWindows(marks, 0, W);
        const double share = windowShare(marks, W);
        if (platform::diagnosticsEnabled())
            printLine("  heal delta windows=%zu share=%.4f%s", marks.size(), share,
                      share < kLargestWindowShare ? "" : " whole");
        if (share < kLargestWindowShare) deltaWindows = std::move(marks);
    }
    caches.deltaWindowed = deltaWindows.has_value();
    PixelVector<float>(plan.offsets.get_allocator()).swap(plan.offsets);
    PixelVector<float>(plan.fieldOffsets.get_allocator()).swap(plan.fieldOffsets);
    Image ext = ops.applyOrEmpty(k.healExtend, {det.detection, planTex}, W);
    // A neighbouring mark's reach stops at a strand crossing it.
    const std::optional<Image> strands =
        det.strands ? std::optional<Image>(ops.channel(*det.strands, 0)) : std::nullopt;
    std::optional<Image> strandCut = det.strandCut;
    if (strands && !strandCut) strandCut = withoutLoneSpecks(engine, *strands, W);
    if (strandCut) ext = ops.applyOrEmpty(k.spotMask, {solid(ext, W), none, *strandCut}, W);
    if (det.protect) ext = ops.applyOrEmpty(k.spotMask, {solid(ext, W), none, *det.protect}, W);
    // A build with spots sets its masks into those of the build without them over the heal map's
    // windows: outside them the records, the strands, their cut and the protect spots are the same,
    // and each mask reads them at the pixel alone.
    const HealMasks* maskBase = det.mapBase && det.maskBase ? &*det.maskBase : nullptr;
    caches.masksWindowed = maskBase != nullptr;
    auto masked = [&](const Image& recipe, const Image* base, PixelFormat format) {
        return base ? splicedMaterialize(engine, *base, recipe, det.mapWindows, format)
                    : fixed(engine, recipe, W, format);
    };
    const Image extended = masked(ext, maskBase ? &maskBase->extended : nullptr, PixelFormat::R16F);
    const std::vector<HealDecision> decisions = decisionsFromPlan(plan, settings.spots);
    Image frozenMask = plan.kept >= 1 ? ops.applyOrEmpty(k.healFreeze, {extended, planTex}, W) : extended;
    // No fill draws a strand's darkness into a heal.
    if (strands) frozenMask = ops.maximum(solid(frozenMask, W), *strands);
    const Image frozen = plan.kept >= 1 || strands
                             ? masked(frozenMask, maskBase ? &maskBase->frozen : nullptr, PixelFormat::R16F)
                             : extended;
    timer.mark("masks");

    // ---- The field path: its holes filled at several scales; two small reads run meanwhile.
    std::optional<Image> fieldMask, fieldHole, fieldOffTex, fieldFill, residualBlur;
    engine::PendingRead readA, readB;
    bool startedB = false;
    if (det.field) {
        fieldOffTex = fieldRecordTex.value_or(none);
        // A field lesion stops at a strand as at a protect spot.
        Image fieldProtect =
            strandCut ? ops.maximum(det.protect.value_or(none), *strandCut) : det.protect.value_or(none);
        // Nor in hair that passes for skin: its grain reads as small lesions.
        if (det.hairlike) fieldProtect = ops.maximum(fieldProtect, *det.hairlike);
        fieldMask =
            masked(ops.applyOrEmpty(k.fieldMask, {det.field->probability, planTex, fieldProtect, *fieldOffTex}, W),
                   maskBase && maskBase->fieldMask ? &*maskBase->fieldMask : nullptr, PixelFormat::RGBA16F);
        fieldHole = masked(ops.maximum(frozen, ops.channel(*fieldMask, 0)),
                           maskBase && maskBase->hole ? &*maskBase->hole : nullptr, PixelFormat::R16F);
        fieldFill = builder.multiScaleFill(det.smoothed, det.donorWeight, *fieldHole);
        const Image residual =
            fixed(engine, ops.applyOrEmpty(k.fieldResidual, {det.smoothed, *fieldFill}, W), W, PixelFormat::R16F);
        residualBlur = fixed(engine, blur(residual, 2.5 * ts), W, PixelFormat::R16F);
        const Image probeSource = ops.applyOrEmpty(k.fieldResidual, {residual, *residualBlur}, W);
        const auto [probe, probeRect] = builder.makeProbe(solid(probeSource, W), det.weight, 0);
        readA = engine.beginRead({probe, probeRect, PixelFormat::RGBAf, 16});
        // Each reader of the coverage takes the skin weight's channel itself: shared, it would be
        // stored at full size for two reads of values the stored weight already holds.
        const Image covered = ops.multiply(*fieldMask, ops.channel(det.weight, 0));
        const Image coverage =
            ops.applyOrEmpty(k.pack4, {covered, ops.channel(det.weight, 0), none, none}, covered.extent());
        const auto [average, averageRect] = engine.areaAverageImage(coverage, W);
        if (average) {
            readB = engine.beginRead({*average, averageRect, PixelFormat::RGBAf, 16});
            startedB = true;
        }
    }
    timer.mark("fieldfill");

    // ---- Fill from the surroundings and from the donors, and the heal delta. A build with spots
    // makes the pushed levels of each fill over the footprints of what changed, set into those of
    // the build without spots; the pulled levels read every coarser one and are made whole.
    const HealFillPyramids* fillBase =
        maskBase && caches.unspotted && caches.unspotted->fills ? &*caches.unspotted->fills : nullptr;
    std::vector<Rect> fillChanged = det.mapWindows;
    fillChanged.insert(fillChanged.end(), det.inputWindows.begin(), det.inputWindows.end());
    PushPullPyramid fillPyramid =
        pushPullPyramid(engine, det.smoothed, det.donorWeight, frozen, 2.0f, 3.0f, fillBase ? &fillBase->fill : nullptr,
                        grownWindows(fillChanged, 0, W));
    const double margin = 2 + plan.maxDistance;
    // A donor pixel on a strand is no donor, as one inside a mark.
    const Image donorHoles =
        strands ? masked(ops.maximum(extended, *strands), maskBase ? &maskBase->donorHoles : nullptr, PixelFormat::R16F)
                : extended;
    if (det.keepMasks && caches.unspotted)
        caches.unspotted->masks = HealMasks{extended, frozen, donorHoles, fieldMask, fieldHole};
    const auto copied =
        ops.applyGeneral(k.healDonor, {det.smoothed.clampedToExtent(), planTex, donorHoles.clampedToExtent()}, W,
                         kernels::exceptSecondMarginRegion(margin));
    Image donor = copied ? copied->cropped(W) : det.smoothed;
    if (donor.isEmpty()) donor = det.smoothed;
    donor = fixed(engine, donor, W, PixelFormat::RGBA16F);
    Image hw = ops.applyOrEmpty(k.healWeight, {det.donorWeight, donor}, W);
    // A copy reads the Lab and the holes as far as its offset, and every offset of the plan is
    // within its longest.
    PushPullPyramid donorPyramid =
        pushPullPyramid(engine, donor, solid(hw, W), extended, 2.0f, 3.0f, fillBase ? &fillBase->donor : nullptr,
                        grownWindows(fillChanged, std::ceil(margin), W));
    if (det.keepMasks && caches.unspotted) {
        // All but the finest levels: a quarter of its memory and more.
        HealFillPyramids kept{{fillPyramid.pushed, {}}, {donorPyramid.pushed, {}}};
        kept.fill.pushed.front() = kept.donor.pushed.front() = Image();
        caches.unspotted->fills = std::move(kept);
    }
    caches.fillsWindowed = fillBase != nullptr;
    // Over the marks' windows the fills are read there alone (and where the marks' bodies read
    // them, below): their finest level is made over those.
    const double shapeSigma = kMarkShapeSigma * a.faceScale;
    std::vector<Rect> shapeWindows, bodyWindows, differenceWindows;
    if (deltaWindows) {
        // The delta reads the body where a mark is filled, or where a donor's copy is not
        // trusted: each blur's reach round those tiles is all it is made over.
        std::vector<Rect> read = tiles->filled;
        const auto untrusted = windowsWithAlphaAtMost(engine, donor, tiles->copied, 0.5f);
        read.insert(read.end(), untrusted.begin(), untrusted.end());
        shapeWindows = grownWindows(read, 0, W);
        const int reach = blurReach(shapeSigma);
        bodyWindows = grownWindows(shapeWindows, reach, W);
        differenceWindows = grownWindows(bodyWindows, reach, W);
        if (platform::diagnosticsEnabled())
            printLine("  heal body windows=%zu share=%.4f untrusted=%zu", shapeWindows.size(),
                      windowShare(differenceWindows, W), untrusted.size());
    }
    Image fill, donorFill;
    // Where the fill is read over the marks' windows.
    std::vector<Rect> fillWindows;
    if (deltaWindows) {
        fillWindows = *deltaWindows;
        if (!shapeWindows.empty())
            fillWindows.insert(fillWindows.end(), differenceWindows.begin(), differenceWindows.end());
        fillWindows = grownWindows(fillWindows, 0, W);
        fill =
            materializeWithin(engine, pushPullFinest(engine, fillPyramid, 3.0f), fillWindows, W, PixelFormat::RGBA16F);
        donorFill = materializeWithin(engine, pushPullFinest(engine, donorPyramid, 3.0f), *deltaWindows, W,
                                      PixelFormat::RGBA16F);
    } else {
        fill = fixed(engine, pushPullFinest(engine, fillPyramid, 3.0f), W, PixelFormat::RGBA16F);
        donorFill = fixed(engine, pushPullFinest(engine, donorPyramid, 3.0f), W, PixelFormat::RGBA16F);
    }
    // The levels are read no more (but where kept for the builds with spots).
    fillPyramid = donorPyramid = PushPullPyramid();
    timer.mark("fills");
    // The output pass takes a healed place's lightness detail finer than the texture sigma out of
    // the photograph's own blur in linear light and lays this delta over it: the delta's lightness
    // is made against the same low-pass, so at a hard edge (a mole's) the two meet without a
    // light or dark ring.
    // That lightness follows the analysis alone: made once, kept for the next build. Stored as
    // the half float the delta base stores it as, it comes out the same.
    auto& linearLightness = builder.healCaches().linearLightness;
    if (!linearLightness) {
        const Image linearBlur =
            ops.toLab(imaging::gaussianBlur(ops.fromLab(a.lab), std::max(0.5, ts), imaging::Border::replicate));
        linearLightness = fixed(engine, ops.channel(linearBlur, 0), W, PixelFormat::R16F);
    }
    // Its channels are stored halves already: over the marks' windows, the only place it is
    // read then, it is packed as it is read.
    Image deltaBase = solid(ops.applyOrEmpty(k.pack4,
                                             {*linearLightness, ops.channel(det.smoothed, 1),
                                              ops.channel(det.smoothed, 2), ops.channel(det.smoothed, 3)},
                                             W),
                            W);
    if (!deltaWindows) deltaBase = fixed(engine, deltaBase, W, PixelFormat::RGBA16F);
    // A filled mark's smooth body: its difference from the fill blurred at about a quarter of a
    // blemish's radius, sharpened once by what a second blur takes off (2 B − B(B)), so the
    // body's curvature and edge stay in it rather than in what the delta keeps (not where a fold
    // runs through the mark, below). The delta takes it out whole and keeps what lies round it
    // (the skin's texture) within the texture level.
    // Where a fold runs through a filled mark the body is not sharpened: the sharpening holds the
    // fold's fine relief under the mark too, and the mark took the fold's grain with it. The fill
    // carries the fold through the mark: a ring's mean across folds is a flat patch between them.
    const double foldReach = std::ceil(kFoldReach * a.faceScale);
    // The holes with the skin weight beside them: only skin is carried into a fill.
    const Image holesOnSkin = ops.applyOrEmpty(k.pack4, {extended, det.donorWeight, none, none}, W);
    const auto fold = ops.applyGeneral(
        k.healFold,
        {det.smoothed.clampedToExtent(), fill, holesOnSkin.clampedToExtent(), planTex.clampedToExtent(),
         float(foldReach)},
        W, kernels::exceptSecondMarginRegion(foldReach + 3));
    Image sharpening = ImageOps::constantGray(1, W);
    if (fold) {
        const Image along = blur(fold->cropped(W), shapeSigma);
        const Image carried = deltaWindows ? materializeWithin(engine, along, fillWindows, W, PixelFormat::RGBA16F)
                                           : fixed(engine, along, W, PixelFormat::RGBA16F);
        sharpening = ops.add(sharpening, ops.multiply(ops.channel(carried, 3), ImageOps::constantGray(-1, W)));
        // Off the line itself the carried skin counts only beside a line: on plain skin the
        // ring's mean is the better fill (a healed mole's edge left a pale ring otherwise).
        const Image besideALine = ops.gainClamp(ops.channel(carried, 3), kBesideALineGain);
        fill = ops.applyOrEmpty(k.applyDelta, {fill, ops.multiply(carried, besideALine)}, W);
    }
    const Image fillDifference = ops.add(deltaBase, ops.multiply(fill, ImageOps::constantGray(-1, W)));
    auto sharpened = [&](const Image& body) {
        return ops.add(body,
                       ops.multiply(ops.add(body, ops.multiply(blur(body, shapeSigma), ImageOps::constantGray(-1, W))),
                                    sharpening));
    };
    Image markShape = none;
    if (!deltaWindows) {
        const Image body = fixed(engine, blur(fixed(engine, fillDifference, W, PixelFormat::RGBA16F), shapeSigma), W,
                                 PixelFormat::RGBA16F);
        markShape = fixed(engine, sharpened(body), W, PixelFormat::RGBA16F);
    } else if (!shapeWindows.empty()) {
        const Image difference = materializeWithin(engine, fillDifference, differenceWindows, W, PixelFormat::RGBA16F);
        const Image body =
            materializeWithin(engine, blur(difference, shapeSigma), bodyWindows, W, PixelFormat::RGBA16F);
        markShape = materializeWithin(engine, sharpened(body), shapeWindows, W, PixelFormat::RGBA16F);
    }
    Image delta = solid(ops.applyOrEmpty(k.healDelta,
                                         {deltaBase, fill, donor, donorFill, extended, planTex, markShape,
                                          Vector(amount, 1, std::max(2 * a.textureRMS, kLeastTextureLevel), 0)},
                                         W),
                        W);
    float fieldCoverage = 0;
    // ---- The lesion-field correction.
    if (det.field) {
        readA.wait();
        if (readA.failure) std::rethrow_exception(readA.failure);
        const float tau = robustScale(readA.bitmap ? readA.bitmap->floatValues() : std::vector<float>{});
        if (startedB) {
            readB.wait();
            if (readB.failure) std::rethrow_exception(readB.failure);
            const auto v = engine::simd4FromArray(readB.bitmap ? readB.bitmap->floatValues() : std::vector<float>{});
            fieldCoverage = v[1] > 0.00001f ? v[0] / v[1] : 0.0f;
        }
        const double r = fieldRadius;
        Image grown = imaging::morphologyMaximumOfChannel(*fieldMask, 0, r);
        grown = blur(grown, 0.7 * r);
        delta = solid(
            ops.applyOrEmpty(k.fieldDelta,
                             {delta, det.smoothed, det.field->fine, *fieldFill, fill, *fieldMask, grown, *residualBlur,
                              det.field->crowd, Vector(amount, 2 * tau, 0, 0), Vector(0.15f, 0.3f, 0, 0)},
                             W),
            W);
        // What spreads from a lesion leaves a strand beside it as it was.
        if (strandCut)
            delta =
                ops.multiply(delta, ops.applyOrEmpty(k.spotMask, {ImageOps::constantGray(1, W), none, *strandCut}, W));
    }

    // ---- Bumps: raised texture flattened a little outside the marks.
    std::optional<Image> bumps;
    if (det.search && settings.bumps > 0.01) {
        if (!basis.bumps) basis.bumps = builder.makeBumps(basis.lowpass, det.weight, W);
        const auto [coarse, tau] = *basis.bumps;
        const float threshold = float(2.4 - 1.6 * settings.bumps) * tau;
        if (platform::diagnosticsEnabled())
            printLine("  bumps tau=%.5f threshold=%.5f textureSigma=%.2f", double(tau), double(threshold), ts);
        bumps = solid(ops.applyOrEmpty(k.bumps,
                                       {basis.lowpass, coarse, det.weight, frozen,
                                        Vector(threshold, float(0.5 * settings.bumps + 0.2), 0, 0)},
                                       W),
                      W);
    }

    // ---- The halo round isolated red marks, and evenness, unless the engine switched them off.
    // Both read the healed photograph several times: the delta so far is stored once. Over the
    // marks' windows it is kept in full float until the bumps are added, as one render would.
    if (!deltaWindows) {
        if (bumps) delta = ops.add(delta, *bumps);
        delta = fixed(engine, delta, W, PixelFormat::RGBA16F);
    } else if (bumps) {
        const Image marks = materializeWithin(engine, delta, *deltaWindows, W, PixelFormat::RGBAf);
        delta = fixed(engine, ops.applyOrEmpty(k.add, {marks, *bumps}, W), W, PixelFormat::RGBA16F);
    } else {
        delta = materializeWindows(engine, delta, *deltaWindows, W, PixelFormat::RGBA16F);
    }
    timer.mark("delta");
    // The fills the stored delta was made of are read no more: halo and evenness get their memory.
    fill = donor = donorFill = hw = deltaBase = Image();
    fieldFill.reset();
    residualBlur.reset();
    // The stored images the result is the sum of: the delta, the halo and evenness (an empty
    // image for a pass that adds nothing).
    std::vector<Image> parts = {delta, Image(), Image()};
    const engine::Degradation degradation = engine.degradation();
    if (a.hasFaces() && !degradation.disabled.count(engine::DegradableFeature::halo)) {
        const auto& closed = basis.closed;
        if (auto halo = builder.haloPass(
                delta, plan, settings.spots, det.weight,
                closed ? std::span<const std::uint8_t>(closed->bytes) : std::span<const std::uint8_t>(),
                closed ? closed->width : 0, closed ? closed->height : 0)) {
            parts[1] = *halo;
            delta = ops.add(delta, *halo);
        }
    }
    timer.mark("halo");
    if (det.search && (a.hasFaces() || a.skinFrame) && !degradation.disabled.count(engine::DegradableFeature::even)) {
        const Image source = fieldMask ? ops.maximum(extended, ops.channel(*fieldMask, 0)) : extended;
        parts[2] = builder.evenSkin(delta, settings, det.weight, source, decisions,
                                    {parts[0], parts[1], extended, fieldMask.value_or(Image())});
        delta = ops.add(delta, parts[2]);
        timer.mark("even");
    }

    // The stored delta is the result when neither pass adds to it.
    const bool added = !parts[1].isEmpty() || !parts[2].isEmpty();
    const Image summed = added ? summedDelta(builder, delta, parts) : delta;
    // The alpha carries the heal spots' strength: a dab removes what lies under it whole, whatever
    // strength the rest of the heal is shown at (at nine tenths, a tenth of a dark dot stayed as a
    // grey disc). Nothing else reads the alpha of the delta.
    const Image healDelta =
        fixed(engine,
              ops.applyOrEmpty(k.pack4, {ops.channel(summed, 0), ops.channel(summed, 1), ops.channel(summed, 2),
                                         det.healSpots.value_or(none)},
                               W),
              W, PixelFormat::RGBA16F);
    timer.mark("fill");

    // ---- The heal map, its seams smoothed. Only the compose pass reads it: a measurement build
    // leaves it clear.
    Image healMap = none;
    if (!builder.measuring()) {
        const Image mapRecipe = fieldMask && fieldOffTex
                                    ? ops.applyOrEmpty(k.fieldMap, {planTex, extended, *fieldMask, *fieldOffTex}, W)
                                    : ops.applyOrEmpty(k.healMap, {planTex, extended}, W);
        // Over spots' windows the seams read the map within 2 of each.
        const Image m = det.mapBase ? splicedMaterialize(engine, *det.mapBase, mapRecipe,
                                                         grownWindows(det.mapWindows, 2, W), PixelFormat::RGBA16F)
                                    : fixed(engine, mapRecipe, W, PixelFormat::RGBA16F);
        const auto seam = ops.applyGeneral(k.healSeam, {m.clampedToExtent()}, W);
        Image s = seam ? seam->cropped(W) : m;
        if (s.isEmpty()) s = m;
        healMap = det.mapBase ? splicedMaterialize(engine, *det.mapBase, s, det.mapWindows, PixelFormat::RGBA16F)
                              : fixed(engine, s, W, PixelFormat::RGBA16F);
    }
    timer.mark("map");

    if (platform::diagnosticsEnabled()) {
        const double f = 1 / std::max(0.000001, a.workScale);
        printLine("  heal plan components=%d donors=%d vetoed=%d meanCost=%.3f meanExtension=%.2f maxDistance=%.1f",
                  plan.components, plan.donors, plan.vetoed, double(plan.meanCost), double(plan.meanExtension),
                  double(plan.maxDistance));
        printLine("  heal field lesions=%d donors=%d coverage=%.5f", plan.fieldLesions, plan.fieldDonors,
                  double(fieldCoverage));
        for (const auto& d : plan.decisions) {
            const auto& t = d.traits;
            printLine(
                "  decision %s %s at %.0f,%.0f r=%.0f size=%.4f dark=%.3f red=%.3f brown=%.3f edge=%.2f relief=%.3f "
                "sectors=%.3f skin=%.2f keep=%.2f%s",
                std::string(settings::rawValue(d.kind)).c_str(), d.healed ? "healed" : "kept", (d.x + 0.5) * f,
                (d.y + 0.5) * f, d.radius * f, double(t.size), double(t.dark), double(t.red), double(t.brown),
                double(t.edge), double(t.relief), double(t.highlight - t.shadow), double(t.skin), double(t.keepShare),
                d.field ? " field" : "");
        }
        for (const auto& e : plan.fieldLog) {
            printLine(
                "  field %s at %.0f,%.0f r=%.0f n=%d elongation=%.2f minor=%.1f skin=%.2f split=%.3f dark=%.3f "
                "firm=%.2f",
                std::string(settings::rawValue(e.verdict)).c_str(), (e.x + 0.5) * f, (e.y + 0.5) * f, e.radius * f,
                e.pixels, double(e.elongation), e.minor * f, double(e.skin), double(e.split), double(e.dark),
                double(e.firm));
        }
    }

    CorrectionBuilder::HealResult result;
    result.key = key;
    result.delta = healDelta;
    result.map = healMap;
    result.maxDonor = plan.maxDistance;
    result.stats.blemishCoverage = plan.coverage;
    result.stats.blemishCount = plan.components;
    result.stats.keptMoles = int(keptMoleDecisions(decisions).size());
    result.stats.keptFreckles = int(keptFreckleDecisions(decisions).size());
    result.stats.protectedAreas = int(protectedDecisions(decisions).size());
    result.stats.fieldCoverage = fieldCoverage;
    result.stats.fieldLesions = plan.fieldLesions;
    result.decisions = decisions;
    return result;
}

}  // namespace detail

}  // namespace zr::corrections
