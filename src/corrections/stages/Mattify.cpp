// Mattify: oily shine taken down without greying the skin. The shine is lightness above a
// broad reference of the surrounding skin with less chroma than that reference; it is found
// twice, the second time against a reference from which the first estimate's shine is left
// out, so that a large shiny patch does not lift its own reference.
#include <algorithm>
#include <cmath>
#include <memory>

#include "corrections/CorrectionBuilder.h"
#include "corrections/stages/SkinCaches.h"
#include "corrections/detail/FieldImages.h"
#include "corrections/stages/StageWindows.h"
#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"

namespace zr::corrections {

using detail::blur;
using detail::clear;
using engine::ImageOps;
using imaging::Image;
using imaging::PixelFormat;
using imaging::Rect;
using imaging::Vector;

CorrectionBuilder::SkinCaches& CorrectionBuilder::skinCaches() {
    if (!skinCaches_) skinCaches_ = std::make_shared<SkinCaches>();
    return *skinCaches_;
}

Image CorrectionBuilder::storedSkin(bool bodyToo) {
    std::optional<Image>& slot = skinCaches().storedSkins[bodyToo ? 1 : 0];
    if (slot) return *slot;
    Image k = ops_.channel(analysis_.maps, 0);
    if (!bodyToo && analysis_.hasFaces()) k = ops_.multiply(k, ops_.channel(analysis_.maps, 1));
    slot = engine_->materialize(k, PixelFormat::R16F, true);
    return *slot;
}

namespace {

// The skin weight less a rim as wide as `reach` along every edge of the skin and round the
// features: a bright wall, a white collar or the whites of the eyes beside the skin are lighter
// and paler than the skin round them, like a sheen, but are no shine. Shine is found only where
// skin lies all round.
Image skinWithoutRim(const ImageOps& ops, const Image& skin, const Image& features, double reach, const Rect& W) {
    const Image clearW = clear(W);
    auto without = [&](const Image& image, const Image& taken) {
        return ops.applyOrEmpty(ops.engine().kernels().shapeWeight,
                                {image, detail::pack4(ops, taken, clearW, clearW, clearW, W)}, W);
    };
    // 1 off the skin and on the eyes, brows and lips, 0 on skin (grainy skin holds its weight
    // near 0.4).
    const Image offSkin = ops.maximum(without(ImageOps::constantGray(1, W), ops.gainClamp(skin, 3.0f)), features);
    Image near = offSkin;
    const Image clamped = offSkin.clampedToExtent();
    for (int k = 0; k < 8; ++k) {
        const double angle = k * 0.7853981633974483;
        near = ops.maximum(near, clamped.translated(reach * std::cos(angle), reach * std::sin(angle)).cropped(W));
    }
    // Softened, so the shine fades out toward the rim rather than stopping at a step.
    return without(skin, ops.gainClamp(blur(near, reach), 2.0f));
}

}  // namespace

std::optional<Image> CorrectionBuilder::buildMattify(const Image& input, const settings::MattifySettings& settings) {
    if (!settings.enabled || !(settings.amount > 0.001) || !(analysis_.hasFaces() || analysis_.hasPerson)) {
        shine_ = {};
        return std::nullopt;
    }
    const auto& k = engine_->kernels();
    const Rect W = workRect();
    const double F = analysis_.faceScale, T = analysis_.textureSigma;
    const Vector V(float(settings.amount), float(settings.sensitivity), float(settings.keepGlow),
                   float(settings.colorRestore));

    // After a spot edit the fixed images are rendered over what changed alone, set into the
    // last build's.
    auto& kept = skinCaches().mattify;
    Rebuild* rebuilt = rebuild();
    const bool windowed = rebuilt && kept && kept->key == rebuilt->previousKey;
    auto fix = [&](const Image& recipe, const Image SkinCaches::MattifyImages::*last, PixelFormat format) {
        if (!windowed) return detail::fixed(*engine_, recipe, W, format);
        imaging::ChangedImage c = refixChanged(*engine_, (*kept).*last, recipe, rebuilt->changes, W, format, rebuildWindowShare());
        rebuilt->changes.push_back(c);
        return c.image;
    };

    const Image S = storedSkin(true);
    const double s1 = std::max(F / 90, 2.5 * T);
    const Image Lo = fix(ops_.weightedBlur(input, S, s1), &SkinCaches::MattifyImages::lowpass, PixelFormat::RGBA16F);
    // The shine kernel reads two channels of the zones, which follow the analysis alone: made once
    // for every build.
    std::optional<Image>& zones = skinCaches().mattifyZones;
    if (!zones) {
        const Image inner = skinWithoutRim(ops_, S, ops_.channel(analysis_.zones, 0), std::max(2.0, F / 50), W);
        zones = detail::fixed(
            *engine_, detail::pack4(ops_, inner, ops_.channel(analysis_.zones, 3), clear(W), clear(W), S.extent()), W,
            PixelFormat::RG16F);
    }
    const Image Z = *zones;

    const double s2 = F / 9;
    const Image B1 = ops_.weightedBlur(Lo, S, s2);
    const Image H1 =
        fix(ops_.applyOrEmpty(k.shine, {Lo, B1, Z, V}, W), &SkinCaches::MattifyImages::firstShine, PixelFormat::R16F);

    // The reference with the first estimate's shine left out.
    Image A = ops_.applyOrEmpty(k.weightedPow, {Lo, S, H1, 1.5f}, W);
    A = ops_.applyOrEmpty(k.unweight, {blur(A, s2), 0.0001f}, W);

    const Image H2 = ops_.applyOrEmpty(k.shine, {Lo, A, Z, V}, W);
    // Softened over a few pixels even on a small face: a shine map that stopped within a pixel
    // or two cut the matting off at a step round a narrow highlight (lit knuckles and fingers).
    const Image M = fix(blur(H2, std::max(F / 80, 2 * T)), &SkinCaches::MattifyImages::shine, PixelFormat::R16F);
    if (keepsStageImages())
        kept = SkinCaches::MattifyImages{stageKey(), Lo, H1, M};
    else
        kept.reset();
    if (windowed) rebuilt->windowed = true;

    // The share of skin that shines: mean clamped shine and mean skin weight, read at the end
    // of the build.
    const Image G = ops_.gainClamp(M, 1.0f);
    const Image P = detail::pack4(ops_, G, S, clear(W), clear(W), G.extent());
    auto [average, rect] = engine_->areaAverageImage(P, W);
    if (average) {
        shine_.read = engine_->beginRead({*average, rect, PixelFormat::RGBAf, 16});
    } else {
        shine_.read.reset();
        shine_.coverage = 0;
    }
    shine_.map = M;
    return ops_.applyOrEmpty(k.matte, {Lo, A, M, V}, W);
}

// The stage's entry in the builder's table.
std::optional<Image> mattifyStage(StageContext& context, const Image& input,
                                  const settings::DavurodSettings& settings) {
    return context.builder.buildMattify(input, settings.mattify);
}

}  // namespace zr::corrections
