/*
 * Checks kernels first through images, then at the level of single pixel reads. The image tests
 * make a kernel from a name, a string of parameter codes and a row or tile function, apply it over
 * an extent, and compare pixels of the rendered result with values worked out by hand. The sampler
 * tests skip images and build samplers straight over local buffers, comparing each read with a
 * plain one-pixel reference or with a float sampler. Those comparisons are mostly of bits, because
 * the fast paths have to round exactly as the simple ones do.
 */
#include "TestImages.h"

#include "platform/imaging/Kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace zr::imaging {
namespace {

// In the codes, i stands for an image, 1 for a float and 3 for a vector of three. Images and other
// parameters are numbered apart, so scalar(0) is the third argument and param(1) the fourth.
auto mixKernel = ColorKernel::make("zr_mix_test", "ii13", [](const ColorRow& r) {
    const float t = r.scalar(0);
    const float4 tint = r.param(1);
    forEachPixel<2>(r, [&](float4 a, float4 b) { return mix4(a, b, t) + tint; });
});

// Each refused call differs from the accepted one in a single respect. The float passed for an
// image keeps the count at four, so only a check of each argument's type can refuse it.
TEST(KernelTest, ApplyChecksArgumentsAgainstTheParameterCodes) {
    const Image a = test::ramp(4, 4);
    EXPECT_TRUE(mixKernel->apply(a.extent(), {a, a, 0.5f, Vector(1, 2, 3)}).has_value());
    EXPECT_FALSE(mixKernel->apply(a.extent(), {a, a, 0.5f}).has_value()) << "too few";
    EXPECT_FALSE(mixKernel->apply(a.extent(), {a, 0.5f, 0.5f, Vector(1, 2, 3)}).has_value()) << "float for an image";
    EXPECT_FALSE(mixKernel->apply(a.extent(), {a, a, 0.5f, Vector(1, 2, 3, 4)}).has_value()) << "wrong vector size";
    EXPECT_EQ(mixKernel->name(), "zr_mix_test");
    EXPECT_EQ(mixKernel->kind(), KernelKind::Color);
    EXPECT_EQ(mixKernel->parameters(), "ii13");
}

// One kernel object is refused and then accepted once the flag flips, so the gate has to be asked
// at each apply and its answer not kept from make.
TEST(KernelTest, GateCanMakeApplyingFail) {
    bool allow = false;
    // The gate holds the flag by reference, so the flag is declared first and outlives the kernel.
    auto k = ColorKernel::make(
        "zr_gated", "i", [](const ColorRow& r) { forEachPixel<1>(r, [](float4 p) { return p; }); },
        [&](const Kernel& kernel) { return allow && kernel.name() == "zr_gated"; });
    const Image a = test::ramp(2, 2);
    EXPECT_FALSE(k->apply(a.extent(), {a}).has_value());
    allow = true;
    EXPECT_TRUE(k->apply(a.extent(), {a}).has_value());
}

TEST(KernelTest, ColorKernelSeesSamePositionInputsAndParameters) {
    const Image a = test::makeImage(3, 2, [](int x, int y) { return make4(float(x), float(y), 0, 1); });
    const Image b = test::constant(10, 10, 10, 10);
    // The apply extent reaches one column past the three-column input a on both sides, to columns
    // -1 and 3.
    const Image out = *mixKernel->apply(Rect(-1, 0, 5, 2), {a, b, 0.25f, Vector(1, 2, 3)});
    EXPECT_EQ(out.extent(), Rect(-1, 0, 5, 2));
    const auto p = test::renderPixels(out, PixelRect{-2, 0, 7, 2});
    // At (2, 1) input a holds (2, 1) and b holds 10, mixed at 0.25: red is 1.5 + 2.5 + 1 = 5 and
    // green is 0.75 + 2.5 + 2 = 5.25.
    EXPECT_FLOAT_EQ(p.at(2, 1)[0], 2 * 0.75f + 2.5f + 1);
    EXPECT_FLOAT_EQ(p.at(2, 1)[1], 1 * 0.75f + 2.5f + 2);
    EXPECT_FLOAT_EQ(p.at(-1, 0)[0], 2.5f + 1) << "input a is transparent outside its extent";
    EXPECT_EQ(p.at(-2, 0)[0], 0.0f) << "nothing outside the apply extent";

    // A kernel without inputs still gets its position: r.x and r.y locate the first pixel of the
    // row, and r.out takes four floats per pixel.
    auto where = ColorKernel::make("zr_where", "", [](const ColorRow& r) {
        for (int i = 0; i < r.width; ++i) store4(r.out + 4 * i, make4(float(r.x + i), float(r.y), 0, 1));
    });
    const auto q = test::renderPixels(*where->apply(Rect(0, 0, 4, 3), {}), PixelRect{0, 0, 4, 3});
    EXPECT_EQ(q.at(3, 2)[0], 3.0f);
    EXPECT_EQ(q.at(3, 2)[1], 2.0f);
}

TEST(KernelTest, GeneralKernelSamplesWithTheInputsBorderRule) {
    // The offset (3, 0) is whole, so converting it to int loses nothing and at() reads single
    // pixels without blending.
    auto shift = GeneralKernel::make("zr_shift", "i2", [](const GeneralTile& t) {
        const float4 d = t.param(0);
        forEachPixel(t, [&](int x, int y) { return t.input(0).at(x + int(d[0]), y + int(d[1])); });
    });
    const Image a = test::makeImage(4, 4, [](int x, int y) { return make4(float(x), float(y), 1, 1); });
    std::vector<Rect> asked;
    // Turns an output rectangle into the input rectangle needed for it. The kernel reads at x + 3,
    // so the request moves by 3 and must stay in step with the vector passed to apply.
    auto roi = [&](int index, const Rect& r) {
        EXPECT_EQ(index, 0);
        asked.push_back(r);
        return r.offsetBy(3, 0);
    };
    const Image plain = *shift->apply(a.extent(), roi, {a, Vector(3, 0)});
    const Image clamped = *shift->apply(a.extent(), roi, {a.clampedToExtent(), Vector(3, 0)});
    const auto p = test::renderPixels(plain, PixelRect{0, 0, 4, 4});
    const auto c = test::renderPixels(clamped, PixelRect{0, 0, 4, 4});
    // Output column 0 reads column 3, the last one of the input. Column 1 reads column 4, which is
    // past the edge and shows the two border rules apart.
    EXPECT_EQ(p.at(0, 2)[0], 3.0f);
    EXPECT_EQ(p.at(1, 2)[3], 0.0f) << "transparent beyond the extent";
    EXPECT_EQ(c.at(1, 2)[0], 3.0f) << "edge pixel when clamped";
    EXPECT_EQ(c.at(3, 1)[1], 1.0f);
    // An assertion that ends the test, since front() on an empty vector is undefined.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), Rect(0, 0, 4, 4));

    auto blurH = GeneralKernel::make("zr_soft", "i", [](const GeneralTile& t) {
        forEachPixel(t, [&](int x, int y) {
            return t.input(0).sample(x + 1.0f, y + 0.5f);  // halfway between x and x + 1
        });
    });
    // The blend also reads column x + 1, so the region has to grow by 1. At column 1 it averages
    // columns 1 and 2, giving 1.5.
    const auto s = test::renderPixels(*blurH->apply(a.extent(), roiGrownBy(1), {a}), PixelRect{0, 0, 3, 1});
    EXPECT_FLOAT_EQ(s.at(1, 0)[0], 1.5f);
}

// A sampler reads the pixels it holds straight from its rows and everything else through the
// border rule; every read, at whole and fractional positions in and around the pixels, equals the
// rule applied one pixel at a time, to the bit.
TEST(KernelTest, SamplerReadsFollowTheBorderRuleToTheBit) {
    constexpr int W = 7, H = 5;
    std::vector<float> pixels(4 * W * H);
    // Scrambled values from -0.6 to about 2.1, so neighbours differ and a read that limited values
    // to [0, 1] would show.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = float((i * 7919) % 101) / 37.0f - 0.6f;
    const PixelRect extent{0, 0, W, H}, everywhere{-100, -100, 200, 200};
    struct Case {
        const char* what;
        bool clamp;
        bool flipped;  // rows stored from the top, the stride negative
    };
    for (const Case& c :
         {Case{"transparent", false, false}, Case{"clamped", true, false},
          Case{"transparent, rows from the top", false, true}, Case{"clamped, rows from the top", true, true}}) {
        SCOPED_TRACE(c.what);
        // The stride counts floats. With flipped rows the base is the last stored row, 112 floats
        // in, and a stride of -28 brings y = 4 back to the start of the buffer.
        const std::ptrdiff_t stride = c.flipped ? -4 * W : 4 * W;
        const float* base = c.flipped ? pixels.data() + 4 * W * (H - 1) : pixels.data();
        const Sampler s(base, stride, 0, 0, extent, c.clamp ? everywhere : extent, c.clamp, extent);
        // The reference rule. Transparency is decided before the clamp, because afterwards every
        // position lies inside.
        auto rule = [&](int x, int y) {
            if (!c.clamp && !extent.contains(x, y)) return float4{0, 0, 0, 0};
            x = std::clamp(x, 0, W - 1);
            y = std::clamp(y, 0, H - 1);
            return load4(base + stride * y + 4 * x);
        };
        // Compares bits, so that 0 and -0 count as different, which == would let pass.
        auto same = [](float4 a, float4 b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        for (int y = -3; y < H + 3; ++y)
            for (int x = -3; x < W + 3; ++x) ASSERT_TRUE(same(s.at(x, y), rule(x, y))) << x << "," << y;
        for (float y = -2.2f; y < H + 2; y += 0.37f)
            for (float x = -2.3f; x < W + 2; x += 0.29f) {
                // Pixel centres lie at half positions: x = 2.25 gives fx = 1.75, so columns 1 and
                // 2 blend with weight 0.75 on column 2. The floor matters left of zero, where -2.8
                // must go to column -3 and a plain cast would give -2.
                const float fx = x - 0.5f, fy = y - 0.5f;
                const float x0 = std::floor(fx), y0 = std::floor(fy);
                const float tx = fx - x0, ty = fy - y0;
                const int ix = int(x0), iy = int(y0);
                // Blends along x first and then along y. Another order could round differently and
                // break the comparison of bits.
                const float4 top = mix4(rule(ix, iy + 1), rule(ix + 1, iy + 1), tx);
                const float4 bottom = mix4(rule(ix, iy), rule(ix + 1, iy), tx);
                const float4 expected = mix4(bottom, top, ty);
                ASSERT_TRUE(same(s.sample(x, y), expected)) << x << "," << y;
                const float first = s.sampleFirst(x, y);
                ASSERT_EQ(std::memcmp(&first, &expected[0], sizeof first), 0) << x << "," << y;
            }
    }
}

// The inline conversion of stored halves and the table of their values give every half's float
// to the bit, as the bulk conversion does (subnormals, infinities and NaNs included).
TEST(KernelTest, InlineHalfConversionMatchesTheBulkOneForEveryHalf) {
    // The index is the bit pattern itself, so all 65536 halves are covered, and in groups of four
    // no tail remains.
    std::vector<std::uint16_t> halves(65536);
    for (std::size_t i = 0; i < halves.size(); ++i) halves[i] = std::uint16_t(i);
    std::vector<float> bulk(halves.size());
    halfToFloat(halves.data(), bulk.data(), bulk.size());
    for (std::size_t i = 0; i < halves.size(); i += 4) {
        const float4 v = loadHalf4(&halves[i]);
        for (std::size_t k = 0; k < 4; ++k) {
            const float one = halfToFloat(halves[i + k]);
            // NaNs are only required to be NaN in both conversions, as their payload bits may
            // differ; the comparisons of bits below are skipped for them.
            if (std::isnan(bulk[i + k])) {
                ASSERT_TRUE(std::isnan(v[k]) && std::isnan(one)) << "half " << i + k;
                std::uint32_t bits;
                std::memcpy(&bits, &v[k], 4);
                // This is the top mantissa bit of a float, which marks a NaN as quiet.
                ASSERT_NE(bits & 0x400000u, 0u) << "quiet NaN from half " << i + k;
                continue;
            }
            ASSERT_EQ(std::memcmp(&v[k], &bulk[i + k], 4), 0) << "half " << i + k;
            ASSERT_EQ(std::memcmp(&halfFloats[i + k], &bulk[i + k], 4), 0) << "looked up half " << i + k;
            ASSERT_EQ(std::memcmp(&one, &bulk[i + k], 4), 0) << "half " << i + k;
        }
    }
}

// A sampler over stored half or byte pixels, read where they lie, gives every read of a sampler
// over the same values as floats: whole and fractional positions, edges and interior, both
// border rules, rows stored from the top, and rows converted a span at a time.
TEST(KernelTest, SamplerReadingStoredPixelsInPlaceEqualsTheFloatSampler) {
    // Wide enough for runs of eight pixels and a tail, from an even and an odd column.
    constexpr int W = 21, H = 6;
    using L = Sampler::StoredLayout;
    // The number of channels stored per pixel, and whether they are bytes or halves, which selects
    // the buffer that gets filled.
    struct Layout {
        const char* what;
        L layout;
        int channels;
        bool bytes;
    };
    const PixelRect extent{0, 0, W, H}, everywhere{-100, -100, 200, 200};
    for (const Layout& f : {Layout{"RGBA half", L::RGBAh, 4, false}, Layout{"RG half", L::RGh, 2, false},
                            Layout{"R half", L::Rh, 1, false}, Layout{"R byte", L::R8, 1, true}}) {
        SCOPED_TRACE(f.what);
        // Stored samples (rows from the top) and the floats they stand for (rows from the bottom).
        std::vector<std::uint16_t> halves(std::size_t(W) * H * f.channels);
        std::vector<std::uint8_t> bytes(halves.size());
        std::vector<float> floats(4 * std::size_t(W) * H);
        for (int row = 0; row < H; ++row)
            for (int x = 0; x < W; ++x)
                for (int c = 0; c < 4; ++c) {
                    // For a channel the layout lacks, this index runs on into later pixels, so it
                    // is used only under the check that c is a stored channel.
                    const std::size_t i = (std::size_t(row) * W + x) * f.channels + c;
                    // Missing colour channels read as 0 and missing alpha as 1, so an RG pixel
                    // becomes (r, g, 0, 1).
                    float v = c < f.channels ? 0.0f : (c == 3 ? 1.0f : 0.0f);
                    if (c < f.channels) {
                        // Signed values, subnormal halves and exact byte steps among them.
                        const int k = int((i * 7919) % 211);
                        if (f.bytes) {
                            // k is at most 210, so it fits a byte unchanged.
                            bytes[i] = std::uint8_t(k);
                            v = bytes[i] * (1.0f / 255.0f);
                        } else {
                            // k = 17 gives 5.1e-5, below the smallest normal half of about 6.1e-5.
                            // The other branch spans roughly -2.6 to 3.1.
                            halves[i] = floatToHalf(k % 17 == 0 ? 3e-6f * float(k) : float(k) / 37.0f - 2.6f);
                            // Read back from the stored half, so the expected float carries the
                            // same rounding as the storage.
                            v = halfToFloat(halves[i]);
                        }
                    }
                    floats[4 * (std::size_t(H - 1 - row) * W + x) + c] = v;
                }
        const std::size_t rowBytes = std::size_t(W) * f.channels * (f.bytes ? 1 : 2);
        const unsigned char* top = f.bytes ? bytes.data() : reinterpret_cast<const unsigned char*>(halves.data());
        for (bool clamp : {false, true}) {
            SCOPED_TRACE(clamp ? "clamped" : "transparent");
            const PixelRect window = clamp ? everywhere : extent;
            const Sampler plain(floats.data(), 4 * W, 0, 0, extent, window, clamp, extent);
            // The base is the last stored row and the stride is negative, because y = 0 is the
            // bottom row. The stride here counts bytes, while the float sampler above takes its
            // stride in floats.
            const Sampler stored = Sampler::inPlace(top + (H - 1) * rowBytes, -std::ptrdiff_t(rowBytes), f.layout, 0, 0,
                                                    extent, window, clamp, extent);
            EXPECT_FALSE(stored.holdsFloats());
            EXPECT_TRUE(stored.direct().isEmpty()) << "no float pointers into narrow pixels";
            auto same = [](float4 a, float4 b) { return std::memcmp(&a, &b, sizeof a) == 0; };
            for (int y = -3; y < H + 3; ++y)
                for (int x = -3; x < W + 3; ++x) ASSERT_TRUE(same(stored.at(x, y), plain.at(x, y))) << x << "," << y;
            for (float y = -2.2f; y < H + 2; y += 0.31f)
                for (float x = -2.3f; x < W + 2; x += 0.27f) {
                    ASSERT_TRUE(same(stored.sample(x, y), plain.sample(x, y))) << x << "," << y;
                    const float a = stored.sampleFirst(x, y), b = plain.sampleFirst(x, y);
                    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << x << "," << y;
                }
            // Row, first column and count: a whole row, an odd start with 18 pixels (two runs of
            // eight and a tail of two), and a single pixel.
            for (auto [y, x, n] : {std::array{0, 0, W}, std::array{H - 1, 3, W - 3}, std::array{2, 4, 1}}) {
                std::vector<float> row(4 * std::size_t(n), -1.0f);
                stored.readRow(y, x, n, row.data());
                EXPECT_EQ(std::memcmp(row.data(), plain.row(y) + 4 * x, row.size() * 4), 0) << "row " << y;
                for (int c = 0; c < 4; ++c) {
                    std::vector<float> channel(std::size_t(n), -1.0f);
                    // Reads all four channels, including those the layout does not store, which
                    // must come out as their fill values.
                    stored.readChannel(y, x, n, c, channel.data());
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(std::memcmp(&channel[std::size_t(i)], plain.row(y) + 4 * (x + i) + c, 4), 0)
                            << "row " << y << " column " << x + i << " channel " << c;
                }
            }
        }
    }
}

// Stored pixels that end where readable memory ends (a page that may not be read follows):
// every channel of the last row reads without touching a byte past the last pixel.
TEST(KernelTest, ReadingAChannelStopsAtTheLastStoredPixel) {
    constexpr int W = 24;
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    // Two pages are mapped and the second is then made unreadable, so a read past the first page
    // faults instead of quietly returning bytes.
    void* memory = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(memory) + page, page, PROT_NONE), 0);
    const std::size_t rowBytes = W * 8;
    // The row of 24 pixels at 8 bytes, 192 in all, is placed to end exactly where the first page
    // ends.
    auto* halves = reinterpret_cast<std::uint16_t*>(static_cast<char*>(memory) + page - rowBytes);
    // Multiples of 1/8 up to 11.875 are exact in a half, so the results can be compared for
    // equality.
    for (int i = 0; i < 4 * W; ++i) halves[i] = floatToHalf(float(i) / 8.0f);
    const PixelRect extent{0, 0, W, 1};
    const Sampler stored = Sampler::inPlace(halves, std::ptrdiff_t(rowBytes), Sampler::StoredLayout::RGBAh, 0, 0, extent,
                                            extent, false, extent);
    // Channel 3 of the last pixel is the last two bytes before the boundary. A wide load that
    // starts at a later channel of the last pixels would cross it, so each channel is tried.
    for (int c = 0; c < 4; ++c) {
        std::vector<float> channel(W);
        stored.readChannel(0, 0, W, c, channel.data());
        for (int x = 0; x < W; ++x) EXPECT_EQ(channel[std::size_t(x)], float(4 * x + c) / 8.0f) << x << " channel " << c;
    }
    // The sampler reads this memory in place, so it is unmapped only after the last read.
    munmap(memory, 2 * page);
}

TEST(KernelTest, RoiGrownByGrowsEveryInput) {
    // The input index, here 1, makes no difference. Growing by 2.5 on each side moves the origin
    // to -2.5 and makes the size 10 + 2 * 2.5 = 15.
    const Rect r = roiGrownBy(2.5)(1, Rect(0, 0, 10, 10));
    EXPECT_EQ(r, Rect(-2.5, -2.5, 15, 15));
}

}  // namespace
}  // namespace zr::imaging
