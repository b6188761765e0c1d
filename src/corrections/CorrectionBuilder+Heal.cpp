// The heal stage: multi-scale detection, the donor plan, fill, heal map and decisions.
#include "corrections/CorrectionBuilder.h"

#include "engine/ImageOps.h"

namespace zr::corrections {

using imaging::Image;

// Not written yet: heals nothing.
CorrectionBuilder::HealResult CorrectionBuilder::buildHeal(const settings::HealSettings&, const Key& key, bool) {
    const Image clear = engine::ImageOps::transparentImage(workRect());
    return {key, clear, clear, 0, {}, {}};
}

}  // namespace zr::corrections
