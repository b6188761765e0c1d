// Fabric creases smoothed; the plain backdrop and its flaws found.
#include "corrections/CorrectionBuilder.h"

#include "engine/ImageOps.h"

namespace zr::corrections {

using imaging::Image;

// Not written yet: contributes nothing.
std::optional<Image> CorrectionBuilder::buildFabric(const Image&, bool, double, double, double) { return std::nullopt; }

// Not written yet: the result of a photograph without a person.
CorrectionBuilder::BackdropResult CorrectionBuilder::buildBackdrop(const settings::BackdropSettings&, const Key& key) {
    const Image clear = engine::ImageOps::transparentImage(workRect());
    return BackdropResult{key, clear, clear, 0.01f};
}

}  // namespace zr::corrections
