#pragma once
// How wholly skin lies round each pixel within a blur's reach. The skin stages blur by the skin
// weight alone, so where skin ends within a band's reach (a hat, hair, a frame, a chain, a deep
// shadow) the band holds the skin's own shading toward that edge; taking it flattened the skin up
// to the edge and steepened the outline.
#include "engine/ImageOps.h"
#include "platform/imaging/Image.h"

namespace zr::corrections {

// Skin weight from which a pixel counts as skin (the skin layers' firm ramp ends there).
inline constexpr float kFirmSkin = 0.35f;
// The share of skin round a pixel from which a band is taken, and at which it is taken whole.
inline constexpr double kInteriorFrom = 0.7, kInteriorWhole = 0.95;

// The skin weight as skin or not, ready to be blurred into a cover.
inline imaging::Image firmSkin(const engine::ImageOps& ops, const imaging::Image& weight) {
    return ops.gainClamp(weight, 1 / kFirmSkin);
}

// 0 … 1 from the blurred firm skin: 0 up to kInteriorFrom, 1 from kInteriorWhole.
inline imaging::Image interiorOf(const engine::ImageOps& ops, const imaging::Image& cover, const imaging::Rect& rect) {
    return ops.gainClamp(ops.add(cover, engine::ImageOps::constantGray(-kInteriorFrom, rect)),
                         float(1 / (kInteriorWhole - kInteriorFrom)));
}

}  // namespace zr::corrections
