#include "TestImages.h"

#include "platform/imaging/Kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace zr::imaging {
namespace {

TEST(AlphaTest, PremultiplyHelpers) {
    float px[] = {0.5f, 1.0f, 2.0f, 0.5f, 0.3f, 0.3f, 0.3f, 0.0f};
    premultiply(px, 2);
    EXPECT_FLOAT_EQ(px[0], 0.25f);
    EXPECT_FLOAT_EQ(px[2], 1.0f);
    EXPECT_FLOAT_EQ(px[3], 0.5f);
    EXPECT_EQ(px[4], 0.0f);
    unpremultiply(px, 2);
    EXPECT_FLOAT_EQ(px[0], 0.5f);
    EXPECT_FLOAT_EQ(px[2], 2.0f);
    EXPECT_EQ(px[4], 0.0f) << "alpha 0 gives colour 0";
}

// Both helpers over a table of alphas (zero of both signs, tiny, huge, infinite, NaN, negative)
// and colours, at counts that leave every tail length after the vector loop: every pixel as the
// one-pixel formula gives it, to the bit.
TEST(AlphaTest, PremultiplyHelpersGiveEachPixelItsOwnFormulaToTheBit) {
    const float alphas[] = {1.0f,     0.5f,      0.0f,  -0.0f, 1e-40f, 3e-39f, 0.999f, 2.0f,
                            -0.25f,   1e30f,     INFINITY, NAN, 0.3f, 1e-20f, 0.75f};
    const float colours[] = {0.25f, -0.3f, 1.7f, 0.0f, -0.0f, INFINITY, NAN, 1e-38f, 123.0f};
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (const bool multiply : {true, false}) {
        for (std::size_t count : {std::size_t(1), std::size_t(3), std::size_t(4), std::size_t(5), std::size_t(6),
                                  std::size_t(7), std::size_t(15), std::size_t(60)}) {
            std::vector<float> px;
            for (std::size_t i = 0; i < count; ++i)
                px.insert(px.end(), {colours[i % 9], colours[(i + 4) % 9], colours[(i * 7 + 2) % 9], alphas[i % 15]});
            std::vector<float> expected = px;
            for (std::size_t i = 0; i < count; ++i) {
                const float a = expected[4 * i + 3], k = multiply ? a : (a != 0.0f ? 1.0f / a : 0.0f);
                for (int c = 0; c < 3; ++c) expected[4 * i + c] *= k;
            }
            if (multiply)
                premultiply(px.data(), count);
            else
                unpremultiply(px.data(), count);
            for (std::size_t i = 0; i < px.size(); ++i)
                ASSERT_TRUE(same(px[i], expected[i])) << (multiply ? "premultiply" : "unpremultiply") << ", " << count
                                                      << " pixels, value " << i << ": " << px[i] << " against "
                                                      << expected[i];
        }
    }
}

// Opaque rows are passed over whole; a row that is opaque but for one pixel, wherever that pixel
// falls (first, last of a step of sixteen, first of the next, in the tail), still has that pixel
// converted, and every opaque pixel keeps its colour to the bit (negative zero, NaN, infinity).
// The odd alpha may be a hair from 1 on either side, negative or NaN: none of them counts as opaque.
TEST(AlphaTest, OneTranslucentPixelInAnOpaqueRowIsStillConverted) {
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const float colours[] = {0.25f, -0.0f, NAN, INFINITY, 1.7f, 1e-40f};
    for (const float alpha : {0.25f, 0.99999994f, 1.0000001f, -1.0f, NAN}) {
        for (const bool multiply : {true, false}) {
            for (const std::size_t count : {std::size_t(16), std::size_t(33), std::size_t(40)}) {
                for (const std::size_t odd : {std::size_t(0), std::size_t(7), std::size_t(15), std::size_t(16),
                                              count - 1, count}) {
                    if (odd > count) continue;
                    std::vector<float> px;
                    for (std::size_t i = 0; i < count; ++i)
                        px.insert(px.end(), {colours[i % 6], colours[(i + 2) % 6], 0.5f, i == odd ? alpha : 1.0f});
                    std::vector<float> expected = px;
                    if (odd < count) {
                        const float k = multiply ? alpha : 1.0f / alpha;
                        for (int c = 0; c < 3; ++c) expected[4 * odd + c] *= k;
                    }
                    EXPECT_EQ(allOpaque(px.data(), count), odd == count);
                    if (multiply)
                        premultiply(px.data(), count);
                    else
                        unpremultiply(px.data(), count);
                    for (std::size_t i = 0; i < px.size(); ++i)
                        ASSERT_TRUE(same(px[i], expected[i]))
                            << (multiply ? "premultiply" : "unpremultiply") << ", alpha " << alpha << ", " << count
                            << " pixels, translucent " << odd << ", value " << i << ": " << px[i] << " against "
                            << expected[i];
                }
            }
        }
    }
}

// Squares the colour and checks that it only ever sees unpremultiplied values.
class Square final : public PixelTransform {
public:
    void apply(float* rgba, std::size_t n) const override {
        for (std::size_t i = 0; i < n; ++i, rgba += 4)
            for (int c = 0; c < 3; ++c) rgba[c] *= rgba[c];
    }
};

TEST(AlphaTest, ColourMatchingTreatsAlphaAsCoverage) {
    const Image premultipliedPhoto = test::constant(0.25f, 0.5f, 0.1f, 0.5f).cropped(Rect(0, 0, 2, 2));
    const float4 p =
        test::renderPixels(premultipliedPhoto.colorMatched(std::make_shared<Square>()), PixelRect{0, 0, 1, 1}).at(0, 0);
    EXPECT_FLOAT_EQ(p[0], 0.5f * 0.5f * 0.5f) << "(0.25 / 0.5)² × 0.5";
    EXPECT_FLOAT_EQ(p[1], 0.5f);
    EXPECT_FLOAT_EQ(p[3], 0.5f);
}

TEST(AlphaTest, KernelOutputIsStoredExactlyAsWritten) {
    // A data image: colour beyond alpha, alpha a weight. Nothing converts it.
    auto data = ColorKernel::make("zr_data", "", [](const ColorRow& r) {
        for (int i = 0; i < r.width; ++i) store4(r.out + 4 * i, make4(5.0f, -1.0f, 0.7f, 0.3f));
    });
    Context context({"test", WorkingFormat::RGBAf, "", false});
    const Image image = *data->apply(Rect(0, 0, 1, 1), {});
    const Image stored = context.materialize(image, PixelFormat::RGBA32F);
    const float4 p = test::renderPixels(stored, PixelRect{0, 0, 1, 1}).at(0, 0);
    EXPECT_EQ(p[0], 5.0f);
    EXPECT_EQ(p[1], -1.0f);
    EXPECT_EQ(p[3], 0.3f);
    std::uint8_t bytes[4];
    context.render(image, Rect(0, 0, 1, 1), PixelFormat::RGBA8, 4, bytes);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[2], 179) << "0.7 stays 0.7: no division by alpha";
    EXPECT_EQ(bytes[3], 77);
}

TEST(AlphaTest, CompositeOverUsesPremultipliedColour) {
    const Image fg = test::constant(0.2f, 0, 0, 0.4f).cropped(Rect(0, 0, 1, 1));
    const Image bg = test::constant(0, 1, 1, 1).cropped(Rect(0, 0, 2, 1));
    const Image over = fg.compositedOver(bg);
    EXPECT_EQ(over.extent(), Rect(0, 0, 2, 1));
    const auto p = test::renderPixels(over, PixelRect{0, 0, 2, 1});
    EXPECT_FLOAT_EQ(p.at(0, 0)[0], 0.2f);
    EXPECT_FLOAT_EQ(p.at(0, 0)[1], 0.6f);
    EXPECT_FLOAT_EQ(p.at(0, 0)[3], 1.0f);
    EXPECT_FLOAT_EQ(p.at(1, 0)[1], 1.0f);
}

TEST(AlphaTest, PremultipliedAndBack) {
    const Image straight = test::constant(0.8f, 0.4f, 0.2f, 0.5f).cropped(Rect(0, 0, 1, 1));
    const float4 p = test::renderPixels(straight.premultiplied(), PixelRect{0, 0, 1, 1}).at(0, 0);
    EXPECT_FLOAT_EQ(p[0], 0.4f);
    EXPECT_FLOAT_EQ(p[3], 0.5f);
    const float4 q = test::renderPixels(straight.premultiplied().unpremultiplied(), PixelRect{0, 0, 1, 1}).at(0, 0);
    EXPECT_FLOAT_EQ(q[0], 0.8f);
}

}  // namespace
}  // namespace zr::imaging
