/*
 * Reads an Exif block, which is a small TIFF structure held in memory, into either one orientation
 * number or a JSON object of camera and exposure fields. Both entry points wrap the bytes in a
 * memory source, check that the structure is valid and read its first directory; fromExif then
 * follows that directory's pointer to the Exif directory. A field without a value is left out, so
 * a reader tests for the key and not for null.
 */
#include "engine/loading/ImageProperties.h"

#include <span>

#include "engine/loading/TiffStructure.h"

namespace zr::engine::imageproperty {
namespace {

// The range is tested while the value is still 64 bits wide, so a huge number cannot wrap into 1
// to 8 when it is narrowed to int.
std::optional<int> validOrientation(std::optional<std::uint64_t> value) {
    if (!value || *value < 1 || *value > 8) return std::nullopt;
    return int(*value);
}

}  // namespace

std::optional<int> exifOrientation(const std::vector<std::uint8_t>& exif) {
    MemoryByteSource source{std::span<const std::uint8_t>(exif)};
    TiffStructure tiff(source);
    if (!tiff.isValid()) return std::nullopt;
    auto directory = tiff.readDirectory(tiff.firstDirectoryOffset());
    return validOrientation(tiff.integer(directory, tifftag::orientation));
}

nlohmann::json fromExif(const std::vector<std::uint8_t>& exif) {
    nlohmann::json properties = nlohmann::json::object();
    MemoryByteSource source{std::span<const std::uint8_t>(exif)};
    TiffStructure tiff(source);
    if (!tiff.isValid()) return properties;
    auto main = tiff.readDirectory(tiff.firstDirectoryOffset());
    if (main.empty()) return properties;

    nlohmann::json tiffDict = nlohmann::json::object();
    const std::pair<std::uint16_t, const char*> texts[] = {
        {tifftag::make, "Make"},
        {tifftag::model, "Model"},
        {tifftag::software, "Software"},
        {tifftag::dateTime, "DateTime"},
        {tifftag::artist, "Artist"},
        {tifftag::copyright, "Copyright"},
        {tifftag::imageDescription, "ImageDescription"},
    };
    for (const auto& [tag, key] : texts) {
        if (auto value = tiff.text(main, tag)) tiffDict[key] = *value;
    }
    // A valid orientation is stored twice, in the TIFF dictionary and at the top level; 0 or 9 is
    // stored in neither.
    if (auto orientation = validOrientation(tiff.integer(main, tifftag::orientation))) {
        tiffDict["Orientation"] = *orientation;
        properties[imageproperty::orientation] = *orientation;
    }
    if (!tiffDict.empty()) properties[tiffDictionary] = std::move(tiffDict);

    nlohmann::json exifDict = nlohmann::json::object();
    if (auto offset = tiff.integer(main, tifftag::exifIFD)) {
        auto photo = tiff.readDirectory(*offset);
        if (auto value = tiff.text(photo, 36867)) exifDict["DateTimeOriginal"] = *value;
        if (auto value = tiff.text(photo, 42036)) exifDict["LensModel"] = *value;
        if (auto value = tiff.rational(photo, 33434)) exifDict["ExposureTime"] = *value;
        if (auto value = tiff.rational(photo, 33437)) exifDict["FNumber"] = *value;
        if (auto value = tiff.rational(photo, 37386)) exifDict["FocalLength"] = *value;
        // The speed goes in as an array of one element: 400 becomes [400].
        if (auto value = tiff.integer(photo, 34855)) exifDict["ISOSpeedRatings"] = nlohmann::json::array({*value});
        if (auto value = tiff.integer(photo, 40962)) exifDict["PixelXDimension"] = *value;
        if (auto value = tiff.integer(photo, 40963)) exifDict["PixelYDimension"] = *value;
    }
    if (!exifDict.empty()) properties[exifDictionary] = std::move(exifDict);
    return properties;
}

}  // namespace zr::engine::imageproperty
