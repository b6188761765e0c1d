// Each region rule under a general kernel that reads exactly the neighbourhood the rule is
// meant for: rendered in small tiles it equals a render of the whole, and both equal the
// same formula computed on the CPU (a rule that asks for too little reads transparent
// pixels at the tiles' edges).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kernels/RegionRules.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/Kernel.h"

namespace zr::kernels {
namespace {

using imaging::Image;
using imaging::Rect;

constexpr int kInW = 72, kInH = 60;  // inputs, larger than the output so reduced rules read inside
constexpr int kOutW = 20, kOutH = 16;

// Channel 0 of input k at (x, y), y up.
using Read = std::function<float(int k, int x, int y)>;
// The formula of a test kernel at one output pixel.
using Formula = std::function<float(const Read& read, int x, int y)>;

struct RuleCase {
    std::string name;
    imaging::RoiCallback rule;
    int inputs;
    Formula formula;
};

float boxSum(const Read& read, int k, int x, int y, int r) {
    float s = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) s += read(k, x + dx, y + dy);
    return s;
}

std::vector<RuleCase> cases() {
    return {
        {"insetTwoRegion", insetTwoRegion(), 2,
         [](const Read& r, int x, int y) { return boxSum(r, 0, x, y, 2) + r(1, x + 2, y - 2); }},
        {"insetOneRegion", insetOneRegion(), 1, [](const Read& r, int x, int y) { return boxSum(r, 0, x, y, 1); }},
        {"scaledRegion", scaledRegion(3), 1,
         [](const Read& r, int x, int y) {
             float m = -1;
             for (int j = 0; j < 3; ++j)
                 for (int i = 0; i < 3; ++i) m = std::max(m, r(0, 3 * x + i, 3 * y + j));
             return m;
         }},
        {"scaledMarginRegion", scaledMarginRegion(2, 3, 2), 2,
         [](const Read& r, int x, int y) {
             float s = 0;
             for (int j = -2; j < 3 + 2; ++j)
                 for (int i = -2; i < 2 + 2; ++i)
                     s += r(0, 2 * x + i, 3 * y + j) * (1 + i) + r(1, 2 * x + i, 3 * y + j);
             return s;
         }},
        {"firstInputMarginRegion", firstInputMarginRegion(3), 2,
         [](const Read& r, int x, int y) { return boxSum(r, 0, x, y, 3) + 10 * r(1, x, y); }},
        {"twoInputMarginRegion", twoInputMarginRegion(2, 4), 3,
         [](const Read& r, int x, int y) {
             return boxSum(r, 0, x, y, 2) + r(1, x - 4, y + 4) + r(1, x + 4, y - 4) + 10 * r(2, x, y);
         }},
        {"exceptSecondMarginRegion", exceptSecondMarginRegion(3), 3,
         [](const Read& r, int x, int y) { return r(0, x - 3, y + 3) + 10 * r(1, x, y) + r(2, x + 3, y - 3); }},
    };
}

// Random values, row 0 at the top as Image::fromRGBAf takes them.
std::vector<float> randomPixels(unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(0, 1);
    std::vector<float> v(std::size_t(kInW) * kInH * 4);
    for (auto& x : v) x = d(gen);
    return v;
}

// Renders a rectangle of the image; rows from the top.
std::vector<float> render(const Image& image, const Rect& rect) {
    imaging::Context context({"test", imaging::WorkingFormat::RGBAf, "", false});
    std::vector<float> out(std::size_t(rect.width * rect.height * 4));
    context.render(image, rect, imaging::PixelFormat::RGBAf, std::size_t(rect.width) * 16, out.data());
    return out;
}

TEST(RegionRules, TiledRendersEqualTheWholeRenderAndTheFormula) {
    for (const RuleCase& c : cases()) {
        SCOPED_TRACE(c.name);
        // Each input passes through a copying colour kernel, so that only the region the rule
        // asks for is computed (a picture in memory would lend all of its pixels).
        auto copy = imaging::ColorKernel::make("zr_test_copy", "i", [](const imaging::ColorRow& row) {
            imaging::forEachPixel<1>(row, [](imaging::float4 v) { return v; });
        });
        const Rect inputExtent(0, 0, kInW, kInH);
        std::vector<std::vector<float>> pixels;
        std::vector<imaging::Argument> arguments;
        for (int k = 0; k < c.inputs; ++k) {
            pixels.push_back(randomPixels(7 + unsigned(k)));
            arguments.emplace_back(*copy->apply(inputExtent, {Image::fromRGBAf(pixels.back(), kInW, kInH)}));
        }
        const Read cpu = [&](int k, int x, int y) {
            if (x < 0 || y < 0 || x >= kInW || y >= kInH) return 0.0f;
            return pixels[std::size_t(k)][(std::size_t(kInH - 1 - y) * kInW + std::size_t(x)) * 4];
        };
        const Formula formula = c.formula;
        auto kernel = imaging::GeneralKernel::make(
            "zr_test_rule", std::string(std::size_t(c.inputs), 'i'), [formula](const imaging::GeneralTile& tile) {
                const Read read = [&](int k, int x, int y) { return tile.input(k).at(x, y)[0]; };
                imaging::forEachPixel(tile, [&](int x, int y) {
                    const float v = formula(read, x, y);
                    return imaging::float4{v, 0, 0, 1};
                });
            });
        const Rect extent(0, 0, kOutW, kOutH);
        const auto image = kernel->apply(extent, c.rule, arguments);
        ASSERT_TRUE(image);
        const std::vector<float> whole = render(*image, extent);
        for (int y = 0; y < kOutH; ++y)
            for (int x = 0; x < kOutW; ++x)
                ASSERT_NEAR(whole[(std::size_t(kOutH - 1 - y) * kOutW + std::size_t(x)) * 4], formula(cpu, x, y), 1e-4)
                    << x << "," << y;
        // Tiles of 6 × 5 (the last ones narrower), each rendered on its own.
        for (int ty = 0; ty < kOutH; ty += 5) {
            for (int tx = 0; tx < kOutW; tx += 6) {
                const int tw = std::min(6, kOutW - tx), th = std::min(5, kOutH - ty);
                const std::vector<float> tile = render(*image, Rect(tx, ty, tw, th));
                for (int r = 0; r < th; ++r)
                    for (int i = 0; i < tw; ++i) {
                        const int y = ty + th - 1 - r, x = tx + i;
                        ASSERT_EQ(tile[(std::size_t(r) * tw + std::size_t(i)) * 4],
                                  whole[(std::size_t(kOutH - 1 - y) * kOutW + std::size_t(x)) * 4])
                            << x << "," << y;
                    }
            }
        }
    }
}

TEST(RegionRules, NullAndInfiniteRectanglesPassThrough) {
    for (const RuleCase& c : cases()) {
        EXPECT_TRUE(c.rule(0, Rect::null()).isNull()) << c.name;
        EXPECT_TRUE(c.rule(0, Rect::infinite()).isInfinite()) << c.name;
    }
}

}  // namespace
}  // namespace zr::kernels
