// The volume, fabric and backdrop kernels on single pixels: what each lifts, smooths or keeps.
#include <gtest/gtest.h>

#include <array>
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

struct VolumeCase {
    const char* what;
    float fineL, coarseL;
    Pixel packed;  // weight, guarded, weight, smooth
    Vector v;      // amount, highlights, shadows, limit
    float sign;    // of ΔL: +1 lift, −1 deepen, 0 none
};

TEST(ShapeKernels, VolumeLiftsWhatStandsAboveTheBroadLightAndDeepensWhatFallsBelow) {
    const Vector v(1, 0.6f, 0.6f, 0.05f);
    const std::vector<VolumeCase> cases = {
        {"a cheekbone above its surroundings", 0.70f, 0.66f, {1, 0, 1, 1}, v, 1},
        {"a hollow below them", 0.62f, 0.66f, {1, 0, 1, 1}, v, -1},
        {"skin of grain-held probability counts whole", 0.70f, 0.66f, {0.4f, 0, 0.4f, 0.4f}, v, 1},
        {"an eye is guarded", 0.70f, 0.66f, {1, 1, 1, 1}, v, 0},
        {"off the skin", 0.70f, 0.66f, {0, 0, 0, 0}, v, 0},
        {"highlights at 0 lift nothing", 0.70f, 0.66f, {1, 0, 1, 1}, Vector(1, 0, 0.6f, 0.05f), 0},
        {"shadows at 0 deepen nothing", 0.62f, 0.66f, {1, 0, 1, 1}, Vector(1, 0.6f, 0, 0.05f), 0},
        {"a highlight near white is not lifted", 0.99f, 0.90f, {1, 0, 1, 1}, v, 0},
    };
    for (const auto& c : cases) {
        const Pixel out =
            runOnePixel("zr_volume", {{c.fineL, 0.05f, 0.05f, 1}, {c.coarseL, 0.05f, 0.05f, 1}, c.packed}, {c.v});
        if (c.sign == 0) {
            EXPECT_NEAR(out[0], 0, 1e-6f) << c.what;
        } else {
            EXPECT_GT(out[0] * c.sign, 0.005f) << c.what;
        }
        EXPECT_EQ(out[1], 0) << c.what;
        EXPECT_EQ(out[2], 0) << c.what;
    }
    // Strong broad light is limited to the fourth value, and the amount scales the result.
    const Pixel strong =
        runOnePixel("zr_volume", {{0.7f, 0, 0, 1}, {0.3f, 0, 0, 1}, {1, 0, 1, 1}}, {Vector(1, 1, 1, 0.05f)});
    EXPECT_LE(strong[0], 0.05f);
    EXPECT_GT(strong[0], 0.045f);
    const Pixel half =
        runOnePixel("zr_volume", {{0.7f, 0, 0, 1}, {0.3f, 0, 0, 1}, {1, 0, 1, 1}}, {Vector(0.5f, 1, 1, 0.05f)});
    EXPECT_NEAR(half[0], 0.5f * strong[0], 1e-6f);
}

TEST(ShapeKernels, FabricWeightIsThePersonsClothingNotSkinNorHead) {
    struct Case {
        const char* what;
        float person, skin, head, expected;
    };
    const std::vector<Case> cases = {
        {"clothing", 1, 0, 0, 1},
        {"skin", 1, 0.4f, 0, 0},
        {"the head", 1, 0, 1, 0},
        {"the backdrop", 0, 0, 0, 0},
        {"the person's soft edge", 0.725f, 0, 0, 0.5f},
    };
    for (const auto& c : cases) {
        const Pixel out = runOnePixel("zr_fabric_weight", {{c.person, 0, 0, 1}, {c.skin, 0, 0, 1}, {0, 0, c.head, 0}},
                                      {Vector(0.55f, 0.9f, 0, 0)});
        EXPECT_NEAR(out[0], c.expected, 1e-5f) << c.what;
    }
}

TEST(ShapeKernels, FabricSquaresAreTheWeightedBandEnergiesOfLightness) {
    const Pixel out = runOnePixel(
        "zr_fabric_sq", {{0.5f, 0, 0, 1}, {0.48f, 0, 0, 1}, {0.45f, 0, 0, 1}, {0.41f, 0, 0, 1}, {0.5f, 0, 0, 1}}, {});
    EXPECT_NEAR(out[0], 0.5f * 0.02f * 0.02f, 1e-7f);
    EXPECT_NEAR(out[1], 0.5f * 0.03f * 0.03f, 1e-7f);
    EXPECT_NEAR(out[2], 0.5f * 0.04f * 0.04f, 1e-7f);
    EXPECT_EQ(out[3], 0.5f);
}

struct FabricCase {
    const char* what;
    Pixel b40, b5;
    Pixel energy;  // fine, crease, fold, weight
    float weight, edges;
    bool smoothed;
};

TEST(ShapeKernels, FabricTakesOutCreaseShadingAndKeepsPrintsStrapsAndPatterns) {
    const Pixel orange = {0.6f, 0.16f, 0.2f, 1};
    const Pixel creaseEnergy = {0.01f, 1, 1, 1};
    const std::vector<FabricCase> cases = {
        {"a crease: darker, same hue", {0.55f, 0.15f, 0.19f, 1}, orange, creaseEnergy, 1, 0, true},
        {"a crease by a seam's edge", {0.55f, 0.15f, 0.19f, 1}, orange, creaseEnergy, 1, 1, true},
        {"a badge turns the hue", {0.4f, 0.1f, -0.15f, 1}, orange, creaseEnergy, 1, 0, false},
        {"a pale strap", {0.8f, 0.02f, 0.03f, 1}, orange, creaseEnergy, 1, 0, false},
        // Same hue and chroma, so neither a turn nor a pale strap: only far lighter.
        {"a lighter cloth of the same colour", {0.85f, 0.16f, 0.2f, 1}, orange, creaseEnergy, 1, 0, false},
        {"a fold's deep shadow", {0.35f, 0.16f, 0.2f, 1}, orange, creaseEnergy, 1, 0, true},
        {"a printed pattern", {0.55f, 0.15f, 0.19f, 1}, orange, {2, 1, 1, 1}, 1, 0, false},
        {"off the clothing", {0.55f, 0.15f, 0.19f, 1}, orange, creaseEnergy, 0, 0, false},
    };
    for (const auto& c : cases) {
        const Pixel b14 = {(c.b40[0] + c.b5[0]) / 2, (c.b40[1] + c.b5[1]) / 2, (c.b40[2] + c.b5[2]) / 2, 1};
        const Pixel out =
            runOnePixel("zr_fabric", {c.b40, b14, c.b5, {c.weight, 0, 0, 1}, {c.edges, 0, 0, 1}, c.energy},
                        {Vector(1, 1, 1.0f, 0.7f)});
        const float removed = -out[0] / (c.b40[0] - c.b5[0]);
        if (c.smoothed) {
            EXPECT_GT(removed, 0.5f) << c.what;
            EXPECT_LE(removed, 0.7f + 1e-5f) << c.what;  // never flattened all the way
        } else {
            EXPECT_LT(std::abs(removed), 0.05f) << c.what;
        }
        EXPECT_NEAR(out[3], removed, 1e-4f) << c.what;
    }
    // Patterns are kept only as much as asked.
    const Pixel patternFree = runOnePixel(
        "zr_fabric",
        {{0.55f, 0.15f, 0.19f, 1}, {0.575f, 0.155f, 0.195f, 1}, orange, {1, 0, 0, 1}, {0, 0, 0, 1}, {2, 1, 1, 1}},
        {Vector(1, 0, 1.0f, 0.7f)});
    EXPECT_NEAR(patternFree[3], 0.7f, 1e-5f);
}

TEST(ShapeKernels, BackdropWeightIsOutsideThePersonAndClearOfItsOutline) {
    struct Case {
        const char* what;
        float soft, person, expected;
    };
    const std::vector<Case> cases = {{"the open wall", 0, 0, 1},
                                     {"the person", 1, 1, 0},
                                     {"near the outline", 0.2f, 0, 0},
                                     {"half way", 0.11f, 0, 0.5f}};
    for (const auto& c : cases) {
        const Pixel out =
            runOnePixel("zr_backdrop_weight", {{c.soft, 0, 0, 1}, {c.person, 0, 0, 1}}, {Vector(0.02f, 0.2f, 0, 0)});
        EXPECT_NEAR(out[0], c.expected, 1e-5f) << c.what;
    }
}

}  // namespace
}  // namespace zr::kernels
