#pragma once
// A finished export image in CPU memory, as the writer encodes it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zr::engine {

enum class RenderedAlpha {
    none,           // opaque: the fourth component is ignored and no alpha is written
    unassociated,   // colour as it is, alpha beside it
    premultiplied,  // colour multiplied by alpha; the writer divides it out
};

// Rows rendered as they are asked for, a band at a time, so that the whole image never has to
// exist at once. Rows are asked for from the top; a row at or before the last one asked for
// starts the rows again from the top.
class RowSupply {
public:
    virtual ~RowSupply() = default;
    // Row y, readable until a row of another band is asked for. Throws the render's errors.
    virtual const std::uint8_t* row(int y) = 0;
    // Called once an encoder has taken every row: throws when the rows were not all rendered
    // and checked.
    virtual void finish() = 0;
};

struct RenderedImage {
    int width = 0;
    int height = 0;
    int bitsPerComponent = 8;  // 8, or 16 as native-endian std::uint16_t
    RenderedAlpha alpha = RenderedAlpha::none;
    // Four components per pixel (red, green, blue, alpha), row 0 at the top, encoded in the
    // output colour space. The pointer may alias a larger buffer that it keeps alive.
    std::shared_ptr<const std::uint8_t> pixels;
    std::size_t rowBytes = 0;  // at least width × 4 × bitsPerComponent / 8
    // The ICC profile of the output colour space; written into the file when not empty.
    std::vector<std::uint8_t> iccProfile;
    // Instead of `pixels`: rows rendered as an encoder reads them from the top.
    std::shared_ptr<RowSupply> supply;

    std::size_t bytesPerPixel() const { return bitsPerComponent == 16 ? 8 : 4; }
    const std::uint8_t* row(int y) const {
        if (supply) return supply->row(y);
        return pixels.get() + static_cast<std::size_t>(y) * rowBytes;
    }
    // Sizes, depth, row bytes and the buffer agree.
    bool isValid() const {
        return width > 0 && height > 0 && (bitsPerComponent == 8 || bitsPerComponent == 16) && (pixels || supply) &&
               rowBytes >= static_cast<std::size_t>(width) * bytesPerPixel();
    }
};

}  // namespace zr::engine
