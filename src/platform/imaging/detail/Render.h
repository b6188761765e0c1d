#pragma once

#include "platform/imaging/Context.h"
#include "platform/imaging/detail/Node.h"

#include <stop_token>

namespace zr::imaging::detail {

// Renders `region` of the image into the destination (validated by the caller). With
// halfIntermediates every stored intermediate keeps only half precision. Throws
// RenderCancelled once `stop` is requested, at the start of the next stage, band or tile.
void renderImage(const Image& image, const PixelRect& region, const Destination& destination, bool halfIntermediates,
                 std::stop_token stop = {});

// Writes `width` working pixels into one destination row in the destination's format.
void writePixels(const float* rgba, int width, const Destination& destination, void* row);

}  // namespace zr::imaging::detail
