/*
 * Checks lookup tables from creation to sampling: which input make refuses, what the content
 * identifier depends on, how a colour between nodes is interpolated, when a table counts as grey,
 * and how a look without a table is reported. Tables are flat float lists, three floats per entry
 * with red running fastest. Most cases are built on a table that maps each colour to itself, so
 * the expected values can be read off the input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "looks/ColorLUT.h"

namespace zr::looks {
namespace {

// Needs n of at least 2, since the step is 1/(n − 1). For n = 5 the entry (1, 2, 4) starts at
// float 3·(1 + 2·5 + 4·25) = 333 and holds 0.25, 0.5, 1.
std::vector<float> identityTable(int n) {
    std::vector<float> values;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                values.insert(values.end(),
                              {float(i) / float(n - 1), float(j) / float(n - 1), float(k) / float(n - 1)});
    return values;
}

// The count must be exactly 3·n³: for size 2 that is 24, so both 23 and 25 are refused.
TEST(ColorLUT, CreationChecksSizeCountAndFiniteValues) {
    EXPECT_TRUE(ColorLUT::make(65, LUTSpace::sRGB, std::vector<float>(3 * 65 * 65 * 65, 0.5f), false));
    EXPECT_FALSE(ColorLUT::make(66, LUTSpace::sRGB, std::vector<float>(3 * 66 * 66 * 66, 0.5f), false));
    EXPECT_FALSE(ColorLUT::make(1, LUTSpace::sRGB, std::vector<float>(3, 0.5f), false));
    EXPECT_FALSE(ColorLUT::make(2, LUTSpace::sRGB, std::vector<float>(25, 0.5f), false));
    EXPECT_FALSE(ColorLUT::make(2, LUTSpace::sRGB, std::vector<float>(23, 0.5f), false));
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        auto values = identityTable(2);
        // One bad value inside the list is enough to refuse the table, wherever the other 23 are
        // fine.
        values[17] = bad;
        EXPECT_FALSE(ColorLUT::make(2, LUTSpace::sRGB, values, false));
        EXPECT_FALSE(allValuesFinite(values));
    }
}

TEST(ColorLUT, ContentIdentifier) {
    const auto srgb = ColorLUT::make(2, LUTSpace::sRGB, identityTable(2), false);
    const auto p3 = ColorLUT::make(2, LUTSpace::displayP3, identityTable(2), false);
    EXPECT_NE(srgb->contentID(), p3->contentID());
    EXPECT_EQ(srgb->contentID().size(), 16u);
    EXPECT_EQ(srgb->contentID().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(srgb->contentID(), ColorLUT::computeContentID(2, LUTSpace::sRGB, identityTable(2)));
    // −0 equals 0 in a float comparison but has another sign bit; the identifier is taken from the
    // bytes, so it changes.
    auto negativeZero = identityTable(2);
    negativeZero[0] = -0.0f;
    EXPECT_NE(ColorLUT::computeContentID(2, LUTSpace::sRGB, negativeZero), srgb->contentID());
    // Pinned (computed with Python hashlib): SHA-256 of "zrlut1" "srgb" 02 00 00 00 and the 24 little-endian floats,
    // first 8 bytes.
    EXPECT_EQ(srgb->contentID(), "7d445a042f0ff871");
}

// Inputs such as 0.13 fall between nodes (0.13·4 = 0.52), so this covers the interpolation and not
// just the stored entries.
TEST(ColorLUT, SamplingAnIdentityReturnsTheClampedInput) {
    const auto values = identityTable(5);
    for (float r : {0.0f, 0.13f, 0.5f, 0.77f, 1.0f})
        for (float g : {0.0f, 0.31f, 0.5f, 1.0f})
            for (float b : {0.0f, 0.5f, 0.9f, 1.0f}) {
                const auto out = sampleLookTable(values, 5, {r, g, b});
                EXPECT_NEAR(out[0], r, 1e-6);
                EXPECT_NEAR(out[1], g, 1e-6);
                EXPECT_NEAR(out[2], b, 1e-6);
            }
    // NaN becomes 0 and 2.0 becomes 1 before the table is read, so neither can lead to an index
    // outside it.
    const auto clamped = sampleLookTable(values, 5, {std::numeric_limits<float>::quiet_NaN(), 0.5f, 2.0f});
    EXPECT_EQ(clamped, (std::array<float, 3>{0.0f, 0.5f, 1.0f}));
    // An input of 1 lies on the last node, which has no neighbour above it; the result must still
    // be exact.
    auto last = sampleLookTable(values, 5, {1, 1, 1});
    EXPECT_EQ(last, (std::array<float, 3>{1, 1, 1}));
}

TEST(ColorLUT, TieBreaksChooseTheTetrahedron) {
    // A 2³ table that is zero except for one vertex shows which tetrahedron was used.
    auto only = [](int i, int j, int k) {
        // With a single 1 in the red channel, the red result is the weight of that vertex.
        std::vector<float> values(24, 0.0f);
        values[3 * (i + 2 * j + 4 * k)] = 1.0f;
        return values;
    };
    // fr = fg = 0.6 > fb = 0.2: the cases with fr ≤ fg, fg ≥ fb, fr ≥ fb use C010 and C110.
    EXPECT_FLOAT_EQ(sampleLookTable(only(0, 1, 0), 2, {0.6f, 0.6f, 0.2f})[0], 0.0f);
    // The weights along C000, C010, C110, C111 are 1 − fg = 0.4, fg − fr = 0, fr − fb = 0.4 and fb
    // = 0.2, which add up to 1.
    EXPECT_FLOAT_EQ(sampleLookTable(only(1, 1, 0), 2, {0.6f, 0.6f, 0.2f})[0], 0.4f);
    EXPECT_FLOAT_EQ(sampleLookTable(only(1, 0, 0), 2, {0.6f, 0.6f, 0.2f})[0], 0.0f);
    // fr > fg > fb: C100 with weight fr − fg.
    EXPECT_FLOAT_EQ(sampleLookTable(only(1, 0, 0), 2, {0.7f, 0.4f, 0.1f})[0], 0.3f);
    // fb > fr > fg: C001 with weight fb − fr, C101 with fr − fg.
    EXPECT_FLOAT_EQ(sampleLookTable(only(0, 0, 1), 2, {0.5f, 0.2f, 0.9f})[0], 0.4f);
    EXPECT_FLOAT_EQ(sampleLookTable(only(1, 0, 1), 2, {0.5f, 0.2f, 0.9f})[0], 0.3f);
}

TEST(ColorLUT, MonochromeTests) {
    // Green is off by 0.00009 here and still neutral; the 0.0002 set below is too much.
    std::vector<float> grey = {0.2f, 0.20009f, 0.2f, 0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(isNeutralTable(grey));
    grey[1] = 0.2002f;
    EXPECT_FALSE(isNeutralTable(grey));
    // Two floats do not make one whole entry, so there is nothing to compare and the list counts
    // as neutral.
    EXPECT_TRUE(isNeutralTable({0.1f, 0.9f}));

    std::vector<float> ramp;
    for (int i = 0; i < 10; ++i) ramp.insert(ramp.end(), 3, i / 9.0f);
    EXPECT_TRUE(isMonochromeInSpace(ramp, LUTSpace::proPhoto));
    EXPECT_FALSE(isMonochromeInSpace({1, 0, 0, 0, 1, 0, 0, 0, 1}, LUTSpace::sRGB));
    // One coloured entry is enough, even after a grey one.
    EXPECT_FALSE(isMonochromeInSpace({0.5f, 0.5f, 0.5f, 0, 0, 1}, LUTSpace::adobeRGB));

    const auto white = oklabFromLinearSRGB({1, 1, 1});
    EXPECT_NEAR(white[0], 1.0, 1e-6);
    EXPECT_NEAR(white[1], 0.0, 1e-6);
    EXPECT_NEAR(white[2], 0.0, 1e-6);
}

TEST(ColorLUT, UnresolvedLooks) {
    // The same settings are filled in step by step. A user id without a name is reported under the
    // id itself, until a name is set and takes its place.
    LookSettings look;
    EXPECT_EQ(unresolvedLookResolution(look).kind, LookResolution::Kind::none);
    look.id = "builtin.nosuch.1";
    auto builtIn = unresolvedLookResolution(look);
    EXPECT_EQ(builtIn.kind, LookResolution::Kind::unknownBuiltIn);
    EXPECT_EQ(builtIn.id, "builtin.nosuch.1");
    look.id = "user.0123456789abcdef";
    EXPECT_EQ(unresolvedLookResolution(look).name, "user.0123456789abcdef");
    look.name = "Film";
    auto missing = unresolvedLookResolution(look);
    EXPECT_EQ(missing.kind, LookResolution::Kind::missing);
    EXPECT_EQ(missing.name, "Film");
}

}  // namespace
}  // namespace zr::looks
