/*
 * Turns rendered pixels into the samples a file holds and sends each export to the encoder of its
 * format. encodeImage checks the image once and picks the encoder; encodeJpeg and encodeHeic then
 * come back to fileRows8 for their rows. fileRows8 relies on fileRows, which settles the alpha in
 * convertRow at the image's own depth, so the reduction to 8 bits comes last. Nothing here keeps
 * state between calls.
 */
#include "engine/export/ImageEncoder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include <system_error>
#include <vector>

#include "engine/export/ExportOptions.h"

namespace zr::engine {
namespace {

// Input has four samples per pixel, even without alpha; output has `channels`. Unassociated colour
// going to four channels passes through unchanged.
template <class T, std::uint32_t maxValue>
void convertRow(const T* in, int width, RenderedAlpha alpha, int channels, T* out) {
    using Wide = std::uint64_t;
    for (int x = 0; x < width; ++x, in += 4, out += channels) {
        // Widened before any product: 65535 · 65535 does not fit a signed 32-bit int.
        Wide r = in[0], g = in[1], b = in[2], a = in[3];
        if (alpha == RenderedAlpha::none) {
            // The fourth input sample is ignored here, so a four-channel file comes out opaque.
            a = maxValue;
        } else if (channels == 3) {
            // Over white: premultiplied c + (1 − a); unassociated c·a + (1 − a).
            if (alpha == RenderedAlpha::premultiplied) {
                // In 8 bits, r = 100 with a = 128 gives 100 + 127 = 227. The clamp catches colour
                // larger than its alpha, which would otherwise wrap in the cast to T.
                r = std::min<Wide>(maxValue, r + (maxValue - a));
                g = std::min<Wide>(maxValue, g + (maxValue - a));
                b = std::min<Wide>(maxValue, b + (maxValue - a));
            } else {
                Wide white = Wide(maxValue) * (maxValue - a);
                // In 8 bits, r = 200 with a = 128: (25600 + 32385 + 127) / 255 = 227; maxValue / 2
                // rounds to nearest.
                r = (r * a + white + maxValue / 2) / maxValue;
                g = (g * a + white + maxValue / 2) / maxValue;
                b = (b * a + white + maxValue / 2) / maxValue;
            }
        } else if (alpha == RenderedAlpha::premultiplied) {
            // Guards the division below; a fully transparent pixel has no colour to recover.
            if (a == 0) {
                r = g = b = 0;
            } else {
                // In 8 bits, r = 64 with a = 128: (16320 + 64) / 128 = 128.
                r = std::min<Wide>(maxValue, (r * maxValue + a / 2) / a);
                g = std::min<Wide>(maxValue, (g * maxValue + a / 2) / a);
                b = std::min<Wide>(maxValue, (b * maxValue + a / 2) / a);
            }
        }
        out[0] = static_cast<T>(r);
        out[1] = static_cast<T>(g);
        out[2] = static_cast<T>(b);
        if (channels == 4) out[3] = static_cast<T>(a);
    }
}

}  // namespace

// Rounded, not truncated: 0.29 · 100 falls just below 29 in a double.
int encoderQuality(double quality) { return static_cast<int>(std::lround(ExportOptions::clampQuality(quality) * 100)); }

void fileRows(const RenderedImage& image, int y0, int rows, int channels, std::uint8_t* out) {
    const std::size_t outRowBytes = static_cast<std::size_t>(image.width) * channels * (image.bitsPerComponent / 8);
    for (int i = 0; i < rows; ++i) {
        const std::uint8_t* in = image.row(y0 + i);
        std::uint8_t* dst = out + outRowBytes * static_cast<std::size_t>(i);
        if (image.bitsPerComponent == 16) {
            convertRow<std::uint16_t, 65535>(reinterpret_cast<const std::uint16_t*>(in), image.width, image.alpha,
                                             channels, reinterpret_cast<std::uint16_t*>(dst));
        } else {
            convertRow<std::uint8_t, 255>(in, image.width, image.alpha, channels, dst);
        }
    }
}

void fileRows8(const RenderedImage& image, int y0, int rows, int channels, std::uint8_t* out) {
    if (image.bitsPerComponent == 8) {
        fileRows(image, y0, rows, channels, out);
        return;
    }
    // One row at full depth, reused for each row; its element count is also the output row's
    // length in bytes.
    std::vector<std::uint16_t> row(static_cast<std::size_t>(image.width) * channels);
    for (int i = 0; i < rows; ++i) {
        fileRows(image, y0 + i, 1, channels, reinterpret_cast<std::uint8_t*>(row.data()));
        std::uint8_t* dst = out + row.size() * static_cast<std::size_t>(i);
        // Rounds to nearest: 128 becomes 0, 129 becomes 1, 65535 becomes 255.
        for (std::size_t k = 0; k < row.size(); ++k)
            dst[k] = static_cast<std::uint8_t>((row[k] * 255u + 32767u) / 65535u);
    }
}

// EIO stands in when the sink holds no error number, so the exception never carries a code that
// means success.
void throwWriteError(const platform::FileSink& sink) {
    throw std::filesystem::filesystem_error(
        "cannot write", sink.path(), std::error_code(sink.error() != 0 ? sink.error() : EIO, std::system_category()));
}

void encodeImage(const RenderedImage& image, platform::FileSink& sink, const EncodeRequest& request) {
    if (!image.isValid()) throw EncodeError("the rendered image is empty or inconsistent");
    switch (request.format) {
        case ExportFormat::jpeg:
            encodeJpeg(image, sink, request);
            return;
        case ExportFormat::png:
            encodePng(image, sink, request);
            return;
        case ExportFormat::tiff:
            encodeTiff(image, sink, request);
            return;
        case ExportFormat::heic:
            encodeHeic(image, sink, request);
            return;
        // Leaves the switch for the throw below, as does a value outside the enumeration.
        case ExportFormat::original:
            break;
    }
    throw EncodeError("no concrete output format");
}

}  // namespace zr::engine
