/*
 * Runs the analysis kernels on one-pixel images and compares the result with values worked out by
 * hand. Each case feeds constant pixels and parameter vectors through runOnePixel and reads the
 * probability or energy from the first channel. The skin cases start from a pixel at the model's
 * mean and mostly change one or two inputs, so a failing case points at the term or switch that
 * moved.
 */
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

// The standard skin model: mean (L 0.68, a 0.045, b 0.05), σL 0.12, its inverse covariance.
const Vector kMeans(0.045f, 0.05f, 0.68f, 0.12f);
const Vector kInverse(2287.5874f, -608.22113f, 1638.818f, 2.1f);
constexpr float kEnergy = 0.012f;

// |0.40 − 0.43| = 0.03 goes to all three colour channels. The a and b values differ widely between
// the inputs to show that they don't count.
TEST(AnalysisKernels, EnergyIsTheAbsoluteLightnessDifference) {
    const Pixel out = runOnePixel("zr_energy", {{0.40f, 0.1f, 0.1f, 1}, {0.43f, -0.2f, 0.3f, 1}}, {});
    EXPECT_NEAR(out[0], 0.03f, 1e-6f);
    EXPECT_NEAR(out[1], 0.03f, 1e-6f);
    EXPECT_NEAR(out[2], 0.03f, 1e-6f);
    EXPECT_EQ(out[3], 1.0f);
}

struct SkinCase {
    const char* what;
    Pixel lab;
    float person;
    Pixel zones;  // exclusion, face zone, head zone, hairline
    float energy;
    // At 0 the person mask is ignored: the same pixel outside the person then scores 1 instead of
    // 0.15.
    float personFlag;
    // At 0 the exclusion and hairline masks lose their effect, so a pixel under both is judged as
    // ordinary skin.
    float zoneFlag;
    float expected;
    float tolerance;
};

// The first sigma of lightness is free and the excess falls off as a Gaussian: L 0.32 is 3 sigmas
// off, so exp(−(3 − 1)² / 2) = 0.1353. Near black and clipped white must give exactly 0, which
// that falloff alone would not reach. Full roughness leaves 1 − 0.85 = 0.15, reached by 3 ×
// kEnergy in the hairline or round the face; elsewhere 3 × costs only 0.85 · 0.05539, where
// 0.05539 is 3t² − 2t³ at t = 1/7.
TEST(AnalysisKernels, SkinProbabilityFollowsTheModelAndItsSwitches) {
    // Pixels hold L, a, b, while kMeans holds a, b, L and then the lightness sigma.
    const Pixel skin = {0.68f, 0.045f, 0.05f, 1};
    const std::vector<SkinCase> cases = {
        {"the model's mean", skin, 1, {0, 1, 1, 0}, kEnergy, 1, 1, 1.0f, 1e-5f},
        {"lightness within one sigma", {0.79f, 0.045f, 0.05f, 1}, 1, {0, 1, 1, 0}, kEnergy, 1, 1, 1.0f, 1e-5f},
        {"lightness three sigmas off", {0.32f, 0.045f, 0.05f, 1}, 1, {0, 1, 1, 0}, kEnergy, 1, 1, 0.1353f, 1e-3f},
        {"black", {0.05f, 0.045f, 0.05f, 1}, 1, {0, 1, 1, 0}, kEnergy, 1, 1, 0, 0},
        {"clipped white", {0.99f, 0.045f, 0.05f, 1}, 1, {0, 1, 1, 0}, kEnergy, 1, 1, 0, 0},
        {"blue", {0.6f, 0.0f, -0.15f, 1}, 1, {0, 1, 1, 0}, kEnergy, 1, 1, 0, 0.002f},
        {"neutral grey, two sigmas off the broad standard model",
         {0.68f, 0.0f, 0.0f, 1},
         1,
         {0, 1, 1, 0},
         kEnergy,
         1,
         1,
         0.568f,
         0.005f},
        {"rough texture", skin, 1, {0, 1, 1, 0}, 6 * kEnergy, 1, 1, 0.15f, 1e-5f},
        {"rough texture in the hairline band", skin, 1, {0, 1, 1, 1}, 3 * kEnergy, 1, 1, 0.15f, 1e-5f},
        {"rough texture round the face", skin, 1, {0, 0, 1, 0}, 3 * kEnergy, 1, 1, 0.15f, 1e-5f},
        {"smooth skin round the face (an ear)", skin, 1, {0, 0, 1, 0}, kEnergy, 1, 1, 1.0f, 1e-5f},
        {"outside the person", skin, 0, {0, 1, 1, 0}, kEnergy, 1, 1, 0.15f, 1e-5f},
        {"outside the person, colour only", skin, 0, {0, 1, 1, 0}, kEnergy, 0, 1, 1.0f, 1e-5f},
        {"an excluded feature", skin, 1, {1, 1, 1, 0}, kEnergy, 1, 1, 0.1f, 1e-5f},
        {"exclusion without the zone flag", skin, 1, {1, 1, 1, 1}, 3 * kEnergy, 1, 0, 1.0f - 0.85f * 0.05539f, 1e-4f},
    };
    for (const auto& c : cases) {
        // The images go in as Lab, person, zones, energy; the single-valued ones repeat their
        // value across the colour channels.
        const Pixel out = runOnePixel(
            "zr_skin_prob", {c.lab, {c.person, c.person, c.person, 1}, c.zones, {c.energy, c.energy, c.energy, 1}},
            {kMeans, kInverse, Vector(kEnergy, 0.85f, c.personFlag, c.zoneFlag)});
        EXPECT_NEAR(out[0], c.expected, c.tolerance) << c.what;
        EXPECT_EQ(out[3], 1.0f) << c.what;
    }
}

// The gums share the teeth's lightness and fail on colour alone, while the mouth opening is nearly
// neutral and fails on lightness. Both must reach 0 within 1e-5, so a merely low score is not
// enough.
TEST(AnalysisKernels, TeethAreTheLightUnsaturatedPartOfTheMouth) {
    const Vector reference(0.6f, 0.68f, 0, 0);  // mouth L, skin L
    struct Case {
        const char* what;
        Pixel lab;
        float mouth;
        float expected;
    } cases[] = {
        {"white teeth", {0.85f, 0.005f, 0.03f, 1}, 1, 1},
        {"outside the mouth", {0.85f, 0.005f, 0.03f, 1}, 0, 0},
        {"red lips", {0.55f, 0.09f, 0.04f, 1}, 1, 0},
        {"pink gums, light", {0.85f, 0.09f, 0.04f, 1}, 1, 0},
        {"the dark mouth opening", {0.2f, 0.01f, 0.0f, 1}, 1, 0},
    };
    for (const auto& c : cases) {
        const Pixel out = runOnePixel("zr_teeth_prob", {c.lab, {c.mouth, c.mouth, c.mouth, 1}}, {reference});
        EXPECT_NEAR(out[0], c.expected, 1e-5f) << c.what;
    }
}

}  // namespace
}  // namespace zr::kernels
