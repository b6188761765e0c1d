/*
 * Checks three kernels on pixels worked out by hand: zr_band_sq squares the difference of two
 * images, zr_shape_weight cuts a skin weight down, and zr_edges turns a difference into a step
 * from 0 to 1. Each test hands its pixels, and for the edges a parameter vector, to runOnePixel
 * and compares the one pixel that comes back. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "OnePixelKernel.h"
#include "kernels/KernelRegistry.h"
#include "platform/imaging/Context.h"

namespace zr::kernels {
namespace {

using imaging::Argument;
using imaging::Image;
using imaging::Vector;
using test::Pixel;
using test::runOnePixel;

TEST(StageKernels, BandSquareWeighsTheSquaredLightnessRednessAndYellownessDifferences) {
    const Pixel out =
        runOnePixel("zr_band_sq", {{0.5f, 0.03f, 0.06f, 1}, {0.48f, 0.01f, 0.05f, 1}, {0.5f, 0, 0, 1}}, {});
    EXPECT_NEAR(out[0], 0.5f * 0.02f * 0.02f, 1e-8f);
    EXPECT_NEAR(out[1], 0.5f * 0.02f * 0.02f, 1e-8f);
    EXPECT_EQ(out[2], 0.5f);
    EXPECT_NEAR(out[3], 0.5f * 0.01f * 0.01f, 1e-8f);
    // The noise estimate's per-pixel RMS is the difference itself.
    EXPECT_NEAR(std::sqrt(out[0] / out[2]), 0.02f, 1e-6f);
}

struct ShapeCase {
    const char* what;
    float skin;
    Pixel zones;  // exclusion, mouth, head zone, energy / (4 skin energy)
    float expected;
};

TEST(StageKernels, ShapeWeightIsSkinLessFeaturesMouthAndHalfOfRoughTexture) {
    // An energy of 0.25 means texture equal to the skin's own and costs nothing; 1 means four
    // times that and halves the weight. In the last case the plain product would be 1.7 · 1.2 =
    // 2.04, so the result has to be limited.
    const std::vector<ShapeCase> cases = {
        {"open skin of the skin's own texture", 0.9f, {0, 0, 1, 0.25f}, 0.9f},
        {"a feature", 0.9f, {1, 0, 1, 0.25f}, 0},
        {"half in the mouth", 1, {0, 0.5f, 1, 0.25f}, 0.5f},
        {"rough texture", 1, {0, 0, 1, 1}, 0.5f},
        {"out of range skin is limited", 1.7f, {-0.2f, 0, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        const Pixel out = runOnePixel("zr_shape_weight", {{c.skin, 0, 0, 1}, c.zones}, {});
        EXPECT_NEAR(out[0], c.expected, 1e-6f) << c.what;
        EXPECT_EQ(out[3], 1.0f);
    }
}

struct EdgeCase {
    const char* what;
    Pixel image, ref;
    Vector v;
    float expected;
};

TEST(StageKernels, EdgesStepOnTheWeightedColourAndLightnessDifference) {
    const Pixel clear = {0, 0, 0, 0};
    const float chromaRef = 0.06f;
    // Each vector holds the chroma weight, the lightness weight and the two ends of the step. A
    // negative weight turns the step round: whiteA gives 0 from 0.85 of chromaRef upward and 1
    // from 0.5 downward, so 0.675 is halfway. For fabric, the fold gives 1.6 · 0.05 = 0.08, past
    // 0.07, and the colour edge, 0.0088 away, gives 5 · 0.0088 = 0.044, midway between 0.018 and
    // 0.07.
    const Vector whiteA(-1 / chromaRef, 0, -0.85f, -0.5f), whiteB(-1, 0, -0.1f, -0.06f), fabric(5, 1.6f, 0.018f, 0.07f);
    const std::vector<EdgeCase> cases = {
        {"grey sclera is white", {0.8f, 0.005f, 0.01f, 1}, clear, whiteA, 1},
        {"skin-coloured is not", {0.7f, 0.045f, 0.05f, 1}, clear, whiteA, 0},
        {"halfway: chroma 0.675 of the skin's",
         {0.7f, 0.675f * 0.06f * 0.6f, 0.675f * 0.06f * 0.8f, 1},
         clear,
         whiteA,
         0.5f},
        {"absolute chroma below 0.06", {0.8f, 0.03f, 0.04f, 1}, clear, whiteB, 1},
        {"absolute chroma above 0.1", {0.8f, 0.06f, 0.08f, 1}, clear, whiteB, 0},
        {"fabric flat", {0.5f, 0.01f, 0.01f, 1}, {0.5f, 0.01f, 0.01f, 1}, fabric, 0},
        {"fabric fold in L", {0.55f, 0.01f, 0.01f, 1}, {0.5f, 0.01f, 0.01f, 1}, fabric, 1},
        {"fabric colour edge halfway",
         {0.5f, 0.01f + 0.00528f, 0.01f + 0.00704f, 1},
         {0.5f, 0.01f, 0.01f, 1},
         fabric,
         0.5f},
    };
    for (const auto& c : cases) {
        const Pixel out = runOnePixel("zr_edges", {c.image, c.ref}, {c.v});
        EXPECT_NEAR(out[0], c.expected, 2e-3f) << c.what;
        EXPECT_EQ(out[3], 1.0f) << c.what;
    }
}

}  // namespace
}  // namespace zr::kernels
