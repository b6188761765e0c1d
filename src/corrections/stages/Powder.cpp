// Powder: pores and small unevenness hidden, fine grain kept. The luminance is smoothed by two
// edge-keeping filters whose thresholds follow the skin's own noise, so the powder hides the
// texture between the grain and the pores and leaves edges and the grain itself alone.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "corrections/CorrectionBuilder.h"
#include "corrections/stages/SkinCaches.h"
#include "corrections/stages/SkinInterior.h"
#include "corrections/detail/FieldImages.h"
#include "corrections/stages/StageWindows.h"
#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"
#include "platform/SystemLog.h"

namespace zr::corrections {

using detail::fixed;
using imaging::Image;
using imaging::PixelFormat;
using imaging::Rect;
using imaging::Vector;

Image CorrectionBuilder::shapeWeight(const Image& image) const {
    return ops_.applyOrEmpty(engine_->kernels().shapeWeight, {image, analysis_.zones}, workRect());
}

namespace {

// The fade's reach against the coarse band.
constexpr double kInteriorReach = 1.2;

// K times how wholly skin lies round each pixel within the coarse blur's reach.
Image interiorWeight(const engine::ImageOps& ops, const Image& K, const Rect& W, double coarse) {
    const Image cover =
        ops.weightedBlur(firmSkin(ops, K), engine::ImageOps::constantGray(1, W), kInteriorReach * coarse);
    return ops.multiply(K, interiorOf(ops, cover, W));
}

}  // namespace

std::optional<Image> CorrectionBuilder::buildPowder(const Image& healDelta, const Key& healKey) {
    if (!analysis_.hasFaces() && !analysis_.skinFrame) return std::nullopt;
    auto& cache = skinCaches().powder;
    if (cache && cache->key == healKey) return cache->delta;

    const auto& k = engine_->kernels();
    const Rect W = workRect();
    const double F = analysis_.faceScale, T = analysis_.textureSigma;
    const double fine = std::max(F / 230, 1.6 * T), coarse = std::max(F / 75, 4 * T);

    // After a spot edit every fixed image is rendered over what changed alone, set into the last
    // build's; the guided filters and the result too unless the noise moved (it scales them).
    Rebuild* rebuilt = rebuild();
    // The fixed images are taken out of the cache (a failure keeps its layer), and each is let go
    // as soon as its successor is set: a windowed build holds one of them beside the new ones,
    // not the whole last set, and a whole build none.
    std::optional<SkinCaches::Powder::Images> lastImages;
    if (cache) lastImages = std::exchange(cache->images, std::nullopt);
    const std::optional<SkinCaches::Powder> last = cache;
    SkinCaches::Powder::Images* kept =
        rebuilt && last && last->key == rebuilt->previousKey && lastImages ? &*lastImages : nullptr;
    if (!kept) lastImages.reset();
    const bool keeps = keepsStageImages();
    auto fix = [&](const Image& recipe, const std::optional<Image>& previous, PixelFormat format) {
        if (!kept) return fixed(*engine_, recipe, W, format);
        imaging::ChangedImage c = refixChanged(*engine_, previous, recipe, rebuilt->changes, W, format,
                                               rebuildWindowShare());
        rebuilt->changes.push_back(c);
        return c.image;
    };
    auto keptImage = [&](Image SkinCaches::Powder::Images::*member) {
        return kept ? std::optional<Image>(std::exchange((*kept).*member, Image())) : std::nullopt;
    };
    using Images = SkinCaches::Powder::Images;

    auto& weight = skinCaches().powderWeight;
    if (!weight) weight = fixed(*engine_, shapeWeight(ops_.channel(analysis_.maps, 0)), W, PixelFormat::R16F);
    const Image K = *weight;
    const Image D = ops_.applyOrEmpty(k.applyDelta, {analysis_.lab, healDelta}, W);
    const Image Bs = fix(ops_.weightedBlur(D, K, T), keptImage(&Images::smooth), PixelFormat::RGBA16F);
    const Image L = ops_.channel(Bs, 0);
    const Image Bf = fix(ops_.weightedBlur(Bs, K, fine), keptImage(&Images::fine), PixelFormat::RGBA16F);
    const Image Q = fix(ops_.applyOrEmpty(k.bandSquare, {Bs, Bf, K}, W), keptImage(&Images::squares),
                        PixelFormat::RGBA16F);

    float tau0 = 0;
    std::optional<Image> probe;
    if (keeps) {
        const Rect R = noiseProbeRect(Q.extent());
        probe = kept ? refixChanged(*engine_, std::exchange(kept->probe, Image()),
                                    engine::ImageOps::stretchToRect(Q, R), rebuilt->changes, R, PixelFormat::RGBA32F,
                                    rebuildWindowShare())
                           .image
                     : fixed(*engine_, engine::ImageOps::stretchToRect(Q, R), R, PixelFormat::RGBA32F);
        tau0 = noiseScale(Q, *probe).tauL;
    } else {
        tau0 = noiseScale(Q).tauL;
    }
    float tau = std::max(0.002f, tau0);
    if (smallImages_ && kept && withinThresholdDrift(kept->tau, tau)) tau = kept->tau;
    // Another noise changes every pixel of what follows: rendered whole then.
    if (kept && kept->tau != tau) kept = nullptr;
    if (!kept) {
        rebuilt = nullptr;
        lastImages.reset();
    }

    const double epsFine = (3.2 * double(tau)) * (3.2 * double(tau));
    const double epsCoarse = (5 * double(tau)) * (5 * double(tau));
    const Image Gf = fix(ops_.guidedFilter(L, L, fine, float(epsFine)), keptImage(&Images::guidedFine),
                         PixelFormat::R16F);
    const Image Gc = fix(ops_.guidedFilter(Gf, Gf, coarse, float(epsCoarse)), keptImage(&Images::guidedCoarse),
                         PixelFormat::R16F);
    const Image Cf = ops_.weightedBlur(Bs, K, fine);
    const Image Cc = ops_.weightedBlur(Bs, K, 0.8 * coarse);

    // The layer fades where the coarse blurs' reach is not all skin.
    auto& interior = skinCaches().powderInterior;
    if (!interior) interior = fixed(*engine_, interiorWeight(ops_, K, W, coarse), W, PixelFormat::R16F);
    const Vector V1(0.8f * tau, 0.18f, tau, 0.2f);
    const Vector V2(10 * tau, 18 * tau, 0.9f, 0);
    const Image P = fix(ops_.applyOrEmpty(k.powder, {Bs, Gf, Gc, Cf, Cc, *interior, V1, V2}, W),
                        kept ? std::optional<Image>(last->delta) : std::nullopt, PixelFormat::RGBA16F);

    if (platform::diagnosticsEnabled()) {
        char line[120];
        std::snprintf(line, sizeof line, "  powder tau=%.4f fine=%.2f coarse=%.2f%s", double(tau0), fine, coarse,
                      kept ? " windowed" : "");
        platform::printDiagnosticLine(line);
    }
    if (kept) rebuilt->windowed = true;
    cache = SkinCaches::Powder{healKey, P, std::nullopt};
    if (keeps && probe) cache->images = SkinCaches::Powder::Images{Bs, Bf, Q, *probe, Gf, Gc, tau};
    return P;
}

// The powder stage's entry in the builder's table.
std::optional<Image> powderStage(StageContext& context, const Image& healDelta, const CorrectionBuilder::Key& healKey) {
    return context.builder.buildPowder(healDelta, healKey);
}

}  // namespace zr::corrections
