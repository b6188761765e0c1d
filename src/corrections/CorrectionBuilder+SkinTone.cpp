// Skin tone: redness and blotches evened, warmth and saturation moved as asked.
#include "corrections/CorrectionBuilder.h"

#include "engine/ImageOps.h"

namespace zr::corrections {

using imaging::Image;

// Not written yet: contributes nothing.
std::optional<Image> CorrectionBuilder::buildSkinTone(const Image&, const settings::SkinToneSettings&, bool) {
    return std::nullopt;
}

}  // namespace zr::corrections
