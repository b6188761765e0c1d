#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/imaging/detail/Node.h"

namespace zr::imaging {
namespace {

Image grid(int w, int h) {
    return test::makeImage(w, h, [](int x, int y) { return make4(float(x), float(y), float(10 * x + y), 1); });
}

TEST(ImageTest, CropAndClampToExtent) {
    const Image cropped = grid(10, 10).cropped(Rect(2.5, 3, 4, 2));
    EXPECT_EQ(cropped.extent(), Rect(2.5, 3, 4, 2));
    const auto p = test::renderPixels(cropped.clampedToExtent(), PixelRect{0, 0, 10, 8});
    EXPECT_EQ(p.at(2, 3)[0], 2.0f) << "a partly covered pixel is kept whole";
    EXPECT_EQ(p.at(0, 0)[0], 2.0f);
    EXPECT_EQ(p.at(0, 0)[1], 3.0f);
    EXPECT_EQ(p.at(9, 7)[0], 6.0f);
    EXPECT_EQ(p.at(9, 7)[1], 4.0f);
    EXPECT_TRUE(grid(4, 4).cropped(Rect(10, 10, 2, 2)).isEmpty());
    EXPECT_TRUE(grid(4, 4).clampedToExtent().extent().isInfinite());
    EXPECT_TRUE(Image().clampedToExtent().isEmpty());
    // Cropping a clamped image again, and clamping that: edges of the inner crop.
    const Image twice = cropped.clampedToExtent().cropped(Rect(0, 0, 4, 4)).clampedToExtent();
    const auto q = test::renderPixels(twice, PixelRect{-2, -2, 8, 8});
    EXPECT_EQ(q.at(5, 5)[0], 3.0f);
    EXPECT_EQ(q.at(5, 5)[1], 3.0f);
    EXPECT_EQ(q.at(-2, -2)[0], 2.0f);
}

TEST(ImageTest, TranslationsAndScales) {
    const Image g = grid(8, 8);
    const Image moved = g.translated(3, -2);
    EXPECT_EQ(moved.extent(), Rect(3, -2, 8, 8));
    EXPECT_EQ(test::renderPixels(moved, PixelRect{3, -2, 1, 1}).at(3, -2)[2], 0.0f);
    EXPECT_EQ(moved.translated(-3, 2) == g, true) << "moving back gives the same recipe";

    const auto half = test::renderPixels(g.translated(0.5, 0), PixelRect{1, 0, 2, 1});
    EXPECT_FLOAT_EQ(half.at(1, 0)[0], 0.5f) << "between columns 0 and 1";

    const Image smaller = g.transformed(Affine::scale(0.5, 0.5));
    EXPECT_EQ(smaller.extent(), Rect(0, 0, 4, 4));
    const auto s = test::renderPixels(smaller, PixelRect{0, 0, 4, 4});
    EXPECT_FLOAT_EQ(s.at(1, 2)[0], 2.5f) << "mean of columns 2 and 3";
    EXPECT_FLOAT_EQ(s.at(1, 2)[1], 4.5f);

    const Image mirrored = g.transformed(Affine::scale(-1, 1).concatenated(Affine::translation(8, 0)));
    EXPECT_EQ(mirrored.extent(), Rect(0, 0, 8, 8));
    const auto m = test::renderPixels(mirrored, PixelRect{0, 0, 8, 8});
    EXPECT_FLOAT_EQ(m.at(0, 5)[0], 7.0f);
    EXPECT_FLOAT_EQ(m.at(6, 5)[1], 5.0f);
}

// Scales and translations blend two neighbouring columns, at weights worked out per column span:
// renders of transforms that differ only in their horizontal scale or offset, one after the
// other and in regions that start anywhere, each give their own bilinear values.
TEST(ImageTest, AxisAlignedTransformsEachBlendTheirOwnColumns) {
    const Image g = grid(16, 9).clampedToExtent();
    struct Case {
        double scale, dx;
    };
    const Case cases[] = {{1.0, 0.25}, {1.0, 0.75}, {0.5, 0.25}, {0.5, 0.3}, {1.5, 0.25}, {-1.0, 16.25}};
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            const Image t = g.transformed(Affine::scale(c.scale, 1).concatenated(Affine::translation(c.dx, 0)));
            for (const PixelRect& r : {PixelRect{0, 2, 12, 3}, PixelRect{3, 0, 7, 8}}) {
                const auto p = test::renderPixels(t, r);
                for (int y = r.y; y < r.maxY(); ++y)
                    for (int x = r.x; x < r.maxX(); ++x) {
                        // Source column of output centre x + 0.5, between pixel centres.
                        const double u = (x + 0.5 - c.dx) / c.scale - 0.5;
                        const double f = std::floor(u), t0 = std::clamp(f, 0.0, 15.0), t1 = std::clamp(f + 1, 0.0, 15.0);
                        const double expected = t0 + (t1 - t0) * (u - f);
                        ASSERT_NEAR(p.at(x, y)[0], expected, 1e-5)
                            << "scale " << c.scale << " offset " << c.dx << " at " << x << "," << y;
                    }
            }
        }
}

int countNodesNamed(const detail::Node* node, const std::string& name) {
    int n = node->name() == name ? 1 : 0;
    for (const auto& input : node->inputs()) n += countNodesNamed(input.get(), name);
    return n;
}

// A small matte stretched up to a photograph's size and then down to a working size must not
// evaluate the photograph's size in between: the two resamplings become one.
TEST(ImageTest, ResamplingsInARowReadTheSourceOnce) {
    const Image small = grid(8, 8);
    const double up = 1000.0 / 8;
    const Image photo = small.transformed(Affine::scale(up, up)).cropped(Rect(0, 0, 1000, 1000 + 1e-9));
    const Image work =
        photo.clampedToExtent().transformed(Affine::scale(16.0 / 1000, 16.0 / 1000)).cropped(Rect(0, 0, 16, 16));
    EXPECT_EQ(countNodesNamed(work.node(), "transform"), 1);
    const Image direct = small.clampedToExtent().transformed(Affine::scale(2, 2)).cropped(Rect(0, 0, 16, 16));
    const auto a = test::renderPixels(work, PixelRect{0, 0, 16, 16});
    const auto b = test::renderPixels(direct, PixelRect{0, 0, 16, 16});
    for (std::size_t i = 0; i < a.values.size(); ++i) ASSERT_NEAR(a.values[i], b.values[i], 1e-4) << i;

    // A crop that cuts into the image still clamps at its own edges.
    const Image cut = small.transformed(Affine::scale(2, 2)).cropped(Rect(0, 0, 8, 8)).clampedToExtent();
    EXPECT_EQ(test::renderPixels(cut, PixelRect{12, 12, 1, 1}).at(12, 12)[0],
              test::renderPixels(cut, PixelRect{7, 7, 1, 1}).at(7, 7)[0]);
}

TEST(ImageTest, RotationSamplesThroughTheInverseMap) {
    const Image g = grid(6, 4);
    // A quarter turn about the origin: (x, y) -> (-y, x).
    const Image turned = g.transformed(Affine{0, 1, -1, 0, 0, 0});
    EXPECT_EQ(turned.extent(), Rect(-4, 0, 4, 6));
    const auto p = test::renderPixels(turned, PixelRect{-4, 0, 4, 6});
    EXPECT_FLOAT_EQ(p.at(-1, 2)[0], 2.0f) << "pixel (-1, 2) comes from (2, 0)";
    EXPECT_FLOAT_EQ(p.at(-1, 2)[1], 0.0f);
    EXPECT_FLOAT_EQ(p.at(-4, 5)[1], 3.0f);
    EXPECT_TRUE(g.transformed(Affine::scale(0, 1)).isEmpty()) << "a map that cannot be inverted";
}

}  // namespace
}  // namespace zr::imaging
