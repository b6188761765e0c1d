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
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kernels/KernelRegistry.h"
#include "kernels/KernelsHeal.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/Kernel.h"
#include "platform/imaging/PixelFormat.h"

// Its own namespace: a unity batch compiles it beside the other kernel tests.
namespace zr::kernels::against_reference {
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

// The unit steps to the eight neighbours, counter-clockwise from +x: the enclosure's rays and
// the blob score's ring.
constexpr std::array<std::array<float, 2>, 8> kEightDirections = {{{1.0f, 0.0f},
                                                                   {0.70710678f, 0.70710678f},
                                                                   {0.0f, 1.0f},
                                                                   {-0.70710678f, 0.70710678f},
                                                                   {-1.0f, 0.0f},
                                                                   {-0.70710678f, -0.70710678f},
                                                                   {0.0f, -1.0f},
                                                                   {0.70710678f, -0.70710678f}}};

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
            cord(-5, 10, 45, 40, 0.08f);                          // two strands crossing, one running off the left edge
            cord(8, 48, 40, -4, 0.06f);                           // and off the top and bottom
            cord(30, 46, 66, 46, 0.05f);                          // along the top, across the edge, off the right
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

// ----- gathers over a fixed neighbourhood ----------------------------------------------------

TEST(KernelsAgainstReference, Neighbourhoods) {
    const std::vector<float> lab = picture(5);
    // A heal map: the picture's darkness as the weight, offsets that differ pixel to pixel.
    std::vector<float> map(lab.size());
    for (std::size_t i = 0; i < map.size(); i += 4) {
        map[i] = std::clamp((0.6f - lab[i]) * 8.0f, 0.0f, 1.0f);
        map[i + 1] = float(i % 7) - 3.0f;
        map[i + 2] = float(i % 5) - 2.0f;
        map[i + 3] = map[i] > 0.3f ? 1.0f : lab[i + 1] + 0.05f;
    }
    auto first = [](const std::vector<float>& pixels) {
        return [&pixels](Storage storage, bool clamped) {
            const Image image = stored(pixels, storage);
            return std::vector<Argument>{clamped ? image.clampedToExtent() : image};
        };
    };
    const imaging::GeneralBody seamReference = [](const GeneralTile& tile) {
        const Sampler& map = tile.input(0);
        imaging::forEachPixel(tile, [&](int x, int y) {
            const float4 centre = map.at(x, y);
            float4 sum{0, 0, 0, 0}, strongest = centre;
            for (int j = -2; j <= 2; ++j)
                for (int i = -2; i <= 2; ++i) {
                    const float4 p = map.at(x + i, y + j);
                    sum += p;
                    if (p[0] > strongest[0]) strongest = p;
                }
            const float4 mean = sum * (1.0f / 25.0f);
            return float4{std::max(centre[0], mean[0]), strongest[1], strongest[2], std::max(centre[3], mean[3])};
        });
    };
    expectSameAsReference("zr_heal_seam", "i", seamReference, first(map), 2);
    // A map that is zero but for a few single-pixel marks, as a real one is: on the edges and
    // corners, at every column of a group of four, beside the columns where blocks of sixteen
    // and words of 64 meet, a mark of negative zeros and one whose only set value is an offset.
    constexpr std::array<std::array<int, 2>, 11> kMarks = {
        {{0, 0}, {66, 50}, {0, 25}, {33, 0}, {17, 30}, {14, 8}, {31, 40}, {48, 20}, {22, 45}, {55, 5}, {62, 44}}};
    std::vector<float> marks(lab.size(), 0.0f);
    auto mark = [&](int x, int y, float4 value) { imaging::store4(&marks[(std::size_t(y) * kW + x) * 4], value); };
    for (const auto& [x, y] : kMarks) mark(x, y, float4{0.9f, float(x % 7) - 3.0f, float(y % 5) - 2.0f, 0.9f});
    mark(15, 9, float4{0.4f, -1.0f, 4.0f, 0.6f});  // beside a stronger mark
    mark(41, 12, float4{-0.0f, -0.0f, -0.0f, -0.0f});
    mark(61, 35, float4{0.0f, 2.0f, 0.0f, 0.0f});
    expectSameAsReference("zr_heal_seam", "i", seamReference, first(marks), 2);
    expectSameAsReference(
        "zr_tone_tensor", "i",
        [](const GeneralTile& tile) {
            const Sampler& lab = tile.input(0);
            imaging::forEachPixel(tile, [&](int x, int y) {
                auto L = [&](int dx, int dy) { return lab.at(x + dx, y + dy)[0]; };
                const float gx = 0.25f * ((L(1, 1) + 2 * L(1, 0) + L(1, -1)) - (L(-1, 1) + 2 * L(-1, 0) + L(-1, -1)));
                const float gy = 0.25f * ((L(-1, 1) + 2 * L(0, 1) + L(1, 1)) - (L(-1, -1) + 2 * L(0, -1) + L(1, -1)));
                return float4{gx * gx, gx * gy, gy * gy, std::hypot(gx, gy)};
            });
        },
        first(lab), 1);
    for (const int step : {1, 3}) {
        const float scale = 1.5f * float(step);
        expectSameAsReference(
            "zr_field_hessian", "i11",
            [](const GeneralTile& tile) {
                const Sampler& src = tile.input(0);
                const int step = std::max(1, int(std::lround(tile.scalar(0))));
                const float s = tile.scalar(1);
                const float k = -s * s / (6.0f * float(step) * float(step));
                imaging::forEachPixel(tile, [&](int x, int y) {
                    const float4 axis =
                        src.at(x + step, y) + src.at(x - step, y) + src.at(x, y + step) + src.at(x, y - step);
                    const float4 diag = src.at(x + step, y + step) + src.at(x - step, y + step) +
                                        src.at(x + step, y - step) + src.at(x - step, y - step);
                    const float4 blob = (axis * 4.0f + diag - src.at(x, y) * 20.0f) * k;
                    return float4{std::max(0.0f, blob[0]), blob[0], std::max(0.0f, blob[1]), blob[1]};
                });
            },
            [&, step, scale](Storage storage, bool clamped) {
                std::vector<Argument> a = first(lab)(storage, clamped);
                a.insert(a.end(), {float(step), scale});
                return a;
            },
            step + 1);
    }
}

// ----- sparse gathers ------------------------------------------------------------------------

TEST(KernelsAgainstReference, EnclosureAndBandTensor) {
    const std::vector<float> lab = picture(7);
    // Skin weight: high on the skin, a hole at the disc and the strands, low beyond the edge.
    std::vector<float> skin(lab.size()), grown(lab.size()), other(lab.size());
    for (std::size_t i = 0; i < lab.size(); i += 4) {
        skin[i] = std::clamp((lab[i] - 0.45f) * 6.0f, 0.0f, 1.0f);
        grown[i] = std::clamp((0.62f - lab[i]) * 10.0f, 0.0f, 1.0f);
        other[i] = lab[i] + 0.5f * lab[i + 1];
        skin[i + 3] = grown[i + 3] = other[i + 3] = 1.0f;
    }
    for (const float r : {3.0f, 6.5f, 17.0f}) {
        SCOPED_TRACE("r " + std::to_string(r));
        expectSameAsReference(
            "zr_heal_enclose", "iiiii1",
            [](const GeneralTile& tile) {
                const Sampler &skin = tile.input(0), &grown = tile.input(1), &smooth = tile.input(2);
                const Sampler &mean = tile.input(3), &zones = tile.input(4);
                const int reach = int(std::clamp(std::floor(tile.scalar(0)), 1.0f, 4096.0f));
                const int step = std::max(1, reach / 8);
                imaging::forEachPixel(tile, [&](int x, int y) {
                    const float s = skin.at(x, y)[0];
                    const float g = imaging::saturate(grown.at(x, y)[0]);
                    if (g <= s) return float4{s, s, s, 1.0f};
                    float enclosure = 1.0f;
                    for (const auto& d : kEightDirections) {
                        float best = 0.0f;
                        for (int t = step; t <= 2 * reach && best < enclosure; t += step) {
                            const int dx = int(std::lround(d[0] * float(t))), dy = int(std::lround(d[1] * float(t)));
                            best = std::max(best, skin.at(x + dx, y + dy)[0]);
                        }
                        enclosure = std::min(enclosure, best);
                        if (enclosure <= s) break;
                    }
                    const float dark = mean.at(x, y)[0] - smooth.at(x, y)[0];
                    const float v = g * enclosure * (1.0f - imaging::saturate(zones.at(x, y)[0])) *
                                    (1.0f - smoothstep(0.3f, 0.45f, dark));
                    const float o = std::max(s, v);
                    return float4{o, o, o, 1.0f};
                });
            },
            [&, r](Storage storage, bool clamped) {
                const Image s = stored(skin, storage);
                return std::vector<Argument>{clamped ? s.clampedToExtent() : s,
                                             stored(grown, storage),
                                             Image::fromRGBAf(lab, kW, kH),
                                             stored(other, storage),
                                             Image::fromRGBAf(std::vector<float>(lab.size(), 0.1f), kW, kH),
                                             r};
            },
            2 + 2 * r);
    }
    // The band tensor at full size, on grids of a half and a third, and on one scaled in y alone
    // (neighbouring pixels read neighbouring columns between rows).
    for (const auto& [scale, scaleY, s] : {std::tuple{1.0f, 1.0f, 2.0f},
                                           {1.0f, 1.0f, 5.0f},
                                           {2.0f, 2.0f, 3.0f},
                                           {3.0f, 3.0f, 2.0f},
                                           {1.0f, 1.5f, 5.0f}}) {
        SCOPED_TRACE("scale " + std::to_string(scale) + " by " + std::to_string(scaleY) + " s " + std::to_string(s));
        expectSameAsReference(
            "zr_db_tensor", "iii211",
            [](const GeneralTile& tile) {
                const Sampler &prev = tile.input(0), &cur = tile.input(1), &skin = tile.input(2);
                const float4 scale = tile.param(0);
                const float s = std::max(tile.scalar(1), 0.5f), invTau = tile.scalar(2);
                const float h = std::max(1.0f, 0.5f * s);
                const float k = s / (2 * h) * invTau;
                auto D = [&](float x, float y) { return prev.sampleFirst(x, y) - cur.sampleFirst(x, y); };
                imaging::forEachPixel(tile, [&](int x, int y) {
                    const float cx = (float(x) + 0.5f) * scale[0], cy = (float(y) + 0.5f) * scale[1];
                    const float gx = (D(cx + h, cy) - D(cx - h, cy)) * k;
                    const float gy = (D(cx, cy + h) - D(cx, cy - h)) * k;
                    const float d = D(cx, cy) * invTau;
                    const float w = skin.sampleFirst(cx, cy);
                    return float4{w * gx * gx, w * gx * gy, w * gy * gy, w * d * d};
                });
            },
            [&, scale = scale, scaleY = scaleY, s = s](Storage storage, bool clamped) {
                auto edge = [clamped](const Image& i) { return clamped ? i.clampedToExtent() : i; };
                return std::vector<Argument>{edge(stored(lab, storage)),
                                             edge(stored(other, storage)),
                                             edge(stored(skin, storage)),
                                             Vector(scale, scaleY),
                                             s,
                                             40.0f};
            },
            // What the grid reads: the scaled region and s + 2 round it.
            (std::max(scale, scaleY) - 1.0f) * float(std::max(kW, kH)) + s + 2);
    }
}

TEST(KernelsAgainstReference, WeightedPower) {
    std::vector<float> image(4 * 64), weight(4 * 64), mask(4 * 64);
    for (int i = 0; i < 64; ++i) {
        for (int c = 0; c < 4; ++c) image[std::size_t(4 * i + c)] = 0.1f * float(c + 1) + 0.01f * float(i);
        weight[std::size_t(4 * i)] = i % 9 == 0 ? -0.0f : 0.25f + 0.01f * float(i);
        // Outside the mask, inside it, beyond it and partly in it.
        mask[std::size_t(4 * i)] = i % 4 == 0 ? 0.0f : i % 4 == 1 ? 1.0f : i % 4 == 2 ? -0.5f : 0.003f * float(i);
    }
    auto kernel = std::dynamic_pointer_cast<const imaging::ColorKernel>(
        KernelRegistry::builtIn().make("zr_weighted_pow", imaging::KernelKind::Color));
    ASSERT_TRUE(kernel);
    for (const float exponent : {2.0f, 0.5f, 0.0f, -1.0f, 3.7f}) {
        SCOPED_TRACE("exponent " + std::to_string(exponent));
        const Rect extent(0, 0, 64, 1);
        auto out = kernel->apply(extent, {Image::fromRGBAf(image, 64, 1), Image::fromRGBAf(weight, 64, 1),
                                          Image::fromRGBAf(mask, 64, 1), exponent});
        ASSERT_TRUE(out);
        const std::vector<float> got = render(*out, extent);
        for (std::size_t i = 0; i < 64; ++i) {
            const float k = weight[4 * i] * std::pow(1.0f - imaging::saturate(mask[4 * i]), exponent);
            const float expected[4] = {image[4 * i] * k, image[4 * i + 1] * k, image[4 * i + 2] * k, k};
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_EQ(std::memcmp(&got[4 * i + c], &expected[c], sizeof(float)), 0)
                    << "pixel " << i << " channel " << c << ": " << got[4 * i + c] << " against " << expected[c];
        }
    }
}

// ----- lesion field point kernels ------------------------------------------------------------

// Per-pixel kernels that run on several pixels at once, against their formulas one pixel at a
// time: random inputs round the thresholds with exact zeros, negative zeros and ties mixed in,
// on rows whose width leaves a partial block at the end.
TEST(KernelsAgainstReference, LesionFieldPointKernels) {
    constexpr int kRowW = 61, kRows = 5;
    constexpr std::size_t kCount = std::size_t(kRowW) * kRows;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), spread(-0.04f, 0.08f);
    auto image = [&](auto value) {
        std::vector<float> v(kCount * 4);
        for (std::size_t i = 0; i < v.size(); ++i) {
            const unsigned pick = unsigned(random() % 16);
            v[i] = pick == 0 ? 0.0f : pick == 1 ? -0.0f : pick == 2 ? 1.0f : value(i % 4);
        }
        return v;
    };
    auto lab = [&](std::size_t c) { return c == 0 ? 0.6f + spread(random) : spread(random); };
    auto weight = [&](std::size_t) { return unit(random) * 1.2f - 0.1f; };
    const std::vector<float> lp = image(lab), fine = image(lab), bg = image(lab), weights = image(weight),
                             zg = image(weight), crowd = image(weight);
    // Blob responses from a negative dip to well past the strong threshold.
    const std::vector<float> hessian = image([&](std::size_t) { return spread(random) * 0.5f; });
    const Rect extent(0, 0, kRowW, kRows);
    auto at = [](const std::vector<float>& v, std::size_t i) { return imaging::load4(&v[4 * i]); };
    auto make = [&](const std::vector<float>& v) { return Image::fromRGBAf(v, kRowW, kRows); };
    auto expectSame = [&](const char* name, std::vector<Argument> arguments, auto formula) {
        SCOPED_TRACE(name);
        auto kernel = std::dynamic_pointer_cast<const imaging::ColorKernel>(
            KernelRegistry::builtIn().make(name, imaging::KernelKind::Color));
        ASSERT_TRUE(kernel);
        auto out = kernel->apply(extent, std::move(arguments));
        ASSERT_TRUE(out);
        const std::vector<float> got = render(*out, extent);
        int differing = 0, responding = 0;
        for (std::size_t i = 0; i < kCount; ++i) {
            const float4 expected = formula(i);
            responding += expected[0] > 0.0f && expected[0] < 1.0f;
            for (std::size_t c = 0; c < 4; ++c)
                if (std::memcmp(&got[4 * i + c], &expected[int(c)], sizeof(float)) != 0 && ++differing <= 3)
                    ADD_FAILURE() << "pixel " << i << " channel " << c << ": " << got[4 * i + c] << " against "
                                  << expected[int(c)];
        }
        EXPECT_EQ(differing, 0);
        // Between the thresholds, where the formula's every factor counts.
        EXPECT_GT(responding, 10);
    };

    const float4 v1{0.026f, 0.016f, 150.0f, 0.042f}, v2{6.0f, 9.0f, 3.5f, 6.0f}, v3{0.015f, 0.1f, 120.0f, 0.01f};
    expectSame("zr_field_blob",
               {make(hessian), Vector(v1[0], v1[1], v1[2], v1[3]), Vector(v2[0], v2[1], v2[2], v2[3]),
                Vector(v3[0], v3[1], v3[2], v3[3])},
               [&](std::size_t i) {
                   const float4 p = at(hessian, i);
                   const float hR = p[0], hG = p[1];
                   const float zR = 2.0f * v1[2] * hR, zG = 2.0f * v3[2] * hG, f = v3[3];
                   return float4{smoothstep(v2[2], v2[1], zR) * smoothstep(0.5f * f, v1[1], hR),
                                 smoothstep(v2[2], v2[3], zR) * smoothstep(0.5f * f, f, hR),
                                 smoothstep(v2[2], v2[3], zG) * smoothstep(v3[0], v3[1], hG), smoothstep(f, v1[3], hR)};
               });

    // The darkening a red rise explains, as the field kernels read it.
    auto explained = [](float dA, float lightPerRed, float redSpread) {
        return std::min(0.1f, 1.0f * lightPerRed * std::max(0.0f, dA - 2.0f * redSpread));
    };
    for (const auto& [lightPerRed, redSpread] : {std::pair{4.7f, 0.003f}, {9.0f, 0.0008f}}) {
        expectSame("zr_field_redness", {make(fine), make(bg), make(zg), lightPerRed, redSpread}, [&](std::size_t i) {
            const float4 l = at(fine, i), b = at(bg, i), z = at(zg, i);
            const float g = smoothstep(0.1f, 0.3f, z[1]) * (1.0f - imaging::saturate(z[0]));
            const float dL = b[0] - l[0], dA = l[1] - b[1], dB = l[2] - b[2];
            const float e = explained(dA, lightPerRed, redSpread);
            const float red = dA + 0.5f * std::clamp(dL, 0.0f, 0.04f) - 0.7f * std::max(0.0f, dB) -
                              0.5f * std::max(0.0f, dL - (0.05f + e));
            return float4{g * red, g * (dL - e), 0.0f, 1.0f};
        });
    }
    expectSame("zr_field_background", {make(lp), make(bg)}, [&](std::size_t i) {
        const float4 m = (at(lp, i) + at(bg, i)) * 0.5f;
        return float4{m[0], m[1], m[2], 1.0f};
    });

    for (const float crowdShare : {0.0f, 0.4f}) {
        const float4 tau{0.012f, 0.008f, 0.01f, 0.006f}, thr{1.5f, 3.9f, 0.002f, 0.0052f},
            off{0.002f, -0.001f, 0.0f, 0.003f}, lift{0.004f, 0.01f, crowdShare, 0.008f};
        expectSame(
            "zr_field_prob",
            {make(lp), make(fine), make(bg), make(weights), make(weights), make(zg), make(crowd),
             Vector(tau[0], tau[1], tau[2], tau[3]), Vector(thr[0], thr[1], thr[2], thr[3]),
             Vector(off[0], off[1], off[2], off[3]), Vector(lift[0], lift[1], lift[2], lift[3])},
            [&](std::size_t i) {
                const float4 l = at(lp, i), f = at(fine, i), b = at(bg, i), w = at(weights, i), z = at(zg, i),
                             c = at(crowd, i);
                const float width = thr[1] - thr[0];
                const float zA = std::max((l[1] - b[1] - off[1]) / tau[1], (f[1] - b[1] - off[3]) / tau[3]);
                const float zL = std::max((b[0] - l[0] - off[0]) / tau[0], (b[0] - f[0] - off[2]) / tau[2]);
                const float zz = zA + 0.5f * std::clamp(zL, 0.0f, 2.0f * std::max(zA, 0.0f)) + imaging::saturate(z[3]);
                const float t =
                    thr[0] + 1.2f * imaging::saturate(z[2]) + lift[2] * smoothstep(0.05f, 0.3f, c[0]) * width;
                const float dL = b[0] - f[0] - off[2], dA = f[1] - b[1] - off[3], dB = f[2] - b[2];
                const float amplitude = dA + 0.5f * std::clamp(dL, 0.0f, 0.04f) - 0.7f * std::max(0.0f, dB) -
                                        0.5f * std::max(0.0f, dL - (0.05f + explained(dA, tau[2] / tau[3], tau[3])));
                const float step = 0.05f + explained(dA, tau[2] / tau[3], tau[3]);
                const float brown = smoothstep(0.5f, 1.0f, dB / std::max(dA, 0.002f));
                const float dark = smoothstep(step, step + 0.03f, dL);
                const float raw = smoothstep(t, t + width, zz) * smoothstep(thr[2], thr[3], amplitude) *
                                  (1.0f - brown) * (1.0f - dark);
                const float p = raw * imaging::saturate(z[1]) * smoothstep(0.15f, 0.45f, z[3]) *
                                smoothstep(0.1f, 0.3f, w[0]) * (1.0f - imaging::saturate(z[0]));
                const float lifted = imaging::saturate((f[0] - b[0] - lift[0]) / lift[1] / 8.0f);
                return float4{p, lifted, imaging::saturate(zA / 8.0f), raw};
            });
    }
}

// ----- whole-image point kernels ------------------------------------------------------------

// The point kernels that run over every pixel of a pass (the export's dither, the normalised
// blurs' division, the fill's merges, the shine estimates, the heal detection's local
// modulation, level spread, accumulator shape and manual spots) on several pixels at once, against
// their formulas one pixel at a time: values round each threshold, exact zeros of both signs,
// alpha at and below the division floor, and a width leaving a partial block.
TEST(KernelsAgainstReference, WholeImagePointKernels) {
    constexpr int kRowW = 45, kRows = 3;
    constexpr std::size_t kCount = std::size_t(kRowW) * kRows;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-0.1f, 1.2f), colour(-0.06f, 0.06f);
    const float specials[] = {0.0f, -0.0f, 1.0f, 0.02f, 0.3f, 1e-5f, 0.01f, 2.0f};
    auto image = [&](auto value) {
        std::vector<float> v(kCount * 4);
        for (std::size_t i = 0; i < v.size(); ++i) {
            const unsigned pick = unsigned(random() % 12);
            v[i] = pick < 8 && random() % 3 == 0 ? specials[pick] : value(i % 4);
        }
        return v;
    };
    auto plain = [&](std::size_t) { return unit(random); };
    auto lab = [&](std::size_t c) { return c == 0 ? 0.4f + 0.5f * unit(random) : colour(random); };
    std::vector<float> a = image(plain), b = image(plain);
    // Alphas tied as zeros of both signs: the larger is the first of the two, as std::max has it.
    a[3] = 0.0f, b[3] = -0.0f, a[7] = -0.0f, b[7] = 0.0f;
    const std::vector<float> lo = image(lab), zones = image(plain);
    // The reference a little darker and more colourful than the skin, so the shine's every
    // factor lies between its ends on many pixels.
    std::vector<float> ref = lo;
    for (std::size_t i = 0; i < kCount; ++i) {
        ref[4 * i] -= 0.1f * unit(random);
        ref[4 * i + 1] *= 1.0f + 0.5f * unit(random);
        ref[4 * i + 2] *= 1.0f + 0.5f * unit(random);
    }
    const Rect extent(0, 0, kRowW, kRows);
    auto at = [](const std::vector<float>& v, std::size_t i) { return imaging::load4(&v[4 * i]); };
    auto make = [&](const std::vector<float>& v) { return Image::fromRGBAf(v, kRowW, kRows); };
    struct Case {
        const char* name;
        std::vector<Argument> arguments;
        std::function<float4(std::size_t)> formula;
    };
    const float step = 1.0f / 255.0f, eps = 1e-5f;
    const float4 shineV{0.8f, 0.6f, 0.5f, 0.5f};
    auto chroma = [](float4 p) { return std::sqrt(p[1] * p[1] + p[2] * p[2]); };
    const std::vector<Case> cases = {
        {"zr_dither",
         {make(a), make(b), step},
         [&](std::size_t i) {
             const float4 p = at(a, i), n = at(b, i);
             const float k = step * p[3];
             return float4{p[0] + (n[0] - 0.5f) * k, p[1] + (n[1] - 0.5f) * k, p[2] + (n[2] - 0.5f) * k, p[3]};
         }},
        {"zr_unweight",
         {make(a), eps},
         [&](std::size_t i) {
             const float4 p = at(a, i);
             const float d = std::max(p[3], eps);
             return float4{p[0] / d, p[1] / d, p[2] / d, p[3]};
         }},
        {"zr_fill_merge",
         {make(a), make(b)},
         [&](std::size_t i) {
             const float4 coarse = at(a, i), fine = at(b, i);
             const float t = smoothstep(0.02f, 0.3f, fine[3]);
             float4 m = coarse + (fine - coarse) * t;
             m[3] = std::max(coarse[3], fine[3]);
             return m;
         }},
        {"zr_shine",
         {make(lo), make(ref), make(zones), Vector(shineV[0], shineV[1], shineV[2], shineV[3])},
         [&](std::size_t i) {
             const float4 l = at(lo, i), r = at(ref, i), z = at(zones, i);
             const float t0 = 0.015f + 0.05f * (1.0f - shineV[1]), glow = 0.35f * shineV[2];
             const float cr = chroma(l) / std::max(chroma(r), 0.01f);
             float v = smoothstep(0.08f, 0.35f, z[0]) * smoothstep(t0, t0 + 0.06f, l[0] - r[0]) *
                       smoothstep(0.95f, 0.7f, cr) * (1.0f - smoothstep(1.0f, 2.0f, z[1]));
             v = std::max(0.0f, v - glow) / (1.0f - glow);
             return float4{v, v, v, 1.0f};
         }},
        {"zr_local_mod",
         {make(a), 0.5f, eps},
         [&](std::size_t i) {
             const float4 w = at(a, i);
             const float u = w[0] / std::max(w[3], eps);
             const float m = std::clamp(std::sqrt(std::max(u, 0.0f)) / 0.5f, 0.75f, 3.0f);
             return float4{m, m, m, 1.0f};
         }},
        {"zr_heal_shape",
         {make(a), Vector(0.08f, 0.42f, 0, 0)},
         [&](std::size_t i) {
             const float4 acc = at(a, i);
             return float4{smoothstep(0.08f, 0.42f, acc[0]), smoothstep(0.08f, 0.42f, acc[1]), 0.0f, 1.0f};
         }},
        {"zr_heal_spread",
         {make(a), 2.6f},
         [&](std::size_t i) {
             const float4 s = at(a, i);
             return float4{imaging::saturate(2.6f * s[0]), imaging::saturate(2.6f * s[2]), 0.0f, 1.0f};
         }},
        {"zr_heal_spots",
         {make(a), make(b), make(zones)},
         [&](std::size_t i) {
             const float4 acc = at(a, i);
             const float h = imaging::saturate(at(b, i)[0]), p = imaging::saturate(at(zones, i)[0]);
             return float4{std::max(acc[0], h) * (1.0f - p), acc[1] * (1.0f - std::max(h, p)), 0.0f, 1.0f};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto kernel = std::dynamic_pointer_cast<const imaging::ColorKernel>(
            KernelRegistry::builtIn().make(c.name, imaging::KernelKind::Color));
        ASSERT_TRUE(kernel);
        auto out = kernel->apply(extent, c.arguments);
        ASSERT_TRUE(out);
        const std::vector<float> got = render(*out, extent);
        int differing = 0, moving = 0;
        for (std::size_t i = 0; i < kCount; ++i) {
            const float4 expected = c.formula(i);
            moving += expected[0] != 0.0f && expected[0] != 1.0f;
            for (std::size_t k = 0; k < 4; ++k)
                if (std::memcmp(&got[4 * i + k], &expected[int(k)], sizeof(float)) != 0 && ++differing <= 3)
                    ADD_FAILURE() << "pixel " << i << " channel " << k << ": " << got[4 * i + k] << " against "
                                  << expected[int(k)];
        }
        EXPECT_EQ(differing, 0);
        // Enough pixels between the formula's flat ends that every factor counts.
        EXPECT_GT(moving, 10);
    }
}

// zr_unweight divides colour by alpha bit for bit as the formula does over the whole float
// range: magnitudes from subnormal to near overflow, zeros of both signs, infinities, NaNs, and
// alphas at, below and beside the floor, on rows whose width leaves a partial block.
TEST(KernelsAgainstReference, UnweightMatchesTheDivisionOverTheFloatRange) {
    constexpr int kRowW = 67, kRows = 9;
    constexpr std::size_t kCount = std::size_t(kRowW) * kRows;
    const float eps = 1e-5f;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> exponent(-149, 127), pick(0, 15);
    std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {0.0f, -0.0f, inf, -inf, nan, eps, std::nextafter(eps, 0.0f), 1e-40f, -1e-45f, 1.0f};
    auto value = [&] {
        const int p = pick(random);
        if (p < 3) return specials[std::size_t(random() % std::size(specials))];
        const float v = std::ldexp(mantissa(random), exponent(random));
        return random() % 2 ? -v : v;
    };
    std::vector<float> pixels(kCount * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = value();
    // Most alphas a weight as the blurs leave it, so that whole blocks take the vector path.
    std::uniform_real_distribution<float> weight(0.0f, 1.5f);
    for (std::size_t i = 0; i < kCount; ++i)
        if (pick(random) < 10) pixels[4 * i + 3] = weight(random);
    const Rect extent(0, 0, kRowW, kRows);
    auto kernel = std::dynamic_pointer_cast<const imaging::ColorKernel>(
        KernelRegistry::builtIn().make("zr_unweight", imaging::KernelKind::Color));
    ASSERT_TRUE(kernel);
    auto out = kernel->apply(extent, {Image::fromRGBAf(pixels, kRowW, kRows), eps});
    ASSERT_TRUE(out);
    const std::vector<float> got = render(*out, extent);
    int differing = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
        const float d = std::max(pixels[4 * i + 3], eps);
        const float expected[4] = {pixels[4 * i] / d, pixels[4 * i + 1] / d, pixels[4 * i + 2] / d, pixels[4 * i + 3]};
        for (std::size_t k = 0; k < 4; ++k) {
            const bool same = std::isnan(expected[k]) ? std::isnan(got[4 * i + k])
                                                      : std::memcmp(&got[4 * i + k], &expected[k], sizeof(float)) == 0;
            if (!same && ++differing <= 3)
                ADD_FAILURE() << "pixel " << i << " channel " << k << ": " << got[4 * i + k] << " against "
                              << expected[k] << " (" << pixels[4 * i + k] << " / " << d << ")";
        }
    }
    EXPECT_EQ(differing, 0);
}

// ----- the blob score of one level -----------------------------------------------------------

float secondLowest(const std::array<float, 8>& v) {
    float lowest = v[0], second = v[1];
    if (second < lowest) std::swap(lowest, second);
    for (std::size_t k = 2; k < v.size(); ++k) {
        if (v[k] < lowest) {
            second = lowest;
            lowest = v[k];
        } else if (v[k] < second) {
            second = v[k];
        }
    }
    return second;
}

// A far ring's first harmonic (the slope across it, per far ring radius) and the spread left once
// its mean and that slope are out.
struct FarSlope {
    float x = 0, y = 0, left = 0;
};
FarSlope farSlope(const std::array<float, 8>& far) {
    FarSlope f;
    float mean = 0;
    for (std::size_t k = 0; k < far.size(); ++k) {
        mean += far[k] / 8.0f;
        f.x += far[k] * kEightDirections[k][0] / 4.0f;
        f.y += far[k] * kEightDirections[k][1] / 4.0f;
    }
    for (std::size_t k = 0; k < far.size(); ++k) {
        const float r = far[k] - mean - f.x * kEightDirections[k][0] - f.y * kEightDirections[k][1];
        f.left += r * r / 8.0f;
    }
    f.left = std::sqrt(f.left);
    return f;
}

void blobScore(const GeneralTile& tile) {
    const auto& kDirections = kEightDirections;
    auto body = [](const GeneralTile& tile) {
        const auto& g1 = tile.input(0);
        const auto& g2 = tile.input(1);
        const auto& weight = tile.input(2);
        const auto& localMod = tile.input(3);
        const auto& shrink = tile.input(4);
        const auto& prev = tile.input(5);
        const float4 v = tile.param(0), keep = tile.param(1), sens = tile.param(2), shapeV = tile.param(3);
        const float bD = std::max(tile.scalar(4), 0.5f);
        const float tL = std::max(v[0], 1e-6f), tA = std::max(v[1], 1e-6f), index = v[3];
        const float zCap = sens[2] > 0.0f ? sens[2] : 6.0f;
        const float outer = 3.4f * bD;
        const float floorAmp = std::max(shapeV[0], 1e-5f);
        const float coarse = smoothstep(2.0f, 7.0f, index);
        const float small = 1.0f - smoothstep(2.0f, 3.5f, index);
        const float ringIndex = std::max(index, shapeV[3]);
        imaging::forEachPixel(tile, [&](int x, int y) {
            const float gate = skinGate(weight.at(x, y)[0]);
            if (gate <= 0.0f) return float4{0, 0, 0, 0};
            const float4 c1 = g1.at(x, y), c2 = g2.at(x, y);
            const float lm = std::clamp(localMod.at(x, y)[0], 0.75f, 3.0f);
            const float cL = c2[0] - c1[0], cA = c1[1] - c2[1];
            const float zL = cL / (tL * lm), zA = keep[0] * cA / (tA * lm);
            const float cB = 0.8f * (c1[2] - c2[2]);
            const float zW = (cA + cB) / (1.28f * tA * lm);
            const bool brown = zL > 0.0f && zW > 0.0f && cA < 0.5f * cB;
            const float zPigment = brown ? zL + zW : 0.0f;
            const bool ashen = zL > 0.0f && zW <= -1.0f && cA <= 0.0f;
            const float zAshen = ashen ? zL + std::min(-zW, (lm >= 1.4f ? 2.0f : 1.0f) * zL) : 0.0f;
            const float z = std::clamp(std::max({zL, zA, zPigment, zAshen}), 0.0f, zCap);
            if (z < 0.5f * sens[0]) return float4{0, z / 6.0f, 0, 0};
            const bool useL = zL >= zA;
            std::array<float, 8> dropL{}, dropA{}, dropP{}, dropW{};
            float sumDropL = 0, sumDropA = 0, sumDropW = 0, sumL = 0, sumA = 0, sumB = 0;
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            for (std::size_t k = 0; k < kDirections.size(); ++k) {
                const float4 o = g2.sample(px + outer * kDirections[k][0], py + outer * kDirections[k][1]);
                dropL[k] = o[0] - c2[0];
                dropA[k] = c2[1] - o[1];
                dropW[k] = dropA[k] + 0.8f * (c2[2] - o[2]);
                dropP[k] = dropL[k] / tL + dropW[k] / (1.28f * tA);
                sumDropL += dropL[k];
                sumDropA += dropA[k];
                sumDropW += dropW[k];
                sumL += o[0] - c1[0];
                sumA += c1[1] - o[1];
                sumB += c1[2] - o[2];
            }
            auto roundness = [](const std::array<float, 8>& d, float sum) {
                return sum > 0.0f ? imaging::saturate(secondLowest(d) / (sum / 8.0f)) : 0.0f;
            };
            float shapeL = roundness(dropL, sumDropL);
            const float shapeA = roundness(dropA, sumDropA);
            float shape = useL ? shapeL : shapeA;
            if (brown && zPigment > std::max(zL, zA)) {
                float sumP = 0;
                for (float d : dropP) sumP += d;
                shape = std::max(shape, roundness(dropP, sumP));
            }
            if (ashen && zAshen > std::max(zL, zA)) {
                std::array<float, 8> dropAsh{};
                float sumAsh = 0;
                for (std::size_t k = 0; k < kDirections.size(); ++k) {
                    dropAsh[k] = dropL[k] / tL - dropW[k] / (1.28f * tA);
                    sumAsh += dropAsh[k];
                }
                shape = std::max(shape, roundness(dropAsh, sumAsh));
            }
            const float aL = std::max(0.0f, sumL / 8.0f), aA = std::max(0.0f, sumA / 8.0f),
                        aB = std::max(0.0f, sumB / 8.0f);
            float farL = 0, farA = 0, tiltX = 0, tiltY = 0, warmX = 0, warmY = 0;
            for (const auto& d : kDirections) {
                const float4 o = g2.sample(px + 2 * outer * d[0], py + 2 * outer * d[1]);
                farL += o[0] - c1[0];
                farA += c1[1] - o[1];
                tiltX += o[0] * d[0];
                tiltY += o[0] * d[1];
                warmX += (o[1] + 0.8f * o[2]) * d[0];
                warmY += (o[1] + 0.8f * o[2]) * d[1];
            }
            const float faint = 1.0f - smoothstep(0.025f, 0.04f, aL);
            const bool carriedByB = 0.8f * aB > 2.0f * aA && aA < 0.15f * aL && zW >= 0.5f * sens[0];
            const bool tilted = ringIndex >= 2 && 0.125f * std::hypot(tiltX, tiltY) > sumDropL / 8.0f;
            if (brown && carriedByB && tilted && faint > 0.0f && zPigment >= std::max(zL, zA)) {
                std::array<float, 8> level{};
                for (std::size_t k = 0; k < kDirections.size(); ++k)
                    level[k] = dropL[k] - 0.125f * (tiltX * kDirections[k][0] + tiltY * kDirections[k][1]);
                shape = std::max(shape, faint * roundness(level, sumDropL));
            }
            // At a ring index ≥ 3: the joint slope of L and warmth, when it exceeds the mean joint
            // drop, taken out of the joint drops (at the centre and at every peak point).
            std::array<float, 8> slope{};
            if (ringIndex >= 3 && brown && carriedByB && faint > 0.0f && zPigment >= std::max(zL, zA)) {
                const float sx = 0.125f * (tiltX / (tL * lm) - warmX / (1.28f * tA * lm));
                const float sy = 0.125f * (tiltY / (tL * lm) - warmY / (1.28f * tA * lm));
                std::array<float, 8> level{};
                float levelSum = 0, dropSum = 0;
                for (std::size_t k = 0; k < kDirections.size(); ++k) {
                    slope[k] = sx * kDirections[k][0] + sy * kDirections[k][1];
                    level[k] = dropP[k] / lm - slope[k];
                    levelSum += level[k];
                    dropSum += dropP[k] / lm;
                }
                if (std::hypot(sx, sy) > dropSum / 8.0f)
                    shape = std::max(shape, faint * roundness(level, levelSum));
                else
                    slope = {};
            }
            // A hard dark mark at a level index ≥ 2, not faint pigment, whose ring the far slope tips
            // by half to all of its mean drop: judged with that slope out of its L drops.
            const bool faintPigment =
                ringIndex >= 2 && brown && carriedByB && faint > 0.0f && zPigment >= std::max(zL, zA);
            const float slopeL = 0.125f * std::hypot(tiltX, tiltY), meanDropL = sumDropL / 8.0f;
            if (!faintPigment && index >= 2 && useL && z >= sens[0] && aL >= 0.1f && shapeL < 0.7f &&
                slopeL >= 0.5f * meanDropL && slopeL <= meanDropL) {
                std::array<float, 8> level{};
                for (std::size_t k = 0; k < kDirections.size(); ++k)
                    level[k] = dropL[k] - 0.125f * (tiltX * kDirections[k][0] + tiltY * kDirections[k][1]);
                shapeL = std::max(shapeL, roundness(level, sumDropL));
                shape = std::max(shape, shapeL);
            }
            // An ashen mark at a ring index ≥ 2, not yet round, whose far ring (L and warmth
            // together) is a slope, with less than a quarter of it left once the slope is out, that
            // tips its near ring by half to twice its mean joint drop: judged with that slope out.
            if (ashen && zAshen > std::max(zL, zA) && ringIndex >= 2 && shape < 0.7f) {
                std::array<float, 8> far{};
                for (std::size_t k = 0; k < kDirections.size(); ++k) {
                    const float4 o = g2.sample(px + 2 * outer * kDirections[k][0], py + 2 * outer * kDirections[k][1]);
                    far[k] = o[0] / tL + (o[1] + 0.8f * o[2]) / (1.28f * tA);
                }
                const auto [sx, sy, left] = farSlope(far);
                std::array<float, 8> level{};
                float sumAsh = 0;
                for (std::size_t k = 0; k < kDirections.size(); ++k) {
                    const float ash = dropL[k] / tL - dropW[k] / (1.28f * tA);
                    level[k] = ash - 0.5f * (sx * kDirections[k][0] + sy * kDirections[k][1]);
                    sumAsh += ash;
                }
                const float tipped = 0.5f * std::hypot(sx, sy);
                if (left <= 0.25f * std::hypot(sx, sy) && tipped >= 0.5f * sumAsh / 8.0f &&
                    tipped <= 2.0f * sumAsh / 8.0f)
                    shape = std::max(shape, roundness(level, sumAsh));
            }
            // A faint dark mark, red nowhere, at a ring index ≥ 2, not yet round, no deeper than
            // the upper threshold, on texture under twice the noise scale: where its far ring in
            // lightness is a slope (under a quarter of it left once it is out) whose darker side is
            // no warmer, tipping the near ring by more than the mean drop and at most 0.8 of the
            // mark's depth, the mark is judged against its ring from g1 with that slope out and found
            // by that depth; what a finer level explained does not damp it, and it is never kept.
            const float zUpper = std::max(sens[1], sens[0] + 1e-3f);
            float shadedFound = 0.0f;
            if (!faintPigment && !(ashen && zAshen > std::max(zL, zA)) && useL && cA <= 0.0f && ringIndex >= 2 &&
                shape < 0.7f && lm < 2.0f && aL > sens[0] * tL * lm && aA < 0.15f * aL && aL <= zUpper * tL * lm &&
                tiltX * warmX + tiltY * warmY >= 0.0f) {
                std::array<float, 8> far{};
                for (std::size_t k = 0; k < kDirections.size(); ++k)
                    far[k] = g2.sample(px + 2 * outer * kDirections[k][0], py + 2 * outer * kDirections[k][1])[0];
                const auto [sx, sy, left] = farSlope(far);
                std::array<float, 8> level{};
                float levelSum = 0;
                for (std::size_t k = 0; k < kDirections.size(); ++k) {
                    const float4 o = g2.sample(px + outer * kDirections[k][0], py + outer * kDirections[k][1]);
                    level[k] = (o[0] - c1[0]) - 0.5f * (sx * kDirections[k][0] + sy * kDirections[k][1]);
                    levelSum += level[k];
                }
                const float tipped = 0.5f * std::hypot(sx, sy), round = roundness(level, levelSum);
                if (left <= 0.25f * std::hypot(sx, sy) && tipped > sumDropL / 8.0f && tipped <= 0.8f * aL &&
                    round > shape) {
                    shadedFound =
                        smoothstep(sens[0], zUpper, std::min(aL / (tL * lm), zCap)) * smoothstep(0.3f, 0.7f, round);
                }
            }
            // A faint dark mark in quiet shade, at a ring index ≥ 2, not yet round, on texture under
            // twice the noise scale, past half the lower threshold and no deeper than the upper one,
            // not red and not carried by b: the grain (RMS of g2 − g1 in L at 16 points, 1.5 and 2
            // rings out, against tL) under 0.6, and its ring from g1, with the ring's own first
            // harmonic (at most half its depth) out, round; its depth read against that grain (at
            // least 0.3), from 1.5 times the lower threshold. Not damped where it reaches past, held
            // back by a finer level.
            const bool quietCandidate = useL && !faintPigment && shadedFound == 0.0f && ringIndex >= 2 &&
                                        shape < 0.7f && lm < 2.0f && aA < 0.5f * aL &&
                                        0.8f * aB <= aA + 0.25f * aL && aL > 0.5f * sens[0] * tL * lm &&
                                        aL <= zUpper * tL * lm;
            float quietFound = 0.0f;
            if (quietCandidate) {
                // The band at point n: the near ring's eight at 1.5 rings, then the far ring's at 2.
                auto bandAt = [&](std::size_t n) {
                    const float reach = (n < 8 ? 1.5f : 2.0f) * outer;
                    const float qx = px + reach * kDirections[n % 8][0], qy = py + reach * kDirections[n % 8][1];
                    return g2.sample(qx, qy)[0] - g1.sample(qx, qy)[0];
                };
                float squares = 0.0f;
                for (std::size_t n = 0; n < 16; ++n) squares += bandAt(n) * bandAt(n);
                const float grain = std::sqrt(squares / 16.0f) / tL;
                // The ring from g1 at the centre, its first harmonic (hx, hy) and what is left of it.
                std::array<float, 8> ringL{}, level{};
                float hx = 0, hy = 0, levelSum = 0;
                for (std::size_t k = 0; k < 8; ++k) {
                    const auto& d = kDirections[k];
                    ringL[k] = g2.sample(px + outer * d[0], py + outer * d[1])[0] - c1[0];
                    hx += ringL[k] * d[0] / 4.0f, hy += ringL[k] * d[1] / 4.0f;
                }
                for (std::size_t k = 0; k < 8; ++k)
                    levelSum += level[k] = ringL[k] - hx * kDirections[k][0] - hy * kDirections[k][1];
                if (grain < 0.6f && std::hypot(hx, hy) <= 0.5f * aL)
                    quietFound = smoothstep(1.5f * sens[0], 1.5f * zUpper,
                                            std::min(aL / (tL * std::max(grain, 0.3f)), 2.0f * zCap)) *
                                 smoothstep(0.3f, 0.7f, roundness(level, levelSum));
            }
            // A dusky mark at a level index ≥ 2, not yet round, on texture under twice the noise
            // scale, beside an edge: the ring's lowest direction in L against g1 lies below the mark
            // by at most half the mean depth of the five directions away from it and its two
            // neighbours, the far ring there two noise units below the mark and no slope. Found by
            // the five's mean depth (L, plus coolness up to as much again) and their least against
            // that mean; healed where a finer level explained nothing, whatever reaches past.
            float edgeFound = 0.0f;
            if (ashen && !faintPigment && useL && cA <= 0.0f && index >= 2 && shape < 0.7f && lm < 2.0f &&
                aA < 0.15f * aL) {
                const float uL = tL * lm, uW = 1.28f * tA * lm;
                std::array<float, 8> nearL{}, cooler{}, far{};
                for (std::size_t k = 0; k < kDirections.size(); ++k) {
                    const float4 o = g2.sample(px + outer * kDirections[k][0], py + outer * kDirections[k][1]);
                    nearL[k] = (o[0] - c1[0]) / uL;
                    cooler[k] = ((o[1] + 0.8f * o[2]) - (c1[1] + 0.8f * c1[2])) / uW;
                    far[k] = g2.sample(px + 2 * outer * kDirections[k][0], py + 2 * outer * kDirections[k][1])[0];
                }
                const auto low = std::size_t(std::min_element(nearL.begin(), nearL.end()) - nearL.begin());
                float meanL = 0, mean = 0, least = std::numeric_limits<float>::max();
                for (std::size_t n = 2; n <= 6; ++n) {
                    const std::size_t k = (low + n) % 8;
                    const float depth = nearL[k] + std::clamp(cooler[k], 0.0f, nearL[k]);
                    meanL += nearL[k] / 5.0f;
                    mean += depth / 5.0f;
                    least = std::min(least, depth);
                }
                const auto [sx, sy, left] = farSlope(far);
                const bool slope = left <= 0.25f * std::hypot(sx, sy);
                if (mean > 0.0f && meanL <= zUpper && nearL[low] < 0.0f && nearL[low] >= -0.5f * meanL &&
                    (far[low] - c1[0]) / uL <= -2.0f && !slope)
                    edgeFound = smoothstep(sens[0], zUpper, std::min(mean, zCap)) * smoothstep(0.3f, 0.7f, least / mean);
            }
            // A faint brown mark at a ring index ≥ 2: the best of its points within 1.5 bD.
            float peak = 0.0f;
            if (faintPigment) {
                const float reach = 1.5f * bD, pL = tL * lm, pW = 1.28f * tA * lm;
                const float z0 = 0.8f * sens[0], z1 = std::max(sens[1], sens[0] + 1e-3f);
                const int r = std::max(1, int(std::ceil(reach)));
                const int step = std::max(1, (r + 3) / 4);
                float best = 0.0f;
                for (int j = -r; j <= r && best < 1.0f; j += step)
                    for (int i = -r; i <= r && best < 1.0f; i += step) {
                        if (float(i * i + j * j) > reach * reach) continue;
                        const float4 q1 = g1.at(x + i, y + j), q2 = g2.at(x + i, y + j);
                        const float qL = q2[0] - q1[0], qA = q1[1] - q2[1], qB = 0.8f * (q1[2] - q2[2]);
                        if (qL <= 0.0f || qA + qB <= 0.0f || qA >= 0.5f * qB) continue;
                        const float sure = smoothstep(z0, z1, std::min(qL / pL + (qA + qB) / pW, zCap));
                        if (sure <= best) continue;
                        std::array<float, 8> drop{}, level{};
                        float sum = 0.0f, levelSum = 0.0f;
                        for (std::size_t k = 0; k < kDirections.size(); ++k) {
                            const float4 o = g2.sample(float(x + i) + 0.5f + outer * kDirections[k][0],
                                                       float(y + j) + 0.5f + outer * kDirections[k][1]);
                            drop[k] = (o[0] - q2[0]) / pL + ((q2[1] - o[1]) + 0.8f * (q2[2] - o[2])) / pW;
                            sum += drop[k];
                            level[k] = drop[k] - slope[k];
                            levelSum += level[k];
                        }
                        const float round = std::max(roundness(drop, sum), roundness(level, levelSum));
                        best = std::max(best, sure * smoothstep(0.3f, 0.7f, round));
                    }
                peak = faint * best;
            }
            farL = std::max(0.0f, farL / 8.0f), farA = std::max(0.0f, farA / 8.0f);
            const float leftL = (farL - aL) / std::max(farL, 1e-4f), leftA = (farA - aA) / std::max(farA, 1e-4f);
            const bool both = farL > tL * lm && keep[0] * farA > tA * lm;
            const float left = both ? std::min(leftL, leftA) : (useL ? leftL : leftA);
            const float reachesPast = index < 5 ? smoothstep(0.2f, 0.35f, left) : 0.0f;
            const float4 sh = shrink.at(x, y);
            const float crest = imaging::saturate(sh[1]);
            const float z1 = std::max(sens[1], sens[0] + 1e-3f);
            const float found =
                std::max(smoothstep(sens[0], z1, z) * smoothstep(0.3f, 0.7f, shape),
                         crest * smoothstep(sens[0], z1, std::min(zA, zCap)) * smoothstep(0.3f, 0.7f, shapeA));
            const float damp = gate * (1.0f - 0.35f * crest) *
                               smoothstep(floorAmp * std::clamp(c2[0] / 0.6f, 0.25f, 1.0f),
                                          2.0f * (floorAmp * std::clamp(c2[0] / 0.6f, 0.25f, 1.0f)), aL + aA) *
                               (1.0f - imaging::saturate(sh[0]) * coarse);
            const float p = std::max(found, peak) * damp;
            const float notRed = 1.0f - smoothstep(0.15f, 0.3f, aA / std::max(aL, 0.002f));
            const float chroma = smoothstep(1.0f, 2.0f, sumDropW / (8.0f * 1.28f * tA * lm));
            const float roundChroma = 1.0f - chroma * (1.0f - smoothstep(0.35f, 0.65f, roundness(dropW, sumDropW)));
            const float mole = keep[2] *
                               smoothstep(0.7f * shapeV[1], 0.7f * std::max(shapeV[2], shapeV[1] + 1e-3f), aL) *
                               notRed * smoothstep(0.35f, 0.65f, shapeL) * roundChroma;
            const float freckle = keep[3] * notRed * smoothstep(0.002f, 0.006f, aB) * smoothstep(0.008f, 0.02f, aL) *
                                  (1.0f - smoothstep(0.1f, 0.14f, aL)) * small;
            const float k = imaging::saturate(keep[1] * std::max(mole, freckle));
            // A dusky patch at a ring index ≥ 2 on folded skin keeps its heal where it reaches past
            // the ring.
            const bool dusky = ashen && zAshen > std::max(zL, zA) && zL < sens[0] && ringIndex >= 2 && lm >= 1.4f;
            const float heldBack = 1.0f - imaging::saturate(prev.at(x, y)[0]);
            const float heal =
                std::max(std::max(p * heldBack, shadedFound * damp) * (1.0f - (dusky ? 0.0f : 0.75f) * reachesPast),
                         std::max(quietFound, edgeFound) * damp * heldBack) *
                (1.0f - k);
            return float4{heal, z / 6.0f, p * k, shape};
        });
    };
    body(tile);
}

TEST(KernelsAgainstReference, BlobScore) {
    // g1 the picture with marks (dark, red, brown dots, one on a strand), g2 its 5 × 5 mean.
    std::vector<float> g1 = picture(9);
    auto mark = [&](float cx, float cy, float radius, float dL, float da, float db) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
                const float f = std::exp(-0.5f * d * d / (radius * radius));
                float* p = &g1[(std::size_t(y) * kW + std::size_t(x)) * 4];
                p[0] += dL * f, p[1] += da * f, p[2] += db * f;
            }
    };
    mark(10, 10, 1.5f, -0.05f, 0.02f, 0.0f);
    mark(34, 20, 2.0f, -0.01f, 0.04f, 0.0f);
    mark(46, 10, 1.2f, -0.04f, 0.01f, 0.03f);
    mark(20, 40, 1.0f, -0.02f, 0.0f, 0.01f);
    mark(52, 30, 1.4f, -0.03f, -0.01f, -0.012f);  // darker and cooler
    mark(65, 3, 1.5f, -0.05f, 0.02f, 0.0f);       // at the edge
    mark(22, 16, 2.5f, -0.012f, 0.001f, 0.0f);    // faint and dark on the flat skin
    std::vector<float> g2(g1.size()), weight(g1.size()), localMod(g1.size()), shrink(g1.size()), prev(g1.size());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::size_t i = (std::size_t(y) * kW + std::size_t(x)) * 4;
            for (int c = 0; c < 4; ++c) {
                float sum = 0;
                for (int j = -2; j <= 2; ++j)
                    for (int k = -2; k <= 2; ++k)
                        sum += g1[(std::size_t(std::clamp(y + j, 0, kH - 1)) * kW +
                                   std::size_t(std::clamp(x + k, 0, kW - 1))) *
                                      4 +
                                  std::size_t(c)];
                g2[i + std::size_t(c)] = sum / 25.0f;
            }
            weight[i] = x < 4 ? 0.0f : 0.2f + 0.01f * float(x % 50);
            localMod[i] = 0.5f + 0.05f * float(y % 40);
            shrink[i] = y > 40 ? 0.6f : 0.0f;
            shrink[i + 1] = x > 30 && x < 36 ? 0.8f : 0.0f;
            prev[i] = x > 40 && y < 15 ? 0.5f : 0.0f;
            for (auto* v : {&weight, &localMod, &shrink, &prev}) (*v)[i + 3] = 1.0f;
        }
    // (bD, index, ring index): the last a small face's finest level, read as a coarser one.
    for (const auto& [bD, index, ringIndex] :
         {std::array{1.5f, 1.0f, 0.0f}, {1.0f, 3.0f, 0.0f}, {4.0f, 2.0f, 0.0f}, {1.0f, 0.0f, 3.0f}}) {
        SCOPED_TRACE("bD " + std::to_string(bD) + " index " + std::to_string(index) + " ring " +
                     std::to_string(ringIndex));
        expectSameAsReference(
            "zr_blob_score", "iiiiii44441", blobScore,
            [&, bD = bD, index = index, ringIndex = ringIndex](Storage storage, bool clamped) {
                auto edge = [clamped](const Image& i) { return clamped ? i.clampedToExtent() : i; };
                return std::vector<Argument>{edge(stored(g1, storage)),
                                             edge(stored(g2, storage)),
                                             stored(weight, storage),
                                             stored(localMod, storage),
                                             stored(shrink, storage),
                                             stored(prev, storage),
                                             Vector(0.01f, 0.005f, 2.0f, index),
                                             Vector(1.5f, 1.0f, 1.0f, 1.0f),
                                             Vector(1.5f, 3.5f, 6.0f, 1.0f),
                                             Vector(0.004f, 0.05f, 0.15f, ringIndex),
                                             bD};
            },
            6.8 * bD + 3);
    }
}

}  // namespace
}  // namespace zr::kernels::against_reference
