#pragma once
// The regions image the compose pass reads its compose-only tools and the backdrop from.
#include "analysis/PhotoAnalysis.h"
#include "engine/ImageOps.h"
#include "platform/imaging/Image.h"

namespace zr::corrections {

// (sclera, iris, teeth probability, backdrop mask) over the analysis's eye masks' extent. The
// sclera and iris masks fade toward their outlines over a few pixels: whitening a sclera, or
// adding contrast to an iris, right up to the lid and the iris steepened those outlines into new
// edges. A small eye, whose whites are nearly all outline, so takes the tools more gently.
imaging::Image packedRegions(const engine::ImageOps& ops, const analysis::PhotoAnalysis& analysis,
                             const imaging::Image& backdropMask);

}  // namespace zr::corrections
