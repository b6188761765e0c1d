// The compose kernels on tiny images: the merge's weighted sum and its skin alpha, the powder
// mix, and the output pass's pass-through, alpha, heal texture, whites, teeth and grain rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "kernels/KernelRegistry.h"
#include "kernels/KernelsHeal.h"
#include "platform/imaging/Context.h"

namespace zr::kernels {
namespace {

using imaging::Argument;
using imaging::Image;
using imaging::Rect;
using imaging::Vector;
using Pixel = std::array<float, 4>;

Image solid(const Pixel& p, int w = 1, int h = 1) {
    std::vector<float> values;
    for (int i = 0; i < w * h; ++i) values.insert(values.end(), p.begin(), p.end());
    return Image::fromRGBAf(std::move(values), w, h);
}

std::vector<float> renderRGBA(const Image& image, const Rect& rect) {
    std::vector<float> out(std::size_t(rect.width * rect.height * 4));
    imaging::Context context({"test", imaging::WorkingFormat::RGBAf, "", false});
    context.render(image, rect, imaging::PixelFormat::RGBAf, std::size_t(rect.width) * 16, out.data());
    return out;
}

Pixel runColor(std::string_view name, const std::vector<Pixel>& images, const std::vector<Argument>& params) {
    auto kernel = std::dynamic_pointer_cast<const imaging::ColorKernel>(
        KernelRegistry::builtIn().make(name, imaging::KernelKind::Color));
    std::vector<Argument> arguments;
    for (const auto& p : images) arguments.emplace_back(solid(p));
    arguments.insert(arguments.end(), params.begin(), params.end());
    auto out = kernel->apply(Rect(0, 0, 1, 1), arguments);
    EXPECT_TRUE(out.has_value()) << name;
    const auto v = renderRGBA(*out, Rect(0, 0, 1, 1));
    return {v[0], v[1], v[2], v[3]};
}

// Linear RGB and CIELab (L 0 … 1, a and b over 255), as the kernels scale Lab.
std::array<double, 3> lab(const float* rgb) {
    const double X = (0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2]) / 0.95047;
    const double Y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
    const double Z = (0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2]) / 1.08883;
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return {(116 * f(Y) - 16) / 100, 500 * (f(X) - f(Y)) / 255, 200 * (f(Y) - f(Z)) / 255};
}

TEST(ComposeKernels, CombineWeighsEachStageDeltaAndKeepsTheSkinWeightAsAlpha) {
    const Pixel heal{0.1f, 0.01f, -0.01f, 0}, matte{-0.02f, 0, 0.004f, 1}, db{0.01f, 0, 0, 1}, tone{0, 0.02f, 0, 1},
        volume{0.03f, 0, 0, 1}, fabric{-0.01f, 0, 0, 1}, skin{0.6f, 0.6f, 0.6f, 1};
    const Pixel out = runColor("zr_combine", {heal, matte, db, tone, volume, fabric, skin},
                               {Vector(0.5f, 1.2f, 2, 0.25f), Vector(3, 4, 0.5f, 0)});
    EXPECT_NEAR(out[0], 0.05f - 0.024f + 0.02f + 0 + 0.09f - 0.04f, 1e-6f);
    EXPECT_NEAR(out[1], 0.005f + 0.005f, 1e-6f);
    EXPECT_NEAR(out[2], -0.005f + 0.0048f, 1e-6f);
    EXPECT_EQ(out[3], 0.6f);
    // Zero strengths leave nothing, whatever the layers hold (a heal spot too); the skin weight
    // is limited to 0 … 1.
    const Pixel spotted{0.1f, 0.01f, -0.01f, 1};
    const Pixel none = runColor("zr_combine", {spotted, matte, db, tone, volume, fabric, {1.4f, 0, 0, 1}},
                                {Vector(0, 0, 0, 0), Vector(0, 0, 0, 0)});
    EXPECT_EQ(none, (Pixel{0, 0, 0, 1}));
}

TEST(ComposeKernels, CombineTakesTheHealWholeUnderAHealSpot) {
    // The heal delta's alpha is the heal spots' strength: there the heal weighs R + (1 − R)·spot.
    const Pixel zero{0, 0, 0, 1}, skin{1, 0, 0, 1};
    const struct {
        float spot, strength, weight;
    } cases[] = {{0, 0.9f, 0.9f}, {1, 0.9f, 1}, {0.5f, 0.6f, 0.8f}, {2, 0.5f, 1}, {-1, 0.5f, 0.5f}, {1, 0, 0}};
    for (const auto& c : cases) {
        const Pixel out = runColor("zr_combine", {{0.1f, 0.02f, -0.04f, c.spot}, zero, zero, zero, zero, zero, skin},
                                   {Vector(c.strength, 0, 0, 0), Vector(0, 0, c.strength, 0)});
        SCOPED_TRACE("spot " + std::to_string(c.spot) + ", strength " + std::to_string(c.strength));
        EXPECT_NEAR(out[0], 0.1f * c.weight, 1e-6f);
        EXPECT_NEAR(out[1], 0.02f * c.weight, 1e-6f);
        EXPECT_NEAR(out[2], -0.04f * c.weight, 1e-6f);
        EXPECT_EQ(out[3], 1.0f);
    }
}

TEST(ComposeKernels, PowderMixAddsThePowderDeltaAtItsStrength) {
    const Pixel out = runColor("zr_powder_mix", {{0.01f, 0.002f, -0.003f, 0.4f}, {-0.02f, 0.01f, 0.01f, 1}}, {0.5f});
    EXPECT_NEAR(out[0], 0.0f, 1e-7f);
    EXPECT_NEAR(out[1], 0.007f, 1e-7f);
    EXPECT_NEAR(out[2], 0.002f, 1e-7f);
    EXPECT_EQ(out[3], 0.4f);
}

// The output pass over a 4 × 4 source with every work input one constant pixel row (W = 1).
struct ComposeInputs {
    Pixel source{0.3f, 0.25f, 0.2f, 1};
    Pixel base{0.3f, 0.25f, 0.2f, 1};
    Pixel merged{0, 0, 0, 0};
    Pixel healMap{0, 0, 0, 0};
    Pixel regions{0, 0, 0, 0};
    Pixel backdrop{0, 0, 0, 0};
    Pixel workLab{0.6f, 0, 0, 1};
    Vector heal{0, 0, 0.01f, 1};
    Vector whites{0, 0, 0, 0.6f};
    Vector brilliance{0, 0, 0, 0.68f};
    Vector teeth{0, 0, 0.6f, 0.6f};
    Vector backdropVector{0, 0.8f, 0.01f, 0.07f};
    Vector dust{0, 2, 0.045f, 0};
    float grain = 0;
};

Image composeImage(const ComposeInputs& in, int size) {
    auto kernel = std::dynamic_pointer_cast<const imaging::GeneralKernel>(
        KernelRegistry::builtIn().make("zr_compose", imaging::KernelKind::General));
    std::vector<Argument> arguments;
    for (const Pixel& p : {in.source, in.base, in.merged, in.healMap, in.regions, in.backdrop, in.workLab})
        arguments.emplace_back(solid(p, size, size).clampedToExtent());
    for (const Argument& a :
         std::vector<Argument>{1.0f, in.heal, in.whites, in.brilliance, in.teeth, in.backdropVector, in.dust, in.grain})
        arguments.push_back(a);
    auto out = kernel->apply(Rect(0, 0, size, size), imaging::roiGrownBy(8), arguments);
    EXPECT_TRUE(out.has_value());
    return out->cropped(Rect(0, 0, size, size));
}

std::vector<float> runCompose(const ComposeInputs& in, int size = 4) {
    return renderRGBA(composeImage(in, size), Rect(0, 0, size, size));
}

TEST(ComposeKernels, ComposePassesTheSourceThroughWhereNothingActs) {
    ComposeInputs in;
    in.source = {0.123456f, -0.02f, 1.7f, 1};     // out of range colour passes untouched too
    in.whites = Vector(0.5f, 0.3f, 0.35f, 0.6f);  // a tool on, but no mask under the pixel
    in.merged = {0, 0, 0, 0.9f};                  // skin, but no grain
    const auto out = runCompose(in);
    for (std::size_t i = 0; i < out.size(); i += 4)
        EXPECT_EQ((Pixel{out[i], out[i + 1], out[i + 2], out[i + 3]}), in.source);
}

TEST(ComposeKernels, ComposeAddsTheMergedDeltaInLabAndKeepsTheSourcesAlpha) {
    ComposeInputs in;
    in.source = {0.15f, 0.125f, 0.1f, 0.5f};  // premultiplied: colour (0.3, 0.25, 0.2)
    in.merged = {0.05f, -0.01f, 0.01f, 0};
    const auto out = runCompose(in);
    EXPECT_FLOAT_EQ(out[3], 0.5f);
    const float before[3] = {0.3f, 0.25f, 0.2f};
    const float after[3] = {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
    const auto b = lab(before), a = lab(after);
    EXPECT_NEAR(a[0] - b[0], 0.05, 1e-4);
    EXPECT_NEAR(a[1] - b[1], -0.01, 1e-4);
    EXPECT_NEAR(a[2] - b[2], 0.01, 1e-4);
}

// The work inputs are read bilinearly at the output position × W, clamped to their extent: a
// lightness ramp in the merged delta at W = 0.37 comes out as that ramp sampled there, at every
// output column (past the work image's edges too), and a tile of the output holds the whole
// render's pixels.
TEST(ComposeKernels, TheMergedDeltaIsReadBilinearlyAtTheWorkScale) {
    constexpr float W = 0.37f;
    constexpr int size = 37, work = 11;
    auto ramp = [](int x, int y) { return 0.004f * float(x) + 0.0015f * float(y * y) - 0.01f * float(x % 3); };
    std::vector<float> merged;
    for (int y = work - 1; y >= 0; --y)  // rows top first
        for (int x = 0; x < work; ++x) merged.insert(merged.end(), {ramp(x, y), 0, 0, 0});
    const ComposeInputs in;
    auto kernel = std::dynamic_pointer_cast<const imaging::GeneralKernel>(
        KernelRegistry::builtIn().make("zr_compose", imaging::KernelKind::General));
    std::vector<Argument> arguments{solid(in.source, size, size).clampedToExtent(),
                                    solid(in.base, size, size).clampedToExtent(),
                                    Image::fromRGBAf(std::move(merged), work, work).clampedToExtent()};
    for (const Pixel& p : {in.healMap, in.regions, in.backdrop, in.workLab})
        arguments.emplace_back(solid(p, work, work).clampedToExtent());
    for (const Argument& a :
         std::vector<Argument>{W, in.heal, in.whites, in.brilliance, in.teeth, in.backdropVector, in.dust, in.grain})
        arguments.push_back(a);
    const imaging::RoiCallback roi = [](int index, const Rect& r) {
        return index >= 2 ? Rect(-2, -2, work + 4, work + 4) : r.insetBy(-8, -8);
    };
    auto out = kernel->apply(Rect(0, 0, size, size), roi, arguments);
    ASSERT_TRUE(out.has_value());
    const Image composed = out->cropped(Rect(0, 0, size, size));
    const auto whole = renderRGBA(composed, Rect(0, 0, size, size));
    const double L0 = lab(in.source.data())[0];
    // Bilinear between the two nearest work pixels on each axis, the edge pixel beyond them.
    auto sample = [&](int o, int& c0, int& c1) {
        const double f = (o + 0.5) * double(W) - 0.5, x0 = std::floor(f);
        c0 = std::clamp(int(x0), 0, work - 1);
        c1 = std::clamp(int(x0) + 1, 0, work - 1);
        return f - x0;
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int x0, x1, y0, y1;
            const double tx = sample(x, x0, x1), ty = sample(y, y0, y1);
            const double bottom = ramp(x0, y0) + (ramp(x1, y0) - ramp(x0, y0)) * tx;
            const double top = ramp(x0, y1) + (ramp(x1, y1) - ramp(x0, y1)) * tx;
            const double expected = bottom + (top - bottom) * ty;
            // Rows come top first.
            ASSERT_NEAR(lab(&whole[std::size_t(((size - 1 - y) * size + x) * 4)])[0] - L0, expected, 2e-4)
                << x << "," << y;
        }
    const int px = 13, py = 6, pw = 19, ph = 23;
    const auto tile = renderRGBA(composed, Rect(px, py, pw, ph));
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(tile[std::size_t((y * pw + x) * 4 + c)],
                          whole[std::size_t(((size - py - ph + y) * size + px + x) * 4 + c)])
                    << x << "," << y;
}

// A grey of lightness L (0 … 1) in linear RGB.
Pixel greyOfLightness(double L) {
    const double f = (100 * L + 16) / 116;
    const float Y = float(f > 6.0 / 29 ? f * f * f : (f - 16.0 / 116) * 3 * 36.0 / 841);
    return {Y, Y, Y, 1};
}

TEST(ComposeKernels, HealedMarksKeepTheTextureShareAndLoseDetailBeyondTheThreshold) {
    ComposeInputs in;
    in.healMap = {1, 0, 0, 1};  // healed by a fill: no donor offset
    const double L = 0.6;
    in.source = greyOfLightness(L);
    struct Case {
        double fine;  // source L above the base's
        double expected;
    };
    // heal = (texture·R, R, threshold, 1) with texture 0.5 and R 1: L += x·clamp(f, ±t) − y·f.
    in.heal = Vector(0.5f, 1, 0.01f, 1);
    for (const Case c : {Case{0.004, -0.002}, Case{0.03, 0.005 - 0.03}, Case{-0.03, -0.005 + 0.03}}) {
        in.base = greyOfLightness(L - c.fine);
        const auto out = runCompose(in);
        EXPECT_NEAR(lab(out.data())[0] - L, c.expected, 2e-4) << c.fine;
    }
}

// Composes a grey source of base lightness L through a heal map; every other input is neutral.
std::vector<float> composeHealCase(std::vector<float> source, std::vector<float> map, int width, int height,
                                   double L, const Vector& heal, int reach, const Pixel& merged = {0, 0, 0, 0}) {
    auto kernel = std::dynamic_pointer_cast<const imaging::GeneralKernel>(
        KernelRegistry::builtIn().make("zr_compose", imaging::KernelKind::General));
    const ComposeInputs in;
    std::vector<Argument> arguments;
    arguments.emplace_back(Image::fromRGBAf(std::move(source), width, height).clampedToExtent());
    arguments.emplace_back(solid(greyOfLightness(L), width, height).clampedToExtent());
    arguments.emplace_back(solid(merged, width, height).clampedToExtent());
    arguments.emplace_back(Image::fromRGBAf(std::move(map), width, height).clampedToExtent());
    for (const Pixel& p : {in.regions, in.backdrop, in.workLab})
        arguments.emplace_back(solid(p, width, height).clampedToExtent());
    for (const Argument& a :
         std::vector<Argument>{1.0f, heal, in.whites, in.brilliance, in.teeth, in.backdropVector, in.dust, in.grain})
        arguments.push_back(a);
    auto out = kernel->apply(Rect(0, 0, width, height), imaging::roiGrownBy(reach), arguments);
    EXPECT_TRUE(out.has_value());
    return renderRGBA(out->cropped(Rect(0, 0, width, height)), Rect(0, 0, width, height));
}

// An 8 × 8 output pass (W = 1) whose left half is the donor skin, with a grain of ±0.02 in L over
// a flat base (and a dark dot `dot` deep at (1, 3), a freckle beside the donor), and whose right
// half is a flat healed mark whose heal map points 4 pixels left.
std::vector<float> composeDonorCase(const Vector& heal, float donorHealed, double dot = 0) {
    const int size = 8;
    const double L = 0.6;
    std::vector<float> source, map;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double grain = x == 1 && y == 3 && dot > 0 ? -dot : (x + y) % 2 ? 0.02 : -0.02;
            const Pixel p = x < 4 ? greyOfLightness(L + grain) : greyOfLightness(L);
            source.insert(source.end(), p.begin(), p.end());
            const Pixel m = x < 4 ? Pixel{donorHealed, 0, 0, donorHealed} : Pixel{1, -4, 0, 1};
            map.insert(map.end(), m.begin(), m.end());
        }
    return composeHealCase(std::move(source), std::move(map), size, size, L, heal, 8);
}

TEST(ComposeKernels, AMarkHealedFromADonorTakesTheDonorsGrainAtTheTextureShare) {
    // heal = (texture·R, R, threshold, 1) with texture 0.9 and R 0.9: what is left of the mark's
    // own grain (a tenth) and what comes of the donor's add up to 0.9 of the donor's strength.
    const Vector heal(0.81f, 0.9f, 0.03f, 1);
    const double k = 0.9, gain = 0.81 * std::sqrt(k * (2 - k)) / k;
    const auto out = composeDonorCase(heal, 0);
    auto L = [](const std::vector<float>& image, int x, int row) {
        return lab(&image[std::size_t(8 * row + x) * 4])[0];
    };
    for (int row = 0; row < 8; ++row)
        for (int x = 4; x < 8; ++x) EXPECT_NEAR(L(out, x, row) - 0.6, gain * (L(out, x - 4, row) - 0.6), 3e-4) << x;
    // A donor place that is itself healed gives nothing: the flat mark stays flat.
    const auto healedDonor = composeDonorCase(heal, 1);
    for (int x = 4; x < 8; ++x) EXPECT_NEAR(L(healedDonor, x, 3), 0.6, 2e-4) << x;
    // The donor's own half is not healed and passes untouched.
    EXPECT_NEAR(std::abs(L(out, 0, 0) - 0.6), 0.02, 2e-4);
}

TEST(ComposeKernels, ADonorsDetailBeyondTheThresholdComesOverOnlyUpToIt) {
    // A freckle 8 L* deep beside the donor: the healed place takes pores, not a dark dot.
    const Vector heal(0.81f, 0.9f, 0.03f, 1);
    const double k = 0.9, gain = 0.81 * std::sqrt(k * (2 - k)) / k;
    const auto out = composeDonorCase(heal, 0, 0.08);
    EXPECT_NEAR(lab(&out[std::size_t(8 * 3 + 1) * 4])[0], 0.52, 2e-4);  // the donor's own dot stays
    EXPECT_NEAR(lab(&out[std::size_t(8 * 3 + 5) * 4])[0] - 0.6, -gain * 0.03, 3e-4);
}

// A 16 × 8 output pass (W = 1): smooth skin with a grain of ±0.001 in L (x < 6), a flat healed
// place (6 ≤ x < 10) whose heal map points 6 pixels right, and a rougher donor with a grain of
// ±0.02 (x ≥ 10), all over a flat base.
std::vector<float> composeSmoothPlaceRoughDonor(const Vector& heal) {
    const int width = 16, height = 8;
    const double L = 0.6;
    std::vector<float> source, map;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double sign = (x + y) % 2 ? 1 : -1;
            const double grain = x < 6 ? 0.001 * sign : x < 10 ? 0.0 : 0.02 * sign;
            const Pixel p = greyOfLightness(L + grain);
            source.insert(source.end(), p.begin(), p.end());
            const Pixel m = x >= 6 && x < 10 ? Pixel{1, 6, 0, 1} : Pixel{0, 0, 0, 0};
            map.insert(map.end(), m.begin(), m.end());
        }
    return composeHealCase(std::move(source), std::move(map), width, height, L, heal, 8);
}

TEST(ComposeKernels, ADonorRougherThanTheSkinRoundThePlaceBringsNoMoreThanThatSkinShows) {
    // The threshold (0.03) lets the donor's ±0.02 through; the skin round the place shows ±0.001,
    // so the place takes a grain of that order, not a patch twenty times rougher.
    const auto out = composeSmoothPlaceRoughDonor(Vector(0.81f, 0.9f, 0.03f, 1));
    double largest = 0;
    for (int row = 1; row < 7; ++row)
        for (const int x : {6, 7})
            largest = std::max(largest, std::abs(lab(&out[std::size_t(16 * row + x) * 4])[0] - 0.6));
    EXPECT_GT(largest, 0.001);
    EXPECT_LT(largest, 0.0055);
}

// A 32 × 16 output pass (W = 1) over a flat base: skin with a grain of ±`round` in L (±0.004 from
// x = 15 on, where the donors lie), and a 5 × 5 healed place (8 ≤ x < 13, 6 ≤ y < 11) whose heal
// map points 10 pixels right and which shows a grain of ±`within` through what is healed there.
std::vector<float> composePlaceWithItsOwnGrain(const Vector& heal, double within, double round) {
    const int width = 32, height = 16;
    const double L = 0.6;
    std::vector<float> source, map;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool place = x >= 8 && x < 13 && y >= 6 && y < 11;
            const double sign = (x + y) % 2 ? 1 : -1;
            const Pixel p = greyOfLightness(L + sign * (place ? within : x < 15 ? round : 0.004));
            source.insert(source.end(), p.begin(), p.end());
            const Pixel m = place ? Pixel{1, 10, 0, 1} : Pixel{0, 0, 0, 0};
            map.insert(map.end(), m.begin(), m.end());
        }
    return composeHealCase(std::move(source), std::move(map), width, height, L, heal, 12);
}

TEST(ComposeKernels, APlaceShowingAFinerGrainThanTheSkinRoundItTakesTheDonorsAtThatLevel) {
    // The donor's grain (0.004) comes at the texture share (0.81, raised to 0.8955 where the own
    // grain is left at a tenth), scaled by the place's grain over the donor's (within 0.5 … 1.6):
    // the place's own where it shows yet is finer than the skin round it (0.003), else that
    // skin's: the same grain, a smooth mark hiding the pores (0), a mark's own detail far above
    // it (0.03), or flat skin round a flat place (a grain of 0, so the donor's comes at half).
    const Vector heal(0.81f, 0.9f, 0.05f, 1);
    const double take = 0.81 * std::sqrt(0.9 * 1.1) / 0.9;
    struct Case {
        double within, round, gain;
    };
    for (const Case c : {Case{0.004, 0.004, 1}, Case{0.003, 0.004, 0.75}, Case{0.0, 0.004, 1}, Case{0.03, 0.004, 1},
                         Case{0.0, 0.0, 0.5}}) {
        const auto out = composePlaceWithItsOwnGrain(heal, c.within, c.round);
        // (10, 8) and its donor (20, 8) both hold the grain's dark half.
        const double expected = -0.1 * c.within - take * c.gain * 0.004;
        EXPECT_NEAR(lab(&out[std::size_t(32 * 8 + 10) * 4])[0] - 0.6, expected, 2e-4) << c.within << " " << c.round;
    }
}

// A 16 × 8 output pass (W = 1) over skin with a grain of ±0.002 in L on a flat base, with a
// place filled without a donor (6 ≤ x < 10, heal map (1, 0, 0, 1)) whose pixel (7, 3) holds what
// is left of a mark, `left` above the base; the merged delta adds `lift` to L everywhere.
std::vector<float> composeFilledPlace(const Vector& heal, double left, float lift = 0) {
    const int width = 16, height = 8;
    const double L = 0.6;
    std::vector<float> source, map;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double grain = (x + y) % 2 ? 0.002 : -0.002;
            const Pixel p = greyOfLightness(L + (x == 7 && y == 3 ? left : grain));
            source.insert(source.end(), p.begin(), p.end());
            const Pixel m = x >= 6 && x < 10 ? Pixel{1, 0, 0, 1} : Pixel{0, 0, 0, 0};
            map.insert(map.end(), m.begin(), m.end());
        }
    return composeHealCase(std::move(source), std::move(map), width, height, L, heal, 20, {lift, 0, 0, 0});
}

TEST(ComposeKernels, APlaceFilledWithoutADonorKeepsOnlyTheGrainOfTheSkinRoundIt) {
    // heal = (texture·R, R, threshold, 1) with texture 0.9 and R 0.9: the own detail stays at 0.91
    // within three times the skin's grain (0.006 here), and a mark's remains far beyond it go
    // although the threshold (0.05) would let them through.
    const Vector heal(0.81f, 0.9f, 0.05f, 1);
    struct Case {
        double left, expected;
    };
    for (const Case c : {Case{-0.004, -0.004 * 0.91}, Case{0.005, 0.005 * 0.91}, Case{-0.03, -0.03 * 0.1},
                         Case{0.02, 0.02 * 0.1}, Case{-0.045, -0.045 * 0.1}}) {
        const auto out = composeFilledPlace(heal, c.left);
        EXPECT_NEAR(lab(&out[std::size_t(16 * 3 + 7) * 4])[0] - 0.6, c.expected, 3e-4) << c.left;
        // The grain beside it in the place, and the skin round the place, keep theirs.
        EXPECT_NEAR(std::abs(lab(&out[std::size_t(16 * 3 + 8) * 4])[0] - 0.6), 0.002 * 0.91, 2e-4) << c.left;
        EXPECT_NEAR(std::abs(lab(&out[std::size_t(16 * 3 + 2) * 4])[0] - 0.6), 0.002, 2e-4) << c.left;
    }
}

TEST(ComposeKernels, WhereTheHealLiftsAPlaceItsDarkDetailKeepsNoMoreThanTheSkinsGrainAndTheRestGoesWhole) {
    // Skin grain 0.002, so the own detail reaches 0.006 and the lift counts from there to 0.012.
    // Under a lift the mark's dark remains beyond one grain go whole, not at the heal strength
    // (0.9, which would leave a tenth of them: -0.003 of a -0.03 remain); what lies within that
    // grain stays at the share the strength leaves, and the lighter detail and the dark grain of
    // the skin itself (x = 9) stay.
    const Vector heal(0.81f, 0.9f, 0.05f, 1);
    struct Case {
        float lift;
        double left, expected;
    };
    for (const Case c : {Case{0, -0.004, -0.004 * 0.91}, Case{0.004f, -0.004, -0.004 * 0.91},
                         Case{0.02f, -0.004, -0.002 * 0.1}, Case{0.02f, -0.03, -0.002 * 0.1},
                         Case{0.02f, 0.005, 0.005 * 0.91}, Case{-0.02f, -0.004, -0.004 * 0.91},
                         Case{0, -0.03, -0.03 * 0.1}}) {
        const auto out = composeFilledPlace(heal, c.left, c.lift);
        auto at = [&](int x) { return lab(&out[std::size_t(16 * 3 + x) * 4])[0] - 0.6 - c.lift; };
        EXPECT_NEAR(at(7), c.expected, 3e-4) << c.lift << " " << c.left;
        EXPECT_NEAR(at(9), -0.002 * 0.91, 2e-4) << c.lift << " " << c.left;
        EXPECT_NEAR(at(8), 0.002 * 0.91, 2e-4) << c.lift << " " << c.left;
    }
}

// A place filled without a donor over most of a 24 × 16 pass (W = 1, skin grain ±0.002 on a
// flat base) that a thin line or a round blot crosses, 0.04 off the base: a frame, its glint or a
// chain keeps its detail whole, a blot of the same depth loses it at the heal strength.
TEST(ComposeKernels, AFilledPlaceKeepsTheDetailOfAThinLineButNotOfARoundBlot) {
    const int width = 24, height = 16;
    const double L = 0.6;
    const Vector heal(0.81f, 0.9f, 0.05f, 1);
    struct Case {
        const char* name;
        double depth;
        bool (*on)(int x, int y);
        double expected;  // at (12, 8), against the base
    };
    const Case cases[] = {
        {"light line down", 0.04, [](int x, int) { return x == 12; }, 0.04},
        {"dark line across", -0.04, [](int, int y) { return y == 8; }, -0.04},
        {"light diagonal line", 0.04, [](int x, int y) { return x - y == 4; }, 0.04},
        {"dark blot", -0.04, [](int x, int y) { return std::abs(x - 12) <= 1 && std::abs(y - 8) <= 1; }, -0.004},
        {"light blot", 0.04, [](int x, int y) { return std::abs(x - 12) <= 1 && std::abs(y - 8) <= 1; }, 0.004},
    };
    for (const Case& c : cases) {
        std::vector<float> source, map;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double grain = (x + y) % 2 ? 0.002 : -0.002;
                const Pixel p = greyOfLightness(L + (c.on(x, y) ? c.depth : grain));
                source.insert(source.end(), p.begin(), p.end());
                const Pixel m = x >= 6 && x < 18 ? Pixel{1, 0, 0, 1} : Pixel{0, 0, 0, 0};
                map.insert(map.end(), m.begin(), m.end());
            }
        const auto out = composeHealCase(std::move(source), std::move(map), width, height, L, heal, 20);
        EXPECT_NEAR(lab(&out[std::size_t(width * 8 + 12) * 4])[0] - L, c.expected, 5e-4) << c.name;
    }
}

TEST(ComposeKernels, EyeWhitesLiftTheScleraAndTakeItsCastTowardNeutral) {
    ComposeInputs in;
    in.source = {0.45f, 0.4f, 0.33f, 1};  // a warm, slightly red sclera
    in.regions = {1, 0, 0, 0};
    in.whites = Vector(0.5f, 0.3f, 0.35f, 0.6f);
    const auto out = runCompose(in);
    const auto before = lab(in.source.data()), after = lab(out.data());
    EXPECT_GT(after[0], before[0] + 0.02);
    EXPECT_GT(after[1] * before[1], 0);  // toward 0, not across it
    EXPECT_LT(std::abs(after[1]), std::abs(before[1]));
    EXPECT_GT(after[2] * before[2], 0);
    EXPECT_LT(std::abs(after[2]), std::abs(before[2]));
}

// Eye brilliance on a plain dark-brown iris (no fine detail), the mask whole: after the stretch
// about half the skin's L, the iris is lifted by a share of its gap to the skin's L and its
// chroma raised. Up to the automatic and preset strengths both follow the sliders as they are;
// beyond, each bends toward a ceiling. Raised without one, a full-strength brightness lifted
// the iris by more than half its gap and doubled its chroma: a pink iris and pupil, lit up to
// the lid's shadow.
TEST(ComposeKernels, EyeBrillianceLiftsAndEnrichesTheIrisUpToSoftLimits) {
    constexpr double skinL = 0.68;
    struct Case {
        float brightness, saturation;
        double share, chroma;  // expected share of the gap (0: at most the ceiling) and chroma ratio
    };
    for (const Case& c : {Case{0.3f, 0.2f, 0.09, 1.2}, Case{0.6f, 0.3f, 0.18, 1.3}, Case{1.8f, 1.2f, 0, 0},
                          Case{2.0f, 2.0f, 0, 0}, Case{6.0f, 6.0f, 0, 0}}) {
        SCOPED_TRACE(c.brightness);
        ComposeInputs in;
        in.source = in.base = {0.045f, 0.03f, 0.022f, 1};
        in.regions = {0, 1, 0, 0};
        in.brilliance = Vector(1, c.brightness, c.saturation, float(skinL));
        const auto out = runCompose(in);
        const auto before = lab(in.source.data()), after = lab(out.data());
        const double stretched = before[0] + 0.6 * (before[0] - 0.5 * skinL);
        const double share = (after[0] - stretched) / (skinL - stretched);
        const double chroma = std::hypot(after[1], after[2]) / std::hypot(before[1], before[2]);
        if (c.share > 0) {
            EXPECT_NEAR(share, c.share, 0.002);
            EXPECT_NEAR(chroma, c.chroma, 0.002);
        } else {
            EXPECT_GT(share, 0.18);
            EXPECT_LE(share, 0.27);
            EXPECT_GT(chroma, 1.3);
            EXPECT_LE(chroma, 1.5);
        }
    }
}

// The backdrop cleanup at full strength on a grey wall, a plain pixel at a growing offset from
// the wall's lightness: small stains mostly go, things far off stay apart from the wall, and the
// result never climbs faster than the offset, so no outline across a stain's soft edge steepens.
TEST(ComposeKernels, BackdropCleanupTakesStainsAndNeverSteepensTheirEdges) {
    constexpr double wallL = 0.55;
    ComposeInputs in;
    in.regions = {0, 0, 0, 1};
    in.backdrop = greyOfLightness(wallL);
    in.backdropVector = Vector(1, 0.8f, 0.01f, 0.07f);
    double lastOffset = 0, lastOut = 0;
    for (const double offset : {0.01, 0.02, 0.04, 0.06, 0.08, 0.1, 0.12, 0.14, 0.17, 0.2, 0.25, 0.3}) {
        SCOPED_TRACE(offset);
        for (const double sign : {1.0, -1.0}) {
            in.source = in.base = greyOfLightness(wallL + sign * offset);
            const auto out = runCompose(in);
            const double after = sign * (lab(out.data())[0] - wallL);
            if (offset <= 0.02) {
                EXPECT_LT(after, 0.4 * offset);  // a faint stain mostly goes
            }
            if (offset >= 0.2) {
                EXPECT_GT(after, offset - 0.06);  // a thing in front stays apart
            }
            if (sign > 0) {
                EXPECT_GE(after, lastOut - 1e-4);
                EXPECT_LE(after - lastOut, offset - lastOffset + 1e-4);
                lastOffset = offset, lastOut = after;
            }
        }
    }
}

TEST(ComposeKernels, TeethLoseYellowOnlyWhereTheyLookLikeTeeth) {
    ComposeInputs in;
    in.regions = {0, 0, 1, 0};
    in.teeth = Vector(0.5f, 0.3f, 1, 0.5f);  // full precision, the mouth's mean L 0.5
    in.source = {0.75f, 0.68f, 0.5f, 1};     // light and yellow
    const auto tooth = runCompose(in);
    const auto before = lab(in.source.data()), after = lab(tooth.data());
    EXPECT_LT(after[2], before[2] - 0.01);
    EXPECT_GT(after[0], before[0]);
    EXPECT_NEAR(after[1], before[1], 0.003);
    in.source = {0.35f, 0.12f, 0.12f, 1};  // a red lip under the same mask
    const auto lip = runCompose(in);
    EXPECT_LT(std::abs(lab(lip.data())[2] - lab(in.source.data())[2]), 1e-3);
}

TEST(ComposeKernels, GrainIsZeroMeanNoiseOnSkinThatDoesNotDependOnTheTiling) {
    ComposeInputs in;
    in.merged = {0, 0, 0, 1};
    in.grain = 0.8f;
    const int size = 64;
    const auto whole = runCompose(in, size);
    const double L = lab(in.source.data())[0];
    double sum = 0, sum2 = 0;
    for (std::size_t i = 0; i < whole.size(); i += 4) {
        const double d = lab(&whole[i])[0] - L;
        sum += d, sum2 += d * d;
        EXPECT_NEAR(whole[i + 3], 1, 0);
    }
    const double n = double(size * size), mean = sum / n, rms = std::sqrt(sum2 / n);
    EXPECT_LT(std::abs(mean), 0.002);
    EXPECT_NEAR(rms, 0.8 * 0.025, 0.004);
    // A tile of the same image: the same grain.
    const auto tile = renderRGBA(composeImage(in, size), Rect(16, 8, 24, 20));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(tile[std::size_t((y * 24 + x) * 4 + c)],
                          whole[std::size_t(((size - 8 - 20 + y) * size + 16 + x) * 4 + c)]);
}

TEST(ComposeKernels, KeepingDetailWithinAZeroReachKeepsNothingAndNeverNaN) {
    struct Case {
        float detail, reach, kept;
    };
    for (const Case& c : {Case{0.0f, 0.0f, 0.0f}, Case{0.01f, 0.0f, 0.0f}, Case{-0.01f, 0.0f, 0.0f},
                          Case{0.0f, 0.02f, 0.0f}, Case{0.01f, 0.02f, 0.01f}, Case{-0.05f, 0.02f, 0.0f}}) {
        const float kept = keepWithin(c.detail, c.reach);
        ASSERT_FALSE(std::isnan(kept)) << c.detail << " within " << c.reach;
        EXPECT_FLOAT_EQ(kept, c.kept) << c.detail << " within " << c.reach;
    }
}

}  // namespace
}  // namespace zr::kernels
