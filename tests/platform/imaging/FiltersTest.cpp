#include "TestImages.h"

#include "platform/imaging/Filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace zr::imaging {
namespace {

// Largest error allowed against an exact Gaussian on a [0, 1] step pattern.
constexpr double kBlurTolerance = 0.005;

// Exact sampled Gaussian of a 1-D signal with replicated borders, in double precision.
std::vector<double> exactBlur(const std::vector<double>& in, double sigma) {
    const int n = int(in.size()), reach = int(std::ceil(10 * sigma));
    std::vector<double> out(n);
    for (int x = 0; x < n; ++x) {
        double sum = 0, norm = 0;
        for (int k = -reach; k <= reach; ++k) {
            const double w = std::exp(-0.5 * k * k / (sigma * sigma));
            sum += w * in[std::clamp(x + k, 0, n - 1)];
            norm += w;
        }
        out[x] = sum / norm;
    }
    return out;
}

double step(int v, int period) { return (v / period) % 2 ? 1.0 : 0.0; }

TEST(FiltersTest, GaussianBlurMatchesAnExactGaussian) {
    // A product of two step patterns, so the exact 2-D result is the product of 1-D blurs.
    for (double sigma : {0.6, 1.0, 2.5, 4.0, 11.9, 12.0, 17.0, 25.0, 40.0, 64.0}) {
        SCOPED_TRACE(sigma);
        const int n = 700, period = std::max(3, int(2.5 * sigma));
        std::vector<double> line(n);
        for (int i = 0; i < n; ++i) line[i] = step(i, period);
        const Image image = test::makeImage(n, 5 * period, [&](int x, int y) {
            float v = float(step(x, period) * step(y, period));
            return make4(v, 1 - v, v, 1);
        });
        const Image blurred = gaussianBlur(image.clampedToExtent(), sigma);
        const std::vector<double> ex = exactBlur(line, sigma);
        std::vector<double> column(5 * period);
        for (int i = 0; i < 5 * period; ++i) column[i] = step(i, period);
        const std::vector<double> ey = exactBlur(column, sigma);
        const PixelRect rows{0, period, n, 3 * period};
        const auto got = test::renderPixels(blurred, rows);
        double worst = 0;
        for (int y = rows.y; y < rows.maxY(); ++y)
            for (int x = 0; x < n; ++x) {
                const double want = ex[x] * ey[y];
                worst = std::max(worst, std::abs(got.at(x, y)[0] - want));
                worst = std::max(worst, std::abs(got.at(x, y)[1] - (1 - want)));
                worst = std::max(worst, std::abs(got.at(x, y)[3] - 1.0));
            }
        EXPECT_LT(worst, kBlurTolerance);
    }
}

TEST(FiltersTest, GaussianBlurSpreadsBeyondTheExtentWithoutClamping) {
    const Image dot = test::constant(1, 1, 1, 1).cropped(Rect(0, 0, 1, 1));
    const Image blurred = gaussianBlur(dot, 2.0);
    EXPECT_TRUE(blurred.extent().contains(Rect(-6, -6, 13, 13)));
    const auto p = test::renderPixels(blurred, PixelRect{-10, -10, 21, 21});
    double sum = 0;
    for (float v : p.values) sum += v;
    EXPECT_NEAR(sum / 4, 1.0, 1e-4) << "mass is kept";
    EXPECT_GT(p.at(0, 0)[0], p.at(1, 0)[0]);
    EXPECT_FLOAT_EQ(p.at(2, 0)[0], p.at(-2, 0)[0]) << "symmetric";
    EXPECT_FLOAT_EQ(p.at(0, 3)[0], p.at(3, 0)[0]);
    EXPECT_EQ(gaussianBlur(dot, 0) == dot, true);
}

TEST(FiltersTest, MorphologyUsesADisc) {
    const Image dot = test::constant(1, 0.5f, 1, 1).cropped(Rect(5, 5, 1, 1));
    const Image grown = morphologyMaximum(dot, 2.0);
    EXPECT_EQ(grown.extent(), Rect(3, 3, 5, 5));
    const auto p = test::renderPixels(grown, PixelRect{2, 2, 7, 7});
    int lit = 0;
    for (int y = 2; y < 9; ++y)
        for (int x = 2; x < 9; ++x) {
            const bool inside = (x - 5) * (x - 5) + (y - 5) * (y - 5) <= 4;
            EXPECT_EQ(p.at(x, y)[0], inside ? 1.0f : 0.0f) << x << "," << y;
            EXPECT_EQ(p.at(x, y)[1], inside ? 0.5f : 0.0f);
            lit += inside;
        }
    EXPECT_EQ(lit, 13);

    const Image hole = test::makeImage(9, 9, [](int x, int y) {
        return x == 4 && y == 4 ? make4(0, 0, 0, 0) : make4(1, 1, 1, 1);
    });
    const auto q = test::renderPixels(morphologyMinimum(hole.clampedToExtent(), 1.0), PixelRect{0, 0, 9, 9});
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const bool plus = std::abs(x - 4) + std::abs(y - 4) <= 1;
            EXPECT_EQ(q.at(x, y)[3], plus ? 0.0f : 1.0f) << x << "," << y;
        }
    EXPECT_EQ(morphologyMaximum(dot, 0.5) == dot, true);
}

TEST(FiltersTest, LanczosScaleKeepsFlatAreasAndFiltersWhenReducing) {
    const Image flat = test::constant(0.3f, 0.6f, 0.9f, 1).cropped(Rect(0, 0, 40, 30));
    const Image half = lanczosScale(flat.clampedToExtent(), 0.5).cropped(Rect(0, 0, 20, 15));
    const auto p = test::renderPixels(half, PixelRect{0, 0, 20, 15});
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) EXPECT_NEAR(p.at(x, y)[1], 0.6f, 1e-5);
    EXPECT_EQ(lanczosScale(flat, 0.5, 2.0).extent(), Rect(0, 0, 40, 15));

    // Pixel-wide stripes cannot survive halving: antialiasing leaves grey, plain sampling would not.
    const Image stripes = test::makeImage(64, 8, [](int x, int) { return splat4(float(x % 2)); });
    const auto s = test::renderPixels(lanczosScale(stripes.clampedToExtent(), 0.5), PixelRect{8, 1, 16, 2});
    for (int x = 8; x < 24; ++x) EXPECT_NEAR(s.at(x, 1)[0], 0.5f, 0.02f);

    // Enlarging a smooth ramp follows the ramp.
    const Image ramp = test::makeImage(32, 4, [](int x, int) { return splat4(x / 32.0f); });
    const auto r = test::renderPixels(lanczosScale(ramp.clampedToExtent(), 2.0), PixelRect{16, 2, 32, 1});
    for (int x = 16; x < 48; ++x) EXPECT_NEAR(r.at(x, 2)[0], ((x + 0.5f) / 2 - 0.5f) / 32.0f, 2e-3);
    EXPECT_TRUE(lanczosScale(flat, 0).isEmpty());
}

TEST(FiltersTest, AreaAverageGivesTheMeanAsOnePixel) {
    const Image image = test::makeImage(4, 2, [](int x, int y) { return make4(float(x), float(y), 1, 1); });
    const Image mean = areaAverage(image, Rect(0.5, 0, 3, 2));
    EXPECT_EQ(mean.extent(), Rect(0, 0, 1, 1));
    const float4 m = test::renderPixels(mean, PixelRect{0, 0, 1, 1}).at(0, 0);
    EXPECT_FLOAT_EQ(m[0], 1.5f) << "(0.5, 0, 3, 2) covers columns 0 to 3";
    EXPECT_FLOAT_EQ(m[1], 0.5f);
    const float4 outside = test::renderPixels(areaAverage(image, Rect(2, 0, 4, 2)), PixelRect{2, 0, 1, 1}).at(2, 0);
    EXPECT_FLOAT_EQ(outside[3], 0.5f) << "beyond the image counts as transparent";
    EXPECT_TRUE(areaAverage(image, Rect::infinite()).isEmpty());
    EXPECT_TRUE(areaAverage(image, Rect::null()).isEmpty());
}

TEST(FiltersTest, RandomNoiseIsDeterministic) {
    const auto a = test::renderPixels(randomNoise(7), PixelRect{-5, -5, 40, 30});
    const auto b = test::renderPixels(randomNoise(7), PixelRect{-5, -5, 40, 30});
    const auto part = test::renderPixels(randomNoise(7), PixelRect{10, 3, 5, 5});
    const auto other = test::renderPixels(randomNoise(8), PixelRect{-5, -5, 40, 30});
    EXPECT_EQ(0, std::memcmp(a.values.data(), b.values.data(), a.values.size() * 4));
    EXPECT_EQ(a.values, b.values);
    EXPECT_NE(a.values, other.values);
    double sum = 0;
    for (float v : a.values) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
        sum += v;
    }
    EXPECT_NEAR(sum / a.values.size(), 0.5, 0.03);
    for (int y = 3; y < 8; ++y)
        for (int x = 10; x < 15; ++x)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(part.at(x, y)[c], a.at(x, y)[c]);
    EXPECT_TRUE(randomNoise().extent().isInfinite());
}

} // namespace
} // namespace zr::imaging
