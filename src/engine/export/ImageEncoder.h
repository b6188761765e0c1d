#pragma once
// Encoders for the export formats: JPEG and PNG through OpenImageIO with metadata by Exiv2,
// TIFF through libtiff with every tag written at encode time, HEIC through libheif.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "engine/export/ExportFormat.h"
#include "engine/export/ExportMetadata.h"
#include "engine/export/RenderedImage.h"

namespace zr::engine {

// A failure of one encoding attempt; the caller may try again without metadata.
class EncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct EncodeRequest {
    ExportFormat format = ExportFormat::jpeg;  // a concrete format
    double quality = 0.95;                     // JPEG and HEIC; clamped to 0…1 here
    // The program's mark: Software "Zorvika Davurod AI" (TIFF, PNG text, Exif).
    bool tagged = true;
    // Output metadata made by outputMetadata(), or null for none.
    const OutputMetadata* metadata = nullptr;
};

// Writes the whole file at the path (creating or truncating it). Throws EncodeError; the file
// may then hold a partial write, which the caller removes.
void encodeImage(const RenderedImage& image, const std::filesystem::path& file, const EncodeRequest& request);

// The file's samples for rows [y0, y0 + rows): three or four components of the image's depth,
// rows packed. Premultiplied colour is divided out; without alpha in the file, colour with
// alpha is composited over white.
void fileRows(const RenderedImage& image, int y0, int rows, int channels, std::uint8_t* out);

// libjpeg and libheif quality (0…100) of a 0…1 quality, clamped.
int encoderQuality(double quality);

void encodeTiff(const RenderedImage& image, const std::filesystem::path& file, const EncodeRequest& request);
void encodeHeic(const RenderedImage& image, const std::filesystem::path& file, const EncodeRequest& request);

}  // namespace zr::engine
