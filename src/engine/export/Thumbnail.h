#pragma once
// Thumbnails of photograph files for the thumbnail views.
#include <filesystem>
#include <optional>

#include "engine/export/RenderedImage.h"

namespace zr::engine {

// A small picture of the file, upright, at most maxPixel on its longer side (camera raw:
// 1.25 × maxPixel): the file's embedded thumbnail when it is at least half that size, otherwise
// one made from the image (camera raw: developed small). 8 bits, in the file's colour space.
// Nothing when the file cannot be read or maxPixel is below 1; never throws. Any thread.
std::optional<RenderedImage> makeThumbnail(const std::filesystem::path& url, int maxPixel) noexcept;

}  // namespace zr::engine
