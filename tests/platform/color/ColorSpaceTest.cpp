/*
 * Checks colour conversion between ICC-described spaces and the linear working space. Expected
 * values come from sources apart from the code under test: published curves and matrices,
 * LittleCMS called directly, or the same conversion done along a plainer path. Comparisons with
 * published numbers allow a small tolerance, while vector code and byte input must match their
 * plain float counterparts bit for bit. Transforms work in place on four-float pixels and carry
 * the fourth value through unchanged. The last tests cover profiles with a gray curve or a lookup
 * table, data that is no profile, and CMYK without a profile.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/color/ColorSpace.h"
#include "platform/color/CurveTable.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/SimdLevel.h"

namespace zr::color {
namespace {

// Published values, computed here independently of the profiles.
double srgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

using Pixel = std::array<float, 4>;

// The pixel is taken by value because apply overwrites its buffer; the caller's patch stays intact
// for working out the expected result.
Pixel convert(const imaging::PixelTransform& transform, Pixel pixel) {
    transform.apply(pixel.data(), 1);
    return pixel;
}

// An absolute tolerance on values where white is 1.0. It leaves room for matrices quoted to a few
// decimals; tests that compare two computed results set tighter bounds of their own.
constexpr double kPatchTolerance = 1e-3;

TEST(ColorSpaceTest, PublishedSpacesAreMatrixShapersWithTheirNames) {
    struct Case {
        ColorSpacePtr space;
        const char* name;
    } cases[] = {
        {ColorSpace::sRGB(), "sRGB IEC61966-2.1"},        {ColorSpace::displayP3(), "Display P3"},
        {ColorSpace::adobeRGB1998(), "Adobe RGB (1998)"}, {ColorSpace::rec709(), "ITU-R BT.709"},
        {ColorSpace::proPhotoRGB(), "ProPhoto RGB"},      {ColorSpace::workingSpace(), "Extended Linear sRGB"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.space, nullptr) << c.name;
        EXPECT_EQ(c.space->name(), c.name);
        EXPECT_EQ(c.space->model(), ColorModel::rgb);
        EXPECT_TRUE(c.space->isMatrixShaper()) << c.name;
        EXPECT_FALSE(c.space->iccData().empty());
        // The bytes read back give the same space.
        auto copy = ColorSpace::fromICC(c.space->iccData().data(), c.space->iccData().size());
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->isEquivalent(*c.space)) << c.name;
        EXPECT_EQ(copy->name(), c.name);
    }
    // Display P3 shares sRGB's curve but not its primaries, while Rec. 709 shares the primaries
    // but not the curve. Equivalence therefore has to compare both the matrix and the curves.
    EXPECT_FALSE(ColorSpace::sRGB()->isEquivalent(*ColorSpace::displayP3()));
    EXPECT_FALSE(ColorSpace::sRGB()->isEquivalent(*ColorSpace::rec709()));
    EXPECT_TRUE(ColorSpace::workingSpace()->isWorkingSpace());
    EXPECT_FALSE(ColorSpace::sRGB()->isWorkingSpace());
}

TEST(ColorSpaceTest, SRGBPatchLandsOnItsLinearValues) {
    auto transform = ColorSpace::sRGB()->toWorkingSpace();
    ASSERT_NE(transform, nullptr);
    // The second patch shows that colour is not scaled by alpha. In the third, 0.02 lies on the
    // straight part of the curve and gives 0.02 / 12.92, about 0.00155.
    for (Pixel patch :
         {Pixel{200 / 255.f, 30 / 255.f, 60 / 255.f, 1}, Pixel{0.5f, 0.5f, 0.5f, 0.25f}, Pixel{0.02f, 0.9f, 1.0f, 1}}) {
        Pixel out = convert(*transform, patch);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], srgbToLinear(patch[c]), kPatchTolerance) << c;
        EXPECT_EQ(out[3], patch[3]);
    }
}

TEST(ColorSpaceTest, DisplayP3PatchLandsOnItsLinearSRGBValues) {
    // Linear Display P3 to linear sRGB (both D65), as published.
    const double m[3][3] = {
        {1.2249401, -0.2249404, 0.0}, {-0.0420569, 1.0420571, 0.0}, {-0.0196376, -0.0786361, 1.0982735}};
    auto transform = ColorSpace::displayP3()->toWorkingSpace();
    for (Pixel patch : {Pixel{1, 0, 0, 1}, Pixel{0.8f, 0.45f, 0.3f, 1}, Pixel{0.1f, 0.6f, 0.9f, 1}}) {
        Pixel out = convert(*transform, patch);
        double linear[3] = {srgbToLinear(patch[0]), srgbToLinear(patch[1]), srgbToLinear(patch[2])};
        for (int c = 0; c < 3; ++c) {
            double expected = m[c][0] * linear[0] + m[c][1] * linear[1] + m[c][2] * linear[2];
            EXPECT_NEAR(out[c], expected, kPatchTolerance) << c;
        }
    }
    // Pure P3 red lies outside sRGB: the working space keeps it with negative green and blue.
    Pixel red = convert(*transform, {1, 0, 0, 1});
    // The first matrix column predicts about 1.225, -0.042 and -0.020 for this red, so clipping to
    // the range 0 to 1 would fail both checks.
    EXPECT_LT(red[1], -0.03f);
    EXPECT_GT(red[0], 1.2f);
}

TEST(ColorSpaceTest, WideSpacesLandOnTheirPublishedMatrices) {
    // Linear Adobe RGB (1998) (D65) and linear ProPhoto RGB (D50, Bradford-adapted) to linear
    // sRGB, from the published RGB-to-XYZ matrices; the curves are pure powers.
    struct Case {
        ColorSpacePtr space;
        // The exponent that turns encoded values into linear ones; 563/256 is 2.19921875.
        double gamma;
        // Rows are output channels and columns input channels. Each row sums to about 1, so equal
        // inputs stay equal and white maps to white.
        double m[3][3];
    } cases[] = {
        {ColorSpace::adobeRGB1998(),
         563.0 / 256.0,
         {{1.39828, -0.39828, 0.0}, {0.0, 1.0, 0.0}, {0.0, -0.04294, 1.04294}}},
        {ColorSpace::proPhotoRGB(),
         1.8,
         {{2.03408, -0.72733, -0.30674}, {-0.22881, 1.23173, -0.00292}, {-0.00857, -0.15329, 1.16186}}},
    };
    for (const auto& c : cases) {
        auto transform = c.space->toWorkingSpace();
        for (Pixel patch : {Pixel{1, 0, 0, 1}, Pixel{0.2f, 0.7f, 0.4f, 1}, Pixel{0.9f, 0.5f, 0.1f, 1}}) {
            Pixel out = convert(*transform, patch);
            double linear[3] = {std::pow(patch[0], c.gamma), std::pow(patch[1], c.gamma), std::pow(patch[2], c.gamma)};
            for (int ch = 0; ch < 3; ++ch) {
                double expected = c.m[ch][0] * linear[0] + c.m[ch][1] * linear[1] + c.m[ch][2] * linear[2];
                EXPECT_NEAR(out[ch], expected, kPatchTolerance) << c.space->name() << " channel " << ch;
            }
        }
    }
}

TEST(ColorSpaceTest, EverySpaceRoundTripsThroughTheWorkingSpaceUnbounded) {
    // Besides ordinary colours these hold values below 0 and far above 1, which a conversion that
    // clips could not bring back.
    const Pixel values[] = {
        {0, 0, 0, 1}, {1, 1, 1, 1}, {0.25f, 0.5f, 0.75f, 0.5f}, {1.6f, -0.2f, 0.001f, 1}, {1e-6f, 40.f, 0.3f, 1}};
    for (NamedSpace named : {NamedSpace::sRGB, NamedSpace::displayP3, NamedSpace::adobeRGB1998, NamedSpace::rec709,
                             NamedSpace::proPhotoRGB, NamedSpace::extendedLinearSRGB}) {
        auto space = ColorSpace::named(named);
        for (const Pixel& value : values) {
            // The values are working-space values, so the inner call goes out to the named space
            // and the outer one returns. Swapping the two would test encoded input instead.
            Pixel back = convert(*space->toWorkingSpace(), convert(*space->fromWorkingSpace(), value));
            for (int c = 0; c < 4; ++c) {
                // The bound is absolute up to a magnitude of 1 and relative above it: 2e-4 for
                // 0.25, but 8e-3 for 40.
                EXPECT_NEAR(back[c], value[c], 2e-4 * std::max(1.0f, std::fabs(value[c])))
                    << space->name() << " channel " << c << " of " << value[0] << "," << value[1] << "," << value[2];
            }
        }
    }
    // White is white in every space.
    Pixel white = convert(*ColorSpace::proPhotoRGB()->fromWorkingSpace(), {1, 1, 1, 1});
    // ProPhoto RGB has a D50 white and the working space a D65 one, so this holds only when the
    // conversion adapts between them.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(white[c], 1.0, 1e-3);
}

// The curve-and-matrix conversions eight pixels at a time (where the processor has AVX2) give
// what one pixel at a time gives, to the bit: values across the table, below its first sample,
// above its last, negative, zero of both signs, infinite and NaN, over counts that leave tails
// of every length.
TEST(ColorSpaceTest, VectorPathsConvertAsOnePixelAtATime) {
    if (imaging::detectedSimdLevel() < imaging::SimdLevel::avx2) GTEST_SKIP() << "no AVX2 on this processor";
    // 1e-40 is below the smallest normal float, so a path that flushes such values to zero could
    // give itself away here.
    const float special[] = {0.0f,   -0.0f,   1e-12f, 2.3e-10f, 2.4e-10f, -3e-11f, 1e-40f, 0.0031308f, 0.04045f, 0.5f,
                             -0.25f, 1.0f,    1.0001f, 255.9f,  256.0f,   300.0f,  -1e4f, INFINITY,   -INFINITY, NAN};
    std::vector<float> values(std::begin(special), std::end(special));
    // A sweep of the table's range with uneven steps, both signs.
    for (float x = 1e-11f; x < 400.0f; x *= 1.37f) values.insert(values.end(), {x, -0.7f * x});
    for (NamedSpace named : {NamedSpace::sRGB, NamedSpace::displayP3, NamedSpace::proPhotoRGB}) {
        const auto space = ColorSpace::named(named);
        for (const auto& transform : {space->toWorkingSpace(), space->fromWorkingSpace()}) {
            // 1 and 7 never fill a block of eight, 8 and 16 fill blocks exactly, 13 leaves five
            // over, and 31 leaves fifteen after a block of sixteen.
            for (std::size_t count : {std::size_t(1), std::size_t(7), std::size_t(8), std::size_t(13), std::size_t(16),
                                      std::size_t(23), std::size_t(31), values.size()}) {
                std::vector<float> pixels;
                // Colours are taken from the list in order, wrapping at its end. The fourth value
                // cycles through 0.5, 1.5 and 2.5, so alpha swapped between neighbouring pixels is
                // noticed.
                for (std::size_t i = 0; i < count; ++i)
                    pixels.insert(pixels.end(), {values[(3 * i) % values.size()], values[(3 * i + 1) % values.size()],
                                                 values[(3 * i + 2) % values.size()], 0.5f + float(i % 3)});
                std::vector<float> one = pixels;
                // The reference is computed with the level capped to plain. The call returns the
                // earlier cap, which is put back once all levels have matched.
                const auto previous = imaging::capSimdLevel(imaging::SimdLevel::plain);
                transform->apply(one.data(), count);
                for (const imaging::SimdLevel level : {imaging::SimdLevel::avx2, imaging::SimdLevel::avx512}) {
                    if (imaging::detectedSimdLevel() < level) continue;
                    std::vector<float> many = pixels;
                    imaging::capSimdLevel(level);
                    transform->apply(many.data(), count);
                    imaging::capSimdLevel(imaging::SimdLevel::plain);
                    for (std::size_t i = 0; i < one.size(); ++i) {
                        // Bytes are compared because == would accept 0.0 for -0.0 and would reject
                        // a NaN that matches exactly.
                        const bool same = std::memcmp(&one[i], &many[i], sizeof(float)) == 0;
                        ASSERT_TRUE(same) << space->name() << ", " << imaging::simdLevelName(level) << ", " << count
                                          << " pixels, value " << i << ": " << one[i] << " against " << many[i]
                                          << " from " << pixels[i];
                    }
                }
                imaging::capSimdLevel(previous);
            }
        }
    }
}

TEST(ColorSpaceTest, EightBitPixelsMatchAsTheirFloatValuesDo) {
    // Every level in every channel, rows and columns all different, an odd width: the
    // bitmap's bytes must give exactly what its samples read as floats give.
    constexpr int w = 37, h = 9;
    std::vector<std::uint8_t> bytes(std::size_t(w) * h * 3);
    std::vector<float> floats(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
        for (std::size_t c = 0; c < 4; ++c) {
            // The steps 1, 3 and 5 are odd, so each colour channel passes through all 256 levels
            // in 256 pixels. Pixel 1, for example, gets 1, 88 and 175.
            const auto level = std::uint8_t((i * (2 * c + 1) + 85 * c) % 256);
            if (c < 3) bytes[3 * i + c] = level;
            // Multiplying by the rounded reciprocal can differ in the last bit from dividing by
            // 255, and the comparison below is exact, so the form of this expression matters.
            floats[4 * i + c] = c < 3 ? level * (1.0f / 255.0f) : 1.0f;
        }
    const imaging::Image asBytes = imaging::Image::fromMemory(
        bytes.data(), w, h, std::size_t(w) * 3, {imaging::SampleType::U8, imaging::ChannelLayout::RGB}, nullptr);
    const imaging::Image asFloats = imaging::Image::fromRGBAf(floats, w, h);
    const imaging::Context context({"bytes", imaging::WorkingFormat::RGBAf, "", false});
    auto render = [&](const imaging::Image& image) {
        std::vector<float> out(std::size_t(w) * h * 4);
        // The row stride is in bytes: four floats of four bytes make 16 per pixel.
        context.render(image, imaging::Rect(0, 0, w, h), imaging::PixelFormat::RGBAf, std::size_t(w) * 16, out.data());
        return out;
    };
    for (NamedSpace named : {NamedSpace::sRGB, NamedSpace::displayP3, NamedSpace::adobeRGB1998, NamedSpace::rec709,
                             NamedSpace::proPhotoRGB}) {
        const auto space = ColorSpace::named(named);
        const std::vector<float> fromBytes = render(asBytes.colorMatched(space->toWorkingSpace()));
        const std::vector<float> fromFloats = render(asFloats.colorMatched(space->toWorkingSpace()));
        for (std::size_t i = 0; i < fromBytes.size(); ++i) {
            const bool same = std::memcmp(&fromBytes[i], &fromFloats[i], sizeof(float)) == 0;
            ASSERT_TRUE(same) << space->name() << ", pixel " << i / 4 << " channel " << i % 4 << ": " << fromBytes[i]
                              << " against " << fromFloats[i];
        }
    }
}

TEST(ColorSpaceTest, CurveTableFollowsPowerCurvesFromDeepShadowsToHighlights) {
    auto inverseGamma = [](double x) { return std::pow(x, 1 / 2.2); };
    CurveTable table(inverseGamma);
    double worst = 0;
    for (double x = 1e-9; x < 200; x *= 1.013) {
        double exact = inverseGamma(x);
        // The error is relative so that shadows count. At 1e-9 the curve is about 8.1e-5, where an
        // absolute bound of 2e-5 would let a quarter of the value go wrong.
        worst = std::max(worst, std::fabs(table(float(x)) - exact) / exact);
    }
    EXPECT_LT(worst, 2e-5);
    // Negative input mirrors the positive curve; the power function itself would give NaN here.
    EXPECT_FLOAT_EQ(table(-0.25f), -float(inverseGamma(0.25)));
    EXPECT_FLOAT_EQ(table(0.0f), 0.0f);
    // Far above the sweep the curve must go on, to about 23.1, rather than stop at some last
    // value.
    EXPECT_NEAR(table(1000.0f), inverseGamma(1000.0), 1e-3);
}

TEST(ColorSpaceTest, GrayProfileSpreadsItsCurveOverTheThreeChannels) {
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE gray = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    // The profile keeps its own copy of the curve, so this one can be freed straight away.
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    // With no buffer the call only reports the size needed; the second call fills the buffer.
    cmsSaveProfileToMem(gray, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(gray, bytes.data(), &size);
    cmsCloseProfile(gray);

    auto space = ColorSpace::fromICC(bytes.data(), bytes.size());
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->model(), ColorModel::gray);
    // 0.5 to the power 2.2 is about 0.218, expected in all three channels; the way back must
    // return 0.5.
    Pixel out = convert(*space->toWorkingSpace(), {0.5f, 0.5f, 0.5f, 1});
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], std::pow(0.5, 2.2), kPatchTolerance);
    Pixel back = convert(*space->fromWorkingSpace(), out);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[c], 0.5, kPatchTolerance);
}

TEST(ColorSpaceTest, LookupTableProfilesGoThroughLittleCMS) {
    // An RGB profile whose colour lives in an A2B0 table (sampled from sRGB),
    // so the fast path cannot take it.
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(profile, TYPE_RGB_FLT, lab, TYPE_Lab_FLT, INTENT_RELATIVE_COLORIMETRIC, 0);
    // A grid of 17 points along each of three inputs, with three outputs per point. The sampler
    // below is called once for each of the 4913 nodes.
    cmsStage* clut = cmsStageAllocCLutFloat(nullptr, 17, 3, 3, nullptr);
    cmsStageSampleCLutFloat(
        clut,
        [](const cmsFloat32Number in[], cmsFloat32Number out[], void* cargo) -> cmsInt32Number {
            cmsCIELab value;
            // LittleCMS takes a plain function pointer, so the lambda cannot capture anything and
            // receives the transform through cargo.
            cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), in, &value, 1);
            // The version 2 Lab encoding of a lut16 table.
            out[0] = cmsFloat32Number(value.L / 100.0 * 0xFF00 / 0xFFFF);
            out[1] = cmsFloat32Number((value.a + 128.0) * 256 / 0xFFFF);
            out[2] = cmsFloat32Number((value.b + 128.0) * 256 / 0xFFFF);
            return 1;
        },
        toLab, 0);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    // The pipeline owns the stage from here on and frees it with itself, so clut gets no free call
    // of its own.
    cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
    // An empty profile holds no matrix or curve tags, which leaves the table as its only
    // description of colour.
    cmsHPROFILE tabled = cmsCreateProfilePlaceholder(nullptr);
    cmsSetDeviceClass(tabled, cmsSigDisplayClass);
    cmsSetColorSpace(tabled, cmsSigRgbData);
    cmsSetPCS(tabled, cmsSigLabData);
    cmsWriteTag(tabled, cmsSigAToB0Tag, pipeline);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(tabled, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(tabled, bytes.data(), &size);
    // The saved bytes are all the rest of the test needs, so every handle used to build the
    // profile can go.
    cmsPipelineFree(pipeline);
    cmsCloseProfile(tabled);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(profile);

    auto space = ColorSpace::fromICC(bytes.data(), bytes.size());
    ASSERT_NE(space, nullptr);
    EXPECT_FALSE(space->isMatrixShaper());
    auto transform = space->toWorkingSpace();
    ASSERT_NE(transform, nullptr);

    // The same conversion made by LittleCMS itself.
    const auto& working = ColorSpace::workingSpace()->iccData();
    cmsHPROFILE from = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    cmsHPROFILE to = cmsOpenProfileFromMem(working.data(), cmsUInt32Number(working.size()));
    cmsHTRANSFORM direct = cmsCreateTransform(from, TYPE_RGB_FLT, to, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(direct, nullptr);
    for (Pixel pixel : {Pixel{0.6f, 0.4f, 0.2f, 0.5f}, Pixel{0.1f, 0.9f, 0.5f, 1}}) {
        float expected[3];
        cmsDoTransform(direct, pixel.data(), expected, 1);
        Pixel out = convert(*transform, pixel);
        // Both sides do the same table lookup with the same intent, so the bound can be far
        // tighter than for published values.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], expected[c], 1e-5);
        // LittleCMS was told to read three floats per pixel and knows nothing of the fourth, so
        // the transform itself has to carry it over.
        EXPECT_EQ(out[3], pixel[3]);
    }
    cmsDeleteTransform(direct);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
}

TEST(ColorSpaceTest, DataThatIsNoProfileIsRefused) {
    // 400 bytes are more than the 128-byte ICC header, so this must be refused for its content;
    // the 10 bytes below are too short even for a header.
    std::vector<std::uint8_t> junk(400, 0x41);
    EXPECT_EQ(ColorSpace::fromICC(junk.data(), junk.size()), nullptr);
    EXPECT_EQ(ColorSpace::fromICC(junk.data(), 10), nullptr);
    EXPECT_EQ(ColorSpace::fromICC(nullptr, 0), nullptr);
    // A cut profile.
    const auto& icc = ColorSpace::displayP3()->iccData();
    // The header still states the full size, which no longer agrees with the length passed in.
    EXPECT_EQ(ColorSpace::fromICC(icc.data(), icc.size() / 2), nullptr);
}

TEST(ColorSpaceTest, CMYKWithoutProfileUsesTheComplement) {
    // Four pixels of four bytes: no ink, full cyan, full black and 128 of cyan. The last gives 255
    // - 128 = 127 in red and leaves green and blue at 255.
    const std::uint8_t cmyk[] = {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 128, 0, 0, 0};
    std::uint8_t rgb[12];
    convertCMYKToSRGB(nullptr, cmyk, false, rgb, 4);
    const std::uint8_t expected[] = {255, 255, 255, 0, 255, 255, 0, 0, 0, 127, 255, 255};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(rgb[i], expected[i]) << i;
    // Adobe's files store the complement.
    const std::uint8_t inverted[] = {255, 255, 255, 255};
    convertCMYKToSRGB(nullptr, inverted, true, rgb, 1);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[2], 255);
}

}  // namespace
}  // namespace zr::color
