#pragma once
// The output choices of an export (format, bit depth, colour space) and the rules that tie a
// format to file types and file-name extensions.
#include <optional>
#include <string>
#include <string_view>

#include "engine/loading/ImageTypeSniffer.h"

namespace zr::engine {

enum class ExportFormat { original, jpeg, tiff, png, heic };
// `automatic` stands for the raw value 0 ("auto" is a C++ keyword).
enum class ExportBitDepth { automatic = 0, eight = 8, sixteen = 16 };
enum class ExportColorSpace { original, sRGB, displayP3, adobeRGB };

std::string_view rawValue(ExportFormat format);
int rawValue(ExportBitDepth depth);
std::string_view rawValue(ExportColorSpace space);
std::optional<ExportFormat> exportFormatFromRawValue(std::string_view raw);
std::optional<ExportBitDepth> exportBitDepthFromRawValue(long long raw);
std::optional<ExportColorSpace> exportColorSpaceFromRawValue(std::string_view raw);

// The type written for a concrete format; empty for `original`.
std::string_view uniformType(ExportFormat format);
// "jpg", "tif", "png" or "heic"; empty for `original`.
std::string_view defaultExtension(ExportFormat format);

// Whether a file of this type counts as the given concrete format (raw TIFF containers do not
// count as TIFF; HEIF counts as HEIC).
bool formatMatches(const std::string& type, ExportFormat format);
// The concrete format an export of a source of this type writes.
ExportFormat resolveFormat(const std::string& sourceType, ExportFormat format);
// The source's own extension, spelled as it is, when it fits the format; otherwise the format's
// default extension.
std::string outputExtension(std::string_view sourceExtension, const std::string& sourceType, ExportFormat format);
// The type of a file-name extension (any letter case, without the dot), or none.
std::optional<std::string> fileTypeFromExtension(std::string_view extension);
// The first concrete format the extension's type matches, or none.
std::optional<ExportFormat> formatFromFileExtension(std::string_view extension);

}  // namespace zr::engine
