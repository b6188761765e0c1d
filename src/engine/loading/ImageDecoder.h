#pragma once
// The decoders behind LoadedImage. Each reads the header first, so that the size can be
// checked before a single pixel is decoded, then decodes into a plain buffer.
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/loading/DecodedImage.h"

namespace zr::engine {

// The file cannot be read as this format: damaged, cut short, or not what it claimed.
class DecodeFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;
    // Throws DecodeFailure.
    virtual ImageHeader readHeader() = 0;
    // Only after readHeader. Throws DecodeFailure, or std::bad_alloc when memory runs out.
    virtual DecodedImage decode() = 0;
};

// Why OpenImageIO must not open the file as `format` ("tiff", "psd", …), or nothing: a damaged
// embedded profile, or (Photoshop) a section, resource, layer rectangle or channel longer than
// the file makes it read or allocate past the data.
std::optional<std::string> unsafeForOpenImageIO(const std::filesystem::path& path, const std::string& format);
// Whether an embedded ICC profile's tags and texts lie within it. A file with a damaged one is
// unreadable whatever the decoder: OpenImageIO 2.4 reads past such texts, and export's checks
// refuse what loading refuses.
bool iccProfileIsIntact(const std::vector<std::uint8_t>& icc);

// libjpeg-turbo directly (faster than OpenImageIO on large JPEGs), keeping ICC, Exif, XMP
// and IPTC. With reduceToSide > 0 the pixels are decoded at the smallest DCT scale (1/2, 1/4,
// 1/8) whose longer side is still at least that many pixels.
std::unique_ptr<ImageDecoder> makeJpegDecoder(const std::filesystem::path& path, int reduceToSide = 0);
// The same for a JPEG held in memory (an embedded thumbnail).
std::unique_ptr<ImageDecoder> makeJpegDecoder(std::vector<std::uint8_t> bytes);
// libpng: 8 and 16 bits, alpha unassociated, warnings to the log.
std::unique_ptr<ImageDecoder> makePngDecoder(const std::filesystem::path& path);
// libwebp: alpha unassociated, with the ICC, Exif and XMP chunks.
std::unique_ptr<ImageDecoder> makeWebpDecoder(const std::filesystem::path& path);
// libtiff: TIFF and BigTIFF, 8 and 16 bits and float, strips or tiles, associated or
// unassociated alpha, CMYK; other layouts through libtiff's 8-bit RGBA reader.
std::unique_ptr<ImageDecoder> makeTiffDecoder(const std::filesystem::path& path);
// OpenImageIO's Photoshop reader, in a child process with limits, after the file's structure
// has been bounded.
std::unique_ptr<ImageDecoder> makePhotoshopDecoder(const std::filesystem::path& path);
// libheif: HEIC and HEIF (AVIF where a decoder is installed), 10 and 12 bits kept.
// With `thumbnail`, the primary image's first embedded thumbnail is decoded instead (the
// header says DecodeFailure when there is none).
std::unique_ptr<ImageDecoder> makeHeifDecoder(const std::filesystem::path& path, bool thumbnail = false);
// LibRaw: camera raw and DNG, 16 bits per sample in ProPhoto RGB. With reduceToSide > 0 the
// image is developed at half size when that keeps the longer side at least that long.
std::unique_ptr<ImageDecoder> makeRawDecoder(const std::filesystem::path& path, int reduceToSide = 0);

// Where the decoding libraries' warnings go: the engine's log, never standard error.
void logLibraryWarning(const std::string& library, const std::string& text);

}  // namespace zr::engine
