/*
 * Builds test images from a function of pixel position and renders images back into float arrays,
 * with y pointing up on both sides so values can be compared by coordinate.
 */
#include "TestImages.h"

namespace zr::imaging::test {

Image makeImage(int w, int h, const std::function<float4(int x, int y)>& f) {
    std::vector<float> v(std::size_t(w) * h * 4);
    for (int row = 0; row < h; ++row) {
        const int y = h - 1 - row;  // row 0 of the bitmap is the top
        for (int x = 0; x < w; ++x) store4(v.data() + 4 * (std::size_t(row) * w + x), f(x, y));
    }
    return Image::fromRGBAf(std::move(v), w, h);
}

Image ramp(int w, int h) {
    // Dividing by w and h keeps red and green below 1: with w = 20, the last column x = 19 gives
    // 0.95.
    return makeImage(w, h, [=](int x, int y) { return make4(float(x) / w, float(y) / h, float((x + y) % 2), 1.0f); });
}

Image checker(int w, int h, int cell) {
    return makeImage(w, h, [=](int x, int y) {
        // Integer division groups pixels into cells: with cell = 3 and y = 0, x = 0 to 2 is black
        // and 3 to 5 white.
        float v = ((x / cell) + (y / cell)) % 2 ? 1.0f : 0.0f;
        return make4(v, v, v, 1.0f);
    });
}

Pixels renderPixels(const Image& image, const PixelRect& region, WorkingFormat format) {
    Context context({"test", format, "", false});
    Pixels p;
    p.rect = region;
    // A pixel the render leaves unwritten keeps -7 rather than passing for black.
    p.values.assign(std::size_t(region.area()) * 4, -7.0f);
    Destination d = Destination::bitmap(p.values.data(), std::size_t(region.width) * 16, region.width, region.height,
                                        PixelFormat::RGBAf);
    // Pixels::at indexes rows by y - rect.y, so the bottom row must come first in memory.
    d.topRowFirst = false;
    context.render(image, region, d);
    return p;
}

}  // namespace zr::imaging::test
