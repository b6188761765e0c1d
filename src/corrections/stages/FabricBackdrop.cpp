// Fabric creases smoothed; the plain backdrop and its flaws found. Both work off the skin: the
// fabric stage on the person's clothing, the backdrop stage on everything outside the person.
#include <algorithm>
#include <cmath>

#include "corrections/CorrectionBuilder.h"
#include "corrections/detail/FieldImages.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/ImageOps.h"

namespace zr::corrections {

using imaging::Image;
using imaging::PixelFormat;
using imaging::Rect;
using imaging::Vector;

namespace {

// Fixed into a texture so later blurs read pixels, not a graph; the fabric stage goes on with
// the recipe when that fails. A failed kernel's empty image has nothing to fix.
Image fixedOrRecipe(const engine::DavurodEngine& engine, const Image& image) {
    if (image.isEmpty()) return image;
    try {
        return engine.materialize(image, PixelFormat::RGBA16F, false);
    } catch (const engine::EngineError&) {
        return image;
    }
}

}  // namespace

std::optional<Image> CorrectionBuilder::buildFabric(const Image& input, bool enabled, double amount, double scale,
                                                    double protectPatterns) {
    if (!enabled || !(amount > 0.001) || !analysis_.hasPerson) return std::nullopt;
    const auto& kernels = engine_->kernels();
    const Rect rect = workRect();
    const double fs = analysis_.faceScale, ts = analysis_.textureSigma;

    const Image weight =
        fixedOrRecipe(*engine_, ops_.applyOrEmpty(kernels.fabricWeight,
                                                  {ops_.channel(analysis_.maps, 3), ops_.channel(analysis_.maps, 0),
                                                   analysis_.zones, Vector(0.55f, 0.9f, 0.0f, 0.0f)},
                                                  rect));
    const Image base = fixedOrRecipe(*engine_, ops_.weightedBlur(input, weight, ts));
    const double c = scale + 0.5;
    auto band = [&](double sigma) { return fixedOrRecipe(*engine_, ops_.weightedBlur(base, weight, sigma)); };
    const Image b40 = band(fs / 40 * c), b14 = band(fs / 14 * c), b5 = band(fs / 5 * c);
    const Image fine = band(std::max(ts, fs / 120));

    const Image edges = ops_.applyOrEmpty(kernels.edges, {fine, b14, Vector(5.0f, 1.6f, 0.018f, 0.07f)}, rect);

    // The band energies are regional: averaged over a sixth of a face, on a reduced copy.
    const double p = fs / 6 * c;
    double r = std::floor(p * 0.125);
    r = r < 8 ? std::max(r, 1.0) : 8;
    const double w = std::max(detail::nearest(rect.width / r), 8.0),
                 h = std::max(detail::nearest(rect.height / r), 8.0);
    const Image squares = ops_.applyOrEmpty(kernels.fabricSquares, {fine, b40, b14, b5, weight}, rect);
    const Image reduced = fixedOrRecipe(*engine_, detail::blur(engine::ImageOps::resize(squares, w, h), p / r));
    const Image energy = engine::ImageOps::stretchToRect(reduced, rect);

    const Image delta = ops_.applyOrEmpty(
        kernels.fabric,
        {b40, b14, b5, weight, edges, energy, Vector(float(amount), float(protectPatterns), 1.0f, 0.7f)}, rect);
    // A failed kernel is on record; its empty image would fail the render that fixes the delta,
    // the transparent one adds nothing.
    return delta.isEmpty() ? detail::clear(rect) : delta;
}

CorrectionBuilder::BackdropResult CorrectionBuilder::buildBackdrop(const settings::BackdropSettings& settings,
                                                                   const Key& key) {
    const Rect rect = workRect();
    const Image clear = detail::clear(rect);
    if (!analysis_.hasPerson) return BackdropResult{key, clear, clear, 0.01f};
    const auto& kernels = engine_->kernels();
    const double fs = analysis_.faceScale;

    const Image person = ops_.channel(analysis_.maps, 3);
    const Image soft = detail::blur(person, (settings.edgeProtection * 0.14 + 0.03) * fs);
    const Image rgb = ops_.fromLab(analysis_.lab);
    const double colorSigma = fs * (settings.scale * 0.3 + 0.04);
    auto maskBeside = [&](const Image& kept) {
        const Image weight =
            ops_.applyOrEmpty(kernels.backdropWeight, {soft, kept, Vector(0.02f, 0.2f, 0.0f, 0.0f)}, rect);
        return detail::fixed(*engine_, weight, rect, PixelFormat::R16F);
    };
    auto colorUnder = [&](const Image& mask) {
        return detail::fixed(*engine_, ops_.weightedBlur(rgb, mask, colorSigma), rect, PixelFormat::RGBA16F);
    };
    const Image firstMask = maskBeside(person);
    const Image firstColor = colorUnder(firstMask);

    // Things in front of the wall (a flag, a prop, fixtures) stand off its colour: they and a
    // margin round them are kept like the person, so the cleanup fades out beside them instead
    // of flattening them and cutting along their outlines.
    const float skinChroma = std::max(std::hypot(analysis_.skin.meanA, analysis_.skin.meanB), 0.01f);
    const Image near = detail::blur(analysis_.lab, std::max(1.0, analysis_.textureSigma));
    const Image standing = ops_.applyOrEmpty(
        kernels.edges, {near, ops_.toLab(firstColor), Vector(0.16f / skinChroma, 1.0f, 0.08f, 0.16f)}, rect);
    const Image margin = ops_.gainClamp(detail::blur(ops_.multiply(standing, firstMask), 0.015 * fs), 3.0f);
    const Image mask = maskBeside(ops_.maximum(person, margin));
    const Image color = colorUnder(mask);

    // The backdrop's own texture level, against the skin's, sets the threshold of its flaws.
    const Image textured = ops_.multiply(ops_.channel(analysis_.zones, 3), mask);
    const Image packed = detail::pack4(ops_, textured, mask, clear, clear, textured.extent());
    const auto m = engine_->averageColor(packed, rect);
    const float skinEnergy = analysis_.skin.energy;
    const float e = m[1] > 1e-5f ? m[0] / m[1] * 4 * skinEnergy : skinEnergy;
    const float tau = float(4 - 2.8 * settings.dust) * std::max(0.003f, 1.6f * e);
    return BackdropResult{key, mask, color, tau};
}

// The fabric stage's entry in the builder's table; the backdrop is keyed apart, after the table.
std::optional<Image> fabricStage(StageContext& context, const Image& input, const settings::DavurodSettings& settings) {
    const auto& f = settings.fabric;
    return context.builder.buildFabric(input, f.enabled, f.amount, f.scale, f.protectPatterns);
}

// The backdrop's entry in the builder's table.
CorrectionBuilder::BackdropResult backdropStage(StageContext& context, const settings::BackdropSettings& settings,
                                                const CorrectionBuilder::Key& key) {
    return context.builder.buildBackdrop(settings, key);
}

}  // namespace zr::corrections
