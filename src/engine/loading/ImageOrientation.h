#pragma once
// Turning decoded pixels upright by their Exif orientation (1 to 8), in their own sample type.
#include "engine/loading/DecodedImage.h"

namespace zr::engine {

// The size after orientation: 5 to 8 swap width and height.
inline bool orientationSwapsAxes(int orientation) { return orientation >= 5 && orientation <= 8; }

// Rearranges the pixels so that they read upright and sets the orientation to 1. Orientation 1
// (or an invalid one) leaves the image as it is. Throws std::bad_alloc.
void applyOrientation(DecodedImage& image);

}  // namespace zr::engine
