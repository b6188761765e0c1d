#include "TestImages.h"

#include "platform/imaging/Context.h"
#include "platform/imaging/Filters.h"
#include "platform/imaging/Kernel.h"
#include "platform/imaging/PixelFormat.h"
#include "platform/imaging/SimdLevel.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace zr::imaging {
namespace {

// Largest error allowed against an exact Gaussian on a [0, 1] step pattern.
constexpr double kBlurTolerance = 0.005;

// Exact sampled Gaussian of a 1-D signal with replicated borders, in double precision.
std::vector<double> exactBlur(const std::vector<double>& in, double sigma) {
    const int n = int(in.size()), reach = int(std::ceil(10 * sigma));
    std::vector<double> out(n);
    for (int x = 0; x < n; ++x) {
        double sum = 0, norm = 0;
        for (int k = -reach; k <= reach; ++k) {
            const double w = std::exp(-0.5 * k * k / (sigma * sigma));
            sum += w * in[std::clamp(x + k, 0, n - 1)];
            norm += w;
        }
        out[x] = sum / norm;
    }
    return out;
}

double step(int v, int period) { return (v / period) % 2 ? 1.0 : 0.0; }

// Sigmas of every method: direct, and just past each switch to a coarser grid (2, 4, 8, 16, 32),
// where the coarse sigma is smallest and the error largest.
const double kBlurSigmas[] = {0.5, 1.0, 2.5, 2.72, 4.0, 6.4, 8.0, 12.9, 17.0, 25.9, 40.0, 52.0, 64.0};

TEST(FiltersTest, GaussianBlurMatchesAnExactGaussian) {
    // A product of two step patterns, so the exact 2-D result is the product of 1-D blurs.
    // Short periods alias most on a coarse grid; periods near 2.5 sigma have the steepest edges.
    for (double sigma : kBlurSigmas) {
        for (int period : {3, 5, 7, 13, std::max(3, int(2.5 * sigma))}) {
            SCOPED_TRACE(testing::Message() << "sigma " << sigma << ", period " << period);
            const int n = 500, m = std::max(60, 5 * period);
            std::vector<double> line(n), column(m);
            for (int i = 0; i < n; ++i) line[i] = step(i, period);
            for (int i = 0; i < m; ++i) column[i] = step(i, period);
            const Image image = test::makeImage(n, m, [&](int x, int y) {
                float v = float(step(x, period) * step(y, period));
                return make4(v, 1 - v, v, 1);
            });
            const Image blurred = gaussianBlur(image.clampedToExtent(), sigma);
            const std::vector<double> ex = exactBlur(line, sigma), ey = exactBlur(column, sigma);
            const PixelRect all{0, 0, n, m};
            const auto got = test::renderPixels(blurred, all);
            double worst = 0;
            for (int y = 0; y < m; ++y)
                for (int x = 0; x < n; ++x) {
                    const double want = ex[x] * ey[y];
                    worst = std::max(worst, std::abs(got.at(x, y)[0] - want));
                    worst = std::max(worst, std::abs(got.at(x, y)[1] - (1 - want)));
                    worst = std::max(worst, std::abs(got.at(x, y)[3] - 1.0));
                }
            EXPECT_LT(worst, kBlurTolerance);
        }
    }
}

TEST(FiltersTest, GaussianBlurKeepsMassCentreAndVariance) {
    // A dot, transparent around it: the blur spreads it without losing any of it, centred on
    // it, with the variance of the sampled Gaussian along each axis (sigma² from about 1 on),
    // the coarse grid's steps included.
    for (double sigma : kBlurSigmas) {
        SCOPED_TRACE(sigma);
        const std::vector<double> spike = exactBlur({0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, sigma);
        double variance = 0;
        for (int k = -5; k <= 5; ++k) variance += spike[k + 5] * k * k;
        if (sigma > 1) variance = sigma * sigma;
        const Image dot = test::constant(1, 1, 1, 1).cropped(Rect(3, -2, 1, 1));
        const Image blurred = gaussianBlur(dot, sigma);
        const PixelRect all = PixelRect::fromRect(blurred.extent());
        ASSERT_TRUE(all.contains(PixelRect{3 - int(3 * sigma), -2 - int(3 * sigma), 1 + 2 * int(3 * sigma), 1}));
        const auto p = test::renderPixels(blurred, all);
        double mass = 0, mx = 0, my = 0, vx = 0, vy = 0;
        for (int y = all.y; y < all.maxY(); ++y)
            for (int x = all.x; x < all.maxX(); ++x) {
                const double v = p.at(x, y)[0];
                mass += v;
                mx += v * (x - 3);
                my += v * (y + 2);
                vx += v * (x - 3) * (x - 3);
                vy += v * (y + 2) * (y + 2);
            }
        EXPECT_NEAR(mass, 1.0, 1e-5);
        EXPECT_NEAR(mx, 0.0, 1e-5);
        EXPECT_NEAR(my, 0.0, 1e-5);
        // Cutting the tails at 3.5 sigma takes a little.
        EXPECT_NEAR(vx, variance, 0.005 * variance);
        EXPECT_NEAR(vy, variance, 0.005 * variance);
    }
}

TEST(FiltersTest, GaussianBlurOfAClampedImageRepeatsItsEdges) {
    // Everything outside reads as the edge pixels, so a flat image stays flat right up to and
    // beyond its edges.
    const Image flat = test::constant(0.3f, 0.6f, 0.9f, 1).cropped(Rect(0, 0, 50, 40));
    for (double sigma : kBlurSigmas) {
        SCOPED_TRACE(sigma);
        const auto p = test::renderPixels(gaussianBlur(flat.clampedToExtent(), sigma), PixelRect{-7, -5, 64, 50});
        for (int y = -5; y < 45; ++y)
            for (int x = -7; x < 57; ++x) {
                ASSERT_NEAR(p.at(x, y)[1], 0.6f, 2e-6) << x << "," << y;
                ASSERT_NEAR(p.at(x, y)[3], 1.0f, 2e-6) << x << "," << y;
            }
    }
}

TEST(FiltersTest, GaussianBlurRendersAnyRegionTheSame) {
    // Tiles of odd sizes and offsets, clamped and transparent borders, every method: each
    // pixel is the same bit for bit as in the whole render.
    const Image base = test::ramp(61, 47).compositedOver(test::checker(61, 47, 3));
    for (double sigma : {1.3, 3.0, 7.0, 13.0, 30.0}) {
        for (bool clamped : {false, true}) {
            SCOPED_TRACE(testing::Message() << "sigma " << sigma << (clamped ? ", clamped" : ""));
            const Image blurred = gaussianBlur(clamped ? base.clampedToExtent() : base, sigma);
            const PixelRect all{-9, -6, 80, 60};
            const auto whole = test::renderPixels(blurred, all);
            for (int ty = all.y; ty < all.maxY(); ty += 7) {
                for (int tx = all.x; tx < all.maxX(); tx += 13) {
                    const PixelRect tile = PixelRect{tx, ty, 13, 7}.intersected(all);
                    const auto part = test::renderPixels(blurred, tile);
                    for (int y = tile.y; y < tile.maxY(); ++y)
                        ASSERT_EQ(
                            0, std::memcmp(&part.values[4 * std::size_t(y - tile.y) * tile.width],
                                           &whole.values[4 * (std::size_t(y - all.y) * all.width + (tile.x - all.x))],
                                           std::size_t(tile.width) * 16))
                            << "row " << y << " of the tile at " << tx << "," << ty;
                }
            }
        }
    }
}

TEST(FiltersTest, GaussianBlurGivesTheSamePixelsWithAnyNumberOfThreads) {
    // Wide and short, so the coarse grid is split into column strips by thread count; a strip
    // that started, ended or wrote out of place would show against the one-thread render.
    const Image base = test::ramp(700, 23).compositedOver(test::checker(700, 23, 5));
    for (double sigma : {3.0, 7.0, 13.0, 30.0}) {
        for (bool clamped : {false, true}) {
            SCOPED_TRACE(testing::Message() << "sigma " << sigma << (clamped ? ", clamped" : ""));
            const Image blurred = gaussianBlur(clamped ? base.clampedToExtent() : base, sigma);
            const PixelRect all{-21, -4, 745, 31};
            auto renderWith = [&](int threads) {
                tbb::task_arena arena(threads);
                return arena.execute([&] { return test::renderPixels(blurred, all); });
            };
            const auto one = renderWith(1);
            for (int threads : {3, 16}) {
                const auto many = renderWith(threads);
                ASSERT_EQ(0, std::memcmp(one.values.data(), many.values.data(), one.values.size() * sizeof(float)))
                    << threads << " threads";
            }
        }
    }
}

TEST(FiltersTest, WhereNonzeroTakesTheValueOnlyWhereTheGateIsNonzero) {
    // A sparse gate stored as one half a pixel: runs of one pixel and longer, zero gaps just
    // under, at and over the width that is computed through, NaN and negative zero, runs at
    // both ends of a row, empty rows. The value (a blur of the gate plus an offset) differs from
    // the gate everywhere, so a pixel taken from the wrong side or a run cut short shows; the
    // value's pixels must be those of its render over the whole region, to the bit, for regions
    // that start and end inside runs, in float and half renders.
    const int w = 1100, h = 9;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Image base = test::makeImage(w, h, [&](int x, int y) {
        float v = 0.0f;
        if (y == 1 && (x == 0 || x == w - 1 || x == 500)) v = 0.5f;
        if (y == 2 && x >= 10 && x < 20) v = 0.25f + 0.01f * float(x);
        if (y == 2 && (x == 51 || x == 83 || x == 116 || x == 150 || x == 190)) v = 0.75f;  // gaps 31, 32, 33, 39
        if (y == 3 && x >= 1020) v = 1.0f;
        if (y == 4 && x == 300) v = nan;
        if (y == 4 && x >= 301 && x < 305) v = -0.0f;
        if (y == 6 && (x % 97 == 5 || x % 211 == 0)) v = float(x % 7 + 1) / 8.0f;
        return make4(v, 0.0f, 0.0f, 1.0f);
    });
    const Context context({"test", WorkingFormat::RGBAf, "", false});
    const Image gate = context.materialize(base, PixelFormat::R16F);
    const Image value = gaussianBlur(gate, 1.0).compositedOver(test::constant(0.125f, 0.25f, 0.5f, 1.0f));
    const Image selected = whereNonzero(gate, value);
    EXPECT_EQ(selected.extent(), gate.extent());
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (const WorkingFormat working : {WorkingFormat::RGBAf, WorkingFormat::RGBAh})
        for (const PixelRect region : {PixelRect{0, 0, w, h}, PixelRect{15, 1, 1070, 7}, PixelRect{300, 4, 3, 1}}) {
            SCOPED_TRACE(testing::Message() << (working == WorkingFormat::RGBAh ? "half render" : "float render")
                                            << ", region at " << region.x);
            const auto got = test::renderPixels(selected, region, working);
            const auto gates = test::renderPixels(gate, region, working);
            const auto values = test::renderPixels(value, region, working);
            for (int y = region.y; y < region.maxY(); ++y)
                for (int x = region.x; x < region.maxX(); ++x) {
                    const float4 want = gates.at(x, y)[0] != 0.0f ? values.at(x, y) : gates.at(x, y);
                    for (int c = 0; c < 4; ++c)
                        ASSERT_TRUE(same(got.at(x, y)[c], want[c]))
                            << x << "," << y << " channel " << c << ": " << got.at(x, y)[c] << " against " << want[c];
                }
        }
}

TEST(FiltersTest, GaussianBlurOfNarrowHalfMapsEqualsTheBlurOfTheirFloatCopies) {
    // One- and two-half maps are read where they are stored and convolved without their empty
    // channels; their blur must be the blur of the pixels they read back as, bit for bit: every
    // channel in its place (green and blue 0, alpha 1 where the layout keeps none, alpha fading
    // beyond the edges), at odd widths and offsets, edges and beyond, wider than one span, in
    // float and half renders, streamed a row at a time and stored in bands for a reader at random.
    const int w = 1061, h = 29;
    const Image base = test::makeImage(w, h, [](int x, int y) {
        return make4(float((x * 37 + y * 101) % 53) / 17.0f - 1.0f, float((x * y + 3 * x) % 19) / 7.0f, 0.7f, 0.4f);
    });
    const Context context({"test", WorkingFormat::RGBAf, "", false});
    for (const PixelFormat format : {PixelFormat::R16F, PixelFormat::RG16F}) {
        const Image narrow = context.materialize(base, format);
        const auto readBack = test::renderPixels(narrow, PixelRect{0, 0, w, h});
        const Image copy = test::makeImage(w, h, [&](int x, int y) { return readBack.at(x, y); });
        for (const WorkingFormat working : {WorkingFormat::RGBAf, WorkingFormat::RGBAh})
            for (const bool atRandom : {false, true})
                for (const double sigma : {0.6, 1.8, 2.5})
                    for (const bool clamped : {false, true})
                        for (const PixelRect region : {PixelRect{-6, -5, w + 12, h + 10}, PixelRect{3, 2, 41, 17},
                                                       PixelRect{1000, -3, 70, 12}}) {
                            SCOPED_TRACE(testing::Message()
                                         << (format == PixelFormat::R16F ? "R16F" : "RG16F") << " sigma " << sigma
                                         << (clamped ? ", clamped" : "") << (atRandom ? ", read at random" : "")
                                         << (working == WorkingFormat::RGBAh ? ", half render" : "") << " region at "
                                         << region.x);
                            auto blurred = [&](const Image& in) {
                                const Image b = gaussianBlur(clamped ? in.clampedToExtent() : in, sigma);
                                // Resampled, the blur is stored in bands and read at random.
                                return atRandom ? b.transformed(Affine::translation(0.5, -0.25)) : b;
                            };
                            const auto got = test::renderPixels(blurred(narrow), region, working);
                            const auto want = test::renderPixels(blurred(copy), region, working);
                            for (int y = region.y; y < region.maxY(); ++y)
                                for (int x = region.x; x < region.maxX(); ++x)
                                    for (int c = 0; c < 4; ++c)
                                        ASSERT_EQ(got.at(x, y)[c], want.at(x, y)[c])
                                            << x << "," << y << " channel " << c;
                        }
    }
}

TEST(FiltersTest, GaussianBlurReadByKernelsOfSomeChannelsGivesThemTheSameValues) {
    // A kernel that reads only some channels of a coarse blur lets the blur's expansion skip the
    // others; the channels read must hold the bits of the four-channel expansion, at every grid
    // factor, odd offsets and widths wider than a span, streamed into one reader or stored for two.
    const int w = 1500, h = 40;
    const Image source = test::makeImage(w, h, [](int x, int y) {
        return make4(float((x * 37 + y * 101) % 53) / 17.0f - 1.0f, float((x * y + 3 * x) % 19) / 7.0f,
                     float((x / 7 + y) % 5) * 0.3f, 0.2f + 0.7f * float((x * 13 + y * 7) % 11) / 11.0f);
    });
    const Context context({"test", WorkingFormat::RGBAf, "", false});
    const Image texture = context.materialize(source, PixelFormat::RGBA16F);
    auto copyReading = [](ChannelSet read) {
        return ColorKernel::make(
            "zr_copy_some", "i", [](const ColorRow& r) { forEachPixel<1>(r, [](float4 p) { return p; }); }, {},
            {read});
    };
    auto sum = ColorKernel::make("zr_sum_two", "ii", [](const ColorRow& r) {
        forEachPixel<2>(r, [](float4 a, float4 b) { return a + b; });
    });
    using namespace channels;
    // Sigmas of grid factors 4, 8, 16, 32 and 64.
    for (const double sigma : {7.0, 14.0, 30.0, 60.0, 120.0})
        for (const ChannelSet read : {ChannelSet(red | alpha), green, ChannelSet(blue | alpha),
                                      ChannelSet(red | green | blue)})
            for (const bool twoReaders : {false, true})
                for (const WorkingFormat working : {WorkingFormat::RGBAf, WorkingFormat::RGBAh}) {
                    SCOPED_TRACE(testing::Message() << "sigma " << sigma << " channels " << int(read)
                                                    << (twoReaders ? ", two readers" : "")
                                                    << (working == WorkingFormat::RGBAh ? ", half render" : ""));
                    const Image blurred = gaussianBlur(texture, sigma, Border::replicate);
                    auto through = [&](ChannelSet channels) {
                        const auto copy = copyReading(channels);
                        const Image once = *copy->apply(blurred.extent(), {blurred});
                        return twoReaders ? *sum->apply(once.extent(), {once, *copy->apply(blurred.extent(), {blurred})})
                                          : once;
                    };
                    const PixelRect region{-37, 3, w + 61, 9};
                    const auto got = test::renderPixels(through(read), region, working);
                    const auto want = test::renderPixels(through(all), region, working);
                    for (int y = region.y; y < region.maxY(); ++y)
                        for (int x = region.x; x < region.maxX(); ++x)
                            for (int c = 0; c < 4; ++c) {
                                if (!(read & (1 << c))) continue;
                                ASSERT_EQ(got.at(x, y)[c], want.at(x, y)[c]) << x << "," << y << " channel " << c;
                            }
                }
}

TEST(FiltersTest, GaussianBlurSpreadsBeyondTheExtentWithoutClamping) {
    const Image dot = test::constant(1, 1, 1, 1).cropped(Rect(0, 0, 1, 1));
    const Image blurred = gaussianBlur(dot, 2.0);
    EXPECT_TRUE(blurred.extent().contains(Rect(-6, -6, 13, 13)));
    const auto p = test::renderPixels(blurred, PixelRect{-10, -10, 21, 21});
    double sum = 0;
    for (float v : p.values) sum += v;
    EXPECT_NEAR(sum / 4, 1.0, 1e-4) << "mass is kept";
    EXPECT_GT(p.at(0, 0)[0], p.at(1, 0)[0]);
    EXPECT_FLOAT_EQ(p.at(2, 0)[0], p.at(-2, 0)[0]) << "symmetric";
    EXPECT_FLOAT_EQ(p.at(0, 3)[0], p.at(3, 0)[0]);
    EXPECT_EQ(gaussianBlur(dot, 0) == dot, true);
}

TEST(FiltersTest, MorphologyUsesADisc) {
    const Image dot = test::constant(1, 0.5f, 1, 1).cropped(Rect(5, 5, 1, 1));
    const Image grown = morphologyMaximum(dot, 2.0);
    EXPECT_EQ(grown.extent(), Rect(3, 3, 5, 5));
    const auto p = test::renderPixels(grown, PixelRect{2, 2, 7, 7});
    int lit = 0;
    for (int y = 2; y < 9; ++y)
        for (int x = 2; x < 9; ++x) {
            const bool inside = (x - 5) * (x - 5) + (y - 5) * (y - 5) <= 4;
            EXPECT_EQ(p.at(x, y)[0], inside ? 1.0f : 0.0f) << x << "," << y;
            EXPECT_EQ(p.at(x, y)[1], inside ? 0.5f : 0.0f);
            lit += inside;
        }
    EXPECT_EQ(lit, 13);

    const Image hole =
        test::makeImage(9, 9, [](int x, int y) { return x == 4 && y == 4 ? make4(0, 0, 0, 0) : make4(1, 1, 1, 1); });
    const auto q = test::renderPixels(morphologyMinimum(hole.clampedToExtent(), 1.0), PixelRect{0, 0, 9, 9});
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const bool plus = std::abs(x - 4) + std::abs(y - 4) <= 1;
            EXPECT_EQ(q.at(x, y)[3], plus ? 0.0f : 1.0f) << x << "," << y;
        }
    EXPECT_EQ(morphologyMaximum(dot, 0.5) == dot, true);
}

// Every pixel against the extreme over the disc taken one neighbour at a time, for radii whose
// discs have several rows of one half-width, on an irregular pattern read with edges repeated.
TEST(FiltersTest, MorphologyMatchesAPlainDiscSearch) {
    const int w = 37, h = 29;
    auto value = [](int x, int y) { return float((x * 7919 + y * 104729 + x * y * 31) % 1009) / 1009.0f; };
    const Image pattern =
        test::makeImage(w, h, [&](int x, int y) { return make4(value(x, y), value(y, x), 1 - value(x, y), 1); });
    for (const double radius : {1.5, 4.7, 9.0}) {
        for (const bool max : {true, false}) {
            const Image clamped = pattern.clampedToExtent();
            const Image out = (max ? morphologyMaximum(clamped, radius) : morphologyMinimum(clamped, radius))
                                  .cropped(pattern.extent());
            const auto p = test::renderPixels(out, PixelRect{0, 0, w, h});
            const int reach = int(std::floor(radius));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    float4 e = max ? make4(-1, -1, -1, -1) : make4(2, 2, 2, 2);
                    for (int dy = -reach; dy <= reach; ++dy)
                        for (int dx = -reach; dx <= reach; ++dx) {
                            if (dx * dx + dy * dy > radius * radius) continue;
                            const int sx = std::clamp(x + dx, 0, w - 1), sy = std::clamp(y + dy, 0, h - 1);
                            const float4 v = make4(value(sx, sy), value(sy, sx), 1 - value(sx, sy), 1);
                            e = max ? max4(e, v) : min4(e, v);
                        }
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(p.at(x, y)[c], e[c])
                            << "radius " << radius << (max ? " max" : " min") << " at " << x << "," << y;
                }
        }
    }
}

// One channel alone gives (m, m, m, 1) with m the disc extreme of that channel, edges repeated,
// through both the band path (tall regions) and the row path (single rows, large radii), over
// widths that are no multiple of a vector.
TEST(FiltersTest, OneChannelMorphologyIsTheDiscExtremeOfThatChannel) {
    const int w = 37, h = 29;
    auto value = [](int x, int y, int c) {
        return float((x * 7919 + y * 104729 + x * y * 31 + c * 337) % 1009) / 1009.0f - 0.25f * float(c == 2);
    };
    const Image pattern = test::makeImage(
        w, h, [&](int x, int y) { return make4(value(x, y, 0), value(x, y, 1), value(x, y, 2), 0.5f); });
    for (const double radius : {0.5, 1.0, 2.5, 4.7, 9.0}) {
        for (const bool max : {true, false}) {
            for (const int channel : {0, 2, 3}) {
                const Image out = max ? morphologyMaximumOfChannel(pattern, channel, radius)
                                      : morphologyMinimumOfChannel(pattern, channel, radius);
                ASSERT_EQ(out.extent(), pattern.extent());
                const int reach = radius >= 1 ? int(std::floor(radius)) : 0;
                auto expected = [&](int x, int y) {
                    float e = max ? -1.0f : 2.0f;
                    for (int dy = -reach; dy <= reach; ++dy)
                        for (int dx = -reach; dx <= reach; ++dx) {
                            if (dx * dx + dy * dy > radius * radius) continue;
                            const int sx = std::clamp(x + dx, 0, w - 1), sy = std::clamp(y + dy, 0, h - 1);
                            const float v = channel == 3 ? 0.5f : value(sx, sy, channel);
                            e = max ? std::max(e, v) : std::min(e, v);
                        }
                    return e;
                };
                for (const PixelRect region : {PixelRect{0, 0, w, h}, PixelRect{3, 11, 29, 1}}) {
                    const auto p = test::renderPixels(out, region);
                    for (int y = region.y; y < region.maxY(); ++y)
                        for (int x = region.x; x < region.maxX(); ++x) {
                            const float e = expected(x, y);
                            const float4 got = p.at(x, y);
                            ASSERT_TRUE(got[0] == e && got[1] == e && got[2] == e && got[3] == 1.0f)
                                << "radius " << radius << (max ? " max" : " min") << " channel " << channel << " at "
                                << x << "," << y << ": " << got[0] << " against " << e;
                        }
                }
            }
        }
    }
    EXPECT_TRUE(morphologyMaximumOfChannel(pattern, 4, 2.0).isEmpty());
    EXPECT_TRUE(morphologyMinimumOfChannel(Image(), 0, 2.0).isEmpty());
}

TEST(FiltersTest, LanczosScaleKeepsFlatAreasAndFiltersWhenReducing) {
    const Image flat = test::constant(0.3f, 0.6f, 0.9f, 1).cropped(Rect(0, 0, 40, 30));
    const Image half = lanczosScale(flat.clampedToExtent(), 0.5).cropped(Rect(0, 0, 20, 15));
    const auto p = test::renderPixels(half, PixelRect{0, 0, 20, 15});
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) EXPECT_NEAR(p.at(x, y)[1], 0.6f, 1e-5);
    EXPECT_EQ(lanczosScale(flat, 0.5, 2.0).extent(), Rect(0, 0, 40, 15));

    // Pixel-wide stripes cannot survive halving: antialiasing leaves grey, plain sampling would not.
    const Image stripes = test::makeImage(64, 8, [](int x, int) { return splat4(float(x % 2)); });
    const auto s = test::renderPixels(lanczosScale(stripes.clampedToExtent(), 0.5), PixelRect{8, 1, 16, 2});
    for (int x = 8; x < 24; ++x) EXPECT_NEAR(s.at(x, 1)[0], 0.5f, 0.02f);

    // Enlarging a smooth ramp follows the ramp.
    const Image ramp = test::makeImage(32, 4, [](int x, int) { return splat4(x / 32.0f); });
    const auto r = test::renderPixels(lanczosScale(ramp.clampedToExtent(), 2.0), PixelRect{16, 2, 32, 1});
    for (int x = 16; x < 48; ++x) EXPECT_NEAR(r.at(x, 2)[0], ((x + 0.5f) / 2 - 0.5f) / 32.0f, 2e-3);
    EXPECT_TRUE(lanczosScale(flat, 0).isEmpty());
}

// Lanczos-3 weights of one output coordinate along one axis, in double precision.
std::vector<std::pair<int, double>> exactLanczosTaps(int o, double scale) {
    const double stretch = std::min(scale, 1.0), support = 3.0 / stretch, u = (o + 0.5) / scale;
    auto lanczos = [](double t) {
        t = std::abs(t);
        if (t < 1e-9) return 1.0;
        if (t >= 3) return 0.0;
        const double pt = std::numbers::pi * t;
        return 3 * std::sin(pt) * std::sin(pt / 3) / (pt * pt);
    };
    std::vector<std::pair<int, double>> taps;
    double sum = 0;
    for (int i = int(std::ceil(u - support - 0.5)); i <= int(std::floor(u + support - 0.5)); ++i) {
        taps.emplace_back(i, lanczos((i + 0.5 - u) * stretch));
        sum += taps.back().second;
    }
    for (auto& t : taps) t.second /= sum;
    return taps;
}

TEST(FiltersTest, LanczosScaleIsTheSeparableSumInEveryDirectionAndAnyRegionRendersTheSame) {
    // A textured image with a transparent border, so the edges of the taps count too.
    const int w = 53, h = 41;
    auto value = [](int x, int y, int c) { return float(((x * 7 + y * 13 + c * 5) % 17) / 16.0 + 0.01 * c); };
    const Image image =
        test::makeImage(w, h, [&](int x, int y) { return make4(value(x, y, 0), value(x, y, 1), value(x, y, 2), 1); });
    struct Case {
        double scale, aspect;
    };
    // Reductions in both axes, in one only, extreme ones, and an enlargement for comparison.
    const Case cases[] = {{0.5, 1.0}, {0.31, 1.7}, {0.8, 0.4}, {1.6, 0.5}, {0.13, 1.0}, {1.4, 1.0}};
    for (const Case& c : cases) {
        const Image scaled = lanczosScale(image, c.scale, c.aspect);
        const PixelRect whole = PixelRect::fromRect(scaled.extent());
        const auto all = test::renderPixels(scaled, whole);
        for (int y = whole.y; y < whole.maxY(); ++y) {
            const auto ty = exactLanczosTaps(y, c.scale);
            for (int x = whole.x; x < whole.maxX(); ++x) {
                const auto tx = exactLanczosTaps(x, c.scale * c.aspect);
                for (int ch = 0; ch < 4; ++ch) {
                    double e = 0;
                    for (auto [j, wy] : ty)
                        for (auto [i, wx] : tx)
                            if (i >= 0 && i < w && j >= 0 && j < h) e += wx * wy * (ch == 3 ? 1.0 : value(i, j, ch));
                    ASSERT_NEAR(all.at(x, y)[ch], e, 2e-5) << "scale " << c.scale << " aspect " << c.aspect << " at "
                                                           << x << "," << y << " channel " << ch;
                }
            }
        }
        // Regions that start and end anywhere give the pixels of the whole render.
        const PixelRect parts[] = {
            {whole.x + 1, whole.y + 2, std::max(1, whole.width - 3), std::max(1, whole.height / 2)},
            {whole.x, whole.maxY() - 1, whole.width, 1},
            {whole.maxX() - 2, whole.y, 2, whole.height}};
        for (const PixelRect& part : parts) {
            const PixelRect r = part.intersected(whole);
            const auto some = test::renderPixels(scaled, r);
            for (int y = r.y; y < r.maxY(); ++y)
                for (int x = r.x; x < r.maxX(); ++x)
                    for (int ch = 0; ch < 4; ++ch)
                        ASSERT_EQ(some.at(x, y)[ch], all.at(x, y)[ch])
                            << "scale " << c.scale << " aspect " << c.aspect << " at " << x << "," << y;
        }
    }
}

// The float taps the scaler uses: Lanczos-3 in double, rounded to float, then normalised by
// their double sum and rounded again.
std::vector<std::pair<int, float>> floatLanczosTaps(int o, double scale) {
    std::vector<std::pair<int, float>> taps;
    double sum = 0;
    const double stretch = std::min(scale, 1.0), support = 3.0 / stretch, u = (o + 0.5) / scale;
    for (int i = int(std::ceil(u - support - 0.5)); i <= int(std::floor(u + support - 0.5)); ++i) {
        const double t = std::abs((i + 0.5 - u) * stretch), pt = std::numbers::pi * t;
        const double w = t < 1e-9 ? 1.0 : (t >= 3.0 ? 0.0 : 3.0 * std::sin(pt) * std::sin(pt / 3.0) / (pt * pt));
        taps.emplace_back(i, float(w));
        sum += w;
    }
    if (sum != 0)
        for (auto& t : taps) t.second = float(t.second / sum);
    return taps;
}

// Each output pixel is its row taps summed in order from zero, then its column taps over those
// rows in order: a row pass that works on several pixels at once, or a column pass that works on
// several floats at once, must still give these floats to the bit (the renders of one portrait
// must not change with the processor's vector width).
TEST(FiltersTest, LanczosScaleSumsEachPixelsTapsInOrder) {
    const int w = 71, h = 29;
    auto value = [](int x, int y, int c) {
        return float((x * 37 + y * 11 + c * 29 + x * y) % 101) / 37.0f - 1.3f + 1e-3f * float(c);
    };
    const Image image = test::makeImage(
        w, h, [&](int x, int y) { return make4(value(x, y, 0), value(x, y, 1), value(x, y, 2), value(x, y, 3)); });
    struct Case {
        double scale, aspect;
    };
    // Reductions whose neighbouring pixels have different tap counts, a strong one, an enlargement.
    const Case cases[] = {{0.43, 1.0}, {0.31, 1.7}, {0.7, 0.45}, {0.13, 1.0}, {1.6, 0.9}};
    for (const Case& c : cases) {
        const Image scaled = lanczosScale(image, c.scale, c.aspect);
        const PixelRect whole = PixelRect::fromRect(scaled.extent());
        const auto got = test::renderPixels(scaled, whole);
        // The row pass at every row the column taps reach, then the column pass.
        for (int y = whole.y; y < whole.maxY(); ++y) {
            const auto ty = floatLanczosTaps(y, c.scale);
            for (int x = whole.x; x < whole.maxX(); ++x) {
                const auto tx = floatLanczosTaps(x, c.scale * c.aspect);
                float4 sum{0, 0, 0, 0};
                for (auto [j, wy] : ty) {
                    float4 row{0, 0, 0, 0};
                    for (auto [i, wx] : tx) {
                        const bool inside = i >= 0 && i < w && j >= 0 && j < h;
                        const float4 p = inside ? make4(value(i, j, 0), value(i, j, 1), value(i, j, 2), value(i, j, 3))
                                                : float4{0, 0, 0, 0};
                        row += p * wx;
                    }
                    sum += row * wy;
                }
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_EQ(got.at(x, y)[ch], sum[ch]) << "scale " << c.scale << " aspect " << c.aspect << " at " << x
                                                         << "," << y << " channel " << ch;
            }
        }
    }
}

// With half-float working pixels the one-pass reduction gives the two passes' pixels to the bit
// once stored as half floats, over the whole image and over regions whose bands start anywhere;
// with float working pixels it differs only by the half rounding of the row pass.
TEST(FiltersTest, HalfWorkingLanczosGivesTheTwoPassPixelsInHalfRenders) {
    const int w = 61, h = 47;
    const Image image = test::makeImage(w, h, [](int x, int y) {
        const float v = float((x * 31 + y * 17 + x * y) % 23) / 7.0f - 1.0f;
        return make4(v, 0.5f * v + 0.25f, float(x) / 64.0f, 1);
    });
    struct Case {
        Image input;
        double scale, aspect;
    };
    const Case cases[] = {{image, 0.5, 1.0},  {image, 0.31, 1.7}, {image, 0.8, 0.6},
                          {image, 0.13, 1.0}, {image, 1.5, 0.4},  {image.clampedToExtent(), 0.25, 1.0}};
    for (const Case& c : cases) {
        const Image two = lanczosScale(c.input, c.scale, c.aspect);
        const Image one = lanczosScaleHalfWorking(c.input, c.scale, c.aspect);
        const PixelRect whole =
            c.input.extent().isInfinite() ? PixelRect{-5, -3, 30, 20} : PixelRect::fromRect(two.extent()).grownBy(2, 2);
        ASSERT_EQ(one.extent(), two.extent());
        const PixelRect regions[] = {
            whole, {whole.x + 3, whole.y + 5, whole.width - 4, 3}, {whole.x, whole.maxY() - 1, whole.width, 1}};
        for (const PixelRect& region : regions) {
            auto a = test::renderPixels(one, region, WorkingFormat::RGBAh);
            auto b = test::renderPixels(two, region, WorkingFormat::RGBAh);
            const auto f = test::renderPixels(one, region, WorkingFormat::RGBAf);
            roundToHalf(a.values.data(), a.values.size());
            roundToHalf(b.values.data(), b.values.size());
            for (int y = region.y; y < region.maxY(); ++y)
                for (int x = region.x; x < region.maxX(); ++x)
                    for (int ch = 0; ch < 4; ++ch) {
                        ASSERT_EQ(a.at(x, y)[ch], b.at(x, y)[ch])
                            << "scale " << c.scale << " aspect " << c.aspect << " at " << x << "," << y;
                        ASSERT_NEAR(f.at(x, y)[ch], b.at(x, y)[ch], 4e-3);
                    }
        }
    }
    EXPECT_TRUE(lanczosScaleHalfWorking(image, 0).isEmpty());
}

// A reduction of a stored bitmap of one or two halves a pixel runs its row pass on the stored
// channels alone; it must give, byte for byte in every destination format, what the same
// values stored as four halves a pixel give: odd sizes, bands starting anywhere, regions past
// the extent, clamped edges (whose rows are not read where they lie) and shifted views.
TEST(FiltersTest, HalfWorkingLanczosOfNarrowBitmapsGivesTheFourChannelPixels) {
    const int w = 203, h = 157;
    auto value = [](int x, int y, int c) {
        return float((x * (31 + 7 * c) + y * 17 + x * y * (c + 1)) % 29) / 6.0f - 1.5f;
    };
    const Image base = test::makeImage(w, h, [&](int x, int y) { return make4(value(x, y, 0), value(x, y, 1), 0, 1); });
    const Image red = test::makeImage(w, h, [&](int x, int y) { return make4(value(x, y, 0), 0, 0, 1); });
    struct Scale {
        double scale, aspect;
    };
    const Scale scales[] = {{0.5, 1.0}, {0.31, 1.7}, {0.13, 1.0}, {0.77, 0.9}};
    const PixelFormat formats[] = {PixelFormat::RGBAf,   PixelFormat::RGBAh,  PixelFormat::RGBA8, PixelFormat::RGBA16,
                                   PixelFormat::R8,      PixelFormat::RG8,    PixelFormat::R16F,  PixelFormat::RG16F,
                                   PixelFormat::RGBA16F, PixelFormat::RGBA32F};
    for (const WorkingFormat working : {WorkingFormat::RGBAh, WorkingFormat::RGBAf}) {
        const Context context({"test", working, "", false});
        struct Stored {
            const char* name;
            Image narrow, four;
        };
        const Stored stored[] = {
            {"two halves", context.materialize(base, PixelFormat::RG16F),
             context.materialize(base, PixelFormat::RGBA16F)},
            {"one half", context.materialize(red, PixelFormat::R16F), context.materialize(red, PixelFormat::RGBA16F)},
        };
        for (const Stored& input : stored) {
            const std::pair<const char*, std::function<Image(const Image&)>> views[] = {
                {"as stored", [](const Image& im) { return im; }},
                {"clamped", [](const Image& im) { return im.clampedToExtent(); }},
                {"shifted", [](const Image& im) { return im.translated(3, -2); }},
            };
            for (const auto& [viewName, view] : views)
                for (const Scale& sc : scales) {
                    const Image narrow = lanczosScaleHalfWorking(view(input.narrow), sc.scale, sc.aspect);
                    const Image four = lanczosScaleHalfWorking(view(input.four), sc.scale, sc.aspect);
                    ASSERT_EQ(narrow.extent(), four.extent());
                    const PixelRect whole = narrow.extent().isInfinite()
                                                ? PixelRect{-5, -3, 90, 60}
                                                : PixelRect::fromRect(narrow.extent()).grownBy(2, 2);
                    for (const PixelRect region : {whole, PixelRect{whole.x + 3, whole.y + 5, whole.width - 4, 3}})
                        for (const PixelFormat format : formats) {
                            SCOPED_TRACE(testing::Message()
                                         << input.name << ", " << viewName << ", scale " << sc.scale << " aspect "
                                         << sc.aspect << ", format " << int(format) << ", working " << int(working)
                                         << ", region at " << region.x << "," << region.y);
                            const std::size_t rowBytes = bytesPerPixel(format) * std::size_t(region.width);
                            std::vector<unsigned char> a(rowBytes * std::size_t(region.height), 0xA5);
                            std::vector<unsigned char> b(a.size(), 0x5A);
                            context.render(
                                narrow, region,
                                Destination::bitmap(a.data(), rowBytes, region.width, region.height, format));
                            context.render(
                                four, region,
                                Destination::bitmap(b.data(), rowBytes, region.width, region.height, format));
                            ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size()));
                        }
                }
        }
    }
}

TEST(FiltersTest, AreaAverageGivesTheMeanAsOnePixel) {
    const Image image = test::makeImage(4, 2, [](int x, int y) { return make4(float(x), float(y), 1, 1); });
    const Image mean = areaAverage(image, Rect(0.5, 0, 3, 2));
    EXPECT_EQ(mean.extent(), Rect(0, 0, 1, 1));
    const float4 m = test::renderPixels(mean, PixelRect{0, 0, 1, 1}).at(0, 0);
    EXPECT_FLOAT_EQ(m[0], 1.5f) << "(0.5, 0, 3, 2) covers columns 0 to 3";
    EXPECT_FLOAT_EQ(m[1], 0.5f);
    const float4 outside = test::renderPixels(areaAverage(image, Rect(2, 0, 4, 2)), PixelRect{2, 0, 1, 1}).at(2, 0);
    EXPECT_FLOAT_EQ(outside[3], 0.5f) << "beyond the image counts as transparent";
    EXPECT_TRUE(areaAverage(image, Rect::infinite()).isEmpty());
    EXPECT_TRUE(areaAverage(image, Rect::null()).isEmpty());
}

TEST(FiltersTest, RandomNoiseIsDeterministic) {
    const auto a = test::renderPixels(randomNoise(7), PixelRect{-5, -5, 40, 30});
    const auto b = test::renderPixels(randomNoise(7), PixelRect{-5, -5, 40, 30});
    const auto part = test::renderPixels(randomNoise(7), PixelRect{10, 3, 5, 5});
    const auto other = test::renderPixels(randomNoise(8), PixelRect{-5, -5, 40, 30});
    EXPECT_EQ(0, std::memcmp(a.values.data(), b.values.data(), a.values.size() * 4));
    EXPECT_EQ(a.values, b.values);
    EXPECT_NE(a.values, other.values);
    double sum = 0;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        const float v = a.values[i];
        if (i % 4 == 3) {
            EXPECT_EQ(v, 1.0f) << "opaque";
            continue;
        }
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
        sum += v;
    }
    EXPECT_NEAR(sum / (a.values.size() * 3 / 4), 0.5, 0.03);
    for (int y = 3; y < 8; ++y)
        for (int x = 10; x < 15; ++x)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(part.at(x, y)[c], a.at(x, y)[c]);
    EXPECT_TRUE(randomNoise().extent().isInfinite());
}

TEST(FiltersTest, RandomNoiseIsTheSameOnEveryInstructionSet) {
    // The vector path mixes eight pixels at once: spans of odd widths and offsets, negative
    // columns and rows, must give the plain path's values in their places.
    const PixelRect region{-19, -3, 67, 9};
    const std::optional<SimdLevel> before = capSimdLevel(SimdLevel::plain);
    const auto plain = test::renderPixels(randomNoise(11), region);
    capSimdLevel(before);
    for (const PixelRect span : {region, PixelRect{-5, 2, 13, 3}, PixelRect{7, -1, 1, 2}}) {
        const auto fast = test::renderPixels(randomNoise(11), span);
        for (int y = span.y; y < span.maxY(); ++y)
            for (int x = span.x; x < span.maxX(); ++x)
                for (int c = 0; c < 4; ++c) ASSERT_EQ(fast.at(x, y)[c], plain.at(x, y)[c]) << x << "," << y << " " << c;
    }
}

// The disc as rows, each row's running extreme taken over its half-width (how the layer computed
// morphology before its levels were shared): the reference every radius and shape must match
// exactly, ties and values outside [0, 1] included. `value` is the input with its border rule.
std::vector<float4> rowwiseDisc(double radius, bool max, const std::function<float4(int, int)>& value,
                                const PixelRect& region) {
    auto pick = [max](float4 a, float4 b) { return max ? max4(a, b) : min4(a, b); };
    const int reach = int(std::floor(radius));
    std::vector<std::pair<int, std::vector<int>>> groups;  // half-width, its rows dy
    for (int dy = -reach; dy <= reach; ++dy) {
        const int half = int(std::floor(std::sqrt(std::max(0.0, radius * radius - double(dy) * dy))));
        auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& e) { return e.first == half; });
        if (g == groups.end()) g = groups.insert(groups.end(), {half, {}});
        g->second.push_back(dy);
    }
    // The input over the region grown by the reach, read once.
    const PixelRect grown = region.grownBy(reach, reach);
    std::vector<float4> in(std::size_t(grown.area()));
    for (int y = grown.y; y < grown.maxY(); ++y)
        for (int x = grown.x; x < grown.maxX(); ++x)
            in[std::size_t(y - grown.y) * grown.width + (x - grown.x)] = value(x, y);
    auto input = [&](int x, int y) { return in[std::size_t(y - grown.y) * grown.width + (x - grown.x)]; };
    std::vector<float4> out(std::size_t(region.area()));
    std::vector<float4> column(std::size_t(grown.width));
    for (int y = region.y; y < region.maxY(); ++y)
        for (std::size_t k = 0; k < groups.size(); ++k) {
            const auto& [half, rows] = groups[k];
            for (int x = grown.x; x < grown.maxX(); ++x) {
                float4 c = input(x, y + rows[0]);
                for (std::size_t m = 1; m < rows.size(); ++m) c = pick(c, input(x, y + rows[m]));
                column[std::size_t(x - grown.x)] = c;
            }
            for (int x = region.x; x < region.maxX(); ++x) {
                float4 run = column[std::size_t(x - half - grown.x)];
                for (int dx = -half + 1; dx <= half; ++dx) run = pick(run, column[std::size_t(x + dx - grown.x)]);
                float4& o = out[std::size_t(y - region.y) * region.width + (x - region.x)];
                o = k == 0 ? run : pick(o, run);
            }
        }
    return out;
}

TEST(FiltersTest, MorphologyMatchesTheRowwiseDiscOverRadiiAndShapes) {
    struct Shape {
        int width, height;
    };
    const Shape shapes[] = {{1, 1}, {3, 47}, {37, 29}, {260, 5}, {90, 61}};
    const double radii[] = {1.0, 1.5, 2.5, 4.0, 4.7, 9.0, 12.3, 20.0, 40.0};
    // Few distinct values, so ties are common; some below 0 and above 1.
    auto pattern = [](int x, int y, int c) {
        return float(((x * 7919 + y * 104729 + x * y * 31 + c * 613) % 23) - 5) / 16.0f;
    };
    auto pixel = [&](int x, int y) {
        return make4(pattern(x, y, 0), pattern(x, y, 1), pattern(y, x, 2), pattern(x, y, 3));
    };
    for (const Shape& shape : shapes) {
        const int w = shape.width, h = shape.height;
        const Image image = test::makeImage(w, h, pixel);
        for (const double radius : radii)
            for (const bool max : {true, false})
                for (const Border border : {Border::transparent, Border::replicate}) {
                    const Image out =
                        max ? morphologyMaximum(image, radius, border) : morphologyMinimum(image, radius, border);
                    const PixelRect region = PixelRect::fromRect(out.extent());
                    const auto p = test::renderPixels(out, region);
                    const auto expected = rowwiseDisc(
                        radius, max,
                        [&](int x, int y) {
                            if (border == Border::replicate)
                                return pixel(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
                            return x < 0 || y < 0 || x >= w || y >= h ? float4{0, 0, 0, 0} : pixel(x, y);
                        },
                        region);
                    for (int y = region.y; y < region.maxY(); ++y)
                        for (int x = region.x; x < region.maxX(); ++x) {
                            const float4 e = expected[std::size_t(y - region.y) * region.width + (x - region.x)];
                            const float4 got = p.at(x, y);
                            for (int c = 0; c < 4; ++c)
                                ASSERT_EQ(got[c], e[c])
                                    << w << "x" << h << " radius " << radius << (max ? " max" : " min")
                                    << (border == Border::replicate ? " replicate" : " transparent") << " at " << x
                                    << "," << y << " channel " << c;
                        }
                }
    }
}

// Stored for a consumer that reads it at random, a morphology is computed in bands rather than
// row by row: a blur of it must see the same pixels as a blur of its rows rendered one by one.
TEST(FiltersTest, MorphologyInBandsMatchesMorphologyByRows) {
    const int w = 83, h = 131;
    const Image image = test::makeImage(w, h, [](int x, int y) {
        const float v = float((x * 7919 + y * 104729 + x * y * 31) % 1009) / 1009.0f;
        return make4(v, 1 - v, float((x * y) % 7) / 7.0f, 1);
    });
    for (const double radius : {1.0, 2.5, 6.0, 12.3, 30.0})
        for (const bool max : {true, false}) {
            const Image out = max ? morphologyMaximum(image, radius, Border::replicate)
                                  : morphologyMinimum(image, radius, Border::replicate);
            const PixelRect frame{0, 0, w, h};
            const auto rows = test::renderPixels(out, frame);
            const Image copy = test::makeImage(w, h, [&](int x, int y) { return rows.at(x, y); });
            const auto stored = test::renderPixels(gaussianBlur(out, 1.5, Border::replicate), frame);
            const auto copied = test::renderPixels(gaussianBlur(copy, 1.5, Border::replicate), frame);
            for (std::size_t i = 0; i < stored.values.size(); ++i)
                ASSERT_EQ(stored.values[i], copied.values[i]) << "radius " << radius << " float " << i;
        }
}

// A region that starts and ends inside the image renders what the whole image has there, for
// regions narrower and shorter than the disc.
TEST(FiltersTest, MorphologyOfAPartRegionMatchesTheWhole) {
    const Image image = test::ramp(97, 83).compositedOver(test::checker(97, 83, 3));
    for (const double radius : {2.5, 13.0, 30.0}) {
        const Image out = morphologyMaximum(image, radius, Border::replicate);
        const auto whole = test::renderPixels(out, PixelRect{0, 0, 97, 83});
        for (const PixelRect part : {PixelRect{40, 30, 7, 3}, PixelRect{0, 70, 97, 13}, PixelRect{90, 0, 7, 83}}) {
            const auto p = test::renderPixels(out, part);
            for (int y = part.y; y < part.maxY(); ++y)
                for (int x = part.x; x < part.maxX(); ++x)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(p.at(x, y)[c], whole.at(x, y)[c]) << "radius " << radius << " at " << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace zr::imaging
