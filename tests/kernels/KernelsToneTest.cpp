// The skin-tone kernels on single pixels and small synthetic images: what each slider of the
// tone kernel moves and what it must leave alone, the robust weights, the ring responses and
// the hair response.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "OnePixelKernel.h"
#include "kernels/KernelRegistry.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/SimdLevel.h"

namespace zr::kernels {
namespace {

using imaging::Argument;
using imaging::Image;
using imaging::Rect;
using imaging::Vector;
using test::Pixel;
using test::runOnePixel;

imaging::Context& context() {
    static imaging::Context c({"test", imaging::WorkingFormat::RGBAf, "", false});
    return c;
}

// Runs a general kernel over w × h with every input read within `margin`; RGBA rows from the top.
std::vector<float> runGeneral(std::string_view name, const std::vector<Argument>& arguments, int w, int h,
                              double margin) {
    auto kernel = std::dynamic_pointer_cast<const imaging::GeneralKernel>(
        KernelRegistry::builtIn().make(name, imaging::KernelKind::General));
    auto out = kernel->apply(Rect(0, 0, w, h), imaging::roiGrownBy(margin), arguments);
    EXPECT_TRUE(out.has_value()) << name;
    std::vector<float> pixels(std::size_t(w) * std::size_t(h) * 4);
    context().render(*out, Rect(0, 0, w, h), imaging::PixelFormat::RGBAf, std::size_t(w) * 16, pixels.data());
    return pixels;
}

// Lab of ordinary skin (L*, a*, b* of 68, 11.5, 12.8) and its reference (hue, red, shading).
constexpr Pixel kSkin = {0.68f, 0.045f, 0.05f, 1};
constexpr Pixel kReference = {0.045f, 0.05f, 0.0f, 0.0f};
constexpr Pixel kClear = {0, 0, 0, 0};
constexpr Pixel kOn = {1, 1, 1, 1};

struct ToneInputs {
    Pixel fine = kSkin, target = kSkin, cluster = kSkin, region = kSkin, spots = kClear, clusters = kClear;
    Pixel skin = kOn, shield = kClear, references = kReference, maps = {1, 1, 0, 1};
};

Pixel tone(const ToneInputs& in, Vector sliders, bool keepFreckles = false, bool faces = true) {
    return runOnePixel(
        "zr_tone",
        {in.fine, in.target, in.cluster, in.region, in.spots, in.clusters, in.skin, in.shield, in.references, in.maps},
        {sliders, Vector(0, faces ? 1.0f : 0.0f, 0, 1), Vector(keepFreckles ? 1.0f : 0.0f, 0.22f, 0.006f, 0.6f)});
}

// A red blotch: 8 a* above the skin round it.
ToneInputs redBlotch() {
    ToneInputs in;
    const float red = 8.0f / 255;
    in.fine[1] += red;
    in.cluster[1] += red;
    in.target[1] += 0.6f * red;
    return in;
}

TEST(ToneKernels, AllFourSlidersAtZeroGiveExactlyNoDelta) {
    ToneInputs in = redBlotch();
    in.spots = {-0.03f, 0.01f, 0.02f, 1};
    for (const Pixel fine : {kSkin, Pixel{0.2f, 0.12f, -0.03f, 1}, Pixel{0.95f, -0.02f, 0.2f, 0.5f}}) {
        in.fine = fine;
        EXPECT_EQ(tone(in, Vector(0, 0, 0, 0)), (Pixel{0, 0, 0, 0}));
        EXPECT_EQ(tone(in, Vector(0, 0, 0, 0), true, false), (Pixel{0, 0, 0, 0}));
    }
}

TEST(ToneKernels, EvennessAndRednessTakeMostOfARedBlotchAway) {
    const ToneInputs in = redBlotch();
    const float excess = in.fine[1] - in.region[1];
    const Pixel even = tone(in, Vector(1, 0, 0, 0));
    const Pixel both = tone(in, Vector(1, 1, 0, 0));
    EXPECT_LT(even[1], -0.6f * excess);
    EXPECT_LE(both[1], even[1]);
    EXPECT_GT(both[1], -excess * 1.05f) << "never past the skin round it";
    EXPECT_NEAR(even[0], 0, 1e-6f);  // an evenly lit blotch keeps its lightness
}

TEST(ToneKernels, RednessAloneTakesTheExcessOverTheReferenceAcrossTheHue) {
    ToneInputs in;
    in.fine[1] += 0.03f;  // far redder than the reference
    const Pixel out = tone(in, Vector(0, 1, 0, 0));
    EXPECT_LT(out[1], -0.005f);
    EXPECT_GT(out[2], 0.0f) << "across the hue, so b rises a little as a falls";
    // Skin at its reference stays.
    EXPECT_EQ(tone(ToneInputs{}, Vector(0, 1, 0, 0)), (Pixel{0, 0, 0, 0}));
    // A protected area (shield G) keeps its red.
    in.shield = {0, 1, 0, 0};
    EXPECT_NEAR(tone(in, Vector(0, 1, 0, 0))[1], 0, 1e-7f);
}

TEST(ToneKernels, WarmthMovesBAndSaturationScalesChromaOnSkinOnly) {
    const Pixel warm = tone(ToneInputs{}, Vector(0, 0, 1, 0));
    EXPECT_NEAR(warm[2], 0.014f, 1e-6f);
    EXPECT_GT(warm[1], 0.0f);
    EXPECT_NEAR(tone(ToneInputs{}, Vector(0, 0, -1, 0))[2], -0.014f, 1e-6f);
    const Pixel rich = tone(ToneInputs{}, Vector(0, 0, 0, 1));
    EXPECT_NEAR(rich[1], 0.3f * kSkin[1], 1e-6f);
    EXPECT_NEAR(rich[2], 0.3f * kSkin[2], 1e-6f);
    ToneInputs wall;
    wall.skin = {0.05f, 0, 0, 1};
    EXPECT_EQ(tone(wall, Vector(1, 1, 1, 1)), (Pixel{0, 0, 0, 0}));
    // Without faces, skin outside the person counts for nothing.
    ToneInputs outside;
    outside.maps = {1, 0, 0, 0.1f};
    EXPECT_EQ(tone(outside, Vector(0, 0, 1, 0), false, false), (Pixel{0, 0, 0, 0}));
}

TEST(ToneKernels, KeepingFrecklesSparesABrownSpotFromEvenness) {
    ToneInputs in;
    in.fine = {0.62f, 0.055f, 0.075f, 1};  // darker, browner than the skin round it
    in.spots = {-0.06f, 0.01f, 0.025f, 1};
    const Pixel evened = tone(in, Vector(1, 0, 0, 0), false);
    const Pixel kept = tone(in, Vector(1, 0, 0, 0), true);
    EXPECT_LT(evened[2], -0.005f);
    EXPECT_NEAR(kept[2], 0, 1e-6f);
    // A red spot is evened whatever keepFreckles says.
    in.spots = {-0.005f, 0.03f, 0.0f, 1};
    EXPECT_LT(tone(in, Vector(1, 0, 0, 0), true)[2], -0.005f);
}

TEST(ToneKernels, RobustWeightFallsFastestForRedderPixels) {
    const Vector scales(0.06f, 0.02f, 0.06f, 0);
    const Pixel base = kSkin;
    auto weight = [&](Pixel b) { return runOnePixel("zr_tone_robust", {b, base, {0.8f, 0, 0, 1}}, {scales})[0]; };
    EXPECT_NEAR(weight(base), 0.8f, 1e-6f);
    const float redder = weight({kSkin[0], kSkin[1] + 0.02f, kSkin[2], 1});
    const float greener = weight({kSkin[0], kSkin[1] - 0.02f, kSkin[2], 1});
    EXPECT_NEAR(redder, 0.8f * std::exp(-1.0f), 1e-5f);
    EXPECT_GT(greener, 0.7f);
    EXPECT_LT(weight({kSkin[0] - 0.12f, kSkin[1], kSkin[2], 1}), 0.02f);
}

// A flat 32 × 32 skin image (rows from the top) with a darker brown dot of radius 2 at (16, 16).
std::vector<float> skinWithDot() {
    std::vector<float> p;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool dot = std::hypot(x + 0.5 - 16, (31 - y) + 0.5 - 16) < 2;
            p.insert(p.end(), {dot ? 0.58f : kSkin[0], kSkin[1], dot ? kSkin[2] + 0.02f : kSkin[2], 1});
        }
    }
    return p;
}

TEST(ToneKernels, RingFindsADotAndNotTheFlatSkinAroundIt) {
    const Image img = Image::fromRGBAf(skinWithDot(), 32, 32);
    const Image target = Image::constant(kSkin[0], kSkin[1], kSkin[2], 1).cropped(Rect(0, 0, 32, 32));
    const Image weight = Image::constant(1, 1, 1, 1).cropped(Rect(0, 0, 32, 32));
    const auto out =
        runGeneral("zr_tone_ring", {img.clampedToExtent(), target, weight, Vector(4, 7, 0.02f, 1.5f)}, 32, 32, 9);
    const float* centre = &out[(std::size_t(31 - 16) * 32 + 16) * 4];
    EXPECT_GT(centre[3], 0.9f);
    EXPECT_LT(centre[0], -0.05f);
    EXPECT_GT(centre[2], 0.01f);
    const float* flat = &out[(std::size_t(31 - 4) * 32 + 28) * 4];
    EXPECT_LT(flat[3], 0.01f);
}

// The vector path gives the plain path's responses bit for bit: every sum is one chain of
// additions in a fixed order, so a change of order shows on noisy values. A width that leaves
// pixels past the last run of sixteen and of eight.
TEST(ToneKernels, RingGivesTheSameResponsesOnEveryPath) {
    constexpr int W = 61, H = 9;
    std::uint32_t seed = 7;
    auto noisy = [&](float base, float spread) {
        seed = seed * 1664525u + 1013904223u;
        return base + spread * (float(seed >> 8) / float(1u << 24) - 0.5f);
    };
    std::vector<float> lab, target, weight;
    for (int i = 0; i < W * H; ++i) {
        lab.insert(lab.end(), {noisy(kSkin[0], 0.2f), noisy(kSkin[1], 0.05f), noisy(kSkin[2], 0.05f), 1});
        target.insert(target.end(), {noisy(kSkin[0], 0.05f), noisy(kSkin[1], 0.02f), noisy(kSkin[2], 0.02f), 1});
        const float w = noisy(0.2f, 0.4f);
        weight.insert(weight.end(), {w, w, w, 1});
    }
    const Image img = Image::fromRGBAf(lab, W, H);
    const Image targets = Image::fromRGBAf(target, W, H), weights = Image::fromRGBAf(weight, W, H);
    for (const Vector v : {Vector(4, 7, 0.02f, 1.5f), Vector(2, 3, 0.05f, 0)}) {
        SCOPED_TRACE("radii " + std::to_string(v[0]) + ", " + std::to_string(v[1]));
        auto run = [&] { return runGeneral("zr_tone_ring", {img.clampedToExtent(), targets, weights, v}, W, H, 9); };
        const std::vector<float> best = run();
        const auto previous = imaging::capSimdLevel(imaging::SimdLevel::plain);
        const std::vector<float> plain = run();
        imaging::capSimdLevel(previous);
        int responding = 0;
        for (std::size_t i = 0; i < best.size(); ++i) {
            responding += i % 4 == 3 && best[i] > 0;
            ASSERT_EQ(std::memcmp(&best[i], &plain[i], sizeof(float)), 0)
                << "pixel " << (i / 4) % W << "," << (i / 4) / W << " channel " << i % 4;
        }
        EXPECT_GT(responding, W * H / 10);
    }
}

TEST(ToneKernels, HairIsStrongStrandsAllOneWayInsideTheHeadZone) {
    std::vector<float> stripes, flat;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            stripes.insert(stripes.end(), {x % 4 < 2 ? 0.3f : 0.45f, 0.02f, 0.05f, 1});
            flat.insert(flat.end(), {0.6f, 0.04f, 0.05f, 1});
        }
    const auto tensorOf = [](const std::vector<float>& p) {
        return runGeneral("zr_tone_tensor", {Image::fromRGBAf(p, 16, 16).clampedToExtent()}, 16, 16, 1);
    };
    auto mean = [](const std::vector<float>& t) {
        Pixel m{};
        for (std::size_t i = 0; i < t.size(); ++i) m[i % 4] += t[i] / float(t.size() / 4);
        return m;
    };
    const Pixel strands = mean(tensorOf(stripes)), skin = mean(tensorOf(flat));
    EXPECT_GT(strands[0], 10 * strands[2]);
    EXPECT_EQ(skin[3], 0.0f);
    const Pixel head = {0, 0, 1, 0}, face = {0, 0, 0, 0};
    EXPECT_GT(runOnePixel("zr_tone_hair", {strands, head}, {})[0], 0.9f);
    EXPECT_EQ(runOnePixel("zr_tone_hair", {strands, face}, {})[0], 0.0f);
    EXPECT_EQ(runOnePixel("zr_tone_hair", {skin, head}, {})[0], 0.0f);
    // Texture well above the skin's own (a beard, hair too fine to resolve) counts within the head.
    EXPECT_EQ(runOnePixel("zr_tone_hair", {skin, {0, 0, 1, 0.8f}}, {})[0], 1.0f);
    EXPECT_EQ(runOnePixel("zr_tone_hair", {skin, {0, 0, 1, 0.25f}}, {})[0], 0.0f);
}

TEST(ToneKernels, ReferenceWeightIsSureSkinLessShieldAndHair) {
    EXPECT_EQ(runOnePixel("zr_tone_weight", {{0.5f, 0, 0, 1}, kClear}, {})[0], 1.0f);
    EXPECT_EQ(runOnePixel("zr_tone_weight", {{0.05f, 0, 0, 1}, kClear}, {})[0], 0.0f);
    EXPECT_NEAR(runOnePixel("zr_tone_weight", {{0.5f, 0, 0, 1}, {0.5f, 0, 0.5f, 0}}, {})[0], 0.25f, 1e-6f);
}

}  // namespace
}  // namespace zr::kernels
