#include "compose/ComposePass.h"

#include "compose/ComposeParameters.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/ImageOps.h"
#include "engine/KernelFaults.h"
#include "platform/imaging/Filters.h"

namespace zr::compose {

using imaging::Image;
using imaging::Rect;

Image composeCorrections(const Image& source, const std::optional<Image>& base, const analysis::PhotoAnalysis& analysis,
                         const corrections::WorkCorrections& corrections, const settings::DavurodSettings& settings,
                         const engine::DavurodEngine& engine, double scale) {
    // The settings are already effective: the caller read the degradation once for the build
    // and this pass.
    if (!settings.hasEffect()) return source;

    const ComposeParameters q = ComposeParameters::make(settings, analysis, corrections, scale);
    const Rect extent = source.extent();
    const Image blurred = base ? *base : imaging::gaussianBlur(source, q.baseSigma, imaging::Border::replicate);

    const engine::ImageOps ops(engine);
    const auto& k = engine.kernels();
    const Rect work(0, 0, analysis.workSize.width, analysis.workSize.height);
    const auto& c = corrections;
    Image merged = ops.apply(k.combine,
                             {c.heal, c.matte, c.dodgeBurn, c.skinTone, c.volume, c.fabric, c.skin,
                              imaging::Vector(float(q.heal), float(q.mattify), float(q.dodgeBurn), float(q.skinTone)),
                              imaging::Vector(float(q.volume), float(q.fabric), float(q.heal), 0)},
                             work);
    if (q.powder > 0.001 && c.powder) merged = ops.apply(k.powderMix, {merged, *c.powder, float(q.powder)}, work);

    const imaging::RoiCallback roi = [pad = q.pad, W = q.workToOutput, work](int index, const Rect& r) {
        return composeRegionOfInterest(index, r, pad, W, work);
    };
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
