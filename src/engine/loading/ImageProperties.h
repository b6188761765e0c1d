#pragma once
// The properties dictionary of a loaded photograph, under the names the rest of the program
// reads (those of the platform's image reader), and what it takes from an Exif block.
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace zr::engine::imageproperty {

inline constexpr const char* pixelWidth = "PixelWidth";
inline constexpr const char* pixelHeight = "PixelHeight";
inline constexpr const char* depth = "Depth";
inline constexpr const char* hasAlpha = "HasAlpha";
inline constexpr const char* isFloat = "IsFloat";
inline constexpr const char* colorModel = "ColorModel";
inline constexpr const char* profileName = "ProfileName";
inline constexpr const char* orientation = "Orientation";
inline constexpr const char* tiffDictionary = "{TIFF}";
inline constexpr const char* exifDictionary = "{Exif}";
inline constexpr const char* pngDictionary = "{PNG}";
inline constexpr const char* software = "Software";

inline constexpr const char* colorModelRGB = "RGB";
inline constexpr const char* colorModelGray = "Gray";
inline constexpr const char* colorModelCMYK = "CMYK";
inline constexpr const char* colorModelLab = "Lab";

// The orientation (1 to 8) in the main directory of an Exif block; none when it has none or
// an invalid one.
std::optional<int> exifOrientation(const std::vector<std::uint8_t>& exif);
// "{TIFF}" and "{Exif}" dictionaries (and the top-level orientation) from an Exif block;
// an empty object when the block holds nothing readable.
nlohmann::json fromExif(const std::vector<std::uint8_t>& exif);

}  // namespace zr::engine::imageproperty
