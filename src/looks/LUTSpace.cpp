/*
 * Derives the colour mathematics of each encoding from its primaries, white point and transfer
 * curve. The matrices are computed, not stored: rgbToXYZMatrix scales the primaries to the white,
 * and fromLinearSRGBMatrix goes from linear sRGB to XYZ and back out into the target space. A
 * Bradford step is put between the two only when the whites differ. The transfer curve is
 * separate, chosen by a small integer code.
 */
#include "looks/LUTSpace.h"

#include <cmath>

namespace zr::looks {
namespace {

struct Primaries {
    double rx, ry, gx, gy, bx, by;
};

// sRGB and rec709 share primaries and differ only in their transfer curve.
Primaries primaries(LUTSpace space) {
    switch (space) {
        case LUTSpace::sRGB:
        case LUTSpace::rec709:
            return {0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
        case LUTSpace::adobeRGB:
            return {0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
        case LUTSpace::displayP3:
            return {0.68, 0.32, 0.265, 0.69, 0.15, 0.06};
        case LUTSpace::proPhoto:
            break;
    }
    return {0.734699, 0.265301, 0.159597, 0.840403, 0.036598, 0.000105};
}

const color::Matrix3& bradford() {
    static const color::Matrix3 matrix{
        {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    return matrix;
}

std::array<double, 3> times(const color::Matrix3& m, const std::array<double, 3>& v) {
    return {m.m[0][0] * v[0] + m.m[0][1] * v[1] + m.m[0][2] * v[2],
            m.m[1][0] * v[0] + m.m[1][1] * v[1] + m.m[1][2] * v[2],
            m.m[2][0] * v[0] + m.m[2][1] * v[1] + m.m[2][2] * v[2]};
}

// Chromaticity scaled to Y = 1, so y must not be zero. D65 (0.3127, 0.3290) gives about (0.9505,
// 1, 1.0891).
std::array<double, 3> xyzOfWhite(WhitePoint w) { return {w.x / w.y, 1.0, (1 - w.x - w.y) / w.y}; }

}  // namespace

std::string_view rawValue(LUTSpace space) {
    switch (space) {
        case LUTSpace::sRGB:
            return "srgb";
        case LUTSpace::rec709:
            return "rec709";
        case LUTSpace::adobeRGB:
            return "adobeRGB";
        case LUTSpace::displayP3:
            return "displayP3";
        case LUTSpace::proPhoto:
            break;
    }
    return "proPhoto";
}

// Searches through rawValue, so both directions share one set of names; a space left out of
// allLUTSpaces would not be found.
std::optional<LUTSpace> lutSpaceFromRaw(std::string_view raw) {
    for (LUTSpace space : allLUTSpaces) {
        if (rawValue(space) == raw) return space;
    }
    return std::nullopt;
}

int transferCode(LUTSpace space) {
    switch (space) {
        case LUTSpace::sRGB:
        case LUTSpace::displayP3:
            return 0;
        case LUTSpace::rec709:
            return 1;
        case LUTSpace::adobeRGB:
            return 2;
        case LUTSpace::proPhoto:
            break;
    }
    return 3;
}

double linearizeChannel(int code, double value) {
    // The curve runs on the magnitude and the sign is put back at the end, because pow of a
    // negative base with a fractional exponent is NaN.
    const double a = std::fabs(value);
    double decoded = 0;
    switch (code) {
        case 0:
            // The linear and power parts meet near 0.0031 at the threshold. An input of 0.5 takes
            // the power part and gives about 0.214.
            decoded = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
            break;
        case 1:
            decoded = std::pow(a, 2.4);
            break;
        case 2:
            decoded = std::pow(a, 2.19921875);
            break;
        default:
            decoded = std::pow(a, 1.8);
            break;
    }
    return value < 0 ? -decoded : decoded;
}

std::array<double, 3> linearize(LUTSpace space, const std::array<double, 3>& colour) {
    const int code = transferCode(space);
    return {linearizeChannel(code, colour[0]), linearizeChannel(code, colour[1]), linearizeChannel(code, colour[2])};
}

WhitePoint whiteD65() {
    static const WhitePoint white{0.3127, 0.3290};
    return white;
}

WhitePoint whiteD50() {
    static const WhitePoint white{0.3457, 0.3585};
    return white;
}

WhitePoint whitePoint(LUTSpace space) { return space == LUTSpace::proPhoto ? whiteD50() : whiteD65(); }

color::Matrix3 rgbToXYZMatrix(LUTSpace space) {
    const Primaries p = primaries(space);
    const double xs[3] = {p.rx, p.gx, p.bx};
    const double ys[3] = {p.ry, p.gy, p.by};
    color::Matrix3 columns;
    for (int c = 0; c < 3; ++c) {
        // Each column is the XYZ of one primary at Y = 1; for sRGB red that is about (1.939, 1,
        // 0.091).
        columns.m[0][c] = xs[c] / ys[c];
        columns.m[1][c] = 1.0;
        columns.m[2][c] = (1 - xs[c] - ys[c]) / ys[c];
    }
    // Solves for how much of each primary adds up to the white. For sRGB the amounts are about
    // 0.2126, 0.7152 and 0.0722, which become the Y row since that row held ones.
    const auto scale = times(columns.inverted(), xyzOfWhite(whitePoint(space)));
    color::Matrix3 out = columns;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out.m[r][c] *= scale[c];
    }
    return out;
}

color::Matrix3 bradfordAdaptation(WhitePoint from, WhitePoint to) {
    const auto& b = bradford();
    const auto coneFrom = times(b, xyzOfWhite(from));
    const auto coneTo = times(b, xyzOfWhite(to));
    color::Matrix3 diagonal;
    // One gain per cone response, taking the source white exactly to the target white. Only the
    // diagonal is written, so the other entries must start at zero.
    for (int i = 0; i < 3; ++i) diagonal.m[i][i] = coneTo[i] / coneFrom[i];
    // Applied from right to left: into cone responses, scale, back to XYZ.
    return b.inverted().multiplied(diagonal).multiplied(b);
}

color::Matrix3 fromLinearSRGBMatrix(LUTSpace space) {
    const color::Matrix3 toSpace = rgbToXYZMatrix(space).inverted();
    const color::Matrix3 fromSRGB = rgbToXYZMatrix(LUTSpace::sRGB);
    const WhitePoint white = whitePoint(space);
    // Exact comparison is enough here, since both sides come from the same constants.
    if (white == whiteD65()) return toSpace.multiplied(fromSRGB);
    return toSpace.multiplied(bradfordAdaptation(whiteD65(), white)).multiplied(fromSRGB);
}

}  // namespace zr::looks
