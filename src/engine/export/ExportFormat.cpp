/*
 * Maps export settings to their stored text or number and back, and relates image types, file
 * extensions and export formats. An extension is first looked up as a type, and the type is then
 * tested against the formats. The `original` format is a placeholder that matches no type, so it
 * has to be resolved against the source before a type or extension is asked for. The functions
 * keep no state.
 */
#include "engine/export/ExportFormat.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace zr::engine {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The file-name extensions the platform knows as image types. An extension missing here has
// no image type, which every caller treats like a type that matches no format.
constexpr std::array<std::pair<std::string_view, std::string_view>, 36> extensionTypes{{
    {"jpg", imagetype::jpeg},          {"jpeg", imagetype::jpeg},
    {"jpe", imagetype::jpeg},          {"tif", imagetype::tiff},
    {"tiff", imagetype::tiff},         {"png", imagetype::png},
    {"heic", imagetype::heic},         {"heif", imagetype::heif},
    {"hif", imagetype::heif},          {"psd", imagetype::photoshop},
    {"webp", imagetype::webp},         {"gif", imagetype::gif},
    {"bmp", imagetype::bmp},           {"avif", imagetype::avif},
    {"jp2", "public.jpeg-2000"},       {"exr", "com.ilm.openexr-image"},
    {"dng", imagetype::dng},           {"cr2", imagetype::cr2},
    {"cr3", imagetype::cr3},           {"crw", imagetype::crw},
    {"nef", imagetype::nef},           {"nrw", "com.nikon.nrw-raw-image"},
    {"arw", imagetype::arw},           {"srf", "com.sony.raw-image"},
    {"sr2", "com.sony.sr2-raw-image"}, {"raf", imagetype::raf},
    {"orf", imagetype::orf},           {"rw2", imagetype::rw2},
    {"pef", imagetype::pef},           {"srw", imagetype::srw},
    {"3fr", imagetype::threeFR},       {"iiq", imagetype::iiq},
    {"erf", imagetype::erf},           {"mos", imagetype::mos},
    {"kdc", imagetype::kdc},           {"x3f", imagetype::x3f},
}};

// Search order for resolving a type, first match wins. `original` is left out so that a search can
// never return it.
constexpr std::array<ExportFormat, 4> concreteFormats{ExportFormat::jpeg, ExportFormat::tiff, ExportFormat::png,
                                                      ExportFormat::heic};

}  // namespace

std::string_view rawValue(ExportFormat format) {
    switch (format) {
        case ExportFormat::original:
            return "original";
        case ExportFormat::jpeg:
            return "jpeg";
        case ExportFormat::tiff:
            return "tiff";
        case ExportFormat::png:
            return "png";
        case ExportFormat::heic:
            return "heic";
    }
    // Reached only by a value outside the enumerators.
    return "original";
}

// The enumerator's own number is the stored form, so exportBitDepthFromRawValue must accept the
// same numbers for a depth to survive a round trip.
int rawValue(ExportBitDepth depth) { return static_cast<int>(depth); }

std::string_view rawValue(ExportColorSpace space) {
    switch (space) {
        case ExportColorSpace::original:
            return "original";
        case ExportColorSpace::sRGB:
            return "sRGB";
        case ExportColorSpace::displayP3:
            return "displayP3";
        case ExportColorSpace::adobeRGB:
            return "adobeRGB";
    }
    return "original";
}

// Searches through rawValue, so both directions share one spelling. The match is exact: "JPEG"
// gives nothing. A new format must be added to this list as well as to the switch.
std::optional<ExportFormat> exportFormatFromRawValue(std::string_view raw) {
    for (ExportFormat format :
         {ExportFormat::original, ExportFormat::jpeg, ExportFormat::tiff, ExportFormat::png, ExportFormat::heic}) {
        if (rawValue(format) == raw) return format;
    }
    return std::nullopt;
}

// The wide parameter lets an oversized number be rejected rather than cut down to a valid one:
// 4294967304 (2^32 + 8) does not become 8.
std::optional<ExportBitDepth> exportBitDepthFromRawValue(long long raw) {
    switch (raw) {
        case 0:
            return ExportBitDepth::automatic;
        case 8:
            return ExportBitDepth::eight;
        case 16:
            return ExportBitDepth::sixteen;
        default:
            return std::nullopt;
    }
}

// Case matters here too: "sRGB" is found, "srgb" is not.
std::optional<ExportColorSpace> exportColorSpaceFromRawValue(std::string_view raw) {
    for (ExportColorSpace space : {ExportColorSpace::original, ExportColorSpace::sRGB, ExportColorSpace::displayP3,
                                   ExportColorSpace::adobeRGB}) {
        if (rawValue(space) == raw) return space;
    }
    return std::nullopt;
}

// Empty for `original`, which names no type of its own.
std::string_view uniformType(ExportFormat format) {
    switch (format) {
        case ExportFormat::jpeg:
            return imagetype::jpeg;
        case ExportFormat::tiff:
            return imagetype::tiff;
        case ExportFormat::png:
            return imagetype::png;
        case ExportFormat::heic:
            return imagetype::heic;
        case ExportFormat::original:
            break;
    }
    return {};
}

std::string_view defaultExtension(ExportFormat format) {
    switch (format) {
        case ExportFormat::jpeg:
            return "jpg";
        case ExportFormat::tiff:
            return "tif";
        case ExportFormat::png:
            return "png";
        case ExportFormat::heic:
            return "heic";
        case ExportFormat::original:
            break;
    }
    return {};
}

bool formatMatches(const std::string& type, ExportFormat format) {
    switch (format) {
        case ExportFormat::tiff:
            // The raw test is needed because a camera raw type may conform to TIFF; without it
            // such a source would count as an ordinary TIFF.
            return typeConformsTo(type, imagetype::tiff) && !isCameraRawIdentifier(type);
        case ExportFormat::png:
            return typeConformsTo(type, imagetype::png);
        case ExportFormat::heic:
            // Either type counts, so a HEIF source is treated as HEIC.
            return typeConformsTo(type, imagetype::heic) || typeConformsTo(type, imagetype::heif);
        case ExportFormat::jpeg:
            return typeConformsTo(type, imagetype::jpeg);
        case ExportFormat::original:
            break;
    }
    return false;
}

// Never returns `original`. An explicit choice is returned untouched, whatever the source;
// otherwise the source's own format is kept if it can be written, and camera raw or unmatched
// types become TIFF.
ExportFormat resolveFormat(const std::string& sourceType, ExportFormat format) {
    if (format != ExportFormat::original) return format;
    if (isCameraRawIdentifier(sourceType)) return ExportFormat::tiff;
    for (ExportFormat candidate : concreteFormats) {
        if (formatMatches(sourceType, candidate)) return candidate;
    }
    return ExportFormat::tiff;
}

// Keeps the source's extension, including its letter case, when the output stays in the same
// format: "JPG" from a JPEG source remains "JPG" for JPEG and becomes "png" for PNG. Pass a
// resolved format, since `original` yields an empty string.
std::string outputExtension(std::string_view sourceExtension, const std::string& sourceType, ExportFormat format) {
    // A camera-raw extension's type matches no format, so raw names never pass on their extension.
    auto extensionType = fileTypeFromExtension(sourceExtension);
    // Both the content type and the extension must match. PNG data named "photo.jpg" and exported
    // as PNG fails the extension test and gets "png".
    if (extensionType && !isCameraRawIdentifier(*extensionType) && formatMatches(sourceType, format) &&
        formatMatches(*extensionType, format)) {
        return std::string(sourceExtension);
    }
    return std::string(defaultExtension(format));
}

// Expects the extension without its dot: "TIF" is found in any letter case, ".tif" is not.
std::optional<std::string> fileTypeFromExtension(std::string_view extension) {
    if (extension.empty()) return std::nullopt;
    std::string lower = lowerAscii(extension);
    for (const auto& [ext, type] : extensionTypes) {
        if (ext == lower) return std::string(type);
    }
    return std::nullopt;
}

// Empty for unknown extensions and for known types that none of the writable formats match; the
// result is never `original`.
std::optional<ExportFormat> formatFromFileExtension(std::string_view extension) {
    auto type = fileTypeFromExtension(extension);
    if (!type) return std::nullopt;
    for (ExportFormat format : concreteFormats) {
        if (formatMatches(*type, format)) return format;
    }
    return std::nullopt;
}

}  // namespace zr::engine
