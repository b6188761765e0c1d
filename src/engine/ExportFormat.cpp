/*
 * Maps between export formats, their raw values, uniform types and file extensions, and settles
 * which format and extension an output gets. formatMatches is the central rule: resolveFormat,
 * outputExtension and formatFromFileExtension all decide through it whether a type belongs to a
 * format. Extensions first become types through the table, so different spellings of one type
 * behave alike. ExportFormat::original stands for "as the source" and matches no type, so it has
 * to go through resolveFormat before a type or an extension is asked for.
 */
#include "engine/ExportFormat.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace zr::engine {
namespace {

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold for non-ASCII bytes.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The file-name extensions the platform knows as image types. An extension missing here has
// no image type, which every caller treats like a type that matches no format.
constexpr std::array<std::pair<std::string_view, std::string_view>, 36> extensionTypes{{
    {"jpg", filetype::jpeg},
    {"jpeg", filetype::jpeg},
    {"jpe", filetype::jpeg},
    {"tif", filetype::tiff},
    {"tiff", filetype::tiff},
    {"png", filetype::png},
    {"heic", filetype::heic},
    {"heif", filetype::heif},
    {"hif", filetype::heif},
    {"psd", filetype::photoshop},
    {"webp", filetype::webp},
    {"gif", "com.compuserve.gif"},
    {"bmp", "com.microsoft.bmp"},
    {"avif", "public.avif"},
    {"jp2", "public.jpeg-2000"},
    {"exr", "com.ilm.openexr-image"},
    {"dng", filetype::dng},
    {"cr2", "com.canon.cr2-raw-image"},
    {"cr3", "com.canon.cr3-raw-image"},
    {"crw", "com.canon.crw-raw-image"},
    {"nef", "com.nikon.raw-image"},
    {"nrw", "com.nikon.nrw-raw-image"},
    {"arw", "com.sony.arw-raw-image"},
    {"srf", "com.sony.raw-image"},
    {"sr2", "com.sony.sr2-raw-image"},
    {"raf", "com.fuji.raw-image"},
    {"orf", "com.olympus.raw-image"},
    {"rw2", "com.panasonic.rw2-raw-image"},
    {"pef", "com.pentax.raw-image"},
    {"srw", "com.samsung.raw-image"},
    {"3fr", "com.hasselblad.3fr-raw-image"},
    {"iiq", "com.phaseone.raw-image"},
    {"erf", "com.epson.raw-image"},
    {"mos", "com.leafamerica.raw-image"},
    {"kdc", "com.kodak.raw-image"},
    {"x3f", "com.sigma.raw-image"},
}};

// The formats a type can resolve to. ExportFormat::original is left out because it matches
// nothing; a new writable format must be added here, or neither lookup by type will find it.
constexpr std::array<ExportFormat, 4> concreteFormats{ExportFormat::jpeg, ExportFormat::tiff, ExportFormat::png,
                                                       ExportFormat::heic};

}  // namespace

bool isCameraRawType(std::string_view type) {
    // Camera-raw identifiers all end in "raw-image" (com.nikon.raw-image, com.canon.cr2-raw-image).
    constexpr std::string_view suffix = "raw-image";
    // The length is tested before substr, since for a type shorter than the suffix the unsigned
    // subtraction would wrap and substr would throw.
    return type == filetype::cameraRaw ||
           (type.size() >= suffix.size() && type.substr(type.size() - suffix.size()) == suffix);
}

std::string_view rawValue(ExportFormat format) {
    switch (format) {
    case ExportFormat::original: return "original";
    case ExportFormat::jpeg: return "jpeg";
    case ExportFormat::tiff: return "tiff";
    case ExportFormat::png: return "png";
    case ExportFormat::heic: return "heic";
    }
    return "original";
}

// The enumerator's number is itself the raw value, so renumbering the enum would break the round
// trip with exportBitDepthFromRawValue.
int rawValue(ExportBitDepth depth) { return static_cast<int>(depth); }

std::string_view rawValue(ExportColorSpace space) {
    switch (space) {
    case ExportColorSpace::original: return "original";
    case ExportColorSpace::sRGB: return "sRGB";
    case ExportColorSpace::displayP3: return "displayP3";
    case ExportColorSpace::adobeRGB: return "adobeRGB";
    }
    return "original";
}

// Searches by comparing with rawValue, so the spellings live in one place. The match is exact:
// "jpeg" is found, "JPEG" is not. A new format must also join this list to be readable.
std::optional<ExportFormat> exportFormatFromRawValue(std::string_view raw) {
    for (ExportFormat format : {ExportFormat::original, ExportFormat::jpeg, ExportFormat::tiff, ExportFormat::png,
                                ExportFormat::heic}) {
        if (rawValue(format) == raw) return format;
    }
    return std::nullopt;
}

std::optional<ExportBitDepth> exportBitDepthFromRawValue(long long raw) {
    switch (raw) {
    case 0: return ExportBitDepth::automatic;
    case 8: return ExportBitDepth::eight;
    case 16: return ExportBitDepth::sixteen;
    // A number such as 12 is refused here; a plain cast would yield a depth that no enumerator
    // names.
    default: return std::nullopt;
    }
}

std::optional<ExportColorSpace> exportColorSpaceFromRawValue(std::string_view raw) {
    for (ExportColorSpace space : {ExportColorSpace::original, ExportColorSpace::sRGB, ExportColorSpace::displayP3,
                                   ExportColorSpace::adobeRGB}) {
        if (rawValue(space) == raw) return space;
    }
    return std::nullopt;
}

std::string_view uniformType(ExportFormat format) {
    switch (format) {
    case ExportFormat::jpeg: return filetype::jpeg;
    case ExportFormat::tiff: return filetype::tiff;
    case ExportFormat::png: return filetype::png;
    case ExportFormat::heic: return filetype::heic;
    case ExportFormat::original: break;
    }
    // Empty for ExportFormat::original, which has no type of its own until it is resolved.
    return {};
}

std::string_view defaultExtension(ExportFormat format) {
    switch (format) {
    case ExportFormat::jpeg: return "jpg";
    case ExportFormat::tiff: return "tif";
    case ExportFormat::png: return "png";
    case ExportFormat::heic: return "heic";
    case ExportFormat::original: break;
    }
    return {};
}

bool formatMatches(std::string_view type, ExportFormat format) {
    switch (format) {
    case ExportFormat::tiff: return type == filetype::tiff && !isCameraRawType(type);
    case ExportFormat::png: return type == filetype::png;
    // Both HEIF types count as HEIC, so a source of either type keeps its format when exported as
    // the original.
    case ExportFormat::heic: return type == filetype::heic || type == filetype::heif;
    case ExportFormat::jpeg: return type == filetype::jpeg;
    case ExportFormat::original: break;
    }
    return false;
}

// An explicit choice passes through unchanged. For ExportFormat::original, a JPEG source gives
// jpeg and a HEIF source gives heic, while camera raw and types that match no writable format,
// such as GIF, give tiff.
ExportFormat resolveFormat(std::string_view sourceType, ExportFormat format) {
    if (format != ExportFormat::original) return format;
    if (isCameraRawType(sourceType)) return ExportFormat::tiff;
    for (ExportFormat candidate : concreteFormats) {
        if (formatMatches(sourceType, candidate)) return candidate;
    }
    return ExportFormat::tiff;
}

std::string outputExtension(std::string_view sourceExtension, std::string_view sourceType, ExportFormat format) {
    // A camera-raw extension's type matches no format, so raw names never pass on their extension.
    auto extensionType = fileTypeFromExtension(sourceExtension);
    // The source's spelling survives only if both its content and its name fit the format: a JPEG
    // named "JPG" exported as jpeg keeps "JPG". PNG content named "jpg" exported as png fails the
    // last test and gets "png", so a misleading name is not carried on. The format must already be
    // resolved, because ExportFormat::original would give an empty extension.
    if (extensionType && !isCameraRawType(*extensionType) && formatMatches(sourceType, format) &&
        formatMatches(*extensionType, format)) {
        return std::string(sourceExtension);
    }
    return std::string(defaultExtension(format));
}

// Expects the extension without its dot, in any letter case: "TIF" is found, ".tif" is not.
std::optional<std::string> fileTypeFromExtension(std::string_view extension) {
    if (extension.empty()) return std::nullopt;
    std::string lower = lowerAscii(extension);
    for (const auto& [ext, type] : extensionTypes) {
        if (ext == lower) return std::string(type);
    }
    return std::nullopt;
}

// Gives nothing in two cases: the extension is not in the table, or its type is known but not
// writable, as with "gif" or "cr2". "hif" gives heic through the HEIF type.
std::optional<ExportFormat> formatFromFileExtension(std::string_view extension) {
    auto type = fileTypeFromExtension(extension);
    if (!type) return std::nullopt;
    for (ExportFormat format : concreteFormats) {
        if (formatMatches(*type, format)) return format;
    }
    return std::nullopt;
}

}  // namespace zr::engine
