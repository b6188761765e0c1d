/*
 * Checks the conversions that look tables rely on: raw names and transfer codes, decoding to
 * linear light, and matrices out of linear sRGB. Round trips, sign symmetry and the white point
 * are tested by loops over allLUTSpaces, so a space added to that list is covered at once, while
 * single figures are written out.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "looks/LUTSpace.h"

namespace zr::looks {
namespace {

// Treats v as a column, so (0, 1, 0) picks out the matrix's second column, as the green check
// below does.
std::array<double, 3> times(const color::Matrix3& m, const std::array<double, 3>& v) {
    std::array<double, 3> out{};
    for (int r = 0; r < 3; ++r) out[r] = m.m[r][0] * v[0] + m.m[r][1] * v[1] + m.m[r][2] * v[2];
    return out;
}

TEST(LUTSpace, RawValuesAreExact) {
    for (LUTSpace space : allLUTSpaces) EXPECT_EQ(lutSpaceFromRaw(rawValue(space)), space);
    EXPECT_EQ(rawValue(LUTSpace::adobeRGB), "adobeRGB");
    EXPECT_FALSE(lutSpaceFromRaw("sRGB"));
    EXPECT_FALSE(lutSpaceFromRaw("Rec709"));
    EXPECT_EQ(transferCode(LUTSpace::displayP3), 0);
    EXPECT_EQ(transferCode(LUTSpace::proPhoto), 3);
}

TEST(LUTSpace, TransferDecode) {
    // 0.04045 itself belongs to the straight part of the curve and 0.0405 to the power part.
    EXPECT_DOUBLE_EQ(linearize(LUTSpace::sRGB, {0.04045, 0, 0})[0], 0.04045 / 12.92);
    EXPECT_DOUBLE_EQ(linearize(LUTSpace::sRGB, {0.0405, 0, 0})[0], std::pow((0.0405 + 0.055) / 1.055, 2.4));
    EXPECT_DOUBLE_EQ(linearize(LUTSpace::adobeRGB, {0.5, 0, 0})[0], std::pow(0.5, 563.0 / 256));
    EXPECT_DOUBLE_EQ(linearize(LUTSpace::rec709, {0.5, 0, 0})[0], std::pow(0.5, 2.4));
    for (LUTSpace space : allLUTSpaces) {
        // Decoding is odd about zero: -0.5 must give exactly the negative of 0.5, and 1 stays
        // exactly 1.
        const auto half = linearize(space, {0.5, -0.5, 1});
        EXPECT_EQ(half[1], -half[0]);
        EXPECT_EQ(half[2], 1.0);
    }
    EXPECT_EQ(linearize(LUTSpace::displayP3, {0.3, 0.6, 0.9}), linearize(LUTSpace::sRGB, {0.3, 0.6, 0.9}));
}

TEST(LUTSpace, Matrices) {
    EXPECT_TRUE(fromLinearSRGBMatrix(LUTSpace::sRGB).isIdentity(1e-12));
    EXPECT_TRUE(fromLinearSRGBMatrix(LUTSpace::rec709).isIdentity(1e-12));
    // sRGB red in XYZ, the published figures.
    const auto srgb = rgbToXYZMatrix(LUTSpace::sRGB);
    EXPECT_NEAR(srgb.m[0][0], 0.4124, 1e-4);
    EXPECT_NEAR(srgb.m[1][1], 0.7152, 1e-4);
    // White maps to white, in ProPhoto only thanks to the adaptation.
    for (LUTSpace space : allLUTSpaces) {
        const auto white = times(fromLinearSRGBMatrix(space), {1, 1, 1});
        for (double v : white) EXPECT_NEAR(v, 1.0, 1e-4) << rawValue(space);
    }
    // Without adaptation ProPhoto's D50 white meets sRGB's D65, so blue misses 1 by more than
    // 0.05.
    const auto unadapted = times(rgbToXYZMatrix(LUTSpace::proPhoto).inverted().multiplied(srgb), {1, 1, 1});
    EXPECT_GT(std::fabs(unadapted[2] - 1.0), 0.05);
    // The published linear sRGB to Display P3 matrix, green column.
    const auto green = times(fromLinearSRGBMatrix(LUTSpace::displayP3), {0, 1, 0});
    EXPECT_NEAR(green[0], 0.1774, 5e-4);
    EXPECT_NEAR(green[1], 0.9669, 5e-4);
    EXPECT_NEAR(green[2], 0.0724, 5e-4);
    EXPECT_TRUE(bradfordAdaptation(whiteD65(), whiteD65()).isIdentity(1e-12));
}

}  // namespace
}  // namespace zr::looks
