// Dodge and burn: blotchy light and shade evened, the face's form kept.
#include "corrections/CorrectionBuilder.h"

#include "engine/ImageOps.h"

namespace zr::corrections {

using imaging::Image;

// Not written yet: contributes nothing.
std::optional<Image> CorrectionBuilder::buildDodgeBurn(const Image&, const settings::DodgeBurnSettings&) {
    return std::nullopt;
}

}  // namespace zr::corrections
