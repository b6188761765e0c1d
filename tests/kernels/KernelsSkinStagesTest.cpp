// The kernels of mattify, powder, and dodge and burn on single pixels and small ramps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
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

const Vector kMattify(1, 0.5f, 0, 1);  // amount, sensitivity, no glow kept, full colour restore

TEST(SkinStageKernels, ShineIsLighterAndPalerSkinOnly) {
    const Pixel ref{0.7f, 0.04f, 0.06f, 1};
    struct Case {
        const char* what;
        Pixel lo, z;
        float low, high;
    };
    for (const Case& c : {Case{"a sheen: lighter, chroma halved", {0.82f, 0.02f, 0.03f, 1}, {1, 0.2f, 0, 0}, 0.99f, 1},
                          Case{"lit skin keeps its colour", {0.82f, 0.04f, 0.06f, 1}, {1, 0.2f, 0, 0}, 0, 0},
                          Case{"pale but not lighter", {0.7f, 0.02f, 0.03f, 1}, {1, 0.2f, 0, 0}, 0, 0},
                          Case{"not skin", {0.82f, 0.02f, 0.03f, 1}, {0.05f, 0.2f, 0, 0}, 0, 0},
                          Case{"rough texture", {0.82f, 0.02f, 0.03f, 1}, {1, 2.5f, 0, 0}, 0, 0}}) {
        SCOPED_TRACE(c.what);
        const Pixel out = runOnePixel("zr_shine", {c.lo, ref, c.z}, {kMattify});
        EXPECT_GE(out[0], c.low);
        EXPECT_LE(out[0], c.high);
    }
    // Keeping the glow takes the weak shine first.
    const Pixel kept =
        runOnePixel("zr_shine", {{0.82f, 0.02f, 0.03f, 1}, ref, {1, 0.2f, 0, 0}}, {Vector(1, 0.5f, 1, 1)});
    EXPECT_NEAR(kept[0], 1, 1e-5f);
}

TEST(SkinStageKernels, MatteTakesTheSheenItsLostColourAccountsForAndGivesTheColourBack) {
    const Pixel a{0.7f, 0.04f, 0.06f, 1};
    // Chroma halved: the lightness taken is 0.8·(1 − 0.7)·0.5 = 0.12, below the excess of 0.15.
    const Pixel out = runOnePixel("zr_matte", {{0.85f, 0.02f, 0.03f, 1}, a, {1, 1, 1, 1}}, {kMattify});
    EXPECT_NEAR(out[0], -0.12f, 1e-5f);
    EXPECT_NEAR(out[1], 0.02f, 1e-6f);
    EXPECT_NEAR(out[2], 0.03f, 1e-6f);
    // Full colour but lighter: nothing to take; no shine: nothing at all.
    EXPECT_NEAR(runOnePixel("zr_matte", {{0.85f, 0.04f, 0.06f, 1}, a, {1, 1, 1, 1}}, {kMattify})[0], 0, 1e-6f);
    const Pixel none = runOnePixel("zr_matte", {{0.85f, 0.02f, 0.03f, 1}, a, {0, 0, 0, 1}}, {kMattify});
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[1], 0);
}

TEST(SkinStageKernels, PowderTakesSmallPoreBandAndLeavesStrongStructure) {
    const float tau = 0.004f;
    const Vector v1(0.8f * tau, 0.18f, tau, 0.2f), v2(10 * tau, 18 * tau, 0.9f, 0);
    const Pixel bs{0.6f, 0.05f, 0.06f, 1}, skin{1, 1, 1, 1};
    // A pore band of half the noise, the edge-keeping filters quiet: 2·0.82·0.9 of it goes.
    const Pixel pore =
        runOnePixel("zr_powder",
                    {bs, {0.6f, 0, 0, 1}, {0.6f, 0, 0, 1}, {0.602f, 0.05f, 0.06f, 1}, {0.6f, 0, 0, 1}, skin}, {v1, v2});
    EXPECT_NEAR(pore[0], -2 * 0.82f * 0.9f * 0.002f, 1e-5f);
    // The same band where the edge-keeping filters see real structure: kept.
    const Pixel mark =
        runOnePixel("zr_powder",
                    {bs, {0.7f, 0, 0, 1}, {0.6f, 0, 0, 1}, {0.602f, 0.05f, 0.06f, 1}, {0.6f, 0, 0, 1}, skin}, {v1, v2});
    EXPECT_NEAR(mark[0], 0, 1e-6f);
    // The same band where the coarse blur reads across an edge the edge-keeping filters hold
    // (a nostril beside the cheek: the blur 0.05 darker than both filters): no rim is drawn.
    const Pixel rim = runOnePixel(
        "zr_powder", {bs, {0.65f, 0, 0, 1}, {0.65f, 0, 0, 1}, {0.602f, 0.05f, 0.06f, 1}, {0.6f, 0, 0, 1}, skin},
        {v1, v2});
    EXPECT_NEAR(rim[0], 0, 1e-6f);
    // Not skin: nothing.
    const Pixel wall = runOnePixel(
        "zr_powder", {bs, {0.6f, 0, 0, 1}, {0.6f, 0, 0, 1}, {0.602f, 0.05f, 0.06f, 1}, {0.6f, 0, 0, 1}, {0, 0, 0, 1}},
        {v1, v2});
    EXPECT_EQ(wall[0], 0);
}

TEST(SkinStageKernels, DodgeBurnRemovesBandsWithinTheSkinsSpreadAndKeepsForm) {
    const Vector v1(0.5f, 0.5f, 0.5f, 1), v2(0.01f, 0.01f, 0.01f, 0), v3(0.005f, 0.005f, 0.005f, 0),
        v4(1.2f, 1.5f, 2.0f, 0), v5(0.35f, 0.75f, 0.08f, 0.85f);
    const Pixel zero{0, 0, 0, 0}, local{1, 1, 0, 1}, skin{1, 0, 0, 1};
    auto run = [&](float mid, const Pixel& pack, const Pixel& tensor) {
        // Only the mid band (l1 − l2) is set.
        return runOnePixel("zr_dodge_burn",
                           {{0.6f + mid, 0, 0, 1},
                            {0.6f + mid, 0, 0, 1},
                            {0.6f, 0, 0, 1},
                            {0.6f, 0, 0, 1},
                            pack,
                            zero,
                            tensor,
                            zero,
                            local},
                           {v1, v2, v3, v4, v5})[0];
    };
    // Within the threshold: gain 0.65·sat(0.5·2.5) of it goes.
    EXPECT_NEAR(run(0.005f, skin, zero), -0.65f * 0.005f, 1e-5f);
    // Far above it: form, kept.
    EXPECT_NEAR(run(0.05f, skin, zero), 0, 1e-6f);
    // On the form mask a quarter is taken; an oriented band (a coherent tensor) is spared.
    EXPECT_NEAR(run(0.005f, {1, 1, 0, 1}, zero), -0.25f * 0.65f * 0.005f, 1e-5f);
    EXPECT_NEAR(run(0.005f, skin, {1, 0, 0, 1}), 0, 1e-6f);
    // Off the skin: nothing.
    EXPECT_EQ(run(0.005f, {0, 0, 0, 0}, zero), 0);
}

// The large band is evened only where skin lies all round within its reach (the pack's R): by
// the skin's edge that band is the skin's own light toward the edge, and evening it steepened
// the outline. The mid band goes there as before.
TEST(SkinStageKernels, DodgeBurnEvensTheLargeBandOnlyWithinTheSkin) {
    const Vector v1(0.5f, 0.5f, 0.5f, 1), v2(0.01f, 0.01f, 0.01f, 0), v3(0.005f, 0.005f, 0.005f, 0),
        v4(1.2f, 1.5f, 2.0f, 0), v5(0.35f, 0.75f, 0.08f, 0.85f);
    const Pixel zero{0, 0, 0, 0}, local{1, 1, 0, 1};
    auto run = [&](float mid, float large, float interior) {
        return runOnePixel("zr_dodge_burn",
                           {{0.6f + mid + large, 0, 0, 1},
                            {0.6f + mid + large, 0, 0, 1},
                            {0.6f + large, 0, 0, 1},
                            {0.6f, 0, 0, 1},
                            {interior, 0, 0, 1},
                            zero,
                            zero,
                            zero,
                            local},
                           {v1, v2, v3, v4, v5})[0];
    };
    const float largeGain = 0.65f * std::min(1.0f, 0.5f * 3.0f), midGain = 0.65f * std::min(1.0f, 0.5f * 2.5f);
    struct Case {
        float mid, large, interior, expected;
    };
    for (const Case& c : {Case{0, 0.005f, 1, -largeGain * 0.005f}, Case{0, 0.005f, 0.5f, -0.5f * largeGain * 0.005f},
                          Case{0, 0.005f, 0, 0}, Case{0.005f, 0, 0, -midGain * 0.005f}})
        EXPECT_NEAR(run(c.mid, c.large, c.interior), c.expected, 1e-5f) << c.mid << " " << c.large << " " << c.interior;
}

// Under the eyes the broad shadow is lifted, never the fine dark lines of the lid and lashes:
// lifting those up to where the under-eye mask ends drew a new edge along the lower lid.
TEST(SkinStageKernels, DodgeUnderEyesLiftsTheBroadShadowAlone) {
    // The three band sliders at 0, so only the under-eye term acts (v2.w 0.5, v5.w 0.85).
    const Vector v1(0, 0, 0, 1), v2(0.01f, 0.01f, 0.01f, 0.5f), v3(0.005f, 0.005f, 0.005f, 0),
        v4(1.2f, 1.5f, 2.0f, 0), v5(0.35f, 0.75f, 0.08f, 0.85f);
    const Pixel zero{0, 0, 0, 0}, local{1, 1, 0, 1};
    auto run = [&](float l1, float l2, float l3, float underEye) {
        return runOnePixel("zr_dodge_burn",
                           {{l1, 0, 0, 1},
                            {l1, 0, 0, 1},
                            {l2, 0, 0, 1},
                            {l3, 0, 0, 1},
                            {1, 0, underEye, 1},
                            zero,
                            zero,
                            zero,
                            local},
                           {v1, v2, v3, v4, v5})[0];
    };
    struct Case {
        const char* what;
        float l1, l2, l3, underEye, lift;
    };
    for (const Case& c : {
             Case{"a broad shadow under the eye", 0.5f, 0.5f, 0.6f, 1, 0.5f * 0.1f * 0.85f},
             Case{"a dark lash line in it", 0.4f, 0.6f, 0.6f, 1, 0},
             Case{"both", 0.4f, 0.5f, 0.6f, 1, 0.5f * 0.1f * 0.85f},
             Case{"a shadow off the under-eye mask", 0.5f, 0.5f, 0.6f, 0, 0},
             Case{"lighter than its surroundings", 0.6f, 0.6f, 0.5f, 1, 0},
         })
        EXPECT_NEAR(run(c.l1, c.l2, c.l3, c.underEye), c.lift, 1e-6f) << c.what;
}

TEST(SkinStageKernels, DodgeSquaresAndLocalNormalisation) {
    const Pixel q = runOnePixel(
        "zr_db_squares", {{0.7f, 0, 0, 1}, {0.6f, 0, 0, 1}, {0.4f, 0, 0, 1}, {0.1f, 0, 0, 1}, {0.5f, 0, 0, 1}}, {});
    EXPECT_NEAR(q[0], 0.5f * 0.01f, 1e-6f);
    EXPECT_NEAR(q[1], 0.5f * 0.04f, 1e-6f);
    EXPECT_NEAR(q[2], 0.5f * 0.09f, 1e-6f);
    EXPECT_EQ(q[3], 0.5f);
    const Pixel l = runOnePixel("zr_db_local", {q}, {Vector(100, 10, 4, 0)});
    EXPECT_NEAR(l[0], 1, 1e-5f);
    EXPECT_NEAR(l[1], 0.4f, 1e-5f);
    // Past the cap, and neutral without weight.
    EXPECT_EQ(runOnePixel("zr_db_local", {q}, {Vector(1000, 10, 4, 0)})[0], 4);
    EXPECT_EQ(runOnePixel("zr_db_local", {{0.1f, 0.1f, 0.1f, 0}}, {Vector(100, 10, 4, 0)})[0], 1);
}

TEST(SkinStageKernels, DodgeTensorOfARampPointsAcrossIt) {
    // prev − cur = a·x on 24 × 16 (rows from the top), skin 1; read at scale 2 and s = 2.
    constexpr int W = 24, H = 16;
    const float a = 0.01f;
    std::vector<float> prev, cur, skin;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            prev.insert(prev.end(), {a * (x + 0.5f), 0, 0, 1});
            cur.insert(cur.end(), {0, 0, 0, 1});
            skin.insert(skin.end(), {1, 0, 0, 1});
        }
    auto kernel = std::dynamic_pointer_cast<const imaging::GeneralKernel>(
        KernelRegistry::builtIn().make("zr_db_tensor", imaging::KernelKind::General));
    ASSERT_TRUE(kernel);
    const imaging::Rect out(0, 0, W / 2, H / 2);
    auto result =
        kernel->apply(out, imaging::roiGrownBy(100),
                      {Image::fromRGBAf(prev, W, H).clampedToExtent(), Image::fromRGBAf(cur, W, H).clampedToExtent(),
                       Image::fromRGBAf(skin, W, H).clampedToExtent(), Vector(2, 2), 2.0f, 1 / a});
    ASSERT_TRUE(result);
    Pixel p{};
    imaging::Context context({"test", imaging::WorkingFormat::RGBAf, "", false});
    context.render(*result, imaging::Rect(5, 4, 1, 1), imaging::PixelFormat::RGBAf, 16, p.data());
    // The slope over s, in noise units: s·a/τ = 2; D at x = 11 is 11·a = 11 τ.
    EXPECT_NEAR(p[0], 4, 1e-3f);
    EXPECT_NEAR(p[1], 0, 1e-4f);
    EXPECT_NEAR(p[2], 0, 1e-4f);
    EXPECT_NEAR(p[3], 121, 0.1f);
}

// Bilinear first channel of RGBA floats (rows from the top) at y-up coordinates, edges repeated.
float bilinearFirst(const std::vector<float>& rgba, int w, int h, float x, float y) {
    const float fx = x - 0.5f, fy = y - 0.5f;
    const float x0 = std::floor(fx), y0 = std::floor(fy);
    const float tx = fx - x0, ty = fy - y0;
    const int ix = int(x0), iy = int(y0);
    auto at = [&](int i, int j) {
        i = std::clamp(i, 0, w - 1);
        j = std::clamp(j, 0, h - 1);
        return rgba[4 * (std::size_t(h - 1 - j) * std::size_t(w) + std::size_t(i))];
    };
    const float top = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
    const float bottom = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
    return bottom + (top - bottom) * ty;
}

TEST(SkinStageKernels, DodgeTensorEqualsItsBilinearDefinitionInsideAndAtTheEdges) {
    // Random levels and skin; every output pixel, the ones whose reads reach past the edges
    // among them, equals the tensor computed from bilinear reads with edges repeated, to the bit.
    constexpr int W = 23, H = 17;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(0, 1);
    std::vector<float> prev, cur, skin;
    for (int i = 0; i < W * H; ++i) {
        prev.insert(prev.end(), {value(random), value(random), 0, 1});
        cur.insert(cur.end(), {value(random), value(random), 0, 1});
        skin.insert(skin.end(), {value(random), 0, 0, 1});
    }
    auto kernel = std::dynamic_pointer_cast<const imaging::GeneralKernel>(
        KernelRegistry::builtIn().make("zr_db_tensor", imaging::KernelKind::General));
    ASSERT_TRUE(kernel);
    imaging::Context context({"test", imaging::WorkingFormat::RGBAf, "", false});
    struct Case {
        float scale, s;
    };
    for (const Case& c : {Case{1, 3.5f}, Case{1, 1.0f}, Case{1.6f, 5.0f}}) {
        SCOPED_TRACE(c.scale);
        const int w = int(std::round(W / c.scale)), h = int(std::round(H / c.scale));
        const float invTau = 3;
        auto result = kernel->apply(
            imaging::Rect(0, 0, w, h), imaging::roiGrownBy(100),
            {Image::fromRGBAf(prev, W, H).clampedToExtent(), Image::fromRGBAf(cur, W, H).clampedToExtent(),
             Image::fromRGBAf(skin, W, H).clampedToExtent(), Vector(c.scale, c.scale), c.s, invTau});
        ASSERT_TRUE(result);
        const float hs = std::max(1.0f, 0.5f * c.s), k = c.s / (2 * hs) * invTau;
        auto D = [&](float x, float y) { return bilinearFirst(prev, W, H, x, y) - bilinearFirst(cur, W, H, x, y); };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Pixel p{};
                context.render(*result, imaging::Rect(x, y, 1, 1), imaging::PixelFormat::RGBAf, 16, p.data());
                const float cx = (float(x) + 0.5f) * c.scale, cy = (float(y) + 0.5f) * c.scale;
                const float gx = (D(cx + hs, cy) - D(cx - hs, cy)) * k;
                const float gy = (D(cx, cy + hs) - D(cx, cy - hs)) * k;
                const float d = D(cx, cy) * invTau;
                const float sw = bilinearFirst(skin, W, H, cx, cy);
                ASSERT_EQ(p[0], sw * gx * gx) << x << "," << y;
                ASSERT_EQ(p[1], sw * gx * gy) << x << "," << y;
                ASSERT_EQ(p[2], sw * gy * gy) << x << "," << y;
                ASSERT_EQ(p[3], sw * d * d) << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace zr::kernels
