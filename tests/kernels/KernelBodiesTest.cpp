/*
 * Runs kernels from the built-in registry on a few pixels and compares the output with values
 * worked out by hand. run() turns each list of pixels into an image one row high, applies the
 * named kernel and renders the result back to floats, and expectNear() compares it channel by
 * channel. Several inputs carry 7 or 9 in channels the kernel must ignore, so reading a wrong
 * channel shows up at once. One test skips the pixels and checks the registered signatures against
 * the table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels/KernelRegistry.h"
#include "kernels/KernelSignature.h"
#include "platform/imaging/Context.h"

namespace zr::kernels {
namespace {

using imaging::Argument;
using imaging::float4;
using imaging::Image;
using imaging::Vector;
using Pixel = std::array<float, 4>;

// One row of pixels per input image, one output pixel per column.
std::vector<Pixel> run(std::string_view name, const std::vector<std::vector<Pixel>>& images,
                       std::vector<Argument> params = {}) {
    // Works for Color kernels only: the kernel is requested as that kind and cast to that type. An
    // unknown name throws in make().
    auto kernel = std::dynamic_pointer_cast<const imaging::ColorKernel>(
        KernelRegistry::builtIn().make(name, imaging::KernelKind::Color));
    // The first image sets the width for every input, so all lists must be equally long. With no
    // image at all, at(0) throws.
    const int width = static_cast<int>(images.at(0).size());
    std::vector<Argument> arguments;
    for (const auto& pixels : images) {
        std::vector<float> values;
        for (const auto& p : pixels) values.insert(values.end(), p.begin(), p.end());
        arguments.emplace_back(Image::fromRGBAf(std::move(values), width, 1));
    }
    // Images go first and numbers after them, which suits only kernels whose parameters come in
    // that order.
    arguments.insert(arguments.end(), params.begin(), params.end());
    auto out = kernel->apply(imaging::Rect(0, 0, width, 1), arguments);
    EXPECT_TRUE(out.has_value()) << name;
    std::vector<Pixel> result(width);
    imaging::Context context({"test", imaging::WorkingFormat::RGBAf, "", false});
    // The row stride is in bytes: four channels of four bytes make 16 per pixel, so three pixels
    // take 48.
    context.render(*out, imaging::Rect(0, 0, width, 1), imaging::PixelFormat::RGBAf, width * 16, result.data());
    return result;
}

void expectNear(const Pixel& actual, const Pixel& expected, float tolerance, const std::string& what) {
    // The tolerance is absolute, and 0 demands equal values.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[c], expected[c], tolerance) << what << " channel " << c;
}

TEST(KernelBodies, RegisteredWithTheirTableSignatures) {
    const char* names[] = {"zr_add",      "zr_mul",         "zr_max",        "zr_gain_clamp",   "zr_channel",
                           "zr_pack4",    "zr_apply_delta", "zr_with_alpha", "zr_overlay",      "zr_to_lab",
                           "zr_from_lab", "zr_weighted",    "zr_unweight",   "zr_weighted_pow", "zr_pp_seed",
                           "zr_pp_merge", "zr_gf_prep",     "zr_gf_coef",    "zr_gf_apply"};
    for (const char* name : names) {
        const KernelEntry* entry = KernelRegistry::builtIn().find(name);
        // ASSERT rather than EXPECT, because the entry is dereferenced below.
        ASSERT_NE(entry, nullptr) << name;
        auto row = KernelSignature::find(name);
        ASSERT_TRUE(row);
        EXPECT_EQ(entry->parameters, row->parameters) << name;
        EXPECT_EQ(entry->kind == imaging::KernelKind::General, row->general) << name;
    }
}

TEST(KernelBodies, Arithmetic) {
    // Negative values, values above one and unequal alphas show that add, mul and max neither
    // clamp nor treat alpha apart: the added alpha is 1 + 0.5 = 1.5.
    const Pixel a{0.2f, -0.5f, 1.5f, 1}, b{0.3f, 0.25f, -1, 0.5f};
    struct Case {
        const char* name;
        std::vector<std::vector<Pixel>> images;
        std::vector<Argument> params;
        Pixel expected;
    };
    // Worked values: zr_pack4 takes the red of each image, giving 0.2, 0.3, 7, -3. In the second
    // zr_with_alpha case 1 × 2 is held at 1, and the colour 0.2 / 0.5 = 0.4 is multiplied by that.
    // In the first zr_overlay case the share is 0.8 × 0.5 × 1 = 0.4, so red goes from 0.5 to 0.3
    // and green to 0.7. In the second the pixel is premultiplied: red 0.25 / 0.5 = 0.5 moves
    // halfway to 1, and 0.75 × 0.5 = 0.375.
    const Case cases[] = {
        {"zr_add", {{a}, {b}}, {}, {0.5f, -0.25f, 0.5f, 1.5f}},
        {"zr_mul", {{a}, {b}}, {}, {0.06f, -0.125f, -1.5f, 0.5f}},
        {"zr_max", {{a}, {b}}, {}, {0.3f, 0.25f, 1.5f, 1}},
        // A gain, clamped to 0 … 1; the alpha stays.
        {"zr_gain_clamp", {{{0.2f, -0.1f, 0.6f, 0.5f}}}, {2.5f}, {0.5f, 0, 1, 0.5f}},
        {"zr_channel", {{a}}, {Vector(0, 0, 1, 0)}, {1.5f, 1.5f, 1.5f, 1}},
        {"zr_channel", {{b}}, {Vector(0, 0, 0, 1)}, {0.5f, 0.5f, 0.5f, 1}},
        {"zr_channel", {{a}}, {Vector(0, 0, 0, 0)}, {0, 0, 0, 1}},
        {"zr_pack4", {{a}, {b}, {{7, 8, 9, 10}}, {{-3, 0, 0, 0}}}, {}, {0.2f, 0.3f, 7, -3}},
        {"zr_apply_delta",
         {{{0.6f, 0.05f, 0.04f, 0.8f}}, {{-0.1f, 0.01f, -0.02f, 0.3f}}},
         {},
         {0.5f, 0.06f, 0.02f, 0.8f}},
        // The new alpha is the mask times the factor; the colour is premultiplied by it.
        {"zr_with_alpha", {{{0.2f, 0.4f, 0.1f, 0.5f}}, {{0.25f, 0, 0, 1}}}, {2.0f}, {0.2f, 0.4f, 0.1f, 0.5f}},
        {"zr_with_alpha", {{{0.2f, 0.4f, 0.1f, 0.5f}}, {{1, 0, 0, 1}}}, {2.0f}, {0.4f, 0.8f, 0.2f, 1}},
        // Colour mixed toward the overlay colour by strength × mask × colour alpha.
        {"zr_overlay", {{{0.5f, 0.5f, 0.5f, 1}}, {{0.5f, 0, 0, 1}}}, {Vector(0, 1, 0, 1), 0.8f}, {0.3f, 0.7f, 0.3f, 1}},
        {"zr_overlay",
         {{{0.25f, 0.25f, 0.25f, 0.5f}}, {{1, 0, 0, 1}}},
         {Vector(1, 0, 0, 0.5f), 1.0f},
         {0.375f, 0.125f, 0.125f, 0.5f}},
        {"zr_overlay", {{{0.5f, 0.5f, 0.5f, 1}}, {{0, 0, 0, 1}}}, {Vector(1, 0, 0, 1), 1.0f}, {0.5f, 0.5f, 0.5f, 1}},
    };
    for (const auto& c : cases) expectNear(run(c.name, c.images, c.params).at(0), c.expected, 1e-6f, c.name);
}

// zr_channel runs eight pixels at a time: every pixel of a row (the last few past a multiple of
// eight too) must be the one-pixel dot product, its four products summed in channel order, to the bit.
TEST(KernelBodies, ChannelGivesEachPixelsDotProductInChannelOrder) {
    std::vector<Pixel> row;
    // 21 pixels make two full groups of eight and a remainder of five, so both paths are covered.
    for (int i = 0; i < 21; ++i) {
        const float t = float(i);
        row.push_back({0.37f * t - 2.1f, 1.0f / (t + 0.3f), -1e-3f * t * t, 3.3f - 0.11f * t});
    }
    // The last pick mixes very large and very small factors, where a different order of summing is
    // likely to round differently.
    const float4 picks[] = {{0, 0, 1, 0}, {0.2126f, 0.7152f, 0.0722f, 0}, {1e4f, -3e-4f, 0.37f, 1.1f}};
    for (const float4& pick : picks) {
        const auto out = run("zr_channel", {row}, {Vector(pick[0], pick[1], pick[2], pick[3])});
        for (std::size_t i = 0; i < row.size(); ++i) {
            const Pixel& p = row[i];
            // Float addition is not associative, so this left-to-right sum is the definition of
            // the right answer, and the comparison below allows no tolerance.
            const float v = p[0] * pick[0] + p[1] * pick[1] + p[2] * pick[2] + p[3] * pick[3];
            EXPECT_EQ(out[i], (Pixel{v, v, v, 1})) << "pixel " << i << " pick " << pick[1];
        }
    }
}

TEST(KernelBodies, LabOfKnownColours) {
    // CIELab D65 references, scaled L*/100, a*/255, b*/255.
    struct Case {
        Pixel linear;
        Pixel lab;
    };
    // For the grey, the cube root of 0.18 is about 0.5646, and 116 × 0.5646 - 16 gives 49.496, or
    // 0.49496 when scaled. The half-transparent row holds the same grey, as 0.09 / 0.5 = 0.18, and
    // its result is multiplied by 0.5 again. Zero alpha must give zeros and not a division by
    // zero.
    const Case cases[] = {
        {{1, 1, 1, 1}, {1, 0, 0, 1}},
        {{0, 0, 0, 1}, {0, 0, 0, 1}},
        {{0.18f, 0.18f, 0.18f, 1}, {0.494961f, 0, 0, 1}},
        {{1, 0, 0, 1}, {0.532408f, 80.0925f / 255, 67.2032f / 255, 1}},
        {{0, 0, 1, 1}, {0.322970f, 79.1875f / 255, -107.8602f / 255, 1}},
        // Premultiplied in, premultiplied out.
        {{0.09f, 0.09f, 0.09f, 0.5f}, {0.494961f * 0.5f, 0, 0, 0.5f}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    std::vector<Pixel> in;
    for (const auto& c : cases) in.push_back(c.linear);
    auto lab = run("zr_to_lab", {in});
    for (std::size_t i = 0; i < lab.size(); ++i) expectNear(lab[i], cases[i].lab, 2e-4f, "case " + std::to_string(i));
}

TEST(KernelBodies, LabThereAndBackIsTheIdentity) {
    // A grid over the extended working space, dark values on the linear branch included.
    std::vector<Pixel> in;
    // Ten levels per channel give 1000 pixels. They include a negative level and one above 1, so
    // neither direction may clamp.
    const float levels[] = {-0.2f, 0, 0.002f, 0.01f, 0.05f, 0.18f, 0.5f, 0.9f, 1, 1.6f};
    for (float r : levels)
        for (float g : levels)
            for (float b : levels) in.push_back({r, g, b, 1});
    // Two translucent pixels check that the alpha is divided out and multiplied back in both
    // directions.
    in.push_back({0.1f, 0.3f, 0.05f, 0.5f});
    in.push_back({0.5f, 0.5f, 0.5f, 0.25f});
    auto back = run("zr_from_lab", {run("zr_to_lab", {in})});
    for (std::size_t i = 0; i < in.size(); ++i) expectNear(back[i], in[i], 1e-5f, "pixel " + std::to_string(i));
}

TEST(KernelBodies, WeightedPasses) {
    const Pixel colour{0.4f, 0.2f, 0.8f, 1};
    // Only the red of the second image is the weight: 0.4 × 0.5 = 0.2, and the weight itself
    // becomes the alpha.
    expectNear(run("zr_weighted", {{colour}, {{0.5f, 9, 9, 9}}})[0], {0.2f, 0.1f, 0.4f, 0.5f}, 1e-6f, "weighted");
    // The epsilon acts as a floor for the divisor and is not added to it: 0.2 / 0.5001 would be
    // 0.39992, outside the tolerance. The alpha keeps the weight.
    expectNear(run("zr_unweight", {{{0.2f, 0.1f, 0.4f, 0.5f}}}, {0.0001f})[0], {0.4f, 0.2f, 0.8f, 0.5f}, 1e-6f,
               "unweight");
    // A vanished weight divides by the epsilon and stays finite.
    expectNear(run("zr_unweight", {{{0, 0, 0, 0}}}, {0.0001f})[0], {0, 0, 0, 0}, 0, "unweight of nothing");
    // k = w · (1 − mask)^p
    auto pow = run("zr_weighted_pow",
                   {{colour, colour, colour},
                    {{1, 0, 0, 1}, {0.5f, 0, 0, 1}, {1, 0, 0, 1}},
                    {{0.5f, 0, 0, 1}, {0, 0, 0, 1}, {1.5f, 0, 0, 1}}},
                   {2.0f});
    // k = 1 × (1 - 0.5)² = 0.25, so red is 0.4 × 0.25 = 0.1 and the alpha is k.
    expectNear(pow[0], {0.1f, 0.05f, 0.2f, 0.25f}, 1e-6f, "half masked");
    expectNear(pow[1], {0.2f, 0.1f, 0.4f, 0.5f}, 1e-6f, "unmasked");
    // The mask is 1.5, so 1 - mask is -0.5, whose square would be 0.25. The expected zero shows
    // that the base is held at 0 before the power.
    expectNear(pow[2], {0, 0, 0, 0}, 0, "masked");
}

TEST(KernelBodies, PushPullPasses) {
    auto seed = run("zr_pp_seed", {{{0, 0, 0, 0}, {0.3f, 0.15f, 0.6f, 0.5f}}}, {Vector(0.62f, 0.03f, 0.03f)});
    expectNear(seed[0], {0.62f, 0.03f, 0.03f, 1}, 1e-6f, "empty level takes the fallback");
    // The mean is 0.3 / 0.5 = 0.6. The tolerance is wider here because the fallback keeps a small
    // share even where there is weight.
    expectNear(seed[1], {0.6f, 0.3f, 1.2f, 1}, 3e-3f, "weighted mean, the fallback barely counts");
    auto merged = run("zr_pp_merge",
                      {{{0.5f, 0.25f, 0, 1}, {0, 0, 0, 0}, {0.05f, 0.05f, 0.05f, 0.1f}},
                       {{9, 9, 9, 1}, {0.1f, 0.2f, 0.3f, 1}, {0, 0, 0, 1}}},
                      {3.0f});
    // The weight 1 × 3 is held at 1, so nothing of the coarser level's 9s may come through.
    expectNear(merged[0], {0.5f, 0.25f, 0, 1}, 1e-6f, "known pixel keeps its value");
    expectNear(merged[1], {0.1f, 0.2f, 0.3f, 1}, 1e-6f, "hole takes the coarser value");
    // t = 0.1 × 3 = 0.3 and the pixel's own colour is 0.05 / 0.1 = 0.5, so the blend with black is
    // 0.5 × 0.3 = 0.15.
    expectNear(merged[2], {0.15f, 0.15f, 0.15f, 1}, 1e-6f, "weak weight blends (t = 0.3)");
}

TEST(KernelBodies, GuidedFilterPasses) {
    // With guide 0.5 and input 0.25 the output is guide, input, guide² = 0.25 and guide × input =
    // 0.125, the order zr_gf_coef reads its means in.
    expectNear(run("zr_gf_prep", {{{0.5f, 7, 7, 7}}, {{0.25f, 7, 7, 7}}})[0], {0.5f, 0.25f, 0.25f, 0.125f}, 1e-6f,
               "prep");
    // Statistics of a guide that follows the image exactly: a = var / (var + eps).
    auto coef = run("zr_gf_coef", {{{0.5f, 0.5f, 0.26f, 0.26f}, {0.5f, 0.4f, 0.25f, 0.2f}, {0, 0, 0, 0}}}, {0.01f});
    // Variance and covariance are both 0.26 - 0.25 = 0.01, so a = 0.01 / (0.01 + 0.01) = 0.5 and b
    // = 0.5 - 0.5 × 0.5 = 0.25.
    expectNear(coef[0], {0.5f, 0.25f, 0, 1}, 1e-6f, "edge");
    expectNear(coef[1], {0, 0.4f, 0, 1}, 1e-6f, "flat guide gives the mean");
    // Variance and epsilon are both zero, which would be 0 / 0. The slope must come out as 0 and
    // the offset as the mean.
    auto noRegulariser = run("zr_gf_coef", {{{0.5f, 0.5f, 0.25f, 0.25f}}}, {0.0f});
    expectNear(noRegulariser[0], {0, 0.5f, 0, 1}, 1e-6f, "zero variance and epsilon stays finite");
    // a × guide + b = 2 × 0.5 - 0.5 = 0.5, written to all three colours with alpha 1.
    expectNear(run("zr_gf_apply", {{{2, -0.5f, 0, 1}}, {{0.5f, 9, 9, 9}}})[0], {0.5f, 0.5f, 0.5f, 1}, 1e-6f, "apply");
}

}  // namespace
}  // namespace zr::kernels
