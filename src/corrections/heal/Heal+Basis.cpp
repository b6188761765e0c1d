// The heal stage's cached bases: the heal weight image, the low-pass and shrink images, the
// reduced levels, and the helpers detection calls on them (block maximum, bumps, manual spots).
#include <algorithm>
#include <cmath>
#include <memory>

#include "corrections/CorrectionBuilder.h"
#include "corrections/heal/HealCaches.h"
#include "corrections/heal/HealSpotWindow.h"
#include "corrections/heal/HealStage.h"
#include "corrections/detail/FieldImages.h"
#include "engine/DavurodEngine.h"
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

// A kernel that failed left the empty image; later steps read the clear image of the extent.
Image solid(const Image& image, const Rect& extent) { return image.isEmpty() ? clear(extent) : image; }

}  // namespace

// The one set of heal caches, made on first use. makeHealWeights, makeHealBasis, storeHealBasis
// and finishHeal all reach it through here, so what one stores the next finds, and no caller has
// to test for a null pointer.
CorrectionBuilder::HealCaches& CorrectionBuilder::healCaches() {
    if (!healCaches_) healCaches_ = std::make_shared<HealCaches>();
    return *healCaches_;
}

// Packs four masks into one image: the skin with its enclosed marks taken in, the skin as it
// stands, the closed places, and a constant 1. Readers pick them by channel, so the order in both
// pack4 calls must stay the same. The cache key is bodyToo alone: an entry holds only while the
// analysis and the work rect do.
Image CorrectionBuilder::makeHealWeights(bool bodyToo) {
    auto& cache = healCaches().healWeights;
    if (const auto found = cache.find(bodyToo); found != cache.end()) return found->second;

    const auto& k = engine_->kernels();
    const Rect W = workRect();
    const double fs = analysis_.faceScale, ts = analysis_.textureSigma;
    const Image one = ImageOps::constantGray(1, W);
    Image skin = ops_.channel(analysis_.maps, 0);
    // Only a photograph with faces is narrowed by the second map channel. Without faces both
    // values of bodyToo give the same skin, stored under two keys.
    if (!bodyToo && analysis_.hasFaces()) skin = ops_.multiply(skin, ops_.channel(analysis_.maps, 1));
    skin = fixed(*engine_, skin, W, PixelFormat::R16F);

    Image out;
    if (!analysis_.hasFaces() && !analysis_.skinFrame) {
        // Nothing to say where features are: all skin is open and nothing is closed.
        out = ops_.applyOrEmpty(k.pack4, {skin, skin, one, one}, skin.extent());
    } else {
        // Stored because both the lesion and the enclosing kernel read it. The sigma is 0.6 of the
        // texture's but at least 0.8: a texture sigma of 2 gives 1.2, one of 1 gives 0.8.
        const Image smooth = fixed(*engine_, blur(analysis_.lab, std::max(0.8, 0.6 * ts)), W, PixelFormat::RGBA16F);
        const Image z = blur(ops_.channel(analysis_.zones, 0), fs / 15);
        const Image guard = cachedGuardMask();
        const Image closed =
            fixed(*engine_, ops_.applyOrEmpty(k.healClosed, {analysis_.maps, z, guard}, W), W, PixelFormat::R16F);
        // The reach follows the face but stays at 6 or more: a face scale of 450 gives 10 and a
        // mean blurred at 5, while any scale below 270 gives 6.
        const double r = std::max(6.0, fs / 45);
        const Image mean = fixed(*engine_, ops_.weightedBlur(analysis_.lab, skin, 0.5 * r), W, PixelFormat::RGBA16F);
        const Image lesion = ops_.applyOrEmpty(
            k.healLesion,
            {smooth, mean, skin, analysis_.maps, analysis_.zones, analysis_.eyes, Vector(float(fs), 150, 260, 0)}, W);
        // The lesion image is grey: one channel's dilation gives the same at a quarter of the work.
        const Image grown = imaging::morphologyMaximumOfChannel(solid(lesion, W), 0, std::max(1.5, 3 * ts));
        const auto general = ops_.applyGeneral(
            k.healEnclose, {skin.clampedToExtent(), grown, smooth, mean, analysis_.zones, float(r)}, W);
        // When the kernel gives nothing, or an empty image, the plain skin takes the first
        // channel, so marks are merely not enclosed.
        Image enclosed = general ? general->cropped(W) : skin;
        if (enclosed.isEmpty()) enclosed = skin;
        out = ops_.applyOrEmpty(k.pack4, {enclosed, skin, closed, one}, enclosed.extent());
    }
    const Image weights = fixed(*engine_, out, W, PixelFormat::RGBA16F);
    cache[bodyToo] = weights;
    return weights;
}

// On a hit the weights argument is ignored. On a miss the new basis is returned without being
// cached: healLevel and finishHeal still add levels and bumps to the caller's copy, and those last
// for the next build only if storeHealBasis puts the copy back.
CorrectionBuilder::HealBasis CorrectionBuilder::makeHealBasis(bool bodyToo, const Image& weights) {
    auto& cache = healCaches().healBases;
    if (const auto found = cache.find(bodyToo); found != cache.end()) return found->second;

    const auto& k = engine_->kernels();
    const Rect W = workRect();
    HealBasis basis;
    basis.lowpass =
        fixed(*engine_, ops_.weightedBlur(analysis_.lab, weights, analysis_.textureSigma), W, PixelFormat::RGBA16F);
    // Stays clear without faces, so the shrink image then holds the eye channel alone.
    Image crest = clear(W);
    if (analysis_.hasFaces()) {
        const Image form = cachedFormMask();
        crest = solid(ops_.applyOrEmpty(k.healCrest, {analysis_.maps, form, makeEyeMask(), cachedGuardMask()}, W), W);
    }
    const Image eyeA = ops_.channel(analysis_.eyes, 3);
    // The two clear images only fill pack4's inputs; the RG format keeps the eye channel and the
    // crest.
    basis.shrink = fixed(*engine_, ops_.applyOrEmpty(k.pack4, {eyeA, crest, clear(W), clear(W)}, eyeA.extent()), W,
                         PixelFormat::RG16F);
    return basis;
}

void CorrectionBuilder::storeHealBasis(const settings::HealSettings& heal, HealBasis basis) {
    healCaches().healBases[heal.bodyToo] = std::move(basis);
}

// Levels are cached in the basis by factor alone, so every call on one basis must pass the same
// images and rect. Factor 1 hands the inputs back unscaled and uncached.
CorrectionBuilder::HealLevel CorrectionBuilder::healLevel(int factor, const Image& lowpass, const Image& weight,
                                                          const Image& shrink, HealBasis& basis,
                                                          const Rect& rect) const {
    if (factor == 1) return {rect, 1, lowpass, weight, shrink};
    if (const auto found = basis.levels.find(factor); found != basis.levels.end()) return found->second;
    // Each side is rounded, then held at 16 or more: 1000 by 50 at factor 4 becomes 250 by 16,
    // since 12.5 rounds to 13.
    const double w = std::max(std::round(rect.width / factor), 16.0);
    const double h = std::max(std::round(rect.height / factor), 16.0);
    const Rect extent(0, 0, w, h);
    // The scale is taken from the rounded width, not from the factor: 1001 at factor 4 gives 250 /
    // 1001. It describes the width only; a height held at 16 has another ratio.
    HealLevel level{extent, w / rect.width,
                    fixed(*engine_, ImageOps::resize(lowpass, w, h), extent, PixelFormat::RGBA16F),
                    fixed(*engine_, ImageOps::resize(weight, w, h), extent, PixelFormat::RGBA16F),
                    fixed(*engine_, ImageOps::stretchToRect(shrink, extent), extent, PixelFormat::RG16F)};
    basis.levels[factor] = level;
    return level;
}

// The rect is the result's extent, and the radius counts in the result's pixels because the
// dilation comes after the reduction. A factor below 2 skips the reduction; a radius below 1 is
// raised to 1.
Image CorrectionBuilder::maxDownsample(const Image& image, int factor, const Rect& rect, double radius) const {
    Image s = image;
    if (factor >= 2) {
        const auto reduced =
            ops_.applyGeneral(engine_->kernels().maxReduce, {image.clampedToExtent(), float(factor)}, rect);
        // A reduction that fails reads as zero everywhere instead of stopping the build.
        s = reduced ? reduced->cropped(rect) : clear(rect);
        if (s.isEmpty()) s = clear(rect);
    }
    // Only the first channel is kept, so the dilation runs on it alone.
    const Image out = imaging::morphologyMaximumOfChannel(s, 0, std::max(1.0, radius)).cropped(rect);
    return fixed(*engine_, out, rect, PixelFormat::R16F);
}

std::pair<Image, float> CorrectionBuilder::makeBumps(const Image& image, const Image& weight, const Rect& rect) const {
    const Image coarse =
        fixed(*engine_, ops_.weightedBlur(image, weight, 2.6 * analysis_.textureSigma), rect, PixelFormat::RGBA16F);
    const Image band = fixed(*engine_, ops_.applyOrEmpty(engine_->kernels().bandSquare, {image, coarse, weight}, rect),
                             rect, PixelFormat::RGBA16F);
    // The bumps read only the coarse lightness: one channel is kept, its halves as they were.
    return {fixed(*engine_, coarse, rect, PixelFormat::R16F), noiseScale(band).tauL};
}

// No spots gives no image at all, not a clear one, so callers can skip the passes that need it.
// Otherwise the spots are painted over the whole work image, its sides cut to whole pixels.
std::optional<Image> CorrectionBuilder::drawHealSpots(const std::vector<settings::HealSpot>& spots) const {
    if (spots.empty()) return std::nullopt;
    const int w = int(analysis_.workSize.width), h = int(analysis_.workSize.height);
    return paintHealSpots(spots, w, h, imaging::PixelRect{0, 0, w, h});
}

// Returns the read's index, which stays right as the list grows, where a pointer could dangle once
// the vector reallocates. Removing or reordering entries would break the indices already handed
// out.
int appendPixelRead(engine::PixelRead read, std::vector<engine::PixelRead>& list) {
    list.push_back(std::move(read));
    return int(list.size()) - 1;
}

}  // namespace zr::corrections
