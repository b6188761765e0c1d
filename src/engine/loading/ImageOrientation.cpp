/*
 * Turns a decoded image upright by copying its pixels into a new buffer in the order its
 * orientation value calls for. applyOrientation works out the new size, allocates the buffer and
 * picks the remap instance for the pixel size; remap walks the output in parallel tiles and asks
 * SourceMap where each pixel is stored. The image is changed only after the copy is complete, and
 * its orientation is then 1, so applying it again does nothing.
 */
#include "engine/loading/ImageOrientation.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>

namespace zr::engine {
namespace {

// Where the upright pixel (x, y) is stored, for a stored image of w × h pixels.
struct SourceMap {
    int orientation;
    int w;
    int h;
    // Takes output coordinates and gives stored ones. With orientation 6 a stored 3 × 2 image
    // becomes 2 × 3, and upright (0, 0) reads stored (0, 1), the bottom left pixel.
    void operator()(int x, int y, int& sx, int& sy) const {
        switch (orientation) {
            case 2:
                sx = w - 1 - x;
                sy = y;
                break;
            case 3:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 4:
                sx = x;
                sy = h - 1 - y;
                break;
            // From 5 to 8 the axes swap: x runs over the stored height and y over the stored
            // width, which is why x is subtracted from h and y from w.
            case 5:
                sx = y;
                sy = x;
                break;
            case 6:
                sx = y;
                sy = h - 1 - x;
                break;
            case 7:
                sx = w - 1 - y;
                sy = h - 1 - x;
                break;
            case 8:
                sx = w - 1 - y;
                sy = x;
                break;
            default:
                sx = x;
                sy = y;
                break;
        }
    }
};

// The pixel size is a template argument so that each memcpy has a constant length and can become a
// few plain moves.
template <std::size_t PixelBytes>
void remap(const DecodedImage& from, std::uint8_t* to, std::size_t toRowBytes, int outWidth, int outHeight,
           const SourceMap& map) {
    const std::uint8_t* source = from.pixels.get();
    std::size_t sourceRowBytes = from.rowBytes;
    // Tiles keep both the rows read and the rows written in cache when the axes swap.
    tbb::parallel_for(tbb::blocked_range2d<int>(0, outHeight, 64, 0, outWidth, 64), [&](const auto& tile) {
        for (int y = tile.rows().begin(); y < tile.rows().end(); ++y) {
            std::uint8_t* row = to + std::size_t(y) * toRowBytes;
            for (int x = tile.cols().begin(); x < tile.cols().end(); ++x) {
                int sx, sy;
                map(x, y, sx, sy);
                std::memcpy(row + std::size_t(x) * PixelBytes,
                            source + std::size_t(sy) * sourceRowBytes + std::size_t(sx) * PixelBytes, PixelBytes);
            }
        }
    });
}

}  // namespace

void applyOrientation(DecodedImage& image) {
    int orientation = image.orientation;
    // Value 1 and anything outside the range 2 to 8 leave the pixels untouched.
    if (orientation < 2 || orientation > 8) {
        image.orientation = 1;
        return;
    }
    bool swap = orientationSwapsAxes(orientation);
    int outWidth = swap ? image.height : image.width;
    int outHeight = swap ? image.width : image.height;
    std::size_t pixelBytes = imaging::bytesPerPixel(image.layout);
    std::size_t rowBytes = std::size_t(outWidth) * pixelBytes;
    // A separate buffer is needed because the copy would overwrite pixels not yet read. If
    // allocation fails, the image is still as it was.
    auto pixels = allocatePixels(rowBytes, outHeight);
    if (!pixels) throw std::bad_alloc();
    SourceMap map{orientation, image.width, image.height};
    // The cases are the sizes that one to four channels of one, two or four bytes can have; three
    // 2-byte channels make 6, for instance.
    switch (pixelBytes) {
        case 1:
            remap<1>(image, pixels.get(), rowBytes, outWidth, outHeight, map);
            break;
        case 2:
            remap<2>(image, pixels.get(), rowBytes, outWidth, outHeight, map);
            break;
        case 3:
            remap<3>(image, pixels.get(), rowBytes, outWidth, outHeight, map);
            break;
        case 4:
            remap<4>(image, pixels.get(), rowBytes, outWidth, outHeight, map);
            break;
        case 6:
            remap<6>(image, pixels.get(), rowBytes, outWidth, outHeight, map);
            break;
        case 8:
            remap<8>(image, pixels.get(), rowBytes, outWidth, outHeight, map);
            break;
        case 12:
            remap<12>(image, pixels.get(), rowBytes, outWidth, outHeight, map);
            break;
        case 16:
            remap<16>(image, pixels.get(), rowBytes, outWidth, outHeight, map);
            break;
        default:
            throw std::logic_error("unexpected pixel size");
    }
    // The old pixels may be let go only here, since remap reads them through image.
    image.pixels = std::move(pixels);
    image.width = outWidth;
    image.height = outHeight;
    image.rowBytes = rowBytes;
    image.orientation = 1;
}

}  // namespace zr::engine
