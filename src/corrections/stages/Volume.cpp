// Volume: relief added to the face's large forms. The skin's light is taken apart at two
// face-relative scales; where the finer one stands above the broader one (a cheekbone, the
// bridge of the nose) it is lifted, where it falls below (under the cheekbone) it is deepened.
#include <memory>

#include "corrections/CorrectionBuilder.h"
#include "corrections/stages/VolumeCaches.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/ImageOps.h"

namespace zr::corrections {

using imaging::Image;
using imaging::PixelFormat;

namespace {

// The masks only make the stage faster when fixed; the recipe gives the same pixels. A failed
// kernel's empty image has nothing to fix.
Image fixedOrRecipe(const engine::DavurodEngine& engine, const Image& image) {
    if (image.isEmpty()) return image;
    try {
        return engine.materialize(image, PixelFormat::R16F, false);
    } catch (const engine::EngineError&) {
        return image;
    }
}

}  // namespace

CorrectionBuilder::VolumeCaches& CorrectionBuilder::volumeCaches() {
    if (!volumeCaches_) volumeCaches_ = std::make_shared<VolumeCaches>();
    return *volumeCaches_;
}

const CorrectionBuilder::VolumeWeights& CorrectionBuilder::volumeWeights(bool bodyToo) {
    auto& slot = volumeCaches().weights[bodyToo ? 1 : 0];
    if (slot) return *slot;
    const double fs = analysis_.faceScale;
    Image skin = ops_.channel(analysis_.maps, 0);
    if (!bodyToo) skin = ops_.multiply(ops_.channel(analysis_.maps, 1), skin);
    const Image weight = fixedOrRecipe(*engine_, shapeWeight(skin));
    const Image guarded =
        fixedOrRecipe(*engine_, ops_.maximum(reducedBlur(ops_.channel(analysis_.zones, 0), fs / 25), makeEyeMask()));
    const Image smooth = fixedOrRecipe(*engine_, reducedBlur(weight, fs / 90));
    slot = VolumeWeights{weight, guarded, smooth};
    return *slot;
}

std::optional<Image> CorrectionBuilder::buildVolume(const Image& input, const settings::VolumeSettings& settings) {
    // Relief is shaped on faces, also when the body is treated too.
    if (!settings.enabled || !(settings.amount > 0.001) || analysis_.faces.empty()) return std::nullopt;
    const VolumeWeights w = volumeWeights(settings.bodyToo);
    const double fs = analysis_.faceScale, ts = analysis_.textureSigma;
    const Image base = ops_.weightedBlur(input, w.weight, ts);
    const double b = settings.scale * 0.9 + 0.6;
    const Image fine = ops_.weightedBlur(base, w.weight, fs / 9 * b);
    const Image coarse = ops_.weightedBlur(base, w.weight, fs / 3 * b);
    const auto& kernels = engine_->kernels();
    const Image packed = ops_.applyOrEmpty(kernels.pack4, {w.weight, w.guarded, w.weight, w.smooth}, w.weight.extent());
    const Image delta = ops_.applyOrEmpty(
        kernels.volume,
        {fine, coarse, packed,
         imaging::Vector(float(settings.amount), float(settings.highlights), float(settings.shadows), 0.05f)},
        workRect());
    // A failed kernel is on record; its empty image would fail the render that fixes the delta,
    // the transparent one adds nothing.
    return delta.isEmpty() ? engine::ImageOps::transparentImage(workRect()) : delta;
}

// The stage's entry in the builder's table.
std::optional<Image> volumeStage(StageContext& context, const Image& input, const settings::DavurodSettings& settings) {
    return context.builder.buildVolume(input, settings.volume);
}

}  // namespace zr::corrections
