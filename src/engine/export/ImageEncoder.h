#pragma once
// Encoders for the export formats, each writing into the sink of the atomic writer with its
// writes checked: JPEG through libjpeg-turbo and PNG through libpng with error managers that
// unwind, TIFF through libtiff on our own I/O procedures, HEIC through libheif's writer
// interface. No library opens or writes a file of its own.
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/export/EmbeddedProfile.h"
#include "engine/export/ExportFormat.h"
#include "engine/export/ExportMetadata.h"
#include "engine/export/RenderedImage.h"
#include "platform/ErrorIdentity.h"
#include "platform/Files.h"

namespace zr::engine {

// A failure of the encoder: the file is not written.
class EncodeError : public std::runtime_error, public platform::ErrorIdentity {
public:
    using std::runtime_error::runtime_error;

    static constexpr const char* domain = "ZorvikaDavurod.EncodeError";
    std::string errorDomain() const override { return domain; }
    long long errorCode() const override { return 1; }
    std::string userMessage() const override { return what(); }
};

// The encoder refused the metadata itself (a block it cannot parse or cannot hold); an
// attempt without the metadata may succeed. A failed write is never this.
class MetadataRefused : public EncodeError {
public:
    using EncodeError::EncodeError;
    long long errorCode() const override { return 2; }
};

struct EncodeRequest {
    ExportFormat format = ExportFormat::jpeg;  // a concrete format
    double quality = 0.95;                     // JPEG and HEIC; clamped to 0…1 here
    // The program's mark: Software "Zorvika Davurod AI" (TIFF, PNG text, Exif).
    bool tagged = true;
    // Output metadata made by outputMetadata(), or null for none.
    const OutputMetadata* metadata = nullptr;
};

// Writes the whole file into the sink. Throws MetadataRefused, EncodeError, or the sink's
// std::filesystem::filesystem_error when a write fails.
void encodeImage(const RenderedImage& image, platform::FileSink& sink, const EncodeRequest& request);

// The file's samples for rows [y0, y0 + rows): three or four components of the image's depth,
// rows packed. Premultiplied colour is divided out; without alpha in the file, colour with
// alpha is composited over white.
void fileRows(const RenderedImage& image, int y0, int rows, int channels, std::uint8_t* out);
// The same with 8 bits per component whatever the image's depth (16-bit samples rounded).
void fileRows8(const RenderedImage& image, int y0, int rows, int channels, std::uint8_t* out);

// libjpeg and libheif quality (0…100) of a 0…1 quality, clamped.
int encoderQuality(double quality);

// The sink's failed write as the exception it stands for.
[[noreturn]] void throwWriteError(const platform::FileSink& sink);

void encodeJpeg(const RenderedImage& image, platform::FileSink& sink, const EncodeRequest& request);
void encodePng(const RenderedImage& image, platform::FileSink& sink, const EncodeRequest& request);
void encodeTiff(const RenderedImage& image, platform::FileSink& sink, const EncodeRequest& request);
void encodeHeic(const RenderedImage& image, platform::FileSink& sink, const EncodeRequest& request);

}  // namespace zr::engine
