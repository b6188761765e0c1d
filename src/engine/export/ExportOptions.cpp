/*
 * Settles what an export should produce: it reads and writes the stored options, spells out the
 * offered choices as text, and fixes a set of options against one source image. Stored values pass
 * through fromJson, which falls back field by field, and qualities through clampQuality in both
 * directions. resolve then turns the options into a concrete format, type, depth and extension,
 * and matchesSource builds on its result. Nothing here keeps state between calls.
 */
#include "engine/export/ExportOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zr::engine {
namespace {

template <class T>
std::optional<T> integral(const platform::ordered_json& value) {
    if (value.is_number_integer()) return static_cast<T>(value.get<long long>());
    if (value.is_number_float()) {
        // The bound lies just under 2^53 (about 9.007e15), where a double still holds each whole
        // number exactly, so the cast to a 64-bit integer neither rounds nor overflows.
        double number = value.get<double>();
        // 8.0 is still the integer 8; 8.5 is the wrong kind.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e15) {
            return static_cast<T>(number);
        }
    }
    return std::nullopt;
}

}  // namespace

double ExportOptions::clampQuality(double quality) {
    // Must come first: comparisons with NaN are false, so it would pass the next test and come out
    // of std::min still NaN.
    if (std::isnan(quality)) return defaultJpegQuality;
    if (quality <= 0) return 0;  // also turns -0 into 0
    return std::min(quality, 1.0);
}

namespace {

// "a, b or c".
std::string choiceList(std::span<const std::string_view> names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The separator goes before a name, so three names give "8", then ", 16", then " or auto";
        // a single name gets none.
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

std::string shortNumber(double value) {
    char text[32];
    // %g drops trailing zeros: 1.0 prints as "1", 0.3 as "0.3".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

// Narrower than clampQuality: an asked 0.1 becomes 0.3 here, while a stored 0.1 stays as it is.
double ExportChoices::limitQuality(double asked) { return std::clamp(asked, quality.lowest, quality.highest); }

std::string ExportChoices::qualityRangeText() {
    return shortNumber(ExportChoices::quality.lowest) + " to " + shortNumber(ExportChoices::quality.highest);
}

std::string ExportChoices::formatNamesText() {
    std::array<std::string_view, formats.size()> names;
    for (std::size_t i = 0; i < formats.size(); ++i) names[i] = rawValue(formats[i]);
    return choiceList(names);
}

std::string ExportChoices::bitDepthNamesText() { return choiceList(bitDepthNames); }

platform::ordered_json ExportOptions::toJson() const {
    platform::ordered_json out = platform::ordered_json::object();
    out["format"] = std::string(rawValue(format));
    // Written as a number, which fromJson reads back through integral.
    out["bitDepth"] = rawValue(bitDepth);
    out["jpegQuality"] = clampQuality(jpegQuality);
    out["colorSpace"] = std::string(rawValue(colorSpace));
    out["keepMetadata"] = keepMetadata;
    return out;
}

ExportOptions ExportOptions::fromJson(const platform::ordered_json& value) {
    if (!value.is_object()) {
        throw nlohmann::json::type_error::create(302, "export options must be a JSON object", &value);
    }
    ExportOptions out;
    if (auto it = value.find("format"); it != value.end() && it->is_string()) {
        out.format = exportFormatFromRawValue(it->get<std::string>()).value_or(out.format);
    }
    if (auto it = value.find("bitDepth"); it != value.end()) {
        if (auto raw = integral<long long>(*it)) out.bitDepth = exportBitDepthFromRawValue(*raw).value_or(out.bitDepth);
    }
    // Whole numbers count too: 1 reads as 1.0, and 7 is clamped to 1.
    if (auto it = value.find("jpegQuality"); it != value.end() && it->is_number()) {
        out.jpegQuality = clampQuality(it->get<double>());
    }
    if (auto it = value.find("colorSpace"); it != value.end() && it->is_string()) {
        out.colorSpace = exportColorSpaceFromRawValue(it->get<std::string>()).value_or(out.colorSpace);
    }
    if (auto it = value.find("keepMetadata"); it != value.end() && it->is_boolean()) {
        out.keepMetadata = it->get<bool>();
    }
    return out;
}

ResolvedExport resolve(const ExportOptions& options, const LoadedImage& source) {
    ResolvedExport out;
    out.format = resolveFormat(source.type, options.format);
    out.type = std::string(uniformType(out.format));
    // Anything deeper than 8 bits needs the 16-bit container: a 12-bit source gives 16.
    const int depthClass = source.bitDepth <= 8 ? 8 : 16;
    switch (out.format) {
        case ExportFormat::tiff:
        case ExportFormat::png:
            if (options.bitDepth == ExportBitDepth::eight) {
                out.bitDepth = 8;
            } else if (options.bitDepth == ExportBitDepth::sixteen) {
                out.bitDepth = 16;
            } else {
                // A raw source gets 16 bits in TIFF whatever its stated depth; in PNG it follows
                // the depth class like other sources.
                out.bitDepth = out.format == ExportFormat::tiff && source.isRAW ? 16 : depthClass;
            }
            break;
        default:
            // The requested depth is ignored for the remaining formats.
            out.bitDepth = 8;
            break;
    }
    std::string extension = source.url.extension().string();
    // extension() keeps the leading dot, which outputExtension does not expect: ".JPG" becomes
    // "JPG".
    if (!extension.empty()) extension.erase(0, 1);
    out.fileExtension = outputExtension(extension, source.type, out.format);
    return out;
}

color::ColorSpacePtr outputColorSpace(ExportColorSpace space, const LoadedImage& source) {
    switch (space) {
        case ExportColorSpace::sRGB:
            return color::ColorSpace::sRGB();
        case ExportColorSpace::displayP3:
            return color::ColorSpace::displayP3();
        case ExportColorSpace::adobeRGB:
            return color::ColorSpace::adobeRGB1998();
        case ExportColorSpace::original:
            break;
    }
    // A source without a colour space is written as sRGB, so `original` still yields a space.
    return source.colorSpace ? source.colorSpace : color::ColorSpace::sRGB();
}

bool matchesSource(const ExportOptions& options, const LoadedImage& source) {
    // Only the automatic depth counts: an explicit 8 for an 8-bit source returns false, though
    // resolve would pick 8 either way.
    return options.bitDepth == ExportBitDepth::automatic && options.colorSpace == ExportColorSpace::original &&
           options.keepMetadata && formatMatches(source.type, resolve(options, source).format);
}

}  // namespace zr::engine
