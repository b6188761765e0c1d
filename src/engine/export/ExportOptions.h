#pragma once
// What an export is asked to produce, and that choice settled against one source photograph.
#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "engine/export/ExportFormat.h"
#include "engine/loading/LoadedImage.h"
#include "platform/Json.h"

namespace zr::engine {

struct ExportOptions {
    static constexpr double defaultJpegQuality = 0.95;

    ExportFormat format = ExportFormat::original;
    ExportBitDepth bitDepth = ExportBitDepth::automatic;
    // Lossy quality of JPEG and HEIC outputs, 0 to 1.
    double jpegQuality = defaultJpegQuality;
    ExportColorSpace colorSpace = ExportColorSpace::original;
    bool keepMetadata = true;

    friend bool operator==(const ExportOptions&, const ExportOptions&) = default;

    // Any quality, from a stored value or the command line, limited to 0…1 (not a number: the default).
    static double clampQuality(double quality);

    // All five keys; the quality is written clamped, so this never fails.
    platform::ordered_json toJson() const;
    // A missing, ill-typed or unknown value takes its default and the other fields are still
    // read. Throws nlohmann::json::type_error only when the value is not an object.
    static ExportOptions fromJson(const platform::ordered_json& value);
};

// The values a person may choose, kept as data for every front end that offers them: the lossy
// quality a request may ask for (a stored value is only limited to 0…1), and the formats and
// bit depths by the names a request spells them with, in the order they are offered.
struct ExportChoices {
    struct Range {
        double lowest;
        double highest;
    };
    static constexpr Range quality{0.3, 1.0};
    // The narrower span a slider offers, where each step is one a person can see.
    static constexpr Range sliderQuality{0.5, 1.0};
    static constexpr std::array<ExportFormat, 5> formats{ExportFormat::original, ExportFormat::jpeg, ExportFormat::tiff,
                                                         ExportFormat::png, ExportFormat::heic};
    static constexpr std::array<std::string_view, 3> bitDepthNames{"8", "16", "auto"};

    // The quality asked for, limited to the range.
    static double limitQuality(double asked);
    // "0.3 to 1".
    static std::string qualityRangeText();
    // "original, jpeg, tiff, png or heic".
    static std::string formatNamesText();
    // "8, 16 or auto".
    static std::string bitDepthNamesText();
};

struct ResolvedExport {
    ExportFormat format = ExportFormat::jpeg;  // never `original`
    std::string type;                          // the uniform type written
    int bitDepth = 8;                          // 8 or 16
    std::string fileExtension;                 // without the dot

    friend bool operator==(const ResolvedExport&, const ResolvedExport&) = default;

    // Throws ImageIOError (formatMismatch or writeFailed, named after the destination's file
    // name) when the destination may not be written with this export. Never touches the file.
    void checkOverwrite(const std::filesystem::path& destination) const { checkOverwrite(destination, destination); }
    // The same for a destination reached another way (through a folder's descriptor under
    // /proc/self/fd): errors name `shownAs`, the path the user knows.
    void checkOverwrite(const std::filesystem::path& destination, const std::filesystem::path& shownAs) const;
};

// The options settled against a source: concrete format, type, depth and extension.
ResolvedExport resolve(const ExportOptions& options, const LoadedImage& source);

// The colour space an export writes: a published one, or the source's own for `original`.
color::ColorSpacePtr outputColorSpace(ExportColorSpace space, const LoadedImage& source);

// Whether exporting with these options would write the source's own format with nothing
// changed but the pixels (the quality is not considered).
bool matchesSource(const ExportOptions& options, const LoadedImage& source);

}  // namespace zr::engine
