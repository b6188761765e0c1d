// Volume: relief added to the face's large forms.
#include "corrections/CorrectionBuilder.h"

#include "engine/ImageOps.h"

namespace zr::corrections {

using imaging::Image;

// Not written yet: contributes nothing.
std::optional<Image> CorrectionBuilder::buildVolume(const Image&, const settings::VolumeSettings&) {
    return std::nullopt;
}

}  // namespace zr::corrections
