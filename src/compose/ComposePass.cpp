/*
 * Builds the kernel chain that lays the correction layers over a photograph.
 * ComposeParameters::make supplies the numbers; the layers are merged at working resolution, then
 * a general kernel joins that merge, the source and its blurred copy with the remaining maps. An
 * input's position in that kernel's list is the index the region callback answers for, so the two
 * must change together. When the pass blurs the base itself, baseReadersOf narrows the part asked
 * for; a base handed in skips that search.
 */
#include "compose/ComposePass.h"

#include "compose/ComposeParameters.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/ImageOps.h"
#include "engine/KernelFaults.h"
#include "platform/imaging/Filters.h"
#include "platform/imaging/RegionReads.h"

namespace zr::compose {

using imaging::Image;
using imaging::Rect;

namespace {

// Work pixels a side of the squares the maps are searched in for values.
constexpr int kReaderTile = 16;

}  // namespace

// A map is searched only when a strength that uses it is above zero, so one that is switched off
// cannot force the fallback. An empty list and nullopt differ: with no tile found the base is not
// read at all, while nullopt leaves it read over the whole padded region.
std::optional<std::vector<Rect>> baseReadersOf(const ComposeParameters& q, const corrections::WorkCorrections& c) {
    std::vector<imaging::PixelRect> work;
    auto add = [&](const Image& map) {
        const auto tiles = imaging::tilesHolding(map, 0.0f, 0, kReaderTile);
        if (tiles) work.insert(work.end(), tiles->begin(), tiles->end());
        return tiles.has_value();
    };
    const bool regionsUsed = q.eyeWhitesVector[0] > 0 || q.eyeBrillianceVector[0] > 0 || q.teethVector[0] > 0 ||
                             q.backdropVector[0] > 0;
    if (q.healVector[1] > 0 && !add(c.healMap)) return std::nullopt;
    if (regionsUsed && !add(c.regions)) return std::nullopt;
    // With W = 0.5, a tile over work columns 32 to 48 becomes output columns 64 to 96, widened by
    // 1 / 0.5 + 3 = 5 to 59 to 101.
    return baseReaders(work, q.workToOutput);
}

namespace {

Image mergedLayers(const ComposeParameters& q, const analysis::PhotoAnalysis& analysis,
                   const corrections::WorkCorrections& c, const engine::DavurodEngine& engine) {
    const engine::ImageOps ops(engine);
    const auto& k = engine.kernels();
    const Rect work(0, 0, analysis.workSize.width, analysis.workSize.height);
    Image merged = ops.apply(k.combine,
                             {c.heal, c.matte, c.dodgeBurn, c.skinTone, c.volume, c.fabric, c.skin,
                              imaging::Vector(float(q.heal), float(q.mattify), float(q.dodgeBurn), float(q.skinTone)),
                              imaging::Vector(float(q.volume), float(q.fabric), float(q.heal), 0)},
                             work);
    // Powder goes over the already combined layers; its layer can be absent even at a positive
    // strength, so both are tested before the dereference.
    if (q.powder > 0.001 && c.powder) merged = ops.apply(k.powderMix, {merged, *c.powder, float(q.powder)}, work);
    return merged;
}

}  // namespace

Image mergedCorrections(const analysis::PhotoAnalysis& analysis, const corrections::WorkCorrections& corrections,
                        const settings::DavurodSettings& settings, const engine::DavurodEngine& engine) {
    // The strengths of the merge do not depend on the output scale.
    return mergedLayers(ComposeParameters::make(settings, analysis, corrections, 1), analysis, corrections, engine);
}

Image composeCorrections(const Image& source, const std::optional<Image>& base, const analysis::PhotoAnalysis& analysis,
                         const corrections::WorkCorrections& corrections, const settings::DavurodSettings& settings,
                         const engine::DavurodEngine& engine, double scale, const std::optional<Image>& given) {
    // The settings are already effective: the caller read the degradation once for the build
    // and this pass.
    if (!settings.hasEffect()) return source;

    // A workScale of 0.5 at scale 1 gives W = 0.5, and a textureSigma of 2 becomes a blur of 4
    // output pixels. At scale 0.5, W is 1 and the blur 2, so it spans the same part of the
    // picture.
    const ComposeParameters q = ComposeParameters::make(settings, analysis, corrections, scale);
    const Rect extent = source.extent();
    const Image blurred = base ? *base : imaging::gaussianBlur(source, q.baseSigma, imaging::Border::replicate);
    // A base blurred here is blurred only where it is read.
    std::optional<std::vector<Rect>> readers;
    if (!base) readers = baseReadersOf(q, corrections);

    const engine::ImageOps ops(engine);
    const auto& k = engine.kernels();
    const Rect work(0, 0, analysis.workSize.width, analysis.workSize.height);
    const auto& c = corrections;
    const Image merged = given ? *given : mergedLayers(q, analysis, corrections, engine);

    // Captured by value because the callback is needed when the recipe is rendered, after these
    // locals are gone; readers is moved from and must not be used below.
    const imaging::RoiCallback roi = [pad = q.pad, W = q.workToOutput, work,
                                      readers = std::move(readers)](int index, const Rect& r) {
        // The source is read at every pixel and, like the base, round those that read the base.
        if (index == 0 && readers && !r.isInfinite()) return r.united(composeBaseRegion(r, pad, *readers));
        if (index == 1 && readers) return composeBaseRegion(r, pad, *readers);
        return composeRegionOfInterest(index, r, pad, W, work);
    };
    // Inputs are clamped because a region at the picture's edge is read up to pad pixels outside
    // it.
    std::optional<Image> out =
        ops.applyGeneral(k.compose,
                         {source.clampedToExtent(), blurred.clampedToExtent(), merged.clampedToExtent(),
                          c.healMap.clampedToExtent(), c.regions.clampedToExtent(), c.backdrop.clampedToExtent(),
                          analysis.lab.clampedToExtent(), float(q.workToOutput), q.healVector, q.eyeWhitesVector,
                          q.eyeBrillianceVector, q.teethVector, q.backdropVector, q.dustVector, q.grain},
                         extent, roi);
    if (!out) {
        if (const auto faults = engine::KernelFaults::current()) faults->record("zr_compose");
        throw engine::EngineError::kernelFailed("zr_compose");
    }
    return out->cropped(extent);
}

}  // namespace zr::compose
