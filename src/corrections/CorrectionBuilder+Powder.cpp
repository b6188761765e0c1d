// Powder: pores and small unevenness hidden, fine grain kept.
#include "corrections/CorrectionBuilder.h"
#include "corrections/SkinCaches.h"
#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"

namespace zr::corrections {

using imaging::Image;

Image CorrectionBuilder::shapeWeight(const Image& image) const {
    return ops_.applyOrEmpty(engine_->kernels().shapeWeight, {image, analysis_.zones}, workRect());
}

// Not written yet: contributes nothing.
std::optional<Image> CorrectionBuilder::buildPowder(const Image&, const Key&) { return std::nullopt; }

}  // namespace zr::corrections
