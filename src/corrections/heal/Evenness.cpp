// Evenness: after the marks are healed, blotchy low-frequency unevenness of the skin is evened
// toward a robust coarse reference estimated at reduced size, with features, edges, protected
// and kept marks and the areas already healed spared.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/MaskCanvas.h"
#include "corrections/CorrectionBuilder.h"
#include "corrections/heal/HealCaches.h"
#include "corrections/detail/FieldImages.h"
#include "engine/DavurodEngine.h"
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

// The maximum of the image's first channel over a disc of the radius, edges repeated, as
// (m, m, m, 1): the masks dilated here are grey or read for that channel alone.
Image dilated(const Image& image, double radius, const Rect& rect) {
    return imaging::morphologyMaximumOfChannel(image, 0, radius).cropped(rect);
}

Image solid(const Image& image, const Rect& rect) { return image.isEmpty() ? clear(rect) : image; }

}  // namespace

Image CorrectionBuilder::evenSkin(const Image& delta, const settings::HealSettings& heal, const Image& weights,
                                  const Image& source, const std::vector<HealDecision>& decisions) {
    const auto& k = engine_->kernels();
    const auto& a = analysis_;
    const Rect W = workRect();
    const double fs = a.faceScale, ts = a.textureSigma;
    const double f = std::max(1.0, std::floor(fs / 120));
    const Rect small(0, 0, std::max(std::round(W.width / f), 16.0), std::max(std::round(W.height / f), 16.0));

    // 1–3. The skin weight, the healed photograph and its fine-texture-free base. The weights
    // read the heal weight alone, so they are kept while it is the same image.
    const std::string degradation = engine_->degradation().cacheKey();
    auto& kept = healCaches().evenWeights;
    if (!kept || !(kept->weight == weights) || kept->bodyToo != heal.bodyToo || kept->degradation != degradation) {
        Image skin = ops_.channel(weights, 0);
        if (!heal.bodyToo) skin = ops_.multiply(skin, ops_.channel(a.maps, 1));
        const Image skinW = fixed(*engine_, skin, W, PixelFormat::R16F);
        const Image smallW = fixed(*engine_, ImageOps::stretchToRect(skinW, small), small, PixelFormat::R16F);
        kept = EvenSkinWeights{weights, heal.bodyToo, degradation, skinW, smallW};
    }
    Image skinW = kept->skin;
    const Image smallW = kept->small;
    if (healCachesSingleUse_) kept.reset();
    const Image applied =
        fixed(*engine_, solid(ops_.applyOrEmpty(k.applyDelta, {a.lab, delta}, W), W), W, PixelFormat::RGBA16F);
    Image base =
        fixed(*engine_, ops_.weightedBlur(applied, skinW, std::max(3 * ts, fs / 110)), W, PixelFormat::RGBA16F);

    // 4–6. The robust coarse reference at reduced size, re-estimated from the pixels it trusts.
    const Image smallBase = fixed(*engine_, ImageOps::stretchToRect(base, small), small, PixelFormat::RGBA16F);
    const double sigmaS = fs / 14 / f;
    Image coarse = fixed(*engine_, ops_.weightedBlur(smallBase, smallW, sigmaS), small, PixelFormat::RGBA16F);
    for (int pass = 0; pass < 3; ++pass) {
        const Image trust =
            solid(ops_.applyOrEmpty(k.evenTrust, {smallBase, coarse, smallW, Vector(0.006f, 0.02f, 0.012f, 0)}, small),
                  small);
        coarse = fixed(*engine_, ops_.weightedBlur(smallBase, trust, sigmaS), small, PixelFormat::RGBA16F);
    }

    // 7–11. What evenness must not touch. The features' part depends on the analysis alone and
    // is kept; half-float rounding keeps order, so the maximum taken with it later is unchanged.
    auto& features = healCaches().evenFeatures;
    if (!features) {
        const Image z0 = ops_.gainClamp(blur(ops_.channel(a.zones, 0), fs / 70), 2.5f);
        const Image z1 = ops_.gainClamp(blur(ops_.channel(a.zones, 1), fs / 25), 2.5f);
        Image zoneMask = ops_.maximum(z0, z1);
        zoneMask = ops_.maximum(zoneMask, ops_.gainClamp(cachedGuardMask(), 1.5f));
        const Image eyeChannels = ops_.maximum(ops_.channel(a.eyes, 0), ops_.channel(a.eyes, 1));
        features =
            fixed(*engine_, ops_.maximum(zoneMask, ops_.maximum(eyeChannels, makeEyeMask())), W, PixelFormat::R16F);
    }
    const double es = std::max(2.5 * ts, fs / 160);
    const Image soft = blur(applied, es);
    const Image edge = solid(ops_.applyOrEmpty(k.evenEdge, {applied, soft, Vector(0.04f, 0.08f, 0, 0)}, W), W);
    // The edges' wide dilation and blur run on a grid reduced while the radius keeps three of
    // its pixels; a block maximum first keeps the thin edges.
    const double re = fs / 50;
    const int ge = reducedGrids_ ? int(std::clamp(std::floor(re / 3), 1.0, 4.0)) : 1;
    Image edgeGrown;
    if (ge == 1) {
        edgeGrown = blur(dilated(edge, re, W), fs / 60);
    } else {
        const Rect G(0, 0, std::max(16.0, std::round(W.width / ge)), std::max(16.0, std::round(W.height / ge)));
        const auto reduced = ops_.applyGeneral(k.maxReduce, {edge.clampedToExtent(), float(ge)}, G);
        const double toG = G.width / W.width;
        edgeGrown = ImageOps::stretchToRect(
            blur(dilated(solid(reduced ? reduced->cropped(G) : clear(G), G), re * toG, G), fs / 60 * toG), W);
    }
    const Image edgeMask = ops_.gainClamp(edgeGrown, 2.0f);
    const double v = std::max(2.0, fs / 90);
    const Image sourceD = blur(dilated(source, v, W), 0.6 * v);
    const Image protect = ops_.maximum(*features, ops_.maximum(edgeMask, drawEvenDecisionMask(decisions)));
    // The excess reads only the first two channels.
    Image packed = fixed(*engine_, ops_.applyOrEmpty(k.pack4, {protect, sourceD, sourceD, sourceD}, protect.extent()),
                         W, PixelFormat::RG16F);

    // 12–14. The excess over the reference, and its broad part.
    const Image excess = fixed(
        *engine_,
        ops_.applyOrEmpty(k.evenExcess,
                          {base, ImageOps::stretchToRect(coarse, W), skinW, packed, Vector(0.5f, 0.4f, 0.8f, 0)}, W),
        W, PixelFormat::RGBA16F);
    // Only the excess is read from here on.
    skinW = base = packed = Image();
    const Image smooth =
        fixed(*engine_, ImageOps::stretchToRect(blur(ImageOps::stretchToRect(excess, small), 0.125 * fs / f), W), W,
              PixelFormat::RGBA16F);
    if (platform::diagnosticsEnabled()) {
        char line[96];
        std::snprintf(line, sizeof line, "  even sigma=%.1f factor=%.0f", sigmaS, f);
        platform::printDiagnosticLine(line);
    }

    // 15–17. The correction, softened.
    const Image d = ops_.applyOrEmpty(
        k.evenDelta,
        {excess, smooth, Vector(0.004f, 0.01f, 0.07f, 0.11f), Vector(1.5f, 2.6f, 0.014f, float(heal.amount))}, W);
    return fixed(*engine_, blur(solid(d, W), std::max(2 * ts, fs / 200)), W, PixelFormat::RGBA16F);
}

Image CorrectionBuilder::drawEvenDecisionMask(const std::vector<HealDecision>& decisions) const {
    const Rect W = workRect();
    std::vector<const HealDecision*> selected;
    for (const auto& d : decisions) {
        const bool keptMark = d.outcome == HealDecision::Outcome::kept &&
                              (d.kind == HealDecision::Kind::mole || d.kind == HealDecision::Kind::freckle);
        if (d.outcome == HealDecision::Outcome::protected_ || keptMark) selected.push_back(&d);
    }
    if (selected.empty()) return clear(W);
    auto canvas = analysis::MaskCanvas::make(int(W.width), int(W.height));
    if (!canvas) return clear(W);
    const double L = std::max(W.width, W.height);
    for (const HealDecision* d : selected) {
        const double scale = d->outcome == HealDecision::Outcome::protected_ ? d->radius / 0.62 : d->radius * 1.8;
        const double R = std::max(2.0, scale * L + 2);
        if (R > 0.2) canvas->fillEllipse({d->x * W.width, d->y * W.height}, R, R, 0, 1);
    }
    return blur(canvas->makeImage(), 1.5);
}

}  // namespace zr::corrections
