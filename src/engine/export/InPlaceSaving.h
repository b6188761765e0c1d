#pragma once
// Which photographs may be written back over their own file, and in which format: only JPEG,
// TIFF, PNG and HEIC/HEIF files whose content fits their name, in RGB of at most 16 bits.
#include <filesystem>
#include <optional>

#include "engine/export/ExportFormat.h"
#include "engine/loading/LoadedImage.h"

namespace zr::engine {

// The rules applied to a loaded photograph's extension, type and properties.
std::optional<ExportFormat> inPlaceFormatForImage(const LoadedImage& source);
// The rules applied to a file, read without decoding it; none when it cannot be read.
std::optional<ExportFormat> inPlaceFormat(const std::filesystem::path& file);
// An in-place format exists and both the file and its folder are writable.
bool canReplaceInPlace(const std::filesystem::path& file);

}  // namespace zr::engine
