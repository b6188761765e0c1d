#pragma once
// Pictures as the analysis sees them (linear working-space images) and pixels read back.
#include <vector>

#include "VisionTestImages.h"
#include "analysis/FaceGeometry.h"
#include "platform/imaging/Image.h"

namespace zr::analysis::test {

// The picture's sRGB values decoded to the linear working space, opaque.
imaging::Image photoImage(const vision::test::Picture& picture);
// Channel 0 of the image over (0, 0, width, height), row 0 at the BOTTOM (y up, as the
// analysis's coordinates run), so value(x, y) reads pixel (x, y).
struct Grey {
    int width = 0;
    int height = 0;
    std::vector<float> values;
    float at(int x, int y) const { return values[std::size_t(y) * width + x]; }
    double mean() const;
};
Grey readGrey(const imaging::Image& image, int width, int height);

// A made-up upright face of width w centred at (cx, cy), y up, with every landmark region
// laid out as a detector delivers them (17 contour points, 6-point eyes, 8-point brows, …).
FaceGeometry syntheticFace(double cx, double cy, double w);

}  // namespace zr::analysis::test
