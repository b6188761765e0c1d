#include "corrections/EyeRegions.h"

#include "engine/DavurodEngine.h"

namespace zr::corrections {

using imaging::Image;

namespace {

// The reach, in work pixels, over which an eye mask fades toward its outline.
constexpr double kOutlineReach = 1.5;

// The mask times its own blur: about half at the outline, whole where the mask lies all round.
Image awayFromOutline(const engine::ImageOps& ops, const Image& mask) {
    return ops.multiply(mask,
                        ops.weightedBlur(mask, engine::ImageOps::constantGray(1, mask.extent()), kOutlineReach));
}

}  // namespace

Image packedRegions(const engine::ImageOps& ops, const analysis::PhotoAnalysis& analysis, const Image& backdropMask) {
    const Image sclera = awayFromOutline(ops, ops.channel(analysis.eyes, 0));
    return ops.applyOrEmpty(ops.engine().kernels().pack4,
                            {sclera, awayFromOutline(ops, ops.channel(analysis.eyes, 1)),
                             ops.channel(analysis.eyes, 2), ops.channel(backdropMask, 0)},
                            sclera.extent());
}

}  // namespace zr::corrections
