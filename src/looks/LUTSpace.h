#pragma once
// The RGB encodings a look table may be authored in, with the colour mathematics of each:
// the transfer decode, primaries and white, and the matrix from the renderer's working space
// (linear sRGB, D65) into the space's linear RGB.
#include <array>
#include <optional>
#include <string_view>

#include "platform/color/Matrix3.h"

namespace zr::looks {

enum class LUTSpace { sRGB, rec709, adobeRGB, displayP3, proPhoto };

inline constexpr std::array<LUTSpace, 5> allLUTSpaces = {LUTSpace::sRGB, LUTSpace::rec709, LUTSpace::adobeRGB,
                                                         LUTSpace::displayP3, LUTSpace::proPhoto};

struct WhitePoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const WhitePoint&, const WhitePoint&) = default;
};

// "srgb", "rec709", "adobeRGB", "displayP3", "proPhoto".
std::string_view rawValue(LUTSpace space);
// Exact, case-sensitive; nothing for any other text.
std::optional<LUTSpace> lutSpaceFromRaw(std::string_view raw);

// The small code the look kernel decodes with: 0 sRGB piecewise, 1 power 2.4, 2 power 563/256, 3 power 1.8.
int transferCode(LUTSpace space);

// The transfer decode per channel, odd-symmetric for negative code values.
std::array<double, 3> linearize(LUTSpace space, const std::array<double, 3>& colour);
double linearizeChannel(int transferCode, double value);

// Linear RGB of the space to XYZ, RGB (1, 1, 1) giving the white with Y = 1.
color::Matrix3 rgbToXYZMatrix(LUTSpace space);
// D50 for proPhoto, D65 for the others.
WhitePoint whitePoint(LUTSpace space);
WhitePoint whiteD65();
WhitePoint whiteD50();
// Bradford adaptation of XYZ seen under `from` to XYZ under `to`.
color::Matrix3 bradfordAdaptation(WhitePoint from, WhitePoint to);
// Linear sRGB (D65) to the linear RGB of the space (adapted to D50 for proPhoto).
color::Matrix3 fromLinearSRGBMatrix(LUTSpace space);

}  // namespace zr::looks
