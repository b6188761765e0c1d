/*
 * Runs one table of blur and morphology filters through both border modes and checks extents and
 * rendered pixels. Each entry takes the border as an argument, so a test can render the same
 * filter both ways and compare. One test ties replicate to its definition by clamping and
 * cropping, one checks corner, edge and outside values on a flat image, and one covers empty
 * input.
 */
#include "TestImages.h"

#include "platform/imaging/Filters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace zr::imaging {
namespace {

// One neighbourhood filter with its reach, and the alpha it gives the corner pixel of an
// opaque image when the outside reads transparent.
struct BorderCase {
    std::string name;
    std::function<Image(const Image&, Border)> filter;
    bool reaches;  // false: the filter leaves the image as it is
    // Inclusive bounds, so 1, 1 demands exactly 1. A blur corner keeps about the square of what
    // one axis keeps: at sigma 1.5 that is roughly 0.63² = 0.40, at sigma 6 roughly 0.53² = 0.28.
    float transparentCornerLow, transparentCornerHigh;
};

std::vector<BorderCase> borderCases() {
    return {
        {"blur 1.5", [](const Image& i, Border b) { return gaussianBlur(i, 1.5, b); }, true, 0.3f, 0.5f},
        {"blur 6 (reduced grid)", [](const Image& i, Border b) { return gaussianBlur(i, 6.0, b); }, true, 0.2f, 0.4f},
        {"blur 0", [](const Image& i, Border b) { return gaussianBlur(i, 0.0, b); }, false, 1, 1},
        {"maximum 2.5", [](const Image& i, Border b) { return morphologyMaximum(i, 2.5, b); }, true, 1, 1},
        {"minimum 2.5", [](const Image& i, Border b) { return morphologyMinimum(i, 2.5, b); }, true, 0, 0},
        {"minimum 0.5", [](const Image& i, Border b) { return morphologyMinimum(i, 0.5, b); }, false, 1, 1},
    };
}

// A pattern away from the origin, so that the extent and the crop are both tested.
Image pattern() { return test::ramp(23, 17).compositedOver(test::checker(23, 17, 3)).translated(4, -3); }

// Compares bits, so 0 and -0 differ. The size check comes first to keep memcmp within both
// buffers.
bool samePixels(const test::Pixels& a, const test::Pixels& b) {
    return a.values.size() == b.values.size() &&
           std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(float)) == 0;
}

TEST(BorderTest, ReplicateEqualsClampingFilteringAndCropping) {
    const Image image = pattern();
    // The pattern spans x 4 to 27 and y -3 to 14; this adds six pixels on each side, so the
    // cropped-away surroundings are compared too.
    const PixelRect around{-2, -9, 35, 29};
    for (const auto& c : borderCases()) {
        SCOPED_TRACE(c.name);
        const Image replicated = c.filter(image, Border::replicate);
        EXPECT_EQ(replicated.extent(), image.extent());
        const Image composed = c.filter(image.clampedToExtent(), Border::transparent).cropped(image.extent());
        EXPECT_TRUE(samePixels(test::renderPixels(replicated, around), test::renderPixels(composed, around)));
    }
}

TEST(BorderTest, TransparentReadsZerosBeyondTheEdgeAndReplicateTheEdgePixel) {
    const Image flat = test::constant(0.2f, 0.4f, 0.6f, 1).cropped(Rect(0, 0, 30, 20));
    for (const auto& c : borderCases()) {
        SCOPED_TRACE(c.name);
        const Image transparent = c.filter(flat, Border::transparent);
        const Image replicated = c.filter(flat, Border::replicate);
        // The 30 by 20 extent grown by one pixel on each side. Minimum must grow it as well,
        // though it only adds zeros there.
        EXPECT_EQ(transparent.extent().contains(Rect(-1, -1, 32, 22)), c.reaches);
        EXPECT_EQ(transparent.extent() == flat.extent(), !c.reaches);

        const auto t = test::renderPixels(transparent, PixelRect{-1, -1, 32, 22});
        const auto r = test::renderPixels(replicated, PixelRect{-1, -1, 32, 22});
        EXPECT_GE(t.at(0, 0)[3], c.transparentCornerLow);
        EXPECT_LE(t.at(0, 0)[3], c.transparentCornerHigh);
        for (const auto& [x, y] : {std::pair{0, 0}, {29, 19}, {15, 0}, {0, 10}, {15, 10}}) {
            EXPECT_NEAR(r.at(x, y)[1], 0.4f, 2e-6) << x << "," << y;
            EXPECT_NEAR(r.at(x, y)[3], 1.0f, 2e-6) << x << "," << y;
        }
        // Beyond the extent the replicated result is cropped away; the transparent one spreads.
        EXPECT_EQ(r.at(-1, -1)[3], 0.0f);
        // Minimum 2.5 reaches outwards but has an upper bound of 0, so the second condition
        // expects no alpha there.
        EXPECT_EQ(t.at(-1, 5)[3] > 0, c.reaches && c.transparentCornerHigh > 0);
    }
}

// An empty image has no edge pixel to repeat, so the result must stay empty, whether or not the
// filter reaches.
TEST(BorderTest, ReplicateOfAnEmptyImageIsEmpty) {
    for (const auto& c : borderCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.filter(Image(), Border::replicate).isEmpty());
    }
}

}  // namespace
}  // namespace zr::imaging
