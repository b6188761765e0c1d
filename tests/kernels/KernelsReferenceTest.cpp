// The heavy gather kernels against plain evaluations of their formulas kept here (one pixel at a
// time through the sampler, no shortcuts): on a small picture with the hard cases (strands
// crossing and running off the edges, a dark disc, a step edge, flat and grainy skin), read as
// floats and as halves in place, clamped or not, over the whole image and an inner region,
// every output pixel must be the same to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kernels/KernelRegistry.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/Kernel.h"
#include "platform/imaging/PixelFormat.h"

namespace zr::kernels {
namespace {

using imaging::Argument;
using imaging::float4;
using imaging::GeneralTile;
using imaging::Image;
using imaging::Rect;
using imaging::Sampler;
using imaging::smoothstep;
using imaging::Vector;

constexpr int kW = 67, kH = 51;

float toSegment(float x, float y, float ax, float ay, float bx, float by) {
    const float vx = bx - ax, vy = by - ay;
    const float t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    return std::hypot(x - ax - t * vx, y - ay - t * vy);
}

// Lightness in channel 0 (a lowpass skin), small colour in 1 and 2, alpha 1; rows from the top.
std::vector<float> picture(unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> grain(0.0f, 0.004f);
    std::uniform_real_distribution<float> colour(-0.05f, 0.05f);
    std::vector<float> rgba(std::size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            float L = fx > 50 ? 0.35f : 0.6f;  // a step edge on the right
            if (fy > 30) L += grain(random);   // grainy skin at the bottom, flat above
            auto cord = [&](float ax, float ay, float bx, float by, float depth) {
                const float d = toSegment(fx, fy, ax, ay, bx, by);
                L -= depth * std::exp(-0.5f * d * d / 0.64f);
            };
            cord(-5, 10, 45, 40, 0.08f);  // two strands crossing, one running off the left edge
            cord(8, 48, 40, -4, 0.06f);   // and off the top and bottom
            cord(30, 46, 66, 46, 0.05f);  // along the top, across the edge, off the right
            if (std::hypot(fx - 20, fy - 35) < 4.5f) L -= 0.15f;  // a dark disc
            float* p = &rgba[(std::size_t(y) * kW + std::size_t(x)) * 4];
            p[0] = L;
            p[1] = colour(random);
            p[2] = colour(random);
            p[3] = 1.0f;
        }
    return rgba;
}

enum class Storage { Float, Half };

Image stored(std::vector<float> pixels, Storage storage) {
    if (storage == Storage::Float) return Image::fromRGBAf(std::move(pixels), kW, kH);
    auto halves = std::make_shared<std::vector<std::uint16_t>>(pixels.size());
    imaging::floatToHalf(pixels.data(), halves->data(), pixels.size());
    const imaging::PixelLayout layout{imaging::SampleType::F16, imaging::ChannelLayout::RGBA};
    return Image::fromMemory(halves->data(), kW, kH, std::size_t(kW) * 8, layout, halves);
}

std::vector<float> render(const Image& image, const Rect& region) {
    std::vector<float> out(std::size_t(region.width) * std::size_t(region.height) * 4);
    const imaging::Context context({"test", imaging::WorkingFormat::RGBAf, "", false});
    context.render(image, region, imaging::PixelFormat::RGBAf, std::size_t(region.width) * 16, out.data());
    return out;
}

// Inputs made for one storage and border; parameters follow them.
using Inputs = std::function<std::vector<Argument>(Storage, bool clamped)>;

// The registered kernel and the reference body, read with the same margin, over the whole image
// and an inner region, for every storage and border: the same bits everywhere.
void expectSameAsReference(const std::string& name, const std::string& parameters, imaging::GeneralBody reference,
                           const Inputs& inputs, double margin) {
    auto kernel = std::dynamic_pointer_cast<const imaging::GeneralKernel>(
        KernelRegistry::builtIn().make(name, imaging::KernelKind::General));
    ASSERT_TRUE(kernel) << name;
    const auto plain = imaging::GeneralKernel::make(name + "_reference", parameters, std::move(reference));
    for (Storage storage : {Storage::Float, Storage::Half})
        for (bool clamped : {true, false})
            for (const Rect& region : {Rect(0, 0, kW, kH), Rect(9, 6, 40, 33)}) {
                SCOPED_TRACE(name + (storage == Storage::Half ? " half" : " float") +
                             (clamped ? " clamped" : " transparent") + " region at " + std::to_string(int(region.x)));
                const std::vector<Argument> arguments = inputs(storage, clamped);
                auto fast = kernel->apply(region, imaging::roiGrownBy(margin), arguments);
                auto slow = plain->apply(region, imaging::roiGrownBy(margin), arguments);
                ASSERT_TRUE(fast && slow);
                const std::vector<float> a = render(*fast, region), b = render(*slow, region);
                const std::size_t w = std::size_t(region.width);
                int differing = 0, responding = 0;
                for (std::size_t i = 0; i < a.size(); ++i) {
                    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0 && ++differing <= 3)
                        ADD_FAILURE() << "pixel " << (i / 4) % w << "," << (i / 4) / w << " channel " << i % 4 << ": "
                                      << a[i] << " against " << b[i];
                    responding += i % 4 == 0 && b[i] > 0.0f;
                }
                EXPECT_EQ(differing, 0);
                // The picture must hold what the kernel responds to, or the comparison proves little.
                EXPECT_GT(responding, 10);
            }
}

// ----- thin dark structures ------------------------------------------------------------------

float valleyDepth(const Sampler& s, float x, float y, float nx, float ny, float w) {
    const float centre = s.sampleFirst(x, y);
    const float near = std::min(s.sampleFirst(x + w * nx, y + w * ny), s.sampleFirst(x - w * nx, y - w * ny)) - centre;
    if (near <= 0.0f) return near;
    const float far =
        std::min(s.sampleFirst(x + 2 * w * nx, y + 2 * w * ny), s.sampleFirst(x - 2 * w * nx, y - 2 * w * ny)) - centre;
    return near * smoothstep(0.5f, 0.8f, near / std::max(far, 1e-6f));
}

float strandMask(const Sampler& lab, float x, float y, float w, float level) {
    const float cx = x + 0.5f, cy = y + 0.5f;
    const float centre = lab.sampleFirst(cx, cy);
    float quick = -1.0f;
    for (const auto& [nx, ny] : {std::pair{1.0f, 0.0f}, {0.0f, 1.0f}, {0.7071f, 0.7071f}, {0.7071f, -0.7071f}})
        quick = std::max(
            quick,
            std::min(lab.sampleFirst(cx + w * nx, cy + w * ny), lab.sampleFirst(cx - w * nx, cy - w * ny)) - centre);
    if (quick < 0.35f * level) return 0.0f;
    constexpr int kDirections = 16;
    constexpr std::array<float, 3> kAlong = {2.0f, 3.0f, 4.0f};
    float best = 0.0f;
    for (int k = 0; k < kDirections; ++k) {
        const float t = 3.1415927f * float(k) / kDirections;
        const float ux = std::cos(t), uy = std::sin(t), nx = -uy, ny = ux;
        const float own = valleyDepth(lab, cx, cy, nx, ny, w);
        float trail = 0.0f;
        for (const float side : {1.0f, -1.0f}) {
            std::array<float, 3> along{};
            for (std::size_t i = 0; i < kAlong.size(); ++i) {
                const float d = side * kAlong[i] * w;
                along[i] = std::min(own, valleyDepth(lab, cx + d * ux, cy + d * uy, nx, ny, w));
            }
            std::sort(along.begin(), along.end());
            trail = std::max(trail, along[1]);
        }
        best = std::max(best, std::min(own, trail));
    }
    if (best <= 0.0f) return 0.0f;
    float ring = 0.0f;
    for (int k = 0; k < 8; ++k) {
        const float t = 3.1415927f * float(k) / 4.0f;
        ring += lab.sampleFirst(cx + 2.0f * w * std::cos(t), cy + 2.0f * w * std::sin(t));
    }
    const float depth = ring / 8.0f - centre;
    const float share = best / std::max(depth, 1e-4f);
    return smoothstep(level, 2.0f * level, best) * smoothstep(0.4f, 0.7f, share);
}

TEST(KernelsAgainstReference, Strands) {
    const std::vector<float> lab = picture(3);
    std::vector<float> spots(lab.size(), 0.0f);
    for (int y = 20; y < 27; ++y)  // a heal spot over the crossing
        for (int x = 18; x < 30; ++x) spots[(std::size_t(y) * kW + std::size_t(x)) * 4] = y < 23 ? 1.0f : 0.5f;
    for (const auto& [w, level] : {std::pair{2.0f, 0.01f}, {1.5f, 0.012f}, {3.0f, 0.004f}, {2.5f, 0.02f}}) {
        SCOPED_TRACE("w " + std::to_string(w) + " level " + std::to_string(level));
        expectSameAsReference(
            "zr_heal_strands", "ii4",
            [](const GeneralTile& tile) {
                const float4 v = tile.param(0);
                const float w = std::max(v[0], 1.0f), level = std::max(v[1], 1e-4f);
                imaging::forEachPixel(tile, [&](int x, int y) {
                    const float m = strandMask(tile.input(0), float(x), float(y), w, level) *
                                    (1.0f - imaging::saturate(tile.input(1).at(x, y)[0]));
                    return float4{m, 1.0f - m, 0.0f, 1.0f};
                });
            },
            [&, w = w, level = level](Storage storage, bool clamped) {
                const Image l = stored(lab, storage);
                return std::vector<Argument>{clamped ? l.clampedToExtent() : l, Image::fromRGBAf(spots, kW, kH),
                                             Vector(w, level, 0, 0)};
            },
            6.0 * std::max(1.0, double(w)) + 2.0);
    }
}

}  // namespace
}  // namespace zr::kernels
