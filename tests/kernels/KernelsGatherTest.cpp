// The gather kernels read their neighbours straight from the rows away from the edges and through
// the border rule near them; both ways must give the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernels/InputWindow.h"
#include "kernels/KernelRegistry.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/Kernel.h"

namespace zr::kernels {
namespace {

using imaging::Argument;
using imaging::Image;
using imaging::Rect;
using imaging::Vector;

// How the small image of the test below is held: float pixels, half pixels read in place (four
// channels or one), or computed from half pixels by a kernel.
enum class Storage { Float, Half, OneChannelHalf, Computed };

Image stored(const std::vector<float>& pixels, int w, int h, Storage storage) {
    if (storage == Storage::Float) return Image::fromRGBAf(pixels, w, h);
    const int channels = storage == Storage::OneChannelHalf ? 1 : 4;
    auto halves = std::make_shared<std::vector<std::uint16_t>>(std::size_t(w) * h * channels);
    for (int y = 0; y < h; ++y)  // rows from the top in memory, as fromRGBAf takes them
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                (*halves)[(std::size_t(y) * w + x) * channels + c] =
                    imaging::floatToHalf(pixels[4 * (std::size_t(y) * w + x) + c]);
    const imaging::PixelLayout layout{imaging::SampleType::F16,
                                      channels == 1 ? imaging::ChannelLayout::R : imaging::ChannelLayout::RGBA};
    const Image image = Image::fromMemory(halves->data(), w, h, std::size_t(w) * channels * 2, layout, halves);
    if (storage != Storage::Computed) return image;
    static const auto copy = imaging::ColorKernel::make("zr_copy_gather_test", "i", [](const imaging::ColorRow& r) {
        imaging::forEachPixel<1>(r, [](imaging::float4 p) { return p; });
    });
    return *copy->apply(image.extent(), {image});
}

// Each pixel near the edge of a clamped image is computed again deep inside a copy padded with
// the repeated edges, where every read is a direct one: the two must agree to the bit, whether
// the small image is held as floats, as halves read in place or is computed.
TEST(GatherKernels, PixelsAtTheEdgesEqualThePixelsOfAPaddedCopy) {
    constexpr int W = 19, H = 14, P = 12;
    for (Storage storage : {Storage::Float, Storage::Half, Storage::OneChannelHalf, Storage::Computed}) {
        SCOPED_TRACE("storage " + std::to_string(int(storage)));
        std::mt19937 random(11);
        std::uniform_real_distribution<float> value(0, 1);
        std::vector<float> pixels(4 * W * H);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = value(random);
            if (storage != Storage::Float) pixels[i] = imaging::halfToFloat(imaging::floatToHalf(pixels[i]));
            if (storage == Storage::OneChannelHalf && i % 4) pixels[i] = i % 4 == 3 ? 1.0f : 0.0f;
        }
        std::vector<float> padded(4 * (W + 2 * P) * (H + 2 * P));
        for (int y = 0; y < H + 2 * P; ++y)
            for (int x = 0; x < W + 2 * P; ++x)
                std::memcpy(&padded[4 * (std::size_t(y) * (W + 2 * P) + x)],
                            &pixels[4 * (std::size_t(std::clamp(y - P, 0, H - 1)) * W + std::clamp(x - P, 0, W - 1))],
                            4 * sizeof(float));
        const Image small = stored(pixels, W, H, storage).clampedToExtent();
        const Image large = Image::fromRGBAf(padded, W + 2 * P, H + 2 * P).clampedToExtent();
        const imaging::Context context({"test", imaging::WorkingFormat::RGBAf, "", false});

        struct Case {
            std::string name;
            std::vector<Argument> parameters;
            double margin;
            std::vector<Argument> atThePixel = {};  // further image inputs, read where it writes
        };
        // Lesion everywhere on an even, bright skin: every pixel follows its rays through the
        // skin weight of the image under test.
        const std::vector<Argument> encloseInputs = {Image::constant(1, 1, 1, 1), Image::constant(0.5f, 0, 0, 1),
                                                     Image::constant(0.5f, 0, 0, 1), Image::constant(0, 0, 0, 0)};
        const Case cases[] = {
            {"zr_field_hessian", {1.0f, 0.8f}, 2},
            {"zr_field_hessian", {3.0f, 2.5f}, 4},
            {"zr_tone_tensor", {}, 1},
            {"zr_tone_ring", {Vector(4, 7, 0.02f, 1.5f)}, 9},
            {"zr_tone_ring", {Vector(2, 3, 0.05f, 0)}, 5},
            {"zr_field_heads", {2.0f, 5.0f}, 7},
            {"zr_heal_enclose", {3.0f}, 8, encloseInputs},
            {"zr_heal_enclose", {1.0f}, 4, encloseInputs},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " margin " + std::to_string(c.margin));
            auto kernel = std::dynamic_pointer_cast<const imaging::GeneralKernel>(
                KernelRegistry::builtIn().make(c.name, imaging::KernelKind::General));
            ASSERT_TRUE(kernel);
            auto render = [&](const Image& input, const Rect& region) {
                std::vector<Argument> arguments{input};
                // The ring also reads a target and a weight where it writes.
                if (c.name == "zr_tone_ring") arguments.insert(arguments.end(), {input, input});
                arguments.insert(arguments.end(), c.atThePixel.begin(), c.atThePixel.end());
                arguments.insert(arguments.end(), c.parameters.begin(), c.parameters.end());
                auto out = kernel->apply(region, imaging::roiGrownBy(c.margin), arguments);
                EXPECT_TRUE(out.has_value());
                std::vector<float> result(4 * std::size_t(W) * H);
                if (out) context.render(*out, region, imaging::PixelFormat::RGBAf, std::size_t(W) * 16, result.data());
                return result;
            };
            const std::vector<float> edge = render(small, Rect(0, 0, W, H)), inside = render(large, Rect(P, P, W, H));
            for (std::size_t i = 0; i < edge.size(); ++i)
                ASSERT_EQ(std::memcmp(&edge[i], &inside[i], sizeof(float)), 0)
                    << "pixel " << (i / 4) % W << "," << (i / 4) / W << " channel " << i % 4;
        }
    }
}

// The head search against its definition, the square maxima taken one neighbour at a time with
// edges repeated: a pixel keeps its brightness where it is the strongest within rS against rH.
// Dense values, and sparse marks on zeros (as lesion probabilities are) wide enough to span
// several column chunks, with marks on the edges and across chunk boundaries, whose squares
// reach marks of other chunks.
TEST(GatherKernels, HeadsKeepThePixelsThatLeadTheirSquare) {
    struct Case {
        const char* name;
        int width, height;
        bool sparse;
    };
    const Case cases[] = {{"dense", 37, 23, false}, {"sparse", 300, 41, true}};
    constexpr int rS = 2, rH = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int W = c.width, H = c.height;
        std::mt19937 random(5);
        std::uniform_real_distribution<float> value(0, 1);
        std::vector<float> pixels(4 * std::size_t(W) * H);
        for (float& v : pixels) v = value(random) < 0.8f ? 0.1f * value(random) : value(random);
        if (c.sparse) {
            for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = (i / 4) % 7 ? 0.0f : -0.0f;
            // (x, y, peak): small marks, faint skirts beside strong ones (one across a column
            // chunks' boundary from it), marks on the corners and on both sides of the boundaries.
            const float marks[][3] = {{0, 0, 0.6f},    {299, 40, 0.5f}, {127, 20, 0.8f},  {129, 22, 0.1f},
                                      {131, 17, 0.3f}, {60, 10, 0.9f},  {64, 12, 0.05f},  {255, 30, 0.4f},
                                      {256, 30, 0.7f}, {200, 0, 0.2f},  {10, 40, 0.35f},  {127, 32, 0.05f},
                                      {131, 32, 0.9f}};
            for (const auto& m : marks)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = int(m[0]) + dx, y = int(m[1]) + dy;
                        if (x < 0 || x >= W || y < 0 || y >= H) continue;
                        pixels[4 * (std::size_t(y) * W + x)] = m[2] * (dx || dy ? 0.5f : 1.0f);
                    }
        }
        auto kernel = std::dynamic_pointer_cast<const imaging::GeneralKernel>(
            KernelRegistry::builtIn().make("zr_field_heads", imaging::KernelKind::General));
        ASSERT_TRUE(kernel);
        auto out = kernel->apply(Rect(0, 0, W, H), imaging::roiGrownBy(rH + 2),
                                 {Image::fromRGBAf(pixels, W, H).clampedToExtent(), float(rS), float(rH)});
        ASSERT_TRUE(out);
        std::vector<float> result(4 * std::size_t(W) * H);
        const imaging::Context context({"test", imaging::WorkingFormat::RGBAf, "", false});
        context.render(*out, Rect(0, 0, W, H), imaging::PixelFormat::RGBAf, std::size_t(W) * 16, result.data());
        // Rows from the top in both buffers, so the square is the same either way up.
        auto at = [&](int x, int y) {
            return pixels[4 * (std::size_t(std::clamp(y, 0, H - 1)) * W + std::size_t(std::clamp(x, 0, W - 1)))];
        };
        auto squareMax = [&](int x, int y, int r) {
            float m = at(x - r, y - r);
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) m = std::max(m, at(x + dx, y + dy));
            return m;
        };
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::size_t i = 4 * (std::size_t(y) * W + x);
                const float expected =
                    at(x, y) *
                    imaging::smoothstep(0.15f, 0.3f, squareMax(x, y, rS) / std::max(squareMax(x, y, rH), 0.001f));
                ASSERT_EQ(std::memcmp(&result[i], &expected, sizeof(float)), 0)
                    << x << "," << y << ": " << result[i] << " against " << expected;
                for (int k = 1; k < 4; ++k) ASSERT_EQ(result[i + k], pixels[i + k]);
            }
    }
}

// A window holds at every pixel of its area what at() reads there, one channel or four: beyond
// a clamped image's edges the repeated edge pixels (rows and columns), beyond a window that ends
// the clamp transparent pixels, whatever storage the image has.
TEST(GatherKernels, AnInputWindowHoldsWhatTheSamplerReadsAtEveryPixel) {
    constexpr int W = 23, H = 17, P = 9;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(0, 1);
    std::vector<float> pixels(4 * W * H);
    for (float& p : pixels) p = imaging::halfToFloat(imaging::floatToHalf(value(random)));
    std::atomic<int> wrong{0}, windows{0};
    for (const int channels : {1, 4}) {
        auto check = imaging::GeneralKernel::make("zr_window_test", "i", [&](const imaging::GeneralTile& t) {
            const imaging::Sampler& s = t.input(0);
            const imaging::PixelRect area = t.rect.grownBy(P, P);
            const InputWindow window(s, area, channels);
            ++windows;
            for (int y = area.y; y < area.maxY(); ++y)
                for (int x = area.x; x < area.maxX(); ++x) {
                    const imaging::float4 want = s.at(x, y);
                    if (std::memcmp(window.pixel(x, y), &want, sizeof(float) * std::size_t(channels)) != 0) ++wrong;
                }
            imaging::forEachPixel(t, [&](int x, int y) { return s.at(x, y); });
        });
        for (Storage storage : {Storage::Float, Storage::Half, Storage::OneChannelHalf, Storage::Computed}) {
            const Image image = stored(pixels, W, H, storage);
            const std::vector<std::pair<const char*, Image>> views = {
                {"transparent beyond", image},
                {"clamped", image.clampedToExtent()},
                {"clamped, then ended", image.clampedToExtent().cropped(Rect(-4, 3, W + 6, H - 1))},
                {"moved and clamped", image.translated(-3, 2).clampedToExtent()}};
            for (const auto& [what, view] : views) {
                SCOPED_TRACE(std::string(what) + ", storage " + std::to_string(int(storage)) + ", channels " +
                             std::to_string(channels));
                wrong = 0;
                windows = 0;
                // Regions over the image's edges and beyond them.
                for (const Rect region : {Rect(-5, -4, W + 10, H + 8), Rect(2, 3, 6, 5), Rect(W - 3, -6, 8, 9)}) {
                    const Image out = *check->apply(region, imaging::roiGrownBy(P), {view});
                    std::vector<float> rendered(std::size_t(region.width * region.height) * 4);
                    imaging::Context({"test", imaging::WorkingFormat::RGBAf, "", false})
                        .render(out, region, imaging::PixelFormat::RGBAf, std::size_t(region.width) * 16,
                                rendered.data());
                }
                EXPECT_GT(windows.load(), 0);
                EXPECT_EQ(wrong.load(), 0);
            }
        }
    }
}

}  // namespace
}  // namespace zr::kernels
