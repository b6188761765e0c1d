// Powder: pores and small unevenness hidden, fine grain kept. The luminance is smoothed by two
// edge-keeping filters whose thresholds follow the skin's own noise, so the powder hides the
// texture between the grain and the pores and leaves edges and the grain itself alone.
#include <algorithm>
#include <cstdio>

#include "corrections/CorrectionBuilder.h"
#include "corrections/stages/SkinCaches.h"
#include "corrections/detail/FieldImages.h"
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

std::optional<Image> CorrectionBuilder::buildPowder(const Image& healDelta, const Key& healKey) {
    if (!analysis_.hasFaces() && !analysis_.skinFrame) return std::nullopt;
    auto& cache = skinCaches().powder;
    if (cache && cache->key == healKey) return cache->delta;

    const auto& k = engine_->kernels();
    const Rect W = workRect();
    const double F = analysis_.faceScale, T = analysis_.textureSigma;
    const double fine = std::max(F / 230, 1.6 * T), coarse = std::max(F / 75, 4 * T);

    const Image K = fixed(*engine_, shapeWeight(ops_.channel(analysis_.maps, 0)), W, PixelFormat::R16F);
    const Image D = ops_.applyOrEmpty(k.applyDelta, {analysis_.lab, healDelta}, W);
    const Image Bs = fixed(*engine_, ops_.weightedBlur(D, K, T), W, PixelFormat::RGBA16F);
    const Image L = ops_.channel(Bs, 0);
    const Image Bf = fixed(*engine_, ops_.weightedBlur(Bs, K, fine), W, PixelFormat::RGBA16F);
    const Image Q = fixed(*engine_, ops_.applyOrEmpty(k.bandSquare, {Bs, Bf, K}, W), W, PixelFormat::RGBA16F);

    const float tau0 = noiseScale(Q).first;
    const float tau = std::max(0.002f, tau0);

    const double epsFine = (3.2 * double(tau)) * (3.2 * double(tau));
    const double epsCoarse = (5 * double(tau)) * (5 * double(tau));
    const Image Gf = fixed(*engine_, ops_.guidedFilter(L, L, fine, float(epsFine)), W, PixelFormat::R16F);
    const Image Gc = fixed(*engine_, ops_.guidedFilter(Gf, Gf, coarse, float(epsCoarse)), W, PixelFormat::R16F);
    const Image Cf = ops_.weightedBlur(Bs, K, fine);
    const Image Cc = ops_.weightedBlur(Bs, K, 0.8 * coarse);

    const Vector V1(0.8f * tau, 0.18f, tau, 0.2f);
    const Vector V2(10 * tau, 18 * tau, 0.9f, 0);
    const Image P =
        fixed(*engine_, ops_.applyOrEmpty(k.powder, {Bs, Gf, Gc, Cf, Cc, K, V1, V2}, W), W, PixelFormat::RGBA16F);

    if (platform::diagnosticsEnabled()) {
        char line[120];
        std::snprintf(line, sizeof line, "  powder tau=%.4f fine=%.2f coarse=%.2f", double(tau0), fine, coarse);
        platform::printDiagnosticLine(line);
    }
    cache = SkinCaches::Powder{healKey, P};
    return P;
}

// The powder stage's entry in the builder's table.
std::optional<Image> powderStage(StageContext& context, const Image& healDelta, const CorrectionBuilder::Key& healKey) {
    return context.builder.buildPowder(healDelta, healKey);
}

}  // namespace zr::corrections
