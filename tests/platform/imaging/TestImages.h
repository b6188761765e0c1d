#pragma once

#include "platform/imaging/Context.h"
#include "platform/imaging/Image.h"

#include <functional>
#include <vector>

namespace zr::imaging::test {

// A w × h float image whose pixel (x, y) (y-up) is f(x, y).
Image makeImage(int w, int h, const std::function<float4(int x, int y)>& f);
// Red ramps along x, green along y, blue a checker, alpha 1.
Image ramp(int w, int h);
Image checker(int w, int h, int cell);
inline Image constant(float r, float g, float b, float a) { return Image::constant(r, g, b, a); }

// Pixels of `region` as RGBA floats, row 0 = bottom row (y-up, like the image).
struct Pixels {
    PixelRect rect;
    std::vector<float> values;
    float4 at(int x, int y) const {
        const float* p = values.data() + 4 * ((std::size_t(y - rect.y) * rect.width) + (x - rect.x));
        return make4(p[0], p[1], p[2], p[3]);
    }
};
Pixels renderPixels(const Image& image, const PixelRect& region, WorkingFormat format = WorkingFormat::RGBAf);

}  // namespace zr::imaging::test
