// Mattify: oily shine taken down without greying the skin.
#include <memory>

#include "corrections/CorrectionBuilder.h"
#include "corrections/SkinCaches.h"
#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"

namespace zr::corrections {

using imaging::Image;
using imaging::PixelFormat;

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

// Not written yet: nothing to do clears what an earlier shine measure left.
std::optional<Image> CorrectionBuilder::buildMattify(const Image&, const settings::MattifySettings&) {
    shine() = {};
    return std::nullopt;
}

}  // namespace zr::corrections
