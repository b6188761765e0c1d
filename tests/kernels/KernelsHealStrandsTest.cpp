// Thin dark structures of the heal stage's lowpass on small synthetic pictures: a cord is a
// strand along its whole length, its ends too; a dot, a mole, a short dash and a pimple on a
// crease are not; a heal spot takes what it covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernels/KernelRegistry.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/SimdLevel.h"

namespace zr::kernels {
namespace {

using imaging::Image;
using imaging::Rect;
using imaging::Vector;

constexpr int kSide = 56;
constexpr float kSkin = 0.6f;
constexpr float kHalfWidth = 2, kLevel = 0.01f;

// Lightness of a picture given as a function of (x, y) at pixel centres, y up, in channel 0.
Image lightness(const std::function<float(float, float)>& L) {
    std::vector<float> rgba(std::size_t(kSide) * kSide * 4, 1.0f);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            float* p = &rgba[(std::size_t(kSide - 1 - y) * kSide + std::size_t(x)) * 4];
            p[0] = L(float(x) + 0.5f, float(y) + 0.5f);
            p[1] = p[2] = 0.0f;
        }
    return Image::fromRGBAf(rgba, kSide, kSide);
}

// Distance from (x, y) to the segment from (ax, ay) to (bx, by).
float toSegment(float x, float y, float ax, float ay, float bx, float by) {
    const float vx = bx - ax, vy = by - ay;
    const float t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    return std::hypot(x - ax - t * vx, y - ay - t * vy);
}

// A dark stroke of Gaussian profile (sigma 0.8 px, a one-pixel cord after the lowpass).
float stroke(float x, float y, float ax, float ay, float bx, float by, float depth) {
    const float d = toSegment(x, y, ax, ay, bx, by);
    return -depth * std::exp(-0.5f * d * d / 0.64f);
}

// m, the strand share, at pixel (x, y) (y up) of the kernel's output over the picture.
struct StrandMap {
    std::vector<float> rgba;
    float at(int x, int y) const { return rgba[(std::size_t(kSide - 1 - y) * kSide + std::size_t(x)) * 4]; }
};

StrandMap strandsOf(const Image& picture, const Image& spots, float halfWidth = kHalfWidth, float level = kLevel) {
    auto kernel = std::dynamic_pointer_cast<const imaging::GeneralKernel>(
        KernelRegistry::builtIn().make("zr_heal_strands", imaging::KernelKind::General));
    const Rect extent(0, 0, kSide, kSide);
    const double reach = 6.0 * halfWidth + 2.0;
    const auto out = kernel->apply(extent, [reach](int, const Rect& r) { return r.insetBy(-reach, -reach); },
                                   {picture.clampedToExtent(), spots, Vector(halfWidth, level, 0, 0)});
    EXPECT_TRUE(out.has_value());
    StrandMap map{std::vector<float>(std::size_t(kSide) * kSide * 4)};
    if (!out) return map;
    imaging::Context context({"test", imaging::WorkingFormat::RGBAf, "", false});
    context.render(*out, extent, imaging::PixelFormat::RGBAf, std::size_t(kSide) * 16, map.rgba.data());
    return map;
}

Image noSpots() { return Image::fromRGBAf(std::vector<float>(std::size_t(kSide) * kSide * 4, 0.0f), kSide, kSide); }

TEST(HealStrands, ACordIsAStrandToItsEndsAndNothingRoundIs) {
    struct Probe {
        int x, y;
        bool strand;  // m above 0.6, else below 0.2
    };
    struct Case {
        const char* what;
        std::function<float(float, float)> L;
        std::vector<Probe> probes;
    };
    const float depth = 0.08f;
    const std::vector<Case> cases = {
        {"a cord at 30 degrees, 30 px long",
         [&](float x, float y) { return kSkin + stroke(x, y, 15, 20, 41, 35, depth); },
         {{28, 27, true}, {17, 21, true}, {39, 34, true}, {28, 31, false}, {10, 45, false}}},
        {"an upright cord",
         [&](float x, float y) { return kSkin + stroke(x, y, 28, 12, 28, 44, depth); },
         {{28, 28, true}, {28, 14, true}, {31, 28, false}}},
        {"a dot of one pixel",
         [&](float x, float y) {
             return kSkin - depth * std::exp(-0.5f * (std::pow(x - 28, 2.0f) + std::pow(y - 28, 2.0f)) / 1.0f);
         },
         {{28, 28, false}}},
        {"a mole of radius 6",
         [&](float x, float y) { return std::hypot(x - 28, y - 28) < 6 ? kSkin - 0.2f : kSkin; },
         {{28, 28, false}, {33, 28, false}, {22, 28, false}}},
        {"a mole of one and a half strand widths: its rim seen through it is no strand",
         [&](float x, float y) {
             return kSkin - 0.2f * std::exp(-0.5f * std::pow(std::hypot(x - 28, y - 28) / 3.0f, 6.0f));
         },
         {{28, 28, false}, {30, 28, false}, {28, 25, false}, {26, 30, false}}},
        {"a dash as long as three widths",
         [&](float x, float y) { return kSkin + stroke(x, y, 26, 28, 30, 28, depth); },
         {{28, 28, false}, {26, 28, false}}},
        {"a pimple on a faint crease",
         [&](float x, float y) {
             return kSkin + stroke(x, y, 4, 28, 52, 28, 0.03f) -
                    0.1f * std::exp(-0.5f * (std::pow(x - 28, 2.0f) + std::pow(y - 28, 2.0f)) / 6.25f);
         },
         {{28, 28, false}, {10, 28, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StrandMap m = strandsOf(lightness(c.L), noSpots());
        for (const auto& p : c.probes) {
            SCOPED_TRACE("at " + std::to_string(p.x) + "," + std::to_string(p.y));
            if (p.strand)
                EXPECT_GT(m.at(p.x, p.y), 0.6f);
            else
                EXPECT_LT(m.at(p.x, p.y), 0.2f);
        }
    }
}

TEST(HealStrands, AHealSpotTakesTheStrandItCovers) {
    const Image cord = lightness([](float x, float y) { return kSkin + stroke(x, y, 28, 8, 28, 48, 0.08f); });
    std::vector<float> spot(std::size_t(kSide) * kSide * 4, 0.0f);
    for (int y = 20; y < 30; ++y)  // rows from the top: y up 26 … 35
        for (int x = 20; x < 36; ++x) spot[(std::size_t(y) * kSide + std::size_t(x)) * 4] = 1.0f;
    const StrandMap m = strandsOf(cord, Image::fromRGBAf(spot, kSide, kSide));
    EXPECT_FLOAT_EQ(m.at(28, 30), 0.0f);
    EXPECT_GT(m.at(28, 16), 0.8f);
    EXPECT_FLOAT_EQ(m.rgba[(std::size_t(kSide - 1 - 16) * kSide + 28) * 4 + 1], 1.0f - m.at(28, 16));
}

// The vector path of the processor at hand gives the plain path's map bit for bit where most
// pixels take the long search: grainy skin crossed by cords of several angles and depths, and a
// field of short dashes at every angle whose ends fall inside each run of sixteen pixels, so
// neighbouring pixels find their valleys in different directions. Several strand widths and
// depths, each with strands found.
TEST(HealStrands, EveryPathGivesTheSameMap) {
    std::uint32_t seed = 12345;
    std::vector<float> grain(std::size_t(kSide) * kSide);
    for (float& g : grain) {
        seed = seed * 1664525u + 1013904223u;
        g = 0.015f * (float(seed >> 8) / float(1u << 24) - 0.5f);
    }
    auto grainAt = [&](float x, float y) { return grain[std::size_t(int(y)) * kSide + std::size_t(int(x))]; };
    const Image cords = lightness([&](float x, float y) {
        return kSkin + grainAt(x, y) + stroke(x, y, 3, 5, 50, 30, 0.06f) + stroke(x, y, 40, 2, 12, 53, 0.03f) +
               stroke(x, y, 2, 44, 54, 44, 0.015f) + (std::hypot(x - 20, y - 20) < 4 ? -0.1f : 0.0f);
    });
    const Image dashes = lightness([&](float x, float y) {
        float L = kSkin + grainAt(x, y) + stroke(x, y, 0, 27, 56, 29, 0.04f);
        for (int i = 0; i < 16; ++i) {
            const float t = 3.1415927f * float(i) / 16.0f, cx = 7.0f + 14.0f * float(i % 4), cy = 7.0f + 14.0f * float(i / 4);
            const float len = 3.0f + float(i % 5);
            L += stroke(x, y, cx - len * std::cos(t), cy - len * std::sin(t), cx + len * std::cos(t), cy + len * std::sin(t),
                        0.02f + 0.01f * float(i % 3));
        }
        return L;
    });
    struct Case {
        const char* what;
        const Image& picture;
        float halfWidth, level;
    };
    const std::vector<Case> cases = {
        {"cords", cords, kHalfWidth, kLevel},          {"cords, wider and shallower", cords, 3.3f, 0.006f},
        {"dashes", dashes, kHalfWidth, kLevel},        {"dashes, narrowest", dashes, 1.5f, 0.008f},
        {"dashes, wider", dashes, 2.7f, 0.012f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StrandMap best = strandsOf(c.picture, noSpots(), c.halfWidth, c.level);
        const auto previous = imaging::capSimdLevel(imaging::SimdLevel::plain);
        const StrandMap plain = strandsOf(c.picture, noSpots(), c.halfWidth, c.level);
        imaging::capSimdLevel(previous);
        int strands = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                strands += best.at(x, y) > 0.5f;
                for (int ch = 0; ch < 4; ++ch) {
                    const std::size_t i = (std::size_t(kSide - 1 - y) * kSide + std::size_t(x)) * 4 + std::size_t(ch);
                    ASSERT_EQ(std::memcmp(&best.rgba[i], &plain.rgba[i], sizeof(float)), 0)
                        << "at " << x << "," << y << " channel " << ch << ": " << best.rgba[i] << " against "
                        << plain.rgba[i];
                }
            }
        // The picture does reach the long search: strands are found.
        EXPECT_GT(strands, 20);
    }
}

// Where a row of pixels crosses x = 2048 a float's spacing doubles, so an offset just short of a
// whole pixel rounds one way before and the other way after: neighbouring pixels' samples no
// longer lie side by side. Cords across that column give the same map on every path.
TEST(HealStrands, EveryPathGivesTheSameMapWhereSampleRoundingChanges) {
    constexpr int W = 2112, H = 24, X0 = 2016, Across = 64;
    const float halfWidth = 2.0f - 1.0f / 8192.0f;
    std::vector<float> rgba(std::size_t(W) * H * 4, 1.0f);
    std::uint32_t seed = 99;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const float fx = float(x) + 0.5f, fy = float(H - 1 - y) + 0.5f;
            float* p = &rgba[(std::size_t(y) * W + std::size_t(x)) * 4];
            p[0] = kSkin + 0.01f * (float(seed >> 8) / float(1u << 24) - 0.5f) +
                   stroke(fx, fy, 2040, 0, 2052, 24, 0.06f) + stroke(fx, fy, 2060, 0, 2044, 24, 0.03f);
            p[1] = p[2] = 0.0f;
        }
    const Image picture = Image::fromRGBAf(rgba, W, H);
    const Image spots = Image::fromRGBAf(std::vector<float>(std::size_t(W) * H * 4, 0.0f), W, H);
    auto kernel = std::dynamic_pointer_cast<const imaging::GeneralKernel>(
        KernelRegistry::builtIn().make("zr_heal_strands", imaging::KernelKind::General));
    const Rect region(X0, 0, Across, H);
    auto render = [&] {
        const auto out = kernel->apply(region, [](int, const Rect& r) { return r.insetBy(-14, -14); },
                                       {picture.clampedToExtent(), spots, Vector(halfWidth, kLevel, 0, 0)});
        std::vector<float> map(std::size_t(Across) * H * 4);
        EXPECT_TRUE(out.has_value());
        if (!out) return map;
        imaging::Context context({"test", imaging::WorkingFormat::RGBAf, "", false});
        context.render(*out, region, imaging::PixelFormat::RGBAf, std::size_t(Across) * 16, map.data());
        return map;
    };
    const std::vector<float> best = render();
    const auto previous = imaging::capSimdLevel(imaging::SimdLevel::plain);
    const std::vector<float> plain = render();
    imaging::capSimdLevel(previous);
    int strands = 0;
    for (std::size_t i = 0; i < best.size(); ++i) {
        strands += i % 4 == 0 && best[i] > 0.5f;
        ASSERT_EQ(std::memcmp(&best[i], &plain[i], sizeof(float)), 0)
            << "at " << X0 + int(i / 4) % Across << "," << int(i / 4) / Across << " channel " << i % 4;
    }
    EXPECT_GT(strands, 20);
}

}  // namespace
}  // namespace zr::kernels
