#pragma once
// Small rendered images, source metadata and read-back helpers for the export tests.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/loading/ImageMetadata.h"
#include "engine/export/RenderedImage.h"

namespace zr::test {

// A width × height image whose components follow a fixed pattern (see patternValue).
engine::RenderedImage patternImage(int width, int height, int bits, engine::RenderedAlpha alpha);
// Component c (0 red … 3 alpha) of patternImage at (x, y), in the image's own scale.
std::uint32_t patternValue(int x, int y, int c, int bits);
// A smooth image (no edges) for lossy formats: every component within a few steps of its neighbours.
engine::RenderedImage smoothImage(int width, int height, engine::RenderedAlpha alpha);
// One colour everywhere: (r, g, b, a) 8-bit.
engine::RenderedImage solidImage(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a,
                                 engine::RenderedAlpha alpha);
std::uint32_t componentAt(const engine::RenderedImage& image, int x, int y, int c);

std::vector<std::uint8_t> srgbProfile();

// Exif (camera, date, GPS, orientation 6, an embedded thumbnail, raw strip tags), IPTC
// keywords and XMP (subject, orientation 6, a thumbnail) of a camera photograph.
engine::ImageMetadata cameraMetadata();

struct ReadBack {
    std::string format;  // OpenImageIO's format name, or "heif"
    int width = 0;
    int height = 0;
    int channels = 0;
    int bits = 0;
    std::vector<std::uint8_t> icc;
    std::string compression;
    std::vector<std::uint32_t> pixels;  // channels per pixel, rows from the top
    std::uint32_t at(int x, int y, int c) const {
        return pixels[(static_cast<std::size_t>(y) * width + x) * channels + c];
    }
};
// Decodes the whole file: JPEG, PNG and TIFF through OpenImageIO, HEIC through libheif (8-bit).
ReadBack readBack(const std::filesystem::path& file);

// Metadata as Exiv2 reads it from the file (HEIC: libheif's Exif and XMP blocks), key → text.
std::map<std::string, std::string> readMetadataKeys(const std::filesystem::path& file);

// A 16 × 16 JPEG written with libjpeg: 1 component (grey), 3 (RGB) or 4 (CMYK).
void writeJpegFile(const std::filesystem::path& file, int components);
// A 16 × 16 TIFF written with libtiff with the given samples, photometric, bits and sample format.
void writeTiffFile(const std::filesystem::path& file, int samples, int photometric, int bits, int sampleFormat);

// Names in the folder that start with ".".
std::vector<std::string> hiddenEntries(const std::filesystem::path& folder);

std::string readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace zr::test
