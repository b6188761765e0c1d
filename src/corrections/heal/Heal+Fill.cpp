// The heal stage's gap-free fill: normalised convolution at five face-relative scales, merged
// from coarse to fine so that small holes take their surroundings' fine detail and large holes
// still close. (The halo pass around isolated red marks will live beside it.)
#include <algorithm>
#include <array>
#include <cmath>

#include "corrections/CorrectionBuilder.h"
#include "corrections/detail/FieldImages.h"
#include "corrections/heal/HealSpotWindow.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/ImageOps.h"

namespace zr::corrections {

using detail::blur;
using detail::fixed;
using imaging::Affine;
using imaging::Image;
using imaging::PixelFormat;
using imaging::PixelRect;
using imaging::Rect;

Image CorrectionBuilder::multiScaleFill(const Image& a, const Image& b, const Image& c) const {
    const auto& k = engine_->kernels();
    const Rect W = workRect();
    const double fs = analysis_.faceScale;
    const Image P = fixed(*engine_, ops_.applyOrEmpty(k.weightedPow, {a, b, c, 2.0f}, W), W, PixelFormat::RGBA16F);
    // fs / 70 sits between the two finest: a hole a little wider than the finest reaches (a
    // pimple with its red tail) otherwise took its colour from the next level's ring, which
    // reaches twice as far out.
    const std::array<double, 5> sigmas = {std::max(1.0, fs / 7), std::max(1.0, fs / 18), std::max(1.0, fs / 45),
                                          std::max(1.0, fs / 70), std::max(1.0, fs / 110)};
    Image merged;
    for (std::size_t i = 0; i < sigmas.size(); ++i) {
        const Image u = ops_.applyOrEmpty(k.unweight, {blur(P, sigmas[i]), 1e-5f}, W);
        merged = i == 0 ? u : ops_.applyOrEmpty(k.fillMerge, {merged, u}, W);
    }
    return fixed(*engine_, merged, W, PixelFormat::RGBA16F);
}

namespace {

// The push-pull's coarse-level seed: a little of this grey where a level holds no weight.
const imaging::Vector kPushPullSeed(0.62f, 0.03f, 0.03f);

// The pixels of the next coarser level (the extent) whose halving reads any of `windows`: each
// halved outwards and grown by the sampler's reach, clipped; overlapping ones merged.
std::vector<Rect> halvedWindows(const std::vector<Rect>& windows, const Rect& extent) {
    std::vector<PixelRect> out;
    const PixelRect bounds = PixelRect::fromRect(extent);
    for (const Rect& window : windows) {
        const PixelRect r = PixelRect::fromRect(window);
        if (r.isEmpty()) continue;
        const int x0 = int(std::floor(r.x / 2.0)) - 2, y0 = int(std::floor(r.y / 2.0)) - 2;
        const int x1 = int(std::ceil((r.x + r.width) / 2.0)) + 2, y1 = int(std::ceil((r.y + r.height) / 2.0)) + 2;
        const PixelRect h = PixelRect{x0, y0, x1 - x0, y1 - y0}.intersected(bounds);
        if (!h.isEmpty()) out.push_back(h);
    }
    std::vector<Rect> rects;
    for (const PixelRect& r : unitedRects(std::move(out))) rects.push_back(r.toRect());
    return rects;
}

}  // namespace

PushPullPyramid pushPullPyramid(const engine::DavurodEngine& engine, const Image& first, const Image& second,
                                const Image& third, float exponent, float merge, const PushPullPyramid* base,
                                const std::vector<Rect>& changed) {
    const engine::ImageOps ops(engine);
    const auto& k = engine.kernels();
    const Rect extent = first.extent();
    const std::vector<Rect> plan = engine::ImageOps::pushPullLevels(extent);
    if (plan.empty()) throw engine::EngineError::renderFailed();
    bool spliced = base && base->pushed.size() == plan.size();
    for (std::size_t i = 1; spliced && i < plan.size(); ++i) spliced = base->pushed[i].extent() == plan[i];
    std::vector<Rect> footprint = changed;
    // The finest level is made whole: a pass over its inputs costs about what a copy would.
    auto store = [&](const Image& recipe, std::size_t i) {
        return spliced && i > 0 ? splicedMaterialize(engine, base->pushed[i], recipe, footprint, PixelFormat::RGBA16F)
                                : fixed(engine, recipe, plan[i], PixelFormat::RGBA16F);
    };
    PushPullPyramid out;
    const Image finest = ops.applyOrEmpty(k.weightedPow, {first, second, third, exponent}, extent);
    out.pushed.push_back(plan.size() > 1 ? store(finest, 0) : finest);
    for (std::size_t i = 1; i < plan.size(); ++i) {
        if (spliced) footprint = halvedWindows(footprint, plan[i]);
        const Image halved = out.pushed.back().clampedToExtent().transformed(Affine::scale(0.5, 0.5)).cropped(plan[i]);
        // The one render streams the coarsest level into the seed, its only reader, unrounded.
        out.pushed.push_back(i + 1 < plan.size() ? store(halved, i) : halved);
    }
    out.pulled.resize(plan.size());
    const std::size_t last = plan.size() - 1;
    if (last == 0) return out;
    out.pulled[last] = fixed(engine, ops.applyOrEmpty(k.ppSeed, {out.pushed[last], kPushPullSeed}, plan[last]),
                             plan[last], PixelFormat::RGBA16F);
    for (std::size_t i = last; i-- > 1;) {
        const Image up = out.pulled[i + 1].clampedToExtent().transformed(Affine::scale(2, 2)).cropped(plan[i]);
        out.pulled[i] = fixed(engine, ops.applyOrEmpty(k.ppMerge, {out.pushed[i], up, merge}, plan[i]), plan[i],
                              PixelFormat::RGBA16F);
    }
    return out;
}

Image pushPullFinest(const engine::DavurodEngine& engine, const PushPullPyramid& pyramid, float merge) {
    const engine::ImageOps ops(engine);
    const auto& k = engine.kernels();
    if (pyramid.pushed.empty()) throw engine::EngineError::renderFailed();
    const Rect extent = pyramid.pushed.front().extent();
    if (pyramid.pushed.size() == 1) return ops.applyOrEmpty(k.ppSeed, {pyramid.pushed.front(), kPushPullSeed}, extent);
    const Image up = pyramid.pulled[1].clampedToExtent().transformed(Affine::scale(2, 2)).cropped(extent);
    return ops.applyOrEmpty(k.ppMerge, {pyramid.pushed.front(), up, merge}, extent);
}

}  // namespace zr::corrections
