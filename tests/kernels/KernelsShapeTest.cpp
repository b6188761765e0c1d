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

// The kernel returns a change to add, not a new pixel. Its sign follows fineL − coarseL: 0.70 over
// 0.66 is a band of +0.04 and lifts, 0.62 is −0.04 and deepens. The guard, a zero weight, the
// matching slider at 0 or lightness near white each bring the change to 0.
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
    // The band here is 0.4, eight times the limit, so the result must come close to 0.05 and still
    // not pass it.
    EXPECT_LE(strong[0], 0.05f);
    EXPECT_GT(strong[0], 0.045f);
    const Pixel half =
        runOnePixel("zr_volume", {{0.7f, 0, 0, 1}, {0.3f, 0, 0, 1}, {1, 0, 1, 1}}, {Vector(0.5f, 1, 1, 0.05f)});
    // Halving the amount must halve the limited result. Were the amount applied to the band before
    // the limit, 0.5 · 0.4 = 0.2 would still be held near 0.05 and this would fail.
    EXPECT_NEAR(half[0], 0.5f * strong[0], 1e-6f);
}

TEST(ShapeKernels, FabricWeightIsThePersonsClothingNotSkinNorHead) {
    struct Case {
        const char* what;
        float person, skin, head, expected;
    };
    // 0.725 lies midway between the thresholds 0.55 and 0.9 passed below, so the person's edge
    // weighs 0.5. A skin value of 0.4 is already enough to bring the weight to 0.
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
    // The four lightness levels step by 0.02, 0.03 and 0.04, and the last input is the weight,
    // 0.5. The first step alone makes the weave energy, 0.5 · 0.0004 = 0.0002; the other two are
    // summed for the creases, 0.5 · 0.0025 = 0.00125.
    const Pixel out = runOnePixel(
        "zr_fabric_sq", {{0.5f, 0, 0, 1}, {0.48f, 0, 0, 1}, {0.45f, 0, 0, 1}, {0.41f, 0, 0, 1}, {0.5f, 0, 0, 1}}, {});
    EXPECT_NEAR(out[0], 0.5f * 0.02f * 0.02f, 1e-7f);
    EXPECT_NEAR(out[1], 0.5f * (0.03f * 0.03f + 0.04f * 0.04f), 1e-7f);
    EXPECT_EQ(out[2], 0.0f);  // grey shading is no print
    EXPECT_EQ(out[3], 0.5f);
}

TEST(ShapeKernels, FabricSquaresCountAsPrintWhatStraysOffTheClothsShading) {
    struct Case {
        const char* what;
        Pixel b40, b5;
        bool print;
    };
    // Shading scales all three channels together: 0.8 times this colour is exactly the fold's
    // shadow (0.4, 0.2, −0.08), so it leaves no print. A stripe changes a and b out of step with
    // the lightness and does.
    const Pixel magenta = {0.5f, 0.25f, -0.1f, 1};
    const std::vector<Case> cases = {
        {"a fold's shadow on magenta cloth", {0.4f, 0.2f, -0.08f, 1}, magenta, false},
        {"a fold's light on magenta cloth", {0.55f, 0.28f, -0.11f, 1}, magenta, false},
        {"a yellow stripe on magenta cloth", {0.7f, 0.0f, 0.25f, 1}, magenta, true},
        {"a teal stripe on magenta cloth", {0.5f, -0.15f, -0.1f, 1}, magenta, true},
        {"a pink patch of a print that averages near grey", {0.6f, 0.12f, -0.02f, 1}, {0.6f, 0.02f, 0.01f, 1}, true},
        {"a faint tint across grey cloth", {0.45f, 0.005f, -0.005f, 1}, {0.5f, 0.01f, 0.0f, 1}, false},
    };
    for (const auto& c : cases) {
        const Pixel b14 = {(c.b40[0] + c.b5[0]) / 2, (c.b40[1] + c.b5[1]) / 2, (c.b40[2] + c.b5[2]) / 2, 1};
        const Pixel out = runOnePixel("zr_fabric_sq", {c.b40, c.b40, b14, c.b5, {0.5f, 0, 0, 1}}, {});
        // Print counts by its full weight or not at all in these cases, hence 0.5, the weight
        // given as the last input, whatever the size of the colour difference.
        EXPECT_NEAR(out[2], c.print ? 0.5f : 0.0f, 1e-5f) << c.what;
    }
}

struct FabricCase {
    const char* what;
    Pixel b40, b5;
    Pixel energy;  // weave, creases, print, cloth
    float weight, edges;
    bool smoothed;
};

TEST(ShapeKernels, FabricTakesOutCreaseShadingAndKeepsPrintsStrapsAndPatterns) {
    const Pixel orange = {0.6f, 0.16f, 0.2f, 1};
    // Creases far outweigh the weave here, 2 against 0.01, as on plain cloth. The woven case
    // raises the weave to 2 as well, and the same pixel is then kept.
    const Pixel creaseEnergy = {0.01f, 2, 0, 1};
    const std::vector<FabricCase> cases = {
        {"a crease: darker, same hue", {0.55f, 0.15f, 0.19f, 1}, orange, creaseEnergy, 1, 0, true},
        {"a crease by a seam's edge", {0.55f, 0.15f, 0.19f, 1}, orange, creaseEnergy, 1, 1, true},
        {"a badge turns the hue", {0.4f, 0.1f, -0.15f, 1}, orange, creaseEnergy, 1, 0, false},
        {"a pale strap", {0.8f, 0.02f, 0.03f, 1}, orange, creaseEnergy, 1, 0, false},
        // Same hue and chroma, so neither a turn nor a pale strap: only far lighter.
        {"a lighter cloth of the same colour", {0.85f, 0.16f, 0.2f, 1}, orange, creaseEnergy, 1, 0, false},
        {"a fold's deep shadow", {0.35f, 0.16f, 0.2f, 1}, orange, creaseEnergy, 1, 0, true},
        {"a woven pattern", {0.55f, 0.15f, 0.19f, 1}, orange, {2, 2, 0, 1}, 1, 0, false},
        {"a print over most of the cloth", {0.55f, 0.15f, 0.19f, 1}, orange, {0.01f, 2, 0.8f, 1}, 1, 0, false},
        {"badges on a part of plain cloth", {0.55f, 0.15f, 0.19f, 1}, orange, {0.01f, 2, 0.3f, 1}, 1, 0, true},
        {"off the clothing", {0.55f, 0.15f, 0.19f, 1}, orange, creaseEnergy, 0, 0, false},
    };
    for (const auto& c : cases) {
        const Pixel b14 = {(c.b40[0] + c.b5[0]) / 2, (c.b40[1] + c.b5[1]) / 2, (c.b40[2] + c.b5[2]) / 2, 1};
        const Pixel out =
            runOnePixel("zr_fabric", {c.b40, b14, c.b5, {c.weight, 0, 0, 1}, {c.edges, 0, 0, 1}, c.energy},
                        {Vector(1, 1, 1.0f, 0.7f)});
        // The share of the lightness step from b5 to b40 that the change cancels. For the first
        // crease the step is 0.55 − 0.6 = −0.05, so a change of +0.035 gives 0.7. A case must keep
        // the two lightnesses apart, or this divides by zero.
        const float removed = -out[0] / (c.b40[0] - c.b5[0]);
        if (c.smoothed) {
            EXPECT_GT(removed, 0.5f) << c.what;
            EXPECT_LE(removed, 0.7f + 1e-5f) << c.what;  // never flattened all the way
        } else {
            EXPECT_LT(std::abs(removed), 0.05f) << c.what;
        }
        // The fourth channel reports the smoothing applied, which must agree with the change
        // actually made.
        EXPECT_NEAR(out[3], removed, 1e-4f) << c.what;
    }
    // Patterns are kept only as much as asked: a weave as far as the protection goes, a print
    // not at all at 0 and whole from a half on (the smoothing is limited to 0.7).
    struct Protection {
        const char* what;
        Pixel energy;
        float protect, smoothing;
    };
    // A weave keeps the share asked for, so 0.6 leaves 1 − 0.6 = 0.4 to smooth. A print is
    // protected twice as fast: 0.25 leaves 1 − 2 · 0.25 = 0.5, and 0.5 leaves nothing.
    // Unprotected, both reach the limit of 0.7.
    const std::vector<Protection> protections = {
        {"a weave, unprotected", {2, 2, 0, 1}, 0, 0.7f},     {"a weave, protected by 0.6", {2, 2, 0, 1}, 0.6f, 0.4f},
        {"a print, unprotected", {0.01f, 2, 1, 1}, 0, 0.7f}, {"a print, a quarter", {0.01f, 2, 1, 1}, 0.25f, 0.5f},
        {"a print, a half", {0.01f, 2, 1, 1}, 0.5f, 0},      {"a print, 0.6", {0.01f, 2, 1, 1}, 0.6f, 0},
    };
    for (const auto& c : protections) {
        const Pixel out = runOnePixel(
            "zr_fabric",
            {{0.55f, 0.15f, 0.19f, 1}, {0.575f, 0.155f, 0.195f, 1}, orange, {1, 0, 0, 1}, {0, 0, 0, 1}, c.energy},
            {Vector(1, c.protect, 1.0f, 0.7f)});
        EXPECT_NEAR(out[3], c.smoothing, 1e-5f) << c.what;
    }
}

TEST(ShapeKernels, BackdropWeightIsOutsideThePersonAndClearOfItsOutline) {
    struct Case {
        const char* what;
        float soft, person, expected;
    };
    // The soft value fades the weight from 1 at 0.02 to 0 at 0.2, so 0.11, midway, gives 0.5. Near
    // the outline the person value is 0, and the soft one alone must clear the weight.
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
