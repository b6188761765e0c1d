// The heal stage's kernels on small synthetic images: the encodings the donor planner decodes,
// the masks built from the planner's records, the detector on planted blobs, lines and moles,
// the donor copy and the heal delta.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "kernels/KernelRegistry.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/PixelFormat.h"
#include "platform/imaging/SimdLevel.h"

namespace zr::kernels {
namespace {

using imaging::Argument;
using imaging::Image;
using imaging::Rect;
using imaging::Vector;
using Pixel = std::array<float, 4>;

// The planner's decodings of the bytes it reads back.
float plannerRedness(float byte) { return (byte / 255 - 0.5f) * 0.25f; }
float plannerWarmth(float byte) { return (byte / 255 - 0.5f) / 3; }
float toByte(float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255); }

std::vector<float> render(const Image& image, int width, int height) {
    std::vector<float> out(std::size_t(width) * std::size_t(height) * 4);
    imaging::Context context({"test", imaging::WorkingFormat::RGBAf, "", false});
    context.render(image, Rect(0, 0, width, height), imaging::PixelFormat::RGBAf, std::size_t(width) * 16, out.data());
    return out;
}

// Each image argument is one pixel; the kernel's output pixel.
Pixel runPixel(std::string_view name, const std::vector<Pixel>& images, const std::vector<Argument>& params = {}) {
    auto kernel = std::dynamic_pointer_cast<const imaging::ColorKernel>(
        KernelRegistry::builtIn().make(name, imaging::KernelKind::Color));
    std::vector<Argument> arguments;
    for (const auto& p : images) arguments.emplace_back(Image::fromRGBAf({p.begin(), p.end()}, 1, 1));
    arguments.insert(arguments.end(), params.begin(), params.end());
    auto out = kernel->apply(Rect(0, 0, 1, 1), arguments);
    EXPECT_TRUE(out.has_value()) << name;
    if (!out) return {};
    const auto values = render(*out, 1, 1);
    return {values[0], values[1], values[2], values[3]};
}

// A small image given per pixel, y up.
struct Grid {
    int width = 0, height = 0;
    std::vector<float> rgba;  // rows from the top
    Grid(int w, int h, Pixel fill = {0, 0, 0, 1}) : width(w), height(h), rgba(std::size_t(w) * std::size_t(h) * 4) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) set(x, y, fill);
    }
    float* at(int x, int y) { return &rgba[(std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)) * 4]; }
    const float* at(int x, int y) const {
        return &rgba[(std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)) * 4];
    }
    void set(int x, int y, Pixel p) { std::copy(p.begin(), p.end(), at(x, y)); }
    Pixel get(int x, int y) const { return {at(x, y)[0], at(x, y)[1], at(x, y)[2], at(x, y)[3]}; }
    Image image() const { return Image::fromRGBAf(rgba, width, height); }
    static Grid of(const Image& image, int w, int h) {
        Grid g(w, h);
        g.rgba = render(image, w, h);
        return g;
    }
};

Grid runGeneral(std::string_view name, const Rect& extent, const imaging::RoiCallback& roi,
                std::vector<Argument> arguments) {
    auto kernel = std::dynamic_pointer_cast<const imaging::GeneralKernel>(
        KernelRegistry::builtIn().make(name, imaging::KernelKind::General));
    auto out = kernel->apply(extent, roi, std::move(arguments));
    EXPECT_TRUE(out.has_value()) << name;
    return Grid::of(out ? *out : Image(), int(extent.width), int(extent.height));
}

imaging::RoiCallback grownBy(double m) {
    return [m](int, const Rect& r) { return r.insetBy(-m, -m); };
}

// Separable Gaussian of every channel, edges clamped.
Grid gaussian(const Grid& in, double sigma) {
    const int r = int(std::ceil(4 * sigma));
    std::vector<double> k(std::size_t(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += k[std::size_t(i + r)] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (auto& v : k) v /= sum;
    auto pass = [&](const Grid& src, bool horizontal) {
        Grid out(src.width, src.height);
        for (int y = 0; y < src.height; ++y)
            for (int x = 0; x < src.width; ++x) {
                Pixel acc{0, 0, 0, 0};
                for (int i = -r; i <= r; ++i) {
                    const int sx = horizontal ? std::clamp(x + i, 0, src.width - 1) : x;
                    const int sy = horizontal ? y : std::clamp(y + i, 0, src.height - 1);
                    for (int c = 0; c < 4; ++c) acc[std::size_t(c)] += float(k[std::size_t(i + r)]) * src.at(sx, sy)[c];
                }
                out.set(x, y, acc);
            }
        return out;
    };
    return pass(pass(in, true), false);
}

// ----- encodings and per-pixel masks -----------------------------------------------------------

TEST(HealKernels, TraitsCarryKeepStrengthAndRednessAsThePlannerDecodesThem) {
    // The planner reads redness as a mark against its ring: pale, ordinary and ruddy skin (a* 25)
    // with a strong pimple on it (a* +20) read apart by their true difference, not clipped.
    for (float a : {0.0f, 0.03f, 0.1f}) {
        const Pixel skin = runPixel("zr_heal_traits", {{0.7f, 0.4f, 0, 1}, {0.6f, a, 0.05f, 1}});
        const Pixel mark = runPixel("zr_heal_traits", {{0.7f, 0.4f, 0, 1}, {0.5f, a + 0.08f, 0.05f, 1}});
        EXPECT_FLOAT_EQ(skin[0], 0.4f);
        EXPECT_NEAR(plannerRedness(toByte(mark[1])) - plannerRedness(toByte(skin[1])), 0.08f, 0.25f / 255) << a;
    }
}

TEST(HealKernels, AuxWarmthMakesThePlannersBrownTheRiseOfB) {
    // The planner's brown is ((ΔA − Δred) / 0.8): with A = a + 0.8 b it is Δb.
    const Pixel skin = {0.7f, 0.045f, 0.05f, 1}, spot = {0.62f, 0.05f, 0.066f, 1};
    const Pixel zones = {0, 0, 0, 0.25f}, none = {0, 0, 0, 1};
    const Pixel a = runPixel("zr_heal_aux", {skin, none, none, zones});
    const Pixel b = runPixel("zr_heal_aux", {spot, none, none, zones});
    const float dA = plannerWarmth(b[0] * 255) - plannerWarmth(a[0] * 255);
    const float dRed = spot[1] - skin[1];
    EXPECT_NEAR((dA - dRed) / 0.8f, spot[2] - skin[2], 1e-5f);
    EXPECT_NEAR(a[2], 0.125f, 1e-6f);  // texture of ordinary skin

    // Pale, ordinary and warm skin (a* 25, b* 30, an old photograph's), each with a pimple on
    // it: the mark and its skin read apart, through the bytes the planner gets, by their true
    // difference in a + 0.8 b. Warmth that clipped at the byte's top hid every mark on warm skin.
    struct Skin {
        const char* what;
        Pixel skin;
    };
    for (const Skin& c : {Skin{"pale", {0.8f, 0.02f, 0.03f, 1}}, Skin{"ordinary", {0.7f, 0.045f, 0.05f, 1}},
                          Skin{"warm", {0.6f, 0.098f, 0.118f, 1}}}) {
        const Pixel pimple = {c.skin[0] - 0.15f, c.skin[1] + 0.08f, c.skin[2] + 0.02f, 1};
        const float skinA = plannerWarmth(float(toByte(runPixel("zr_heal_aux", {c.skin, none, none, zones})[0])));
        const float markA = plannerWarmth(float(toByte(runPixel("zr_heal_aux", {pimple, none, none, zones})[0])));
        EXPECT_NEAR(markA - skinA, 0.08f + 0.8f * 0.02f, 1.0f / 255) << c.what;
    }

    struct Case {
        const char* what;
        float spot, exclusion, mouth, expected;
    };
    for (const Case& c : {Case{"painted heal spot", 1, 0, 0, 1}, Case{"a feature", 0, 1, 0, 0.9f},
                          Case{"the mouth", 0, 0, 0.5f, 0.45f}, Case{"open skin", 0, 0, 0, 0}}) {
        const Pixel out =
            runPixel("zr_heal_aux", {skin, {c.spot, c.spot, c.spot, 1}, none, {c.exclusion, c.mouth, 0, 0.25f}});
        EXPECT_NEAR(out[1], c.expected, 1e-6f) << c.what;
        EXPECT_EQ(toByte(out[1]) >= 243, c.spot > 0) << c.what;  // only a painted spot reads as manual
    }
}

TEST(HealKernels, PerPixelMasks) {
    struct Case {
        const char* kernel;
        std::vector<Pixel> images;
        std::vector<Argument> params;
        Pixel expected;
    };
    const Pixel none = {0, 0, 0, 1};
    // The fringe's edges, and the skin's mean L 0.6 with its spread 0.1.
    const std::vector<Argument> fringe = {Vector(0.28f, 0.4f, 0.3f, 1.0f), Vector(0.3f, 0.6f, 0.6f, 0.1f)};
    const Pixel rough = {0, 0, 1, 0.5f}, near = {0.8f, 0, 0, 1}, dark = {0.4f, 0, 0, 1}, light = {0.7f, 0, 0, 1};
    const std::vector<Case> cases = {
        // closed: guard, 1.5 × blurred exclusion, off the face zone
        {"zr_heal_closed", {{0.9f, 1, 0, 0}, {0.2f, 0, 0, 1}, {0.1f, 0, 0, 1}}, {}, {0.3f, 0.3f, 0.3f, 1}},
        {"zr_heal_closed", {{0.9f, 0.2f, 0, 0}, none, none}, {}, {0.8f, 0.8f, 0.8f, 1}},
        {"zr_heal_closed", {{0.9f, 1, 0, 0}, none, {1, 0, 0, 1}}, {}, {1, 1, 1, 1}},
        // hairlike: a neighbourhood rough as hair where the skin weight round it is unsure; skin
        // the model is sure of is skin however rough (a cluster of marks), smooth skin is skin
        {"zr_heal_hairlike", {{0.5f, 0.4f, 0, 1}}, {Vector(0.3f, 0.45f, 0.62f, 0.74f)}, {1, 1, 1, 1}},
        {"zr_heal_hairlike", {{0.5f, 0.8f, 0, 1}}, {Vector(0.3f, 0.45f, 0.62f, 0.74f)}, {0, 0, 0, 1}},
        {"zr_heal_hairlike", {{0.25f, 0.4f, 0, 1}}, {Vector(0.3f, 0.45f, 0.62f, 0.74f)}, {0, 0, 0, 1}},
        {"zr_heal_hairlike", {{0.375f, 0.4f, 0, 1}}, {Vector(0.3f, 0.45f, 0.62f, 0.74f)}, {0.5f, 0.5f, 0.5f, 1}},
        // fringe: strands rougher and darker than the skin beside the hair grown so far, in the
        // head zone; not far from it, not where lighter than the skin, not on smooth skin, not on
        // a feature; the hair mask itself is grown through, and what has grown stays
        {"zr_heal_fringe", {dark, rough, near, none, none}, fringe, {1, 1, 1, 1}},
        {"zr_heal_fringe", {dark, rough, none, none, none}, fringe, {0, 0, 0, 1}},
        {"zr_heal_fringe", {light, rough, near, none, none}, fringe, {0, 0, 0, 1}},
        {"zr_heal_fringe", {dark, {0, 0, 1, 0.25f}, near, none, none}, fringe, {0, 0, 0, 1}},
        {"zr_heal_fringe", {dark, {1, 0, 1, 0.5f}, near, none, none}, fringe, {0, 0, 0, 1}},
        {"zr_heal_fringe", {light, {0, 0, 1, 0.25f}, near, none, {1, 0, 0, 1}}, fringe, {1, 1, 1, 1}},
        {"zr_heal_fringe", {light, {0, 0, 0, 0.25f}, none, {1, 0, 0, 1}, none}, fringe, {1, 1, 1, 1}},
        // crest: form lines on the face, not over the eyes
        {"zr_heal_crest", {{0, 1, 0, 0}, {0.8f, 0, 0, 1}, none, none}, {}, {0.8f, 0.8f, 0.8f, 1}},
        {"zr_heal_crest", {{0, 1, 0, 0}, {0.8f, 0, 0, 1}, {1, 0, 0, 1}, none}, {}, {0, 0, 0, 1}},
        {"zr_heal_crest", {{0, 0.5f, 0, 0}, {0.8f, 0, 0, 1}, none, none}, {}, {0.4f, 0.4f, 0.4f, 1}},
        // lesion: darker by 0.04 (one unit past 0.01), redder by 0.025 (one unit past 0.005)
        {"zr_heal_lesion",
         {{0.66f, 0.045f, 0, 1}, {0.7f, 0.045f, 0, 1}, none, none, {0, 0, 0, 0}, {0, 0, 0, 0}},
         {Vector(300, 150, 260, 0)},
         {0.75f, 0.75f, 0.75f, 1}},
        {"zr_heal_lesion",
         {{0.66f, 0.07f, 0, 1}, {0.7f, 0.045f, 0, 1}, none, none, {0, 0, 0, 0}, {0, 0, 0, 0}},
         {Vector(300, 150, 260, 0)},
         {1, 1, 1, 1}},
        {"zr_heal_lesion",
         {{0.7f, 0.07f, 0, 1}, {0.7f, 0.045f, 0, 1}, none, none, {0, 0, 0, 0}, {0, 0, 0, 0}},
         {Vector(300, 150, 260, 0)},
         {2.0f / 3, 2.0f / 3, 2.0f / 3, 1}},
        {"zr_heal_lesion",
         {{0.66f, 0.045f, 0, 1}, {0.7f, 0.045f, 0, 1}, none, none, {0, 0, 0, 0}, {0.6f, 0.4f, 0, 0}},
         {Vector(300, 150, 260, 0)},
         {0, 0, 0, 1}},
        {"zr_heal_lesion",
         {{0.66f, 0.045f, 0, 1}, {0.7f, 0.045f, 0, 1}, none, none, {0.5f, 0, 0, 0}, {0, 0, 0, 0}},
         {Vector(300, 150, 260, 0)},
         {0.375f, 0.375f, 0.375f, 1}},
        // band clip at c · weight; alpha the weight
        {"zr_band_clip", {{0.01f, 0.002f, 0.5f, 1}}, {0.004f}, {0.002f, 0.002f, 0.5f, 0.5f}},
        {"zr_band_clip", {{0.001f, 0.002f, 0.5f, 1}}, {0.004f}, {0.001f, 0.002f, 0.5f, 0.5f}},
        // local modulation: RMS (of the weighted mean, unweighted; a weight below eps counts as
        // eps) over the noise scale, within 0.75 … 3
        {"zr_local_mod", {{0.00005f, 0, 0, 0.5f}}, {0.005f, 0.0001f}, {2, 2, 2, 1}},
        {"zr_local_mod", {{1e-8f, 0, 0, 0}}, {0.005f, 0.0001f}, {2, 2, 2, 1}},
        {"zr_local_mod", {{0, 0, 0, 0}}, {0.005f, 0.0001f}, {0.75f, 0.75f, 0.75f, 1}},
        {"zr_local_mod", {{-0.5f, 0, 0, 1}}, {0.005f, 0.0001f}, {0.75f, 0.75f, 0.75f, 1}},
        {"zr_local_mod", {{1, 0, 0, 1}}, {0.005f, 0.0001f}, {3, 3, 3, 1}},
        // feature: contrast of 8 noise units saturates
        {"zr_heal_feature",
         {{0.5f, 0.05f, 0, 1}, {0.52f, 0.05f, 0, 1}},
         {Vector(0.005f, 0.002f, 0, 0)},
         {0.5f, 0.5f, 0.5f, 1}},
        // spread, explained, shape of the accumulator
        {"zr_heal_spread", {{0.2f, 0.5f, 0.1f, 0.3f}}, {2.6f}, {0.52f, 0.26f, 0, 1}},
        {"zr_heal_explained", {{0.2f, 0.5f, 0.55f, 0.3f}}, {}, {0.5f, 0.5f, 0.5f, 1}},
        {"zr_heal_explained", {{0.8f, 0.5f, 0.1f, 0.3f}}, {}, {1, 1, 1, 1}},
        {"zr_heal_explained", {{0.3f, 0.5f, 0.1f, 0.3f}}, {}, {0, 0, 0, 1}},
        {"zr_heal_shape", {{0.25f, 0.5f, 0, 1}}, {Vector(0.08f, 0.42f, 0, 0)}, {0.5f, 1, 0, 1}},
        // manual spots: heal spots are marks, protect spots hold nothing
        {"zr_heal_spots", {{0.3f, 0.6f, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}}, {}, {1, 0, 0, 1}},
        {"zr_heal_spots", {{0.9f, 0.6f, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}}, {}, {0, 0, 0, 1}},
        {"zr_heal_spots", {{0.3f, 0.6f, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}, {}, {0.3f, 0.6f, 0, 1}},
        // donor weight: skin less features and mouth
        {"zr_donor_weight", {{0.8f, 0, 0, 1}, {0.5f, 0.5f, 0, 0}}, {}, {0.2f, 0.2f, 0.2f, 1}},
    };
    for (const auto& c : cases) {
        const Pixel out = runPixel(c.kernel, c.images, c.params);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(out[std::size_t(k)], c.expected[std::size_t(k)], 1e-5f) << c.kernel << " channel " << k;
    }
}

// The planner's record of a pixel: (dx, −dy, code, weight); markers −1 vetoed, −2 kept.
TEST(HealKernels, MasksFromThePlannersRecords) {
    struct Case {
        const char* what;
        Pixel plan;
        float ext;     // zr_heal_extend
        float frozen;  // zr_heal_freeze of that ext
        Pixel map;     // zr_heal_map
    };
    const std::vector<Case> cases = {
        {"unclaimed", {0, 0, 0, 0}, 0, 0, {0, 0, 0, 0}},
        {"donor copy: the map carries the offset", {3, -2, 1, 0.8f}, 0.8f, 0.8f, {0.8f, 3, -2, 0.8f}},
        {"fill", {0, 0, -0.45f, 1}, 1, 1, {1, 0, 0, 1}},
        {"vetoed", {0, 0, 0, -1}, 0, 0, {0, 0, 0, 1}},
        {"kept", {0, 0, 0, -2}, 0, 1, {0, 0, 0, 1}},
        {"a donor's reach with weight 0: no offset", {3, -2, 1, 0}, 0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Pixel ext = runPixel("zr_heal_extend", {{0.9f, 0.1f, 0, 1}, c.plan});
        EXPECT_FLOAT_EQ(ext[0], c.ext) << c.what;
        EXPECT_FLOAT_EQ(runPixel("zr_heal_freeze", {ext, c.plan})[0], c.frozen) << c.what;
        const Pixel map = runPixel("zr_heal_map", {c.plan, ext});
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(map[std::size_t(k)], c.map[std::size_t(k)]) << c.what << " channel " << k;
        // Field lesions count as healed in the field map.
        EXPECT_FLOAT_EQ(runPixel("zr_field_map", {c.plan, ext, {0.6f, 0, 0, 1}, {0, 0, 0, 0.6f}})[0],
                        std::max(c.ext, 0.6f))
            << c.what;
    }
    EXPECT_FLOAT_EQ(runPixel("zr_spot_mask", {{0.8f, 0.8f, 0.8f, 1}, {0, 0, 0, 0}, {0.25f, 0.25f, 0.25f, 1}})[0], 0.6f);
}

TEST(HealKernels, FieldMaskTakesOnlyLesionsTheMarksLeftFree) {
    struct Case {
        const char* what;
        float planWeight, protect, expected;
    };
    for (const Case& c : {Case{"free", 0, 0, 0.7f}, Case{"claimed by a mark", 0.5f, 0, 0},
                          Case{"faint claim", 0.2f, 0, 0.7f}, Case{"kept", -2, 0, 0},
                          Case{"vetoed: a lesion may lie in its reach", -1, 0, 0.7f}, Case{"protected", 0, 1, 0}}) {
        const Pixel out = runPixel(
            "zr_field_mask", {{0.9f, 0, 0.3f, 1}, {0, 0, 0, c.planWeight}, {c.protect, 0, 0, 1}, {2, -1, 1, 0.7f}});
        EXPECT_FLOAT_EQ(out[0], c.expected) << c.what;
        EXPECT_FLOAT_EQ(out[1], 1) << c.what;     // the code
        EXPECT_FLOAT_EQ(out[2], 0.9f) << c.what;  // the probability
    }
    EXPECT_NEAR(runPixel("zr_field_residual", {{0.6f, 0, 0, 1}, {0.65f, 0, 0, 1}})[0], -0.05f, 1e-6f);
}

// The field's dark spots (moles, nostrils) are read against the skin's own lightness spread:
// on skin that varies half as much again as light skin, the darkening a papule leaves on light
// skin's threshold is no dark spot, while a mole still is; a spread below light skin's counts
// as light skin's.
TEST(HealKernels, TheFieldsDarkSpotsFollowTheSkinsLightnessSpread) {
    struct Case {
        const char* what;
        float darkening, spread, expected;
    };
    for (const Case& c : {Case{"a papule's darkening on light skin", 0.11f, 1, 0.5f},
                          Case{"the same on skin of half as much spread again", 0.11f, 1.5f, 0.005f / 0.12f},
                          Case{"a lit cheek's shading", 0.06f, 1, 0},
                          Case{"a mole on skin of half as much spread again", 0.3f, 1.5f, 1},
                          Case{"a spread below light skin's", 0.11f, 0.5f, 0.5f}}) {
        const Pixel blurred = {0.5f, 0.02f, 0.03f, 1}, at = {0.5f - c.darkening, 0.02f, 0.03f, 1};
        EXPECT_NEAR(runPixel("zr_field_dark", {at, blurred}, {2.0f, 0.002f, c.spread})[0], c.expected, 1e-4f)
            << c.what;
    }
}

TEST(HealKernels, BumpsFlattenOnlyWhatPassesTheThresholdAwayFromMarks) {
    struct Case {
        const char* what;
        float lowpass, coarse, weight, frozen, expected;
    };
    const Vector v(0.01f, 0.5f, 0, 0);
    for (const Case& c :
         {Case{"a bump", 0.73f, 0.7f, 1, 0, -0.01f}, Case{"a dip", 0.67f, 0.7f, 1, 0, 0.01f},
          Case{"within the threshold", 0.705f, 0.7f, 1, 0, 0}, Case{"half skin", 0.73f, 0.7f, 0.5f, 0, -0.005f},
          Case{"a spot far beyond the threshold", 0.62f, 0.7f, 1, 0, 0},
          Case{"a mark or kept mole", 0.73f, 0.7f, 1, 1, 0}}) {
        const Pixel out = runPixel(
            "zr_bumps", {{c.lowpass, 0, 0, 1}, {c.coarse, 0, 0, 1}, {c.weight, 0, 0, 1}, {c.frozen, 0, 0, 1}}, {v});
        EXPECT_NEAR(out[0], c.expected, 1e-6f) << c.what;
        EXPECT_EQ(out[1], 0.0f);
        EXPECT_EQ(out[3], 0.0f);
    }
}

TEST(HealKernels, FillMergeTakesTheFinerFillWhereItHadWeight) {
    const Pixel coarse = {0.6f, 0.04f, 0.05f, 0.9f};
    EXPECT_FLOAT_EQ(runPixel("zr_fill_merge", {coarse, {0.7f, 0.05f, 0.06f, 0.5f}})[0], 0.7f);
    EXPECT_FLOAT_EQ(runPixel("zr_fill_merge", {coarse, {0.7f, 0.05f, 0.06f, 0.01f}})[0], 0.6f);
    const Pixel half = runPixel("zr_fill_merge", {coarse, {0.7f, 0.05f, 0.06f, 0.16f}});
    EXPECT_NEAR(half[0], 0.65f, 1e-5f);
    EXPECT_FLOAT_EQ(half[3], 0.9f);
}

// ----- the heal delta -------------------------------------------------------------------------

// No smooth body under a filled pixel: all of its difference from the fill is detail.
const Pixel noShape = {0, 0, 0, 0};

TEST(HealKernels, HealDeltaReplacesTheMarkAndKeepsTexture) {
    const Vector params(1, 0.55f, 0, 0);
    const Pixel fill = {0.7f, 0.045f, 0.05f, 1};
    const Pixel mark = {0.62f, 0.085f, 0.055f, 1};  // darker by 8 L*, redder by 10 a*
    const Pixel fillPlan = {0, 0, -0.45f, 1};

    // A filled mark: nothing of it is left, the mark lying far beyond the texture level.
    Pixel d = runPixel("zr_heal_delta", {mark, fill, mark, mark, {1, 1, 1, 1}, fillPlan, noShape}, {params});
    const float leftL = mark[0] + d[0] - fill[0], leftA = mark[1] + d[1] - fill[1];
    EXPECT_LT(std::abs(leftL), 0.55f * 0.012f + 1e-5f);
    EXPECT_LT(std::abs(leftA), 0.55f * 0.006f + 1e-5f);
    EXPECT_LT(std::abs(leftL), 0.1f * 0.08f);
    EXPECT_FLOAT_EQ(d[3], 1);

    // Fine texture over the fill stays nearly whole under a fill.
    const Pixel grain = {0.703f, 0.046f, 0.05f, 1};
    d = runPixel("zr_heal_delta", {grain, fill, grain, grain, {1, 1, 1, 1}, {0, 0, -0.25f, 1}, noShape},
                 {Vector(1, 1, 0, 0)});
    EXPECT_NEAR(grain[0] + d[0] - fill[0], 0.003f, 0.0002f);

    // A donor copy: the donor's own detail over the fill, the mark gone. Texture passes nearly
    // whole; the donor's own shading (a shadow or fold 4 L* deep in the patch) is held below three
    // texture levels, so it never comes over as a patch.
    auto limited = [](float d, float c) { return d / std::sqrt(1 + (d / c) * (d / c)); };
    const Pixel donor = {0.713f, 0.046f, 0.05f, 1}, donorFill = {0.71f, 0.045f, 0.05f, 1};
    d = runPixel("zr_heal_delta", {mark, fill, donor, donorFill, {1, 1, 1, 1}, {3, 4, 1, 1}, noShape}, {params});
    EXPECT_NEAR(mark[0] + d[0], fill[0] + limited(0.003f, 3 * 0.012f), 1e-5f);
    EXPECT_NEAR(mark[0] + d[0] - fill[0], 0.003f, 0.0001f);
    EXPECT_NEAR(mark[1] + d[1], fill[1] + limited(0.001f, 3 * 0.006f), 1e-5f);
    const Pixel shaded = {0.67f, 0.045f, 0.05f, 1};
    d = runPixel("zr_heal_delta", {mark, fill, shaded, donorFill, {1, 1, 1, 1}, {3, 4, 1, 1}, noShape}, {params});
    EXPECT_NEAR(mark[0] + d[0], fill[0] + limited(-0.04f, 3 * 0.012f), 1e-5f);
    EXPECT_GT(mark[0] + d[0], fill[0] - 3 * 0.012f);

    // A donor from lighter skin is brought to the level of the mark's surroundings.
    d = runPixel(
        "zr_heal_delta",
        {mark, fill, {0.743f, 0.046f, 0.05f, 1}, {0.74f, 0.045f, 0.05f, 1}, {1, 1, 1, 1}, {3, 4, 1, 1}, noShape},
        {params});
    EXPECT_NEAR(mark[0] + d[0], fill[0] + limited(0.003f, 3 * 0.012f), 1e-5f);

    // The skin's texture level (v.z) sets what a fill keeps: detail within it stays whole,
    // detail beyond twice it goes, between the two it fades.
    struct Level {
        float level, detail, kept;
    };
    for (const Level c : {Level{0.006f, 0.005f, 0.005f}, Level{0.006f, 0.013f, 0}, Level{0.02f, 0.013f, 0.013f},
                          Level{0.02f, -0.03f, -0.03f * 0.5f}}) {
        const Pixel skin = {fill[0] + c.detail, fill[1], fill[2], 1};
        d = runPixel("zr_heal_delta", {skin, fill, skin, skin, {1, 1, 1, 1}, fillPlan, noShape},
                     {Vector(1, 1, c.level, 0)});
        EXPECT_NEAR(skin[0] + d[0] - fill[0], c.kept, 1e-5f) << c.level << " " << c.detail;
    }

    // A filled mark on textured skin: the mark's smooth body (the difference from the fill
    // blurred, last input) goes whole and the skin's grain over it stays within the level, in L
    // and in redness; a mark's peak beyond its body, or a body the blur did not catch, goes.
    struct OnMark {
        float bodyL, grainL, shapeL, bodyA, grainA, shapeA, keptL, keptA;
    };
    for (const OnMark c : {OnMark{-0.04f, 0.004f, -0.04f, 0, 0, 0, 0.004f, 0},
                           OnMark{-0.04f, -0.005f, -0.04f, 0.04f, 0.002f, 0.04f, -0.005f, 0.002f},
                           OnMark{0, 0.005f, 0, 0, 0.002f, 0, 0.005f, 0.002f},
                           OnMark{-0.04f, 0.004f, -0.02f, 0.04f, 0.002f, 0.03f, 0, 0},
                           OnMark{-0.04f, 0.004f, 0, 0.04f, 0.002f, 0, 0, 0}}) {
        const Pixel skin = {fill[0] + c.bodyL + c.grainL, fill[1] + c.bodyA + c.grainA, fill[2], 1};
        const Pixel shape = {c.shapeL, c.shapeA, 0, 0};
        d = runPixel("zr_heal_delta", {skin, fill, skin, skin, {1, 1, 1, 1}, fillPlan, shape},
                     {Vector(1, 1, 0.006f, 0)});
        EXPECT_NEAR(skin[0] + d[0] - fill[0], c.keptL, 1e-5f) << c.bodyL << " " << c.shapeL;
        EXPECT_NEAR(skin[1] + d[1] - fill[1], c.keptA, 1e-5f) << c.bodyA << " " << c.shapeA;
    }

    // An untrusted donor (alpha 0) falls back to the fill.
    Pixel untrusted = donor;
    untrusted[3] = 0;
    d = runPixel("zr_heal_delta", {mark, fill, untrusted, donorFill, {1, 1, 1, 1}, {3, 4, 1, 1}, noShape}, {params});
    EXPECT_LT(std::abs(mark[0] + d[0] - fill[0]), 0.0067f);

    // The weight and the amount scale the delta; nothing outside the mask.
    const Pixel full = runPixel("zr_heal_delta", {mark, fill, mark, mark, {1, 1, 1, 1}, fillPlan, noShape}, {params});
    const Pixel half =
        runPixel("zr_heal_delta", {mark, fill, mark, mark, {0.5f, 0.5f, 0.5f, 1}, fillPlan, noShape}, {params});
    const Pixel less = runPixel("zr_heal_delta", {mark, fill, mark, mark, {1, 1, 1, 1}, fillPlan, noShape},
                                {Vector(0.5f, 0.55f, 0, 0)});
    EXPECT_NEAR(half[0], 0.5f * full[0], 1e-6f);
    EXPECT_NEAR(less[0], 0.5f * full[0], 1e-6f);
    EXPECT_FLOAT_EQ(half[3], 0.5f);
    const Pixel outside =
        runPixel("zr_heal_delta", {mark, fill, mark, mark, {0, 0, 0, 1}, {0, 0, 0, -2}, noShape}, {params});
    EXPECT_EQ(outside, (Pixel{0, 0, 0, 0}));
}

TEST(HealKernels, EvennessTakesBackLowContrastBlotchesOnly) {
    const Vector v1(0.004f, 0.01f, 0.07f, 0.11f), v2(1.5f, 2.6f, 0.014f, 1);
    const Pixel flat = {0, 0, 0, 1};  // the excess's broad part (weighted, alpha = weight)
    // The excess carries 0.5 of the L departure at weight k; the rows are departures in L*.
    struct Row {
        float departure;    // L* above the robust reference
        float least, most;  // expected |ΔL| in L*
    };
    const Row rows[] = {
        {0.6f, 0, 0},      // grain and faint shading: the dead zone
        {3, 1.3f, 1.4f},   // a blotch: taken back, within 1.4 L*
        {-3, 1.3f, 1.4f},  // a dark blotch likewise
        {14, 0, 0},        // far beyond a blotch: the face's form stays
    };
    for (const auto& row : rows) {
        const float e = 0.5f * row.departure / 100;
        const Pixel excess = {e, 0, 0, 1};
        const Pixel d = runPixel("zr_even_delta", {excess, flat}, {v1, v2});
        EXPECT_GE(std::abs(d[0]) * 100, row.least - 1e-4f) << row.departure;
        EXPECT_LE(std::abs(d[0]) * 100, row.most + 1e-4f) << row.departure;
        if (std::abs(d[0]) > 0) {
            EXPECT_LT(d[0] * row.departure, 0) << "evenness works against the departure";
        }
        EXPECT_EQ(d[3], 0);
    }
    // A strong colour departure moves a and b by no more than a quarter of the L limit, so the whole
    // correction stays under 2 ΔE.
    const Pixel red = {0.02f * 0.5f, 0.4f * 0.03f, 0.4f * 0.03f, 1};
    const Pixel d = runPixel("zr_even_delta", {red, flat}, {v1, v2});
    EXPECT_LT(std::hypot(100 * d[0], 255 * d[1], 255 * d[2]), 2.0f);
    // Weight 0 (protected or off the skin): nothing.
    EXPECT_EQ(runPixel("zr_even_delta", {{0, 0, 0, 0}, flat}, {v1, v2}), (Pixel{0, 0, 0, 0}));
}

// The halo correction: a ring redder than the skin beyond it loses that redness (a* in units of
// 1/255), its lightness stays. The narrow reference speaks where it was read from enough weight
// (its alpha); the middle of a mark far from its ring, which the narrow blur barely reaches, takes
// the wide one; where neither was read from any weight there is no pull toward a reference shrunk
// to zero.
TEST(HealKernels, HaloTakesBackOnlyRednessItHasAReferenceFor) {
    const Pixel outer = {1, 1, 1, 1}, skin = {0.8f, 0.8f, 0.8f, 1};
    const Pixel noWide = {0.6f, 0.5f / 255.0f, 0.05f, 5e-5f};
    struct HaloCase {
        const char* name;
        Pixel near, beyond, wide;  // blurA, the narrow and the wide reference (alpha: the weight read)
        float da;                  // expected Δa, a* units
    };
    const HaloCase cases[] = {
        {"a ring 3 a* redder", {0.6f, 9 / 255.0f, 0.05f, 1}, {0.6f, 6 / 255.0f, 0.05f, 0.2f}, noWide, -3},
        {"the narrow reference rules where it holds weight",
         {0.6f, 9 / 255.0f, 0.05f, 1},
         {0.6f, 6 / 255.0f, 0.05f, 0.2f},
         {0.6f, 2 / 255.0f, 0.05f, 0.3f},
         -3},
        {"a ring greener than beyond is left", {0.6f, 4 / 255.0f, 0.05f, 1}, {0.6f, 6 / 255.0f, 0.05f, 0.2f}, noWide, 0},
        {"a reference from almost no weight",
         {0.6f, 9 / 255.0f, 0.05f, 1},
         {0.6f, 0.5f / 255.0f, 0.05f, 5e-5f},
         noWide,
         0},
        {"a mark's middle beyond the narrow reach",
         {0.6f, 10 / 255.0f, 0.05f, 1},
         {0.6f, 0.5f / 255.0f, 0.05f, 5e-5f},
         {0.6f, 6 / 255.0f, 0.05f, 0.05f},
         -4},
    };
    for (const auto& c : cases) {
        const Pixel d = runPixel("zr_heal_halo", {c.near, c.beyond, c.wide, outer, skin});
        EXPECT_NEAR(d[1] * 255, c.da, 0.02) << c.name;
        EXPECT_EQ(d[0], 0) << c.name;
    }
}

TEST(HealKernels, FieldDeltaPullsSignificantLesionsToTheirFill) {
    const Pixel delta = {0.01f, 0, 0, 0}, lab = {0.65f, 0.07f, 0.05f, 1}, fieldFill = {0.7f, 0.045f, 0.05f, 1};
    const Pixel any = {0, 0, 0, 1};
    auto run = [&](float grown, float residual, float crowd) {
        return runPixel(
            "zr_field_delta",
            {delta, lab, any, fieldFill, any, {0, 0, 0, 1}, {grown, 0, 0, 1}, {residual, 0, 0, 1}, {crowd, 0, 0, 1}},
            {Vector(1, 0.01f, 0, 0), Vector(0.15f, 0.3f, 0, 0)});
    };
    const Pixel whole = run(1, -0.05f, 0);
    EXPECT_NEAR(whole[0], fieldFill[0] - lab[0], 1e-6f);
    EXPECT_NEAR(whole[1], fieldFill[1] - lab[1], 1e-6f);
    EXPECT_FLOAT_EQ(whole[3], 1);
    // Outside the grown holes the heal delta stays as it was.
    EXPECT_EQ(run(0, -0.05f, 0), delta);
    // Crowded skin takes half of it.
    EXPECT_NEAR(run(1, -0.05f, 1)[0], 0.5f * (fieldFill[0] - lab[0]) + 0.5f * delta[0], 1e-6f);
    // A lesion its fill already matches (in L and a) is left alone.
    const Pixel matched =
        runPixel("zr_field_delta",
                 {delta, fieldFill, any, fieldFill, any, {0, 0, 0, 1}, {1, 0, 0, 1}, {0.005f, 0, 0, 1}, {0, 0, 0, 1}},
                 {Vector(1, 0.01f, 0, 0), Vector(0.15f, 0.3f, 0, 0)});
    EXPECT_EQ(matched, delta);
    // Where the field saw a lesion, a pixel darker and redder than the fill is taken to it even
    // when the blurred residual is small; the grain's light half, lighter and paler than the
    // fill, is left as it is.
    auto inLesion = [&](const Pixel& at) {
        return runPixel(
            "zr_field_delta",
            {{0, 0, 0, 0}, at, any, fieldFill, any, {1, 0, 0.9f, 1}, {1, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
            {Vector(1, 0.01f, 0, 0), Vector(0.15f, 0.3f, 0, 0)});
    };
    const Pixel red = inLesion({0.69f, 0.05f, 0.052f, 1});
    EXPECT_NEAR(red[0], 0.01f, 1e-6f);
    EXPECT_NEAR(red[1], -0.005f, 1e-6f);
    EXPECT_NEAR(red[2], -0.002f, 1e-6f);
    const Pixel light = inLesion({0.71f, 0.04f, 0.048f, 1});
    EXPECT_NEAR(light[0], 0, 1e-6f);
    EXPECT_NEAR(light[1], 0, 1e-6f);
    EXPECT_NEAR(light[2], 0, 1e-6f);
}

// Inside a lesion the lift follows the residual's coarse part (the blurred residual) where it is
// darker than the fill, and its fine part where that is darker: the coarse grain keeps both its
// halves over a healed lesion, a dark core finer than the blur is still lifted, and skin lighter
// than its fill at both scales is left as it is. A head paler than the fill far past the grain
// (three times 2 τ, here 0.03), where the field saw the lesion, comes down to the grain's edge; a
// whitehead kept its white centre when only darker skin was taken.
TEST(HealKernels, FieldDeltaLiftKeepsTheCoarseGrainOfALesion) {
    const Pixel fieldFill = {0.7f, 0.045f, 0.05f, 1}, any = {0, 0, 0, 1};
    struct Case {
        const char* what;
        float coarse, fine;  // the residual's two parts, L
        float lift;
        float probability = 0.9f;  // the field's, at the pixel
    };
    const Case cases[] = {
        {"dark lesion, light grain on it", -0.03f, 0.01f, 0.03f},
        {"dark lesion, dark grain on it", -0.03f, -0.01f, 0.04f},
        {"a dark core finer than the blur", 0, -0.02f, 0.02f},
        {"skin lighter than its fill", 0.01f, 0.01f, 0},
        {"a pale head in a dark lesion", -0.03f, 0.08f, 0.03f - 0.05f},
        {"a pale head where the field saw no lesion", -0.03f, 0.08f, 0.03f, 0},
    };
    for (const Case& c : cases) {
        const Pixel at = {fieldFill[0] + c.coarse + c.fine, fieldFill[1], fieldFill[2], 1};
        const Pixel out = runPixel(
            "zr_field_delta",
            {{0, 0, 0, 0}, at, any, fieldFill, any, {1, 0, c.probability, 1}, {1, 0, 0, 1}, {c.coarse, 0, 0, 1},
             {0, 0, 0, 1}},
            {Vector(1, 0.01f, 0, 0), Vector(0.15f, 0.3f, 0, 0)});
        EXPECT_NEAR(out[0], c.lift, 1e-5f) << c.what;
    }
}

// A planned mark's heal (the delta's weight in alpha) is not traded for the field's: where the
// field's reach spills onto a healed mark, the field only adds the lightness or takes the redness
// the heal left. A red core's field fill is darker than the mark's own fill, so a trade there
// leaves a dark disc. A half-healed rim shares the two; unplanned skin takes the field's.
TEST(HealKernels, FieldDeltaOnlyAddsToAPlannedMarksHeal) {
    const Pixel lab = {0.65f, 0.07f, 0.05f, 1}, fieldFill = {0.68f, 0.045f, 0.05f, 1}, any = {0, 0, 0, 1};
    const float fieldL = fieldFill[0] - lab[0], fieldA = fieldFill[1] - lab[1];  // 0.03, −0.025
    struct Case {
        const char* name;
        float weight, healL, healA;
        float L, a;  // expected
    };
    const Case cases[] = {
        {"healed mark, heal lighter and less red", 1, 0.2f, -0.04f, 0.2f, -0.04f},
        {"healed mark, heal left darkness and redness", 1, 0.01f, -0.01f, fieldL, fieldA},
        {"half-healed rim", 0.5f, 0.2f, -0.04f, 0.5f * (0.2f + fieldL), 0.5f * (-0.04f + fieldA)},
        {"unplanned skin", 0, 0.2f, -0.04f, fieldL, fieldA},
    };
    for (const Case& c : cases) {
        const Pixel out = runPixel(
            "zr_field_delta",
            {{c.healL, c.healA, 0, c.weight}, lab, any, fieldFill, any, {1, 0, 0.9f, 1}, {1, 0, 0, 1},
             {-0.03f, 0, 0, 1}, {0, 0, 0, 1}},
            {Vector(1, 0.01f, 0, 0), Vector(0.15f, 0.3f, 0, 0)});
        EXPECT_NEAR(out[0], c.L, 1e-6f) << c.name;
        EXPECT_NEAR(out[1], c.a, 1e-6f) << c.name;
    }
}

// Within the planned hole a lesion's faint red tail, too faint for the field and for the residual
// gate, is taken to the fill's redness as far as the hole reaches; its darkness waits for the
// gates, so a freckle in the hole keeps its depth.
TEST(HealKernels, FieldDeltaTakesRednessAsFarAsTheHoleReaches) {
    const Pixel fieldFill = {0.7f, 0.045f, 0.05f, 1}, tail = {0.69f, 0.047f, 0.05f, 1}, any = {0, 0, 0, 1};
    for (const float hole : {1.0f, 0.5f, 0.0f}) {
        const Pixel out = runPixel(
            "zr_field_delta",
            {{0, 0, 0, 0}, tail, any, fieldFill, any, {hole, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
            {Vector(1, 0.01f, 0, 0), Vector(0.15f, 0.3f, 0, 0)});
        EXPECT_NEAR(out[1], hole * (fieldFill[1] - tail[1]), 1e-6f) << "hole " << hole;
        EXPECT_NEAR(out[0], 0, 1e-6f) << "hole " << hole;
        EXPECT_NEAR(out[3], hole, 1e-6f) << "hole " << hole;
    }
}

// ----- neighbourhood kernels ------------------------------------------------------------------

TEST(HealKernels, MaxReduceKeepsEveryBlocksMaximum) {
    Grid src(8, 6, {0, 0, 0, 1});
    src.set(5, 4, {0.9f, 0.1f, 0, 1});
    src.set(0, 0, {0.2f, 0.7f, 0, 1});
    const Grid out = runGeneral("zr_max_reduce", Rect(0, 0, 4, 3),
                                [](int, const Rect& r) { return Rect(r.x * 2, r.y * 2, r.width * 2, r.height * 2); },
                                {src.image().clampedToExtent(), 2.0f});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const Pixel p = out.get(x, y);
            const float expected = (x == 2 && y == 2) ? 0.9f : (x == 0 && y == 0 ? 0.2f : 0.0f);
            EXPECT_FLOAT_EQ(p[0], expected) << x << "," << y;
        }
    EXPECT_FLOAT_EQ(out.get(0, 0)[1], 0.7f);
}

// The block maxima of `asHalves` equal those of the same values held as floats, to the bit, for
// each block size, clamped at the edge or transparent past it; with `alsoPlain`, also without
// the vector path.
void expectMaxReducesOfHalvesEqualFloats(const Image& asFloats, const Image& asHalves,
                                         std::initializer_list<int> blocks, bool alsoPlain) {
    const int W = asFloats.extent().width, H = asFloats.extent().height;
    for (int n : blocks)
        for (bool clamped : {false, true}) {
            SCOPED_TRACE("blocks of " + std::to_string(n) + (clamped ? ", clamped" : ", transparent"));
            const Rect extent(0, 0, (W + n - 1) / n, (H + n - 1) / n);
            const imaging::RoiCallback roi = [n](int, const Rect& r) {
                return Rect(r.x * n, r.y * n, r.width * n, r.height * n);
            };
            auto reduce = [&](const Image& source) {
                return runGeneral("zr_max_reduce", extent, roi,
                                  {clamped ? source.clampedToExtent() : source, float(n)});
            };
            const Grid expected = reduce(asFloats);
            const Grid got = reduce(asHalves);
            ASSERT_EQ(expected.rgba.size(), got.rgba.size());
            EXPECT_EQ(std::memcmp(expected.rgba.data(), got.rgba.data(), expected.rgba.size() * sizeof(float)), 0);
            if (!alsoPlain) continue;
            const auto previous = imaging::capSimdLevel(imaging::SimdLevel::plain);
            const Grid plain = reduce(asHalves);
            imaging::capSimdLevel(previous);
            EXPECT_EQ(std::memcmp(expected.rgba.data(), plain.rgba.data(), expected.rgba.size() * sizeof(float)), 0);
        }
}

// A source stored as halves is read where it lies, each pixel converted as it is read; the
// maxima must be those of the same values held as floats, to the bit, with or without the
// vector path, for blocks that tile the source and blocks that run past its edge.
TEST(HealKernels, MaxReduceOfStoredHalvesEqualsTheSameValuesAsFloats) {
    constexpr int W = 23, H = 17;
    std::vector<float> values(4 * std::size_t(W) * H);
    auto halves = std::make_shared<std::vector<std::uint16_t>>(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Signed values, zeros of both signs, subnormal halves, infinities and NaNs among them.
        const int k = int((i * 7919) % 263);
        const float v = k == 7        ? std::numeric_limits<float>::infinity()
                        : k == 11     ? -std::numeric_limits<float>::infinity()
                        : k == 13     ? std::numeric_limits<float>::quiet_NaN()
                        : k % 29 == 0 ? -0.0f
                        : k % 17 == 0 ? (k % 2 ? -3e-6f : 3e-6f) * float(k)
                                      : float(k) / 41.0f - 3.1f;
        (*halves)[i] = imaging::floatToHalf(v);
        values[i] = imaging::halfToFloat((*halves)[i]);
    }
    const Image asFloats = Image::fromRGBAf(values, W, H);
    const Image asHalves = Image::fromMemory(halves->data(), W, H, std::size_t(W) * 8,
                                             {imaging::SampleType::F16, imaging::ChannelLayout::RGBA}, halves);
    expectMaxReducesOfHalvesEqualFloats(asFloats, asHalves, {1, 2, 3, 5}, true);
}

// A source stored as one or two halves a pixel (a reduced mark map) is read where it lies too:
// the maxima must be those of the float copy, to the bit, over blocks that tile the source and
// blocks that run past its edge, clamped or not.
TEST(HealKernels, MaxReduceOfNarrowHalvesEqualsTheSameValuesAsFloats) {
    constexpr int W = 23, H = 17;
    for (const int channels : {1, 2}) {
        std::vector<float> values(4 * std::size_t(W) * H);
        auto halves = std::make_shared<std::vector<std::uint16_t>>(std::size_t(channels) * W * H);
        for (std::size_t p = 0; p < std::size_t(W) * H; ++p) {
            for (int c = 0; c < channels; ++c) {
                const std::size_t i = std::size_t(channels) * p + std::size_t(c);
                const int k = int((i * 7919) % 263);
                const float v = k == 13 ? std::numeric_limits<float>::quiet_NaN()
                                : k % 29 == 0 ? -0.0f
                                              : float(k) / 41.0f - 3.1f;
                (*halves)[i] = imaging::floatToHalf(v);
                values[4 * p + std::size_t(c)] = imaging::halfToFloat((*halves)[i]);
            }
            values[4 * p + 3] = 1.0f;
        }
        const Image asFloats = Image::fromRGBAf(values, W, H);
        const Image asHalves =
            Image::fromMemory(halves->data(), W, H, std::size_t(W) * 2 * std::size_t(channels),
                              {imaging::SampleType::F16, channels == 1 ? imaging::ChannelLayout::R
                                                                       : imaging::ChannelLayout::RG},
                              halves);
        SCOPED_TRACE(std::to_string(channels) + " channels");
        expectMaxReducesOfHalvesEqualFloats(asFloats, asHalves, {2, 3, 8}, false);
    }
}

// The coarse marks' block maxima at the coarse grid must be, to the bit, those of the coarse map
// stretched to the full size (edges repeated at both sizes) and reduced back: full sizes that are
// and are not multiples of the factor, and factors of a coarse level's range, read over the
// region the kernel's own rule asks for.
TEST(HealKernels, StretchMaxReduceEqualsTheBlockMaximaOfTheStretchedCopy) {
    struct Case {
        int fullWidth, fullHeight, factor;
    };
    for (const Case c : {Case{26, 18, 2}, Case{27, 19, 2}, Case{29, 22, 4}, Case{61, 35, 8}, Case{17, 9, 8}}) {
        const int lw = (c.fullWidth + c.factor / 2) / c.factor, lh = (c.fullHeight + c.factor / 2) / c.factor;
        SCOPED_TRACE(std::to_string(c.fullWidth) + "x" + std::to_string(c.fullHeight) + " by " +
                     std::to_string(c.factor));
        Grid coarse(lw, lh);
        for (int y = 0; y < lh; ++y)
            for (int x = 0; x < lw; ++x) {
                // Marks found for sure, faintly and not at all, as the explained map holds them.
                const int k = (x * 37 + y * 91) % 11;
                const float e = k < 4 ? 0.0f : k == 10 ? 1.0f : float(k) / 13.0f;
                coarse.set(x, y, {e, e, e, 1});
            }
        const Rect full(0, 0, c.fullWidth, c.fullHeight), reduced(0, 0, lw, lh);
        const imaging::Affine map = imaging::Affine::translation(-0.0, -0.0)
                                        .concatenated(imaging::Affine::scale(double(c.fullWidth) / lw,
                                                                             double(c.fullHeight) / lh))
                                        .concatenated(imaging::Affine::translation(0.0, 0.0));
        const Image stretched = coarse.image().clampedToExtent().transformed(map).cropped(full);
        const int n = c.factor;
        const Grid expected = runGeneral(
            "zr_max_reduce", reduced,
            [n](int, const Rect& r) { return Rect(r.x * n, r.y * n, r.width * n, r.height * n); },
            {stretched.clampedToExtent(), float(n)});
        const std::vector<Argument> arguments = {
            coarse.image().clampedToExtent(), float(n),
            Vector(float(c.fullWidth), float(c.fullHeight), float(lw), float(lh))};
        const KernelEntry* entry = KernelRegistry::builtIn().find("zr_stretch_max_reduce");
        ASSERT_TRUE(entry && entry->region);
        const Grid direct = runGeneral("zr_stretch_max_reduce", reduced, entry->region(arguments), arguments);
        ASSERT_EQ(expected.rgba.size(), direct.rgba.size());
        EXPECT_EQ(std::memcmp(expected.rgba.data(), direct.rgba.data(), expected.rgba.size() * sizeof(float)), 0);
        // The stretch reaches past the coarse pixels' centres: some block holds more than its own pixel.
        bool reached = false;
        for (int y = 0; y < lh; ++y)
            for (int x = 0; x < lw; ++x) reached = reached || direct.get(x, y)[0] > coarse.get(x, y)[0];
        EXPECT_TRUE(reached);
    }
}

// The blob score reads its skin weight where it lies (float rows, or halves of four, two or one
// channels a pixel). The weight enters pixel by pixel, so each score must be, to the bit, the one
// a weight of that pixel's value everywhere gives: weights below, on and above the skin gate's
// ramp and beyond it (zeros of both signs, subnormal, negative, infinite, NaN), over an odd-sized
// tile, and from a weight image that ends inside the tile (transparent past its edge).
TEST(HealKernels, BlobScoreReadsItsWeightWhereItLiesPixelByPixel) {
    constexpr int N = 45;
    Grid lowpass(N, N);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            // Dark, red and brown marks of a few sizes over skin.
            const float dx = float(x % 15) - 7.0f, dy = float(y % 15) - 7.0f, r2 = dx * dx + dy * dy;
            const float mark = std::exp(-r2 / float(2 + (x / 15 + y / 15) % 3));
            lowpass.set(x, y,
                        {0.7f - 0.06f * mark, 0.045f + 0.02f * mark * float((x / 15) % 2), 0.05f + 0.01f * mark, 1});
        }
    const Grid g1 = gaussian(lowpass, 1.5), g2 = gaussian(lowpass, 3);
    const float bD = 2;
    const float m0 = 1.5f * bD + 2, m1 = 6.8f * bD + 2;
    auto roi = [m0, m1](int i, const Rect& r) {
        return i == 0 ? r.insetBy(-m0, -m0) : i == 1 ? r.insetBy(-m1, -m1) : r;
    };
    const Rect extent(0, 0, N, N);
    auto score = [&](const Image& weight) {
        auto flat = [&](float v) { return Image::constant(v, v, v, 1).cropped(extent); };
        return runGeneral(
            "zr_blob_score", extent, roi,
            {g1.image().clampedToExtent(), g2.image().clampedToExtent(), weight, flat(1),
             Image::constant(0, 0.3f, 0, 0).cropped(extent), flat(0.1f), Vector(0.003f, 0.0015f, 0.0018f, 2),
             Vector(0.8f, 1, 1, 1), Vector(2.5f, 4.3f, 6, 2), Vector(0.004f, 0.12f, 0.19f, 2), bD});
    };
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> weights = {
        0.8f,    0.0f,  -0.0f, 1e-6f, -0.3f, 0.1f, 0.17f,
        0.2234f, 0.35f, 1.0f,  0.9f,  inf,   -inf, std::numeric_limits<float>::quiet_NaN(),
        0.3f,    2.5f};
    // Each weight's scores everywhere, from a constant weight.
    std::vector<Grid> constant;
    for (float w : weights) {
        const float held = imaging::halfToFloat(imaging::floatToHalf(w));
        constant.push_back(score(Image::constant(held, 0.5f, 0, 1).cropped(extent)));
    }
    const Grid transparent = score(Image::constant(0, 0, 0, 0).cropped(extent));
    for (int width : {N, N - 4})
        for (int channels : {0, 4, 2, 1}) {
            SCOPED_TRACE(channels == 0 ? "floats" : std::to_string(channels) + " halves a pixel");
            SCOPED_TRACE("weight image " + std::to_string(width) + " wide");
            const std::size_t stored = channels == 0 ? 4 : std::size_t(channels);
            const auto halves = std::make_shared<std::vector<std::uint16_t>>(stored * std::size_t(width) * N);
            std::vector<float> floats(4 * std::size_t(width) * N);
            auto weightIndex = [&](int x, int y) { return std::size_t(3 * x + 7 * y) % weights.size(); };
            for (int y = 0; y < N; ++y)
                for (int x = 0; x < width; ++x) {
                    // Rows from the top.
                    const std::size_t i = std::size_t(N - 1 - y) * std::size_t(width) + std::size_t(x);
                    const std::uint16_t w = imaging::floatToHalf(weights[weightIndex(x, y)]);
                    for (std::size_t c = 0; c < stored; ++c)
                        (*halves)[stored * i + c] = c == 0 ? w : imaging::floatToHalf(c == 3 ? 1.0f : 0.5f);
                    floats[4 * i] = imaging::halfToFloat(w);
                    floats[4 * i + 1] = 0.5f;
                    floats[4 * i + 3] = 1;
                }
            const imaging::ChannelLayout layout = channels == 2   ? imaging::ChannelLayout::RG
                                                  : channels == 1 ? imaging::ChannelLayout::R
                                                                  : imaging::ChannelLayout::RGBA;
            const Grid got = score(channels == 0 ? Image::fromRGBAf(floats, width, N)
                                                 : Image::fromMemory(halves->data(), width, N, 2 * stored * std::size_t(width),
                                                                     {imaging::SampleType::F16, layout}, halves));
            int wrong = 0;
            for (int y = 0; y < N; ++y)
                for (int x = 0; x < N; ++x) {
                    const Grid& alone = x < width ? constant[weightIndex(x, y)] : transparent;
                    wrong += std::memcmp(got.at(x, y), alone.at(x, y), 4 * sizeof(float)) != 0;
                }
            EXPECT_EQ(wrong, 0);
        }
    // The fixture reaches the gate: the weights' scores differ.
    EXPECT_NE(std::memcmp(constant[0].rgba.data(), constant[1].rgba.data(), constant[0].rgba.size() * sizeof(float)), 0);
    EXPECT_TRUE(std::any_of(constant[0].rgba.begin(), constant[0].rgba.end(), [](float v) { return v > 0.05f; }));
}

// A filled hole (radius 4) on skin of L 0.6 whose fill is the ring's mean: a dark line (L 0.5,
// three pixels wide) through it along either axis or a diagonal marks a fold, and the line's
// lightness is carried through the hole (the fill 0.58 less what it lacks there); plain skin, a
// one-sided shadow (the line's ends disagree), a donor-healed hole and a pixel outside the hole
// do not. Off a line the hole carries the skin its agreeing ends see: the shadow's side, whose
// ends disagree, hardly counts. A line that is no skin where it leaves the hole (a glasses frame)
// is a line, but what is carried is the skin round it. A line along the edge between brighter
// and darker skin (a frame's shadow) is no fold: across it the ends disagree by more than the
// line stands out.
TEST(HealKernels, FoldIsFoundWhereALineRunsThroughAFilledHole) {
    constexpr int kSize = 25, kCentre = 12;
    enum class Skin { plain, horizontalLine, diagonalLine, shadowOnOneSide, lineOnAnEdge };
    struct Case {
        const char* what;
        Skin skin;
        float planCode;
        int x, y;  // the pixel read
        bool fold;
        float carried;  // what the fill lacks in L there
        bool lineOffSkin = false;
    };
    const Case cases[] = {
        {"plain skin", Skin::plain, -0.25f, kCentre, kCentre, false, 0.0f},
        {"a line along x", Skin::horizontalLine, -0.25f, kCentre, kCentre, true, -0.08f},
        {"a line along x, off the centre", Skin::horizontalLine, -0.25f, kCentre + 2, kCentre + 1, true, -0.08f},
        {"a diagonal line", Skin::diagonalLine, -0.25f, kCentre, kCentre, true, -0.08f},
        {"a shadow on one side", Skin::shadowOnOneSide, -0.25f, kCentre, kCentre, false, 0.02f},
        {"a line, healed by a donor", Skin::horizontalLine, 1.0f, kCentre, kCentre, false, 0.0f},
        {"a line, outside the hole", Skin::horizontalLine, -0.25f, 2, kCentre, false, 0.0f},
        {"a line of no skin", Skin::horizontalLine, -0.25f, kCentre, kCentre, true, 0.02f, true},
        {"a line along the edge of a darker area", Skin::lineOnAnEdge, -0.25f, kCentre, kCentre, false, -0.08f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The hole's second channel: the skin weight.
        Grid lab(kSize, kSize, {0.6f, 0, 0, 1}), hole(kSize, kSize, {0, 1, 0, 1}), plan(kSize, kSize, {0, 0, 0, 0});
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const int dx = x - kCentre, dy = y - kCentre;
                const bool dark = (c.skin == Skin::horizontalLine && std::abs(dy) <= 1) ||
                                  (c.skin == Skin::diagonalLine && std::abs(dx - dy) <= 1) ||
                                  (c.skin == Skin::shadowOnOneSide && dx < -5);
                if (dark) lab.set(x, y, {0.5f, 0, 0, 1});
                if (c.skin == Skin::lineOnAnEdge) lab.set(x, y, {dy < 0 ? 0.7f : dy > 0 ? 0.46f : 0.5f, 0, 0, 1});
                if (dark && c.lineOffSkin) hole.set(x, y, {0, 0, 0, 1});
                if (dx * dx + dy * dy <= 16) {
                    hole.set(x, y, {1, 1, 1, 1});
                    plan.set(x, y, {0, 0, c.planCode, 1});
                }
            }
        // The ring's mean: a line crossing it darkens a little of it.
        const Grid fill(kSize, kSize, {c.skin == Skin::plain ? 0.6f : 0.58f, 0, 0, 1});
        const Grid out = runGeneral("zr_heal_fold", Rect(0, 0, kSize, kSize), grownBy(20),
                                    {lab.image().clampedToExtent(), fill.image(), hole.image().clampedToExtent(),
                                     plan.image().clampedToExtent(), 8.0f});
        EXPECT_FLOAT_EQ(out.get(c.x, c.y)[3], c.fold ? 1.0f : 0.0f);
        EXPECT_NEAR(out.get(c.x, c.y)[0], c.carried, 0.001f);
    }
}

TEST(HealKernels, EncloseTurnsLesionHolesRingedBySkinIntoSkin) {
    // Skin 0.8 everywhere but a hole of radius 3 (a lesion) and, at the right, a bay open to a
    // skinless border.
    const int W = 40, H = 20;
    Grid skin(W, H, {0.8f, 0.8f, 0.8f, 1}), grown(W, H, {0, 0, 0, 1}), lab(W, H, {0.7f, 0.045f, 0.05f, 1});
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (std::hypot(x - 10, y - 10) <= 3) skin.set(x, y, {0.05f, 0.05f, 0.05f, 1});
            if (x >= 28) skin.set(x, y, {0, 0, 0, 1});                                             // no skin at all
            if (x >= 24 && x < 28 && y >= 8 && y <= 12) skin.set(x, y, {0.05f, 0.05f, 0.05f, 1});  // a bay
            if (std::hypot(x - 10, y - 10) <= 4 || (x >= 23 && x < 29 && y >= 7 && y <= 13))
                grown.set(x, y, {1, 1, 1, 1});
        }
    const float r = 6;
    auto roi = [r](int i, const Rect& rect) { return i == 0 ? rect.insetBy(-(2 + r), -(2 + r)) : rect; };
    const Image zones = Image::constant(0, 0, 0, 0).cropped(Rect(0, 0, W, H));
    const Grid out = runGeneral("zr_heal_enclose", Rect(0, 0, W, H), roi,
                                {skin.image().clampedToExtent(), grown.image(), lab.image(), lab.image(), zones, r});
    EXPECT_NEAR(out.get(10, 10)[0], 0.8f, 1e-6f);   // the hole is skin again
    EXPECT_NEAR(out.get(2, 2)[0], 0.8f, 1e-6f);     // open skin unchanged
    EXPECT_NEAR(out.get(26, 10)[0], 0.05f, 1e-6f);  // the bay stays open
    EXPECT_NEAR(out.get(34, 10)[0], 0.0f, 1e-6f);

    // A hole far darker than the skin around it (a nostril, hair) stays out.
    Grid dark = lab;
    for (int y = 6; y <= 14; ++y)
        for (int x = 6; x <= 14; ++x) dark.set(x, y, {0.2f, 0.02f, 0.02f, 1});
    const Grid out2 = runGeneral("zr_heal_enclose", Rect(0, 0, W, H), roi,
                                 {skin.image().clampedToExtent(), grown.image(), dark.image(), lab.image(), zones, r});
    EXPECT_NEAR(out2.get(10, 10)[0], 0.05f, 1e-6f);
}

TEST(HealKernels, SeamClosesOnePixelGapsAndKeepsTheInside) {
    Grid map(12, 12, {0, 0, 0, 0});
    for (int y = 2; y < 10; ++y)
        for (int x = 2; x < 10; ++x)
            if (x != 6) map.set(x, y, {1, 0, 0, 1});
    const Grid out = runGeneral("zr_heal_seam", Rect(0, 0, 12, 12), grownBy(2), {map.image().clampedToExtent()});
    EXPECT_FLOAT_EQ(out.get(4, 6)[0], 1.0f);
    EXPECT_GT(out.get(6, 6)[0], 0.75f);  // the gap
    EXPECT_GT(out.get(1, 6)[3], 0.0f);   // a soft rim outside
    EXPECT_FLOAT_EQ(out.get(0, 0)[0], 0.04f);

    // Donor offsets are never blended: each pixel takes the offset of the most healed pixel
    // within two, its own on a tie, so two marks healed from different donors keep theirs.
    Grid donors(12, 12, {0, 0, 0, 0});
    for (int y = 2; y < 10; ++y)
        for (int x = 2; x < 10; ++x) donors.set(x, y, x < 6 ? Pixel{1, 5, -3, 1} : Pixel{0.6f, -4, 2, 0.6f});
    const Grid seams = runGeneral("zr_heal_seam", Rect(0, 0, 12, 12), grownBy(2), {donors.image().clampedToExtent()});
    EXPECT_EQ(seams.get(3, 5)[1], 5.0f);
    EXPECT_EQ(seams.get(7, 5)[1], 5.0f);  // within two of the stronger mark
    EXPECT_EQ(seams.get(8, 5)[1], -4.0f);
    EXPECT_EQ(seams.get(8, 5)[2], 2.0f);
    EXPECT_EQ(seams.get(11, 5)[1], -4.0f);  // the rim outside takes its mark's offset
    EXPECT_EQ(seams.get(0, 0)[1], 5.0f);
}

// The vector path of the processor at hand gives the plain path's seams bit for bit, on a map
// of strengths with ties and offsets of every sign, a width that leaves pixels over.
TEST(HealKernels, SeamIsTheSameOnEveryPath) {
    const int W = 23, H = 9;
    Grid map(W, H);
    std::uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float strength = std::floor(4 * next()) / 4;  // four levels: ties among the strongest
            map.set(x, y, {strength, std::round(40 * next() - 20), std::round(40 * next() - 20), next()});
        }
    const Grid best = runGeneral("zr_heal_seam", Rect(0, 0, W, H), grownBy(2), {map.image().clampedToExtent()});
    const auto previous = imaging::capSimdLevel(imaging::SimdLevel::plain);
    const Grid plain = runGeneral("zr_heal_seam", Rect(0, 0, W, H), grownBy(2), {map.image().clampedToExtent()});
    imaging::capSimdLevel(previous);
    ASSERT_EQ(best.rgba.size(), plain.rgba.size());
    EXPECT_EQ(std::memcmp(best.rgba.data(), plain.rgba.data(), best.rgba.size() * sizeof(float)), 0);
}

TEST(HealKernels, DonorCopiesFromTheRecordedOffsetYUp) {
    const int W = 16, H = 12;
    Grid lab(W, H), plan(W, H, {0, 0, 0, 0}), ext(W, H, {0, 0, 0, 1});
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) lab.set(x, y, {float(x) / 100, float(y) / 100, 0.05f, 1});
    plan.set(3, 3, {5, 4, 1, 1});       // donor at (8, 7): 4 rows above
    plan.set(4, 3, {2, 0, 1, 1});       // donor at (6, 3), itself inside the heal mask
    plan.set(5, 3, {0, 0, -0.45f, 1});  // a fill: no copy
    ext.set(6, 3, {1, 1, 1, 1});
    const double margin = 2 + std::hypot(5, 4);
    auto roi = [margin](int i, const Rect& r) { return i == 1 ? r : r.insetBy(-margin, -margin); };
    const Grid out = runGeneral("zr_heal_donor", Rect(0, 0, W, H), roi,
                                {lab.image().clampedToExtent(), plan.image(), ext.image().clampedToExtent()});
    EXPECT_EQ(out.get(3, 3), (Pixel{0.08f, 0.07f, 0.05f, 1}));
    EXPECT_EQ(out.get(4, 3), (Pixel{0.04f, 0.03f, 0.05f, 0}));
    EXPECT_EQ(out.get(5, 3), (Pixel{0.05f, 0.03f, 0.05f, 1}));
    EXPECT_EQ(out.get(10, 9), (Pixel{0.10f, 0.09f, 0.05f, 1}));
    EXPECT_FLOAT_EQ(runPixel("zr_heal_weight", {{0.8f, 0, 0, 1}, out.get(4, 3)})[0], 0.0f);
    EXPECT_FLOAT_EQ(runPixel("zr_heal_weight", {{0.8f, 0, 0, 1}, out.get(3, 3)})[0], 0.8f);
}

// ----- the blob score -------------------------------------------------------------------------

struct Blob {
    enum Shape { gaussian, disc, line, dash, edge } shape = gaussian;
    float size = 3;  // sigma, disc radius or line sigma, level pixels
    float dL = 0, dA = 0, dB = 0;
    float x = 0, y = 0;  // off the level's centre, level pixels
};

struct Score {
    float heal, keep, shape = 0;
};

// Scores the centre of a 64 × 64 level whose lowpass holds one planted blob on flat skin, at
// level sigma s = 3 (τL 0.003, τA 0.0015, τB 0.0018 unless given), defaults for sensitivity 0.55 and redness 0.65.
// Blobs are added into one lowpass; crest is the form-line map under the whole level; tilt is
// the skin's shading, a lightness slope per level pixel across it; warmTilt a b slope the same way;
// ringIndex the level its ring is against the face (a small face's finest level reads as coarser).
Score scoreBlobs(const std::vector<Blob>& blobs, bool keepMoles, bool keepFreckles, float prev = 0, float weight = 0.8f,
                 float index = 0, float crest = 0, float tilt = 0, float tauB = 0.0018f, float warmTilt = 0,
                 float ringIndex = 0, float skinL = 0.7f, float tauL = 0.003f, float localMod = 1);

Score scoreBlob(const Blob& blob, bool keepMoles, bool keepFreckles, float prev = 0, float weight = 0.8f,
                float index = 0) {
    return scoreBlobs({blob}, keepMoles, keepFreckles, prev, weight, index);
}

Score scoreBlobs(const std::vector<Blob>& blobs, bool keepMoles, bool keepFreckles, float prev, float weight,
                 float index, float crest, float tilt, float tauB, float warmTilt, float ringIndex, float skinL,
                 float tauL, float localMod) {
    const int N = 64;
    const float s = 3, bD = std::max(1.0f, 0.85f * s);
    Grid lowpass(N, N);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const float dx = float(x) + 0.5f - 32, dy = float(y) + 0.5f - 32;
            float L = skinL + tilt * dx, A = 0.045f, B = 0.05f + warmTilt * dx;
            for (const Blob& blob : blobs) {
                const float bx = dx - blob.x, by = dy - blob.y, bd = std::hypot(bx, by);
                float w = 0;
                switch (blob.shape) {
                    case Blob::gaussian:
                        w = std::exp(-0.5f * bd * bd / (blob.size * blob.size));
                        break;
                    case Blob::disc:
                        w = bd <= blob.size ? 1.0f : 0.0f;
                        break;
                    case Blob::line:
                        w = std::exp(-0.5f * bx * bx / (blob.size * blob.size));
                        break;
                    case Blob::dash:  // three times as long (up the level) as it is wide
                        w = std::exp(-0.5f * (bx * bx + by * by / 9) / (blob.size * blob.size));
                        break;
                    case Blob::edge:  // a shading edge up the level: full change left of it, over about 2 size
                        w = 0.5f * (1.0f - std::tanh(bx / blob.size));
                        break;
                }
                L += w * blob.dL, A += w * blob.dA, B += w * blob.dB;
            }
            lowpass.set(x, y, {L, A, B, 1});
        }
    const Grid g1 = gaussian(lowpass, s), g2 = gaussian(lowpass, 2 * s);
    const Rect extent(0, 0, N, N);
    auto flat = [&](float v) { return Image::constant(v, v, v, 1).cropped(extent); };
    const float sens = 0.55f, a = 3.4f - 1.8f * sens, b = a + 1.8f, boost = 1 + 0.22f * std::max(0.0f, 5 - index) / 5;
    const float m0 = 1.5f * bD + 2, m1 = 3.4f * bD + 2;
    auto roi = [m0, m1](int i, const Rect& r) {
        return i == 0 ? r.insetBy(-m0, -m0) : i == 1 ? r.insetBy(-m1, -m1) : r;
    };
    const Grid out = runGeneral(
        "zr_blob_score", extent, roi,
        {g1.image().clampedToExtent(), g2.image().clampedToExtent(),
         Image::constant(weight, weight, 1, 1).cropped(extent), flat(localMod),
         Image::constant(0, crest, 0, 0).cropped(extent), flat(prev), Vector(tauL, 0.0015f, tauB, index),
         Vector(1.25f * 0.65f, 1, keepMoles ? 1.0f : 0.0f, keepFreckles ? 1.0f : 0.0f),
         Vector(a * boost, b * boost, 6, 2),
         Vector(0.0062f - 0.0034f * sens, keepMoles ? 0.12f : 0.2f, keepMoles ? 0.19f : 0.3f, ringIndex), bD});
    const Pixel p = out.get(31, 31);
    return {p[0], p[2], p[3]};
}

// The lesion field's probability at one pixel of open skin where a blob stands, for a mark
// (dL darker, dA redder) against its background, read with the skin's own spreads (τL, τA) at
// the default thresholds: on darker skin a papule darkens far more than it reddens, and its red
// explains that darkening; darkening beyond what its red explains stays pigment.
TEST(HealKernels, TheLesionFieldReadsAPapulesDarkeningByTheSkinsOwnSpreads) {
    struct Case {
        const char* what;
        float tauL, tauA, dL, dA;
        bool lesion;
    };
    const std::vector<Case> cases = {
        {"a papule on darker skin", 0.013f, 0.0018f, 0.10f, 0.016f, true},
        {"a faint papule on darker skin", 0.013f, 0.0018f, 0.05f, 0.008f, true},
        {"a pimple on light skin", 0.015f, 0.0032f, 0.06f, 0.047f, true},
        {"darker than its red explains", 0.013f, 0.0018f, 0.20f, 0.016f, false},
        {"a mole with a little red", 0.013f, 0.0018f, 0.30f, 0.03f, false},
    };
    // The field's thresholds at the default heal settings: (t0, t0 + 2.4, floor, 2.6 floor).
    const Vector thresholds(2.41f, 4.81f, 0.0048f, 0.0125f);
    for (const auto& c : cases) {
        const Pixel bg{0.4f, 0.05f, 0.05f, 1}, mark{0.4f - c.dL, 0.05f + c.dA, 0.05f, 1};
        const Pixel out = runPixel(
            "zr_field_prob", {mark, mark, bg, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 0, 1}},
            {Vector(c.tauL, c.tauA, c.tauL, c.tauA), thresholds, Vector(0, 0, 0, 0), Vector(0, 0.01f, 0, 0.008f)});
        EXPECT_EQ(out[0] > 0.5f, c.lesion) << c.what << ": " << out[0];
    }
}

TEST(HealKernels, BlobScoreFindsRoundMarksAndTellsWhatToKeep) {
    struct Case {
        const char* what;
        Blob blob;
        bool keepMoles, keepFreckles;
        bool healed, kept;
    };
    const Blob pimple{Blob::gaussian, 3, -0.08f, 0.045f, 0.01f};
    const Blob mole{Blob::disc, 4.5f, -0.27f, 0.006f, 0};
    const Blob freckle{Blob::gaussian, 3, -0.06f, 0.006f, 0.016f};
    const std::vector<Case> cases = {
        {"a pimple", pimple, true, true, true, false},
        {"a flat red mark", {Blob::gaussian, 3, -0.03f, 0.03f, 0.005f}, true, true, true, false},
        {"a hair across the level", {Blob::line, 1.5f, -0.1f, 0, 0}, true, true, false, false},
        {"a mole kept", mole, true, true, false, true},
        {"a mole healed when moles are not kept", mole, false, false, true, false},
        {"a freckle kept", freckle, false, true, false, true},
        {"a freckle healed when freckles are not kept", freckle, true, false, true, false},
        {"clean skin", {Blob::gaussian, 3, 0, 0, 0}, true, true, false, false},
        {"below the amplitude floor", {Blob::gaussian, 3, -0.006f, 0, 0}, true, true, false, false},
        {"a light spot", {Blob::gaussian, 3, 0.08f, 0, 0}, true, true, false, false},
        // Dusky marks on darker skin lose warmth as they darken: the two together find them.
        {"an ashen mark, darker and cooler", {Blob::gaussian, 3, -0.025f, -0.01f, -0.01f}, true, true, true, false},
        {"a grey mark as dark", {Blob::gaussian, 3, -0.025f, 0, 0}, true, true, false, false},
        {"an ashen line across the level", {Blob::line, 1.5f, -0.025f, -0.01f, -0.01f}, true, true, false, false},
    };
    for (const auto& c : cases) {
        const Score score = scoreBlob(c.blob, c.keepMoles, c.keepFreckles);
        EXPECT_EQ(score.heal > 0.5f, c.healed) << c.what << ": heal " << score.heal;
        EXPECT_EQ(score.keep > 0.5f, c.kept) << c.what << ": keep " << score.keep;
    }
    // Explained at a finer level, or off the skin: nothing is healed again.
    EXPECT_EQ(scoreBlob(pimple, true, true, 1).heal, 0.0f);
    EXPECT_EQ(scoreBlob(pimple, true, true, 0, 0.05f).heal, 0.0f);
    // A mole that a finer level took for a blemish is still kept by the level that sees it whole.
    const Score explainedMole = scoreBlob(mole, true, true, 1);
    EXPECT_EQ(explainedMole.heal, 0.0f);
    EXPECT_GT(explainedMole.keep, 0.5f);
    EXPECT_EQ(scoreBlob(mole, true, true, 0, 0.05f).keep, 0.0f);
}

// Darker skin moves less lightness for the same mark: a faint mark on smooth skin, well above
// the skin's grain, is healed on skin of L 0.15 and stays under the amplitude floor on skin of
// L 0.7.
TEST(HealKernels, BlobScoreAmplitudeFloorFollowsTheSkinsLightness) {
    const std::vector<Blob> faint = {{Blob::gaussian, 3, -0.012f, 0, 0}};
    auto heal = [&](float skinL) {
        return scoreBlobs(faint, true, true, 0, 0.8f, 0, 0, 0, 0.0018f, 0, 0, skinL, 0.0008f).heal;
    };
    EXPECT_GT(heal(0.15f), 0.5f);
    EXPECT_LT(heal(0.7f), 0.1f);
}

// A grey pore of rough skin's grain, off the ring's centre.
Blob pore(float x, float y) { return Blob{Blob::gaussian, 2, -0.04f, 0, 0, x, y}; }

// A faint brown mark among grey pores on two sides of its ring: its lightness alone is no round
// mark.
std::vector<Blob> faintPigmentAmongPores() {
    return {Blob{Blob::gaussian, 3, -0.03f, 0, 0.02f}, pore(10, 0), pore(-10, 0)};
}

// A faint brown line: no mark, however warm the skin round it.
const Blob brownLine{Blob::line, 1.5f, -0.03f, 0, 0.02f};

TEST(HealKernels, BlobScoreFindsARedMarkOnACreaseByItsRedness) {
    // A fold darker than any blemish runs through a pimple's redness: in lightness the mark is a
    // line, in redness a round spot. Off the form lines the line rules; on one, the redness does.
    const Blob fold{Blob::line, 1.5f, -0.12f, 0, 0};
    const Blob redness{Blob::gaussian, 3, -0.01f, 0.03f, 0.003f};
    EXPECT_LT(scoreBlobs({fold, redness}, true, true, 0, 0.8f, 0, 0).heal, 0.5f);
    const Score onCrease = scoreBlobs({fold, redness}, true, true, 0, 0.8f, 0, 1);
    EXPECT_GT(onCrease.heal, 0.5f * (1 - 0.35f));
    EXPECT_LT(onCrease.keep, 0.5f);
    // The fold alone is no mark there.
    EXPECT_LT(scoreBlobs({fold}, true, true, 0, 0.8f, 0, 1).heal, 0.1f);
}

TEST(HealKernels, BlobScoreFindsAFaintBrownMarkOnShadedSkin) {
    // A faint brown mark (ΔL* about −2, Δb* about +5) at a level that sees marks of its size, on
    // skin whose shading tilts the ring more than the mark deepens it: the brown term finds it
    // once the tilt is taken out. A red mark as faint is not brown, and shading alone is no mark.
    struct Case {
        const char* what;
        std::vector<Blob> blobs;
        float tilt;
        bool healed;
    };
    const Blob brown{Blob::gaussian, 3, -0.02f, 0, 0.02f};
    const Blob red{Blob::gaussian, 3, -0.02f, 0.01f, 0};
    const std::vector<Case> cases = {
        {"a faint brown mark on even skin", {brown}, 0, true},
        {"a faint brown mark on shaded skin", {brown}, 0.0015f, true},
        {"a faint brown mark on steeply shaded skin", {brown}, 0.003f, true},
        {"a faint red mark on shaded skin", {red}, 0.0015f, false},
        {"shading alone", {}, 0.0015f, false},
        {"grey pores alone", {pore(10, 0), pore(-10, 0)}, 0, false},
    };
    for (const auto& c : cases) {
        const Score score = scoreBlobs(c.blobs, true, false, 0, 0.8f, 3, 0, c.tilt);
        EXPECT_EQ(score.heal > 0.5f, c.healed) << c.what << ": heal " << score.heal;
    }
    // Grey pores on two sides of its ring (the grain of rough skin) make its lightness alone
    // look like no round mark; its darkness and brown together are still round.
    const Score amongPores = scoreBlobs({brown, pore(10, 0), pore(-10, 0)}, true, false, 0, 0.8f, 3);
    EXPECT_GT(amongPores.shape, 0.7f);
    EXPECT_GT(amongPores.heal, 0.05f);
}

TEST(HealKernels, BlobScoreFindsAHardMarkOnAShadingEdge) {
    // A mole that a fine level hands on to this one (its ring lies on the mark there) sits where
    // the cheek falls into shadow: its ring's shaded side lies about as low as the mark. With
    // the shading's slope taken out it is round, healed when moles are not kept and kept when
    // they are. The shading edge alone, and a dark crease running along it, are no marks. Where
    // the shadow falls by more than the mark stands out, a fill from its ring could not follow
    // it: the mole is left.
    struct Case {
        const char* what;
        std::vector<Blob> blobs;
        bool keepMoles;
        bool healed, kept;
    };
    const Blob shade{Blob::edge, 4, -0.12f, 0, 0, -2};
    const Blob mole{Blob::disc, 6.5f, -0.2f, 0.006f, 0};
    const Blob crease{Blob::line, 1.5f, -0.1f, 0, 0};
    const std::vector<Case> cases = {
        {"a mole on a shading edge, moles not kept", {shade, mole}, false, true, false},
        {"a mole on a shading edge, moles kept", {shade, mole}, true, false, true},
        {"the shading edge alone", {shade}, false, false, false},
        {"a crease along the shading edge", {shade, crease}, false, false, false},
        {"a mole on a deeper shadow's edge", {{Blob::edge, 4, -0.18f, 0, 0, -2}, mole}, false, false, false},
    };
    for (const auto& c : cases) {
        const Score score = scoreBlobs(c.blobs, c.keepMoles, false, 0, 0.8f, 2);
        EXPECT_EQ(score.heal > 0.5f, c.healed) << c.what << ": heal " << score.heal << ", shape " << score.shape;
        EXPECT_EQ(score.keep > 0.5f, c.kept) << c.what << ": keep " << score.keep << ", shape " << score.shape;
    }
}

TEST(HealKernels, BlobScoreFindsADuskyPatchWhereTheSkinDarkensAndCoolsTowardOneSide) {
    // A dusky patch (darker and cooler) where the skin's shading darkens and cools its ring on one
    // side by more than the patch itself deepens it: round once the slope of both is taken out,
    // so found as on even skin. The shading alone, a shading edge, a dusky line on the slope and
    // a grey mark are no dusky patch, and a mole on the slope is still kept. Where the slope is
    // more than twice the patch's drop the patch is left (a fill from its ring would show it). Beside
    // a sharp outline (an ear's, a jaw's) just past its ring, where the skin has no grain at all,
    // the patch is read against that quiet grain and healed.
    struct Case {
        const char* what;
        std::vector<Blob> blobs;
        float tilt, warmTilt;  // L and b per level pixel
        bool healed, kept;
    };
    const Blob dusky{Blob::gaussian, 3, -0.025f, -0.01f, -0.01f};
    const Blob duskyLine{Blob::line, 1.5f, -0.025f, -0.01f, -0.01f};
    const Blob mole{Blob::disc, 4.5f, -0.27f, 0.006f, 0};
    const Blob outline{Blob::edge, 1.5f, -0.01f, -0.004f, -0.004f, -9};  // a step just past the ring
    const std::vector<Case> cases = {
        {"a dusky patch on even skin", {dusky}, 0, 0, true, false},
        {"a dusky patch where the skin darkens toward one side", {dusky}, 0.001f, 0, true, false},
        {"a dusky patch where the skin darkens and cools", {dusky}, 0.0007f, 0.0003f, true, false},
        {"the darkening and cooling alone", {}, 0.0007f, 0.0003f, false, false},
        {"a darkening and cooling edge", {{Blob::edge, 4, -0.03f, -0.01f, -0.01f, -2}}, 0, 0, false, false},
        {"a dusky line on the slope", {duskyLine}, 0.0007f, 0.0003f, false, false},
        {"a grey mark on the slope", {{Blob::gaussian, 3, -0.025f, 0, 0}}, 0.0007f, 0.0003f, false, false},
        {"a mole on the slope", {mole}, 0.0007f, 0.0003f, false, true},
        {"a dusky patch on a steeper slope", {dusky}, 0.003f, 0, false, false},
        {"a dusky patch beside a sharp outline", {outline, dusky}, 0, 0, true, false},
    };
    for (const auto& c : cases) {
        const Score score = scoreBlobs(c.blobs, true, true, 0, 0.8f, 2, 0, c.tilt, 0.0018f, c.warmTilt);
        EXPECT_EQ(score.heal > 0.5f, c.healed) << c.what << ": heal " << score.heal << ", shape " << score.shape;
        EXPECT_EQ(score.keep > 0.5f, c.kept) << c.what << ": keep " << score.keep;
    }
}

TEST(HealKernels, BlobScoreFindsADuskyMarkBesideADarkerEdge) {
    // A dusky mark (darker and cooler) just inside its ring from a feature much darker than itself
    // (a brow, a lid's lashes): the feature sinks one side of the ring below the mark, so the mark
    // is round at no level. Judged against the other side of its ring it is healed, and never kept.
    // The edge alone, the edge with the mark's centre on it, a dusky line along the edge, a grey
    // mark (no cooler) beside it and a mole beside it are not healed; the mole is still kept.
    struct Case {
        const char* what;
        std::vector<Blob> blobs;
        float prev;
        bool healed, kept;
    };
    const Blob brow{Blob::edge, 1.5f, -0.05f, -0.01f, -0.01f, -14};  // darker left of x = −14
    const Blob dusky{Blob::gaussian, 3, -0.025f, -0.01f, -0.01f};
    const std::vector<Case> cases = {
        {"a dusky mark beside a brow", {brow, dusky}, 0, true, false},
        {"the same where a finer level explained it", {brow, dusky}, 1, false, false},
        {"the brow alone", {brow}, 0, false, false},
        {"on the brow's own edge", {{Blob::edge, 1.5f, -0.05f, -0.01f, -0.01f, -1}}, 0, false, false},
        {"a dusky mark whose ring lies on a darker brow", {{Blob::edge, 1.5f, -0.12f, -0.01f, -0.01f, -9}, dusky}, 0,
         false, false},
        {"a dusky line along the brow", {brow, {Blob::line, 1.5f, -0.025f, -0.01f, -0.01f}}, 0, false, false},
        {"a grey mark beside the brow", {brow, {Blob::gaussian, 3, -0.025f, 0, 0}}, 0, false, false},
        {"a mole beside the brow", {brow, {Blob::disc, 4.5f, -0.27f, 0.006f, 0}}, 0, false, true},
    };
    for (const auto& c : cases) {
        const Score score = scoreBlobs(c.blobs, true, true, c.prev, 0.8f, 2);
        EXPECT_EQ(score.heal > 0.5f, c.healed) << c.what << ": heal " << score.heal << ", shape " << score.shape;
        EXPECT_EQ(score.keep > 0.5f, c.kept) << c.what << ": keep " << score.keep;
    }
}

TEST(HealKernels, BlobScoreFindsAFaintDarkMarkWhereTheSkinShadesTowardOneSide) {
    // A faint dark mark, neither red nor brown (a dusky mark on stubble under the lip), where the
    // skin turns into shade: the shading tilts its ring by more than the mark drops from the wider
    // blur at its centre, so its ring is low on the shaded side. Taken against its ring from its own
    // centre with the slope out, it is round and healed, even where a finer level answered a
    // sliver of it, and never kept. Where the shaded side is warmer (a brown mark's flank, not
    // shade), where the mark is red (a papule's flank), or where the slope reaches the mark's depth
    // across its ring (an edge it sits on), it stays; the shading alone is no mark.
    struct Case {
        const char* what;
        std::vector<Blob> blobs;
        float tilt, warmTilt, prev;  // L and b per level pixel; what a finer level explained
        bool healed;
    };
    const Blob dusky{Blob::gaussian, 3, -0.03f, 0, 0};
    const std::vector<Case> cases = {
        {"a faint dark mark where the skin darkens and cools", {dusky}, 0.001f, 0.0003f, 0, true},
        {"the same, a finer level having answered a sliver of it", {dusky}, 0.001f, 0.0003f, 0.6f, true},
        {"the darkening and cooling alone", {}, 0.001f, 0.0003f, 0, false},
        {"a faint dark mark where the darker side is warmer", {dusky}, 0.001f, -0.0003f, 0, false},
        {"a faint red mark where the skin darkens and cools", {{Blob::gaussian, 3, -0.03f, 0.01f, 0}}, 0.001f,
         0.0003f, 0, false},
        {"a faint dark mark on a slope about as deep as itself", {dusky}, 0.0015f, 0.0005f, 0, false},
        {"a faint dark mark on a slope deeper than itself", {dusky}, 0.003f, 0.001f, 0, false},
    };
    for (const auto& c : cases) {
        const Score score = scoreBlobs(c.blobs, true, true, c.prev, 0.8f, 2, 0, c.tilt, 0.0018f, c.warmTilt);
        EXPECT_EQ(score.heal > 0.5f, c.healed) << c.what << ": heal " << score.heal << ", shape " << score.shape;
        EXPECT_LT(score.keep, 0.5f) << c.what;
    }
    // On texture rougher than the skin's grain the same mark and slope, in the texture's own units,
    // are found up to twice the grain; past it they are a weave's (a knit's, a beard's) and stay.
    for (const auto& [roughness, healed] : {std::pair{1.9f, true}, {2.2f, false}}) {
        const Blob scaled{Blob::gaussian, 3, dusky.dL * roughness, 0, 0};
        const Score score = scoreBlobs({scaled}, true, true, 0, 0.8f, 2, 0, 0.001f * roughness, 0.0018f,
                                       0.0003f * roughness, 0, 0.7f, 0.003f, roughness);
        EXPECT_EQ(score.heal > 0.5f, healed) << "texture " << roughness << " times the grain: heal " << score.heal;
    }
}

TEST(HealKernels, BlobScoreFindsAFaintBrownMarkWhereTheCheekWarmsTowardOneSide) {
    // A faint brown mark among grey pores (its lightness alone is no round mark) where the skin's
    // b rises toward one side by about as much across the ring as the mark adds: its darkness and
    // warmth together are round once that slope is taken out, at a level that sees the mark whole,
    // so it is found as surely as on even skin. The slope alone, and a faint brown line on it, are
    // no mark.
    struct Case {
        const char* what;
        std::vector<Blob> blobs;
        float warmTilt;  // b per level pixel
        bool healed;
    };
    const std::vector<Blob> amongPores = faintPigmentAmongPores();
    const std::vector<Case> cases = {
        {"faint pigment among pores where the cheek warms", amongPores, 0.0015f, true},
        {"faint pigment among pores where the cheek cools", amongPores, -0.0015f, true},
        {"the warming cheek and its pores alone", {pore(10, 0), pore(-10, 0)}, 0.0015f, false},
        {"a faint brown line where the cheek warms", {brownLine}, 0.0015f, false},
    };
    const float onEvenSkin = scoreBlobs(amongPores, true, true, 0, 0.8f, 3).heal;
    for (const auto& c : cases) {
        const Score score = scoreBlobs(c.blobs, true, true, 0, 0.8f, 3, 0, 0, 0.0018f, c.warmTilt);
        EXPECT_EQ(score.heal > 0.5f, c.healed) << c.what << ": heal " << score.heal;
        if (c.healed) {
            EXPECT_NEAR(score.heal, onEvenSkin, 0.05f) << c.what;
        }
        EXPECT_LT(score.keep, 0.5f) << c.what;
    }
}

TEST(HealKernels, BlobScoreJudgesFaintPigmentByTheRingsSizeAgainstTheFace) {
    // The same warming cheek scored at the finest level: on a small face that level's ring, held
    // at the skin's grain, is as large against the face as a coarser level's on a large one, and
    // the mark is found as that level finds it; on a large face, where the finest ring is fine
    // against the face too, it is not. The slope alone and a faint brown line stay no mark.
    struct Case {
        const char* what;
        std::vector<Blob> blobs;
        float ringIndex;
        bool healed;
    };
    const std::vector<Blob> amongPores = faintPigmentAmongPores();
    const std::vector<Case> cases = {
        {"faint pigment, finest level of a small face", amongPores, 3.0f, true},
        {"faint pigment, finest level of a large face", amongPores, 0.6f, false},
        {"the warming cheek alone, small face", {pore(10, 0), pore(-10, 0)}, 3.0f, false},
        {"a faint brown line, small face", {brownLine}, 3.0f, false},
    };
    for (const auto& c : cases) {
        const Score score = scoreBlobs(c.blobs, true, true, 0, 0.8f, 0, 0, 0, 0.0018f, 0.0015f, c.ringIndex);
        EXPECT_EQ(score.heal > 0.5f, c.healed) << c.what << ": heal " << score.heal;
        EXPECT_LT(score.keep, 0.5f) << c.what;
    }
}

TEST(HealKernels, BlobScoreAnswersAFaintBrownMarkOverItsWholeDisc) {
    // A faint brown mark with a grey pore under one side of its ring, scored from pixels round its
    // centre: a pixel off the centre sees the pore break its ring, but each still answers as the
    // mark does, so the answer is a disc the spread keeps, not a pixel or two. A faint brown line
    // is no mark from any pixel beside it.
    struct Case {
        const char* what;
        std::vector<Blob> blobs;
        std::vector<std::array<float, 2>> offsets;  // the scored pixel from the mark's centre
        bool healed;
    };
    std::vector<std::array<float, 2>> disc;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
            if (x * x + y * y <= 4) disc.push_back({float(x), float(y)});
    const Blob faint{Blob::gaussian, 3, -0.04f, 0, 0.02f};
    const Blob pore{Blob::gaussian, 2, -0.06f, 0, 0, 9, 3};
    const Blob brownLine{Blob::line, 1.5f, -0.04f, 0, 0.02f};
    const std::vector<Case> cases = {
        {"faint pigment beside a pore", {faint, pore}, disc, true},
        {"a faint brown line", {brownLine}, {{0, 0}, {2, 0}, {-3, 0}}, false},
    };
    for (const auto& c : cases)
        for (const auto& [x, y] : c.offsets) {
            std::vector<Blob> blobs = c.blobs;
            for (Blob& blob : blobs) blob.x -= x, blob.y -= y;
            const Score score = scoreBlobs(blobs, true, true, 0, 0.8f, 3);
            EXPECT_EQ(score.heal > 0.5f, c.healed) << c.what << " from " << x << ", " << y << ": heal " << score.heal;
            EXPECT_LT(score.keep, 0.5f) << c.what << " from " << x << ", " << y;
        }
}

TEST(HealKernels, BlobScoreKeepsOnlyRoundMolesOnAndBesideCreases) {
    // Marks on a patch of skin with a crease (a dark fold up the level), scored at their centre.
    // A mole is kept when it is round in lightness and, where its colour speaks, in chroma too.
    struct Case {
        const char* what;
        std::vector<Blob> blobs;
        float crest;
        std::optional<bool> healed;  // none: left to later stages
        bool kept;
        float index = 0;
    };
    const Blob fold{Blob::line, 1.5f, -0.12f, 0, 0};
    const Blob deepFold{Blob::line, 1.5f, -0.3f, 0, 0, 3};
    const Blob redFold{Blob::line, 2.5f, -0.06f, 0.012f, 0, 6};  // 6 pixels to the side
    const Blob mole{Blob::disc, 4.5f, -0.27f, 0.006f, 0};
    const Blob pimple{Blob::gaussian, 3, -0.08f, 0.045f, 0.01f};
    const Blob flatNevus{Blob::gaussian, 3, -0.1f, 0, 0.024f};
    const Blob faintPigment{Blob::gaussian, 3, -0.04f, 0, 0.02f};
    const Blob dash{Blob::dash, 1.5f, -0.2f, 0.004f, 0};
    const Blob redLine{Blob::line, 1.5f, 0, 0.06f, 0};
    const Blob speck{Blob::disc, 4.5f, -0.27f, 0, 0};
    const std::vector<Case> cases = {
        {"an isotropic mole", {mole}, 0, false, true},
        {"a mole on a crease", {fold, mole}, 1, false, true},
        {"a mole beside a deep crease", {deepFold, mole}, 1, false, true},
        {"a pimple on a crease", {fold, pimple}, 1, true, false},
        {"a crease that reddens one side", {redFold}, 1, false, false},
        {"a flat nevus", {flatNevus}, 0, false, true},
        {"faint pigment at its own scale", {faintPigment}, 0, true, false, 3},
        {"an elongated dark dash", {dash}, 0, std::nullopt, false},
        {"a dark speck a red line runs through", {speck, redLine}, 0, true, false},
    };
    for (const auto& c : cases) {
        const Score score = scoreBlobs(c.blobs, true, true, 0, 0.8f, c.index, c.crest);
        // The crest damps what a form line holds: half of what is left there decides.
        const float half = 0.5f * (1 - 0.35f * c.crest);
        if (c.healed) {
            EXPECT_EQ(score.heal > half, *c.healed) << c.what << ": heal " << score.heal;
        }
        EXPECT_EQ(score.keep > half, c.kept) << c.what << ": keep " << score.keep;
    }
}

TEST(HealKernels, BlobScoreReadsAFaintBrownMarkByBAgainstItsOwnNoise) {
    // A faint brown mark that only b carries, at a level that sees marks of its size: its warmth
    // against a's noise leaves it short of the threshold, its b against b's own noise, where b is
    // the quieter channel, does not. Where b is as noisy as a (its share in the warmth), nothing
    // changes; a line stays no mark however quiet b is.
    struct Case {
        const char* what;
        Blob blob;
        float tauB;
        bool healed;
    };
    const Blob faint{Blob::gaussian, 3, -0.02f, 0, 0.011f};
    const Blob faintLine{Blob::line, 1.5f, -0.02f, 0, 0.011f};
    const std::vector<Case> cases = {
        {"faint pigment, b quieter than a", faint, 0.0012f, true},
        {"faint pigment, b as noisy as its share of the warmth", faint, 1.6f * 0.0015f, false},
        {"a faint brown line, b quiet", faintLine, 0.0012f, false},
    };
    for (const auto& c : cases) {
        const Score score = scoreBlobs({c.blob}, true, true, 0, 0.8f, 3, 0, 0, c.tauB);
        EXPECT_EQ(score.heal > 0.5f, c.healed) << c.what << ": heal " << score.heal;
        EXPECT_LT(score.keep, 0.5f) << c.what;
    }
}

TEST(HealKernels, BlobScoreFindsAFaintBrownMarkOnAHighlightByBAboveWhatItsLightnessPredicts) {
    // A highlight's edge runs through the scored pixel: lighter to one side and paler in b there.
    // A faint brown mark on it is hardly darker than its ring and its b rides on the edge's
    // slope: only its b above what its lightness predicts across the ring shows it, at a level
    // that sees it whole. A flat nevus on the same edge is no faint pigment; the edge alone, and
    // a yellow spot on even skin (b that follows no lightness), are no marks.
    struct Case {
        const char* what;
        std::vector<Blob> blobs;
        bool healed;
    };
    const Blob highlight{Blob::edge, 4, 0.08f, 0, -0.016f};
    const Blob faintPigment{Blob::gaussian, 3, -0.01f, 0, 0.03f};
    const Blob flatNevus{Blob::gaussian, 3, -0.1f, 0, 0.024f};
    const Blob yellowSpot{Blob::gaussian, 3, 0, 0, 0.03f};
    const std::vector<Case> cases = {
        {"faint pigment on a highlight's edge", {highlight, faintPigment}, true},
        {"a flat nevus on a highlight's edge", {highlight, flatNevus}, false},
        {"the highlight's edge alone", {highlight}, false},
        {"a yellow spot on even skin", {yellowSpot}, false},
    };
    for (const auto& c : cases) {
        const Score score = scoreBlobs(c.blobs, true, true, 0, 0.8f, 3);
        EXPECT_EQ(score.heal > 0.5f, c.healed) << c.what << ": heal " << score.heal;
        EXPECT_LT(score.keep, 0.5f) << c.what;
    }
}

}  // namespace
}  // namespace zr::kernels
