#pragma once
// What a decoder hands to LoadedImage: the header facts first, then the pixels in the file's
// own sample type (row 0 at the top, alpha unassociated unless said otherwise), with the
// colour profile and the metadata blocks of the file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/loading/ImageMetadata.h"
#include "engine/loading/ImageTypeSniffer.h"
#include "platform/color/ColorSpace.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/PixelFormat.h"

namespace zr::engine {

struct DecodedImage {
    int width = 0;  // as stored, before orientation
    int height = 0;
    imaging::PixelLayout layout;
    std::size_t rowBytes = 0;
    std::shared_ptr<std::uint8_t[]> pixels;
    // Alpha stored premultiplied in the file's encoding (TIFF associated alpha).
    bool alphaPremultiplied = false;
    // The space of the stored pixels; sRGB when the file names none.
    color::ColorSpacePtr pixelSpace;
    int orientation = 1;
    int depth = 8;  // bits per sample as the file states it
    bool hasAlpha = false;
    bool isFloat = false;
    std::string colorModel = "RGB";  // as the file states it: RGB, Gray, CMYK, Lab
    nlohmann::json properties = nlohmann::json::object();
    ImageMetadata metadata;
};

// The decoded pixels (already upright) as a working-space image, alpha premultiplied once, in
// linear light; the image keeps the pixels alive.
imaging::Image workingImage(const DecodedImage& decoded, const color::ColorSpace& pixelSpace);

// Bytes for a width × height bitmap of the layout, or nullptr when the size is absurd.
std::shared_ptr<std::uint8_t[]> allocatePixels(std::size_t rowBytes, int height);

}  // namespace zr::engine
