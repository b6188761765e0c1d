// Evenness: after the marks are healed, blotchy low-frequency unevenness of the skin is evened
// toward a robust coarse reference estimated at reduced size, with features, edges, protected
// and kept marks and the areas already healed spared.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "analysis/MaskCanvas.h"
#include "corrections/CorrectionBuilder.h"
#include "corrections/heal/HealCaches.h"
#include "corrections/heal/HealSpotWindow.h"
#include "corrections/stages/StageWindows.h"
#include "corrections/detail/FieldImages.h"
#include "corrections/heal/detail/AtOnce.h"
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

bool sparesDecision(const HealDecision& d) {
    const bool keptMark = d.outcome == HealDecision::Outcome::kept &&
                          (d.kind == HealDecision::Kind::mole || d.kind == HealDecision::Kind::freckle);
    return d.outcome == HealDecision::Outcome::protected_ || keptMark;
}

// The radius in working pixels of the disc drawEvenDecisionMask draws for the decision.
double sparedRadius(const HealDecision& d, const Rect& work) {
    const double L = std::max(work.width, work.height);
    const double scale = d.outcome == HealDecision::Outcome::protected_ ? d.radius / 0.62 : d.radius * 1.8;
    return std::max(2.0, scale * L + 2);
}

// The blur that softens the spared discs.
constexpr double kSparedSoftness = 1.5;

// The discs drawEvenDecisionMask draws, in working pixels (y up).
std::vector<EvenSpared> evenSpared(const std::vector<HealDecision>& decisions, const Rect& W) {
    std::vector<EvenSpared> out;
    for (const auto& d : decisions)
        if (sparesDecision(d)) out.push_back({d.x * W.width, d.y * W.height, sparedRadius(d, W)});
    return out;
}

// The rectangles round the discs one list draws and the other does not, as far as the mask's
// pixels can differ.
std::vector<imaging::PixelRect> sparedChanges(const std::vector<EvenSpared>& before,
                                              const std::vector<EvenSpared>& after, const Rect& W) {
    const imaging::PixelRect bounds = imaging::PixelRect::fromRect(W);
    std::vector<imaging::PixelRect> rects;
    auto add = [&](const EvenSpared& disc) {
        // The disc, a pixel of edge smoothing and one of rounding, and the blur's reach.
        const double r = disc.radius + 2 + blurReach(kSparedSoftness);
        const double cx = W.x + disc.x, cy = W.y + disc.y;
        if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) {
            rects.push_back(bounds);
            return;
        }
        const int x0 = int(std::floor(cx - r)), y0 = int(std::floor(cy - r));
        const int x1 = int(std::ceil(cx + r)), y1 = int(std::ceil(cy + r));
        const imaging::PixelRect rect = imaging::PixelRect{x0, y0, x1 - x0, y1 - y0}.intersected(bounds);
        if (!rect.isEmpty()) rects.push_back(rect);
    };
    for (const auto& disc : before)
        if (std::find(after.begin(), after.end(), disc) == after.end()) add(disc);
    for (const auto& disc : after)
        if (std::find(before.begin(), before.end(), disc) == before.end()) add(disc);
    return unitedRects(std::move(rects));
}

}  // namespace

Image CorrectionBuilder::evenSkin(const Image& delta, const settings::HealSettings& heal, const Image& weights,
                                  const Image& source, const std::vector<HealDecision>& decisions,
                                  const std::vector<Image>& stored) {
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

    // After an edit (a spot) the last build's images are the base each fixed image is set into,
    // rendered over the tiles that read what changed since.
    const std::vector<EvenSpared> spared = evenSpared(decisions, W);
    auto& lastKept = healCaches().even;
    std::optional<EvenImages> last = std::move(lastKept);
    lastKept.reset();
    std::vector<imaging::ChangedImage> changes;
    const Image decisionMask = drawEvenDecisionMask(decisions);
    bool windowed = !stored.empty() && last && healCaches().evenWindows && last->weight == weights &&
                    last->bodyToo == heal.bodyToo && last->amount == heal.amount &&
                    last->degradation == degradation && last->stored.size() == stored.size();
    for (std::size_t i = 0; windowed && i < stored.size(); ++i) {
        const Image& before = last->stored[i];
        const Image& now = stored[i];
        if (before.isEmpty() || now.isEmpty()) {
            windowed = before.isEmpty() && now.isEmpty();
            continue;
        }
        const auto tiles = imaging::differingTiles(before, now, kRebuildTile);
        if (!tiles) windowed = false;
        else if (!tiles->empty()) changes.push_back({now, *tiles});
    }
    if (windowed && !(last->spared == spared)) {
        const std::vector<imaging::PixelRect> discs = sparedChanges(last->spared, spared, W);
        if (!discs.empty()) changes.push_back({decisionMask, discs});
    }
    healCaches().evenWindowed = windowed;
    // Each last image is let go as soon as its successor is set, so a windowed build holds one
    // of them beside the new ones rather than the whole last set; a whole build reads none.
    if (!windowed) last.reset();
    auto lastOf = [](Image& slot) { return std::optional<Image>(std::exchange(slot, Image())); };
    EvenImages made;
    auto fix = [&](const Image& recipe, Image EvenImages::*previous, const Rect& extent, PixelFormat format) {
        if (!windowed) return fixed(*engine_, recipe, extent, format);
        imaging::ChangedImage c = refixChanged(*engine_, lastOf((*last).*previous), recipe, changes, extent, format,
                                               rebuildWindowShare());
        changes.push_back(c);
        return c.image;
    };

    made.applied = fix(solid(ops_.applyOrEmpty(k.applyDelta, {a.lab, delta}, W), W), &EvenImages::applied, W,
                       PixelFormat::RGBA16F);
    const Image& applied = made.applied;
    // The coarse reference (4–6) and what evenness must not touch (7–11) read nothing of each
    // other: each alone leaves most workers idle between its passes, so a whole build fixes them
    // at once. A windowed one keeps their order, as each window reads what the ones before changed.
    const double sigmaS = fs / 14 / f;
    Image base, coarse, packed;
    auto reference = [&] {
        made.base = fix(ops_.weightedBlur(applied, skinW, std::max(3 * ts, fs / 110)), &EvenImages::base, W,
                        PixelFormat::RGBA16F);
        base = made.base;

        // 4–6. The robust coarse reference at reduced size, re-estimated from the pixels it trusts.
        made.smallBase = fix(ImageOps::stretchToRect(base, small), &EvenImages::smallBase, small, PixelFormat::RGBA16F);
        const Image& smallBase = made.smallBase;
        auto fixCoarse = [&](const Image& recipe, std::size_t pass) {
            if (!windowed) return fixed(*engine_, recipe, small, PixelFormat::RGBA16F);
            imaging::ChangedImage c = refixChanged(*engine_, lastOf(last->coarse[pass]), recipe, changes, small,
                                                   PixelFormat::RGBA16F, rebuildWindowShare());
            changes.push_back(c);
            return c.image;
        };
        made.coarse[0] = fixCoarse(ops_.weightedBlur(smallBase, smallW, sigmaS), 0);
        for (std::size_t pass = 1; pass < made.coarse.size(); ++pass) {
            const Image trust = solid(
                ops_.applyOrEmpty(k.evenTrust,
                                  {smallBase, made.coarse[pass - 1], smallW, Vector(0.006f, 0.02f, 0.012f, 0)}, small),
                small);
            made.coarse[pass] = fixCoarse(ops_.weightedBlur(smallBase, trust, sigmaS), pass);
        }
        coarse = made.coarse.back();
    };
    auto untouched = [&] {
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
        const Image protect = ops_.maximum(*features, ops_.maximum(edgeMask, decisionMask));
        // The excess reads only the first two channels.
        made.packed = fix(ops_.applyOrEmpty(k.pack4, {protect, sourceD, sourceD, sourceD}, protect.extent()),
                          &EvenImages::packed, W, PixelFormat::RG16F);
        packed = made.packed;
    };
    if (windowed) {
        reference();
        untouched();
    } else {
        detail::atOnce(reference, untouched);
    }

    // 12–14. The excess over the reference, and its broad part.
    made.excess = fix(
        ops_.applyOrEmpty(k.evenExcess,
                          {base, ImageOps::stretchToRect(coarse, W), skinW, packed, Vector(0.5f, 0.4f, 0.8f, 0)}, W),
        &EvenImages::excess, W, PixelFormat::RGBA16F);
    const Image& excess = made.excess;
    // Only the excess is read from here on. A build that keeps nothing for the next lets the
    // rest go before the last full-size images are made, which then reuse their memory.
    const bool keepsImages = !stored.empty() && keepsRebuildImages() && !healCachesSingleUse_;
    skinW = base = packed = coarse = Image();
    if (!keepsImages) {
        made.applied = made.base = made.packed = made.smallBase = Image();
        for (Image& pass : made.coarse) pass = Image();
    }
    made.smooth = fix(ImageOps::stretchToRect(blur(ImageOps::stretchToRect(excess, small), 0.125 * fs / f), W),
                      &EvenImages::smooth, W, PixelFormat::RGBA16F);
    if (platform::diagnosticsEnabled()) {
        char line[96];
        std::snprintf(line, sizeof line, "  even sigma=%.1f factor=%.0f", sigmaS, f);
        platform::printDiagnosticLine(line);
    }

    // 15–17. The correction, softened.
    const Image d = ops_.applyOrEmpty(
        k.evenDelta,
        {excess, made.smooth, Vector(0.004f, 0.01f, 0.07f, 0.11f), Vector(1.5f, 2.6f, 0.014f, float(heal.amount))}, W);
    made.result = fix(blur(solid(d, W), std::max(2 * ts, fs / 200)), &EvenImages::result, W, PixelFormat::RGBA16F);
    const Image result = made.result;
    if (keepsImages) {
        made.weight = weights;
        made.bodyToo = heal.bodyToo;
        made.amount = heal.amount;
        made.degradation = degradation;
        made.stored = stored;
        made.spared = spared;
        lastKept = std::move(made);
    }
    return result;
}

Image CorrectionBuilder::drawEvenDecisionMask(const std::vector<HealDecision>& decisions) const {
    const Rect W = workRect();
    const std::vector<EvenSpared> discs = evenSpared(decisions, W);
    if (discs.empty()) return clear(W);
    auto canvas = analysis::MaskCanvas::make(int(W.width), int(W.height));
    if (!canvas) return clear(W);
    for (const EvenSpared& disc : discs)
        if (disc.radius > 0.2) canvas->fillEllipse({disc.x, disc.y}, disc.radius, disc.radius, 0, 1);
    return blur(canvas->makeImage(), kSparedSoftness);
}

}  // namespace zr::corrections
