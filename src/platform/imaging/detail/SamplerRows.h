#pragma once

#include "platform/imaging/Kernel.h"

namespace zr::imaging::detail {

// Row y, columns x0 .. x0 + width - 1 of a sampler's input: a pointer into the stored pixels
// when they hold the whole span, otherwise a copy in `scratch` (4 × width floats) with the
// sampler's border rule applied (transparent, or edge pixels when clamped).
const float* samplerRow(const Sampler& s, int y, int x0, int width, float* scratch);

// Channel c (0 … 3) of the same span: `width` floats, each the value samplerRow gives in that
// channel, in `scratch` (room for `width` floats).
void samplerChannelRow(const Sampler& s, int y, int x0, int width, int c, float* scratch);

// Rows y and y + 1 over columns x0 .. x0 + width - 1 blended as row y · (1 − t) + row y+1 · t,
// in scratch memory of the calling ScratchScope.
const float* blendedRows(const Sampler& s, int y, float t, int x0, int width);

}  // namespace zr::imaging::detail
