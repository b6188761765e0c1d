// Skin tone: redness and blotches evened, warmth and saturation moved as asked.
#include <memory>

#include "corrections/CorrectionBuilder.h"
#include "corrections/stages/ToneCaches.h"
#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"

namespace zr::corrections {

using engine::ImageOps;
using imaging::Image;
using imaging::Vector;

CorrectionBuilder::ToneCaches& CorrectionBuilder::toneCaches() {
    if (!toneCaches_) toneCaches_ = std::make_shared<ToneCaches>();
    return *toneCaches_;
}

std::optional<Image> CorrectionBuilder::buildSkinTone(const Image& input, const settings::SkinToneSettings& settings,
                                                      bool keepFreckles) {
    if (!(settings.enabled && settings.amount > 0.001 && (analysis_.hasFaces() || analysis_.hasPerson)))
        return std::nullopt;

    // The field follows the image the stage receives: the key of the stage before it (or of the
    // heal result), and bodyToo.
    Key key = !stages_.empty() ? stages_.back().key : (heal_ ? heal_->key : Key{});
    key.push_back(settings.bodyToo ? '\1' : '\0');
    ToneCaches& caches = toneCaches();
    Rebuild* rebuilt = rebuild();
    Key lastKey = rebuilt ? rebuilt->previousInputKey : Key();
    lastKey.push_back(settings.bodyToo ? '\1' : '\0');
    const bool windowed = rebuilt && caches.rebuildImages && caches.rebuildImages->key == lastKey;
    if (!caches.field || caches.field->key != key) caches.field = makeToneField(input, settings.bodyToo, key);
    // The field was rendered over what changed, or is the one the last build made of this input.
    if (windowed) rebuilt->windowed = true;
    const ToneField& field = *caches.field;

    const bool faces = analysis_.hasFaces();
    const Vector sliders(float(settings.evenness), float(settings.redness), float(settings.warmth),
                         float(settings.saturation));
    const Vector scene(0, faces ? 1.0f : 0.0f, 0, float(settings.amount));
    const Vector constants(keepFreckles ? 1.0f : 0.0f, 0.22f, 0.006f, 0.6f);

    Image skin = ops_.channel(analysis_.maps, 0);
    if (!settings.bodyToo && faces) skin = ops_.multiply(skin, ops_.channel(analysis_.maps, 1));

    const imaging::Rect work = workRect();
    auto stretched = [&](const Image& image) { return ImageOps::stretchToRect(image, work); };
    // A failed kernel (recorded as a fault) changes nothing: the clear image, since the builder
    // must fix the layer into a texture and an image without pixels cannot be.
    const Image delta =
        ops_.applyOrEmpty(engine_->kernels().tone,
                          {field.fine, stretched(field.target), stretched(field.cluster), stretched(field.region),
                           stretched(field.spots), stretched(field.clusters), skin, stretched(field.shield),
                           stretched(field.references), analysis_.maps, sliders, scene, constants},
                          work);
    return delta.isEmpty() ? ImageOps::transparentImage(work) : delta;
}

// The stage's entry in the builder's table.
std::optional<Image> skinToneStage(StageContext& context, const Image& input,
                                   const settings::DavurodSettings& settings) {
    return context.builder.buildSkinTone(input, settings.skinTone, settings.heal.keepFreckles);
}

}  // namespace zr::corrections
