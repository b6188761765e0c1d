/*
 * Tests how an imaging library converts pixels between float colour and its storage formats. Most
 * cases build a small float image, render or materialise it through a Context, then compare the
 * stored bytes or the pixels read back with values worked out separately on the CPU. One shared
 * row of awkward values, with NaN, infinity and out-of-range numbers, feeds the byte, half and
 * float tests alike. Later cases cover memory bitmaps with padding or missing channels, and
 * destination settings such as row order, clamping and unpremultiplied alpha.
 */
#include "TestImages.h"

#include "platform/imaging/Kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace zr::imaging {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One row of test values in the red channel; green, blue and alpha carry other values.
const float kValues[] = {-0.5f, 0.0f, 0.25f, 0.1f, 0.50196f, 1.0f, 1.7f, kNaN, kInf, 1e-4f, 70000.0f};
// Doubles as the width of the test row, so a value added to the array widens both the image and
// the loops.
constexpr int kCount = sizeof(kValues) / sizeof(kValues[0]);

// Builds an image one pixel high in which pixel i has kValues[i] in red. Green 0.75 lies in range,
// blue -2 must clamp in unsigned formats, and alpha 0.5 shows whether colour gets scaled by alpha.
Image valueRow() {
    std::vector<float> v;
    for (float x : kValues) v.insert(v.end(), {x, 0.75f, -2.0f, 0.5f});
    return Image::fromRGBAf(v, kCount, 1);
}

// Renders into a tightly packed buffer, with no padding between rows. The buffer is first filled
// with 0xAB, so bytes the renderer leaves alone do not pass for zeros.
std::vector<unsigned char> renderBytes(const Image& image, PixelFormat format, int width, int height) {
    Context context({"test", WorkingFormat::RGBAf, "", false});
    const std::size_t rowBytes = std::size_t(width) * bytesPerPixel(format);
    std::vector<unsigned char> out(rowBytes * height, 0xAB);
    context.render(image, Rect(0, 0, width, height), format, rowBytes, out.data());
    return out;
}

// Reference conversion to 8 bits: NaN becomes 0, the rest is clamped to 0..1, then scaled and
// rounded with halves away from zero. For example, 0.5 gives 127.5 and so 128, while 1.7 and
// infinity give 255.
std::uint8_t unorm8(float v) {
    v = std::isnan(v) ? 0.0f : std::fmin(std::fmax(v, 0.0f), 1.0f);
    return std::uint8_t(std::lround(v * 255.0f));
}

TEST(FormatTest, EightAndSixteenBitFormatsClampAndRound) {
    const auto rgba8 = renderBytes(valueRow(), PixelFormat::RGBA8, kCount, 1);
    const auto r8 = renderBytes(valueRow(), PixelFormat::R8, kCount, 1);
    const auto rg8 = renderBytes(valueRow(), PixelFormat::RG8, kCount, 1);
    const auto rgba16 = renderBytes(valueRow(), PixelFormat::RGBA16, kCount, 1);
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(kValues[i]);
        EXPECT_EQ(rgba8[4 * i], unorm8(kValues[i]));
        EXPECT_EQ(rgba8[4 * i + 1], 191) << "0.75 rounds to 191";
        EXPECT_EQ(rgba8[4 * i + 2], 0) << "negative clamps to 0";
        EXPECT_EQ(rgba8[4 * i + 3], 128) << "alpha 0.5 stored as is";
        EXPECT_EQ(r8[i], unorm8(kValues[i]));
        EXPECT_EQ(rg8[2 * i], unorm8(kValues[i]));
        EXPECT_EQ(rg8[2 * i + 1], 191);
        std::uint16_t v16;
        // A 16-bit RGBA pixel takes 8 bytes, so red of pixel i starts at byte 8 * i. Copying
        // avoids reading the byte buffer through a pointer of another type.
        std::memcpy(&v16, &rgba16[8 * i], 2);
        const float c = std::isnan(kValues[i]) ? 0.0f : std::fmin(std::fmax(kValues[i], 0.0f), 1.0f);
        // Same rule as unorm8 but with a scale of 65535: 1e-4 becomes 6.55 and is stored as 7,
        // where 8 bits would give 0.
        EXPECT_EQ(v16, std::uint16_t(std::lround(c * 65535.0f)));
    }
    EXPECT_EQ(r8.size(), std::size_t(kCount)) << "R8 keeps one byte per pixel";
}

TEST(FormatTest, HalfFormatsKeepHalfPrecisionAndRange) {
    for (PixelFormat f : {PixelFormat::RGBAh, PixelFormat::RGBA16F, PixelFormat::R16F, PixelFormat::RG16F}) {
        const auto bytes = renderBytes(valueRow(), f, kCount, 1);
        const int channels = channelCount(layoutOf(f).channels);
        for (int i = 0; i < kCount; ++i) {
            std::uint16_t h;
            // Red comes first in each of these layouts, so the step is two bytes times the channel
            // count: 2 for R16F, 4 for RG16F and 8 for the four-channel formats.
            std::memcpy(&h, &bytes[2 * channels * i], 2);
            const float got = halfToFloat(h);
            // The compiler's own _Float16 conversion is the reference, which keeps this check
            // independent of floatToHalf. 70000 turns into infinity here, as the largest finite
            // half is 65504.
            const float want = float(_Float16(kValues[i]));
            // NaN never compares equal to itself, so it needs its own branch.
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got));
            else
                EXPECT_EQ(got, want) << formatName(f) << " " << kValues[i];
        }
    }
    EXPECT_EQ(halfToFloat(floatToHalf(70000.0f)), kInf) << "beyond the half range";
    EXPECT_EQ(halfToFloat(floatToHalf(-0.5f)), -0.5f);
    EXPECT_NE(halfToFloat(floatToHalf(0.1f)), 0.1f);
}

// Rows long enough for the vector stores and their leftover pixels: every red and green value
// is the half floatToHalf makes of it (ties to even, subnormal halves, overflow, NaN), and
// nothing is written past the row.
TEST(FormatTest, OneAndTwoChannelHalfRowsMatchTheScalarConversion) {
    // 1 + 1/2048 lies midway between two halves and goes to the even one, 1; 1 + 3/2048 goes up to
    // 1 + 2/1024. 65519 still rounds down to 65504, but 65520 is the first value to overflow. 6e-8
    // lands on the smallest subnormal, 2^-24.
    const float ties[] = {1.0f + 1.0f / 2048, 1.0f + 3.0f / 2048, -2.0f - 1.0f / 1024, 65519.0f, 65520.0f, 6e-8f,
                          3e-5f,              -1e-7f,             kNaN,               -kInf,    0.3333f,  -0.0f};
    for (int width : {7, 16, 37, 61}) {
        std::vector<float> v;
        for (int i = 0; i < width; ++i) {
            // Since 5 and 12 share no factor, any twelve neighbouring pixels visit the whole
            // table, in scattered order. Two pixels out of three have their sign flipped.
            const float r = ties[(i * 5) % std::size(ties)] * (i % 3 == 2 ? 1.0f : -1.0f);
            // Green climbs from -0.7 and crosses zero between pixels 26 and 27, so it differs from
            // red and a swap of the channels would show.
            const float g = 0.001f * float(i * i) - 0.7f;
            v.insert(v.end(), {r, g, 9.0f, 0.25f});
        }
        const Image row = Image::fromRGBAf(v, width, 1);
        for (PixelFormat f : {PixelFormat::R16F, PixelFormat::RG16F}) {
            const int channels = channelCount(layoutOf(f).channels);
            // Asks for three pixels more than the image has, so the end of the image falls inside
            // the output row.
            std::vector<unsigned char> bytes = renderBytes(row, f, width + 3, 1);
            for (int i = 0; i < width; ++i)
                for (int c = 0; c < channels; ++c) {
                    std::uint16_t h;
                    std::memcpy(&h, &bytes[2 * (channels * i + c)], 2);
                    // Compares bit patterns, not floats, so the sign of zero and the bits of a NaN
                    // must match too.
                    EXPECT_EQ(h, floatToHalf(v[4 * i + c])) << formatName(f) << " width " << width << " pixel " << i;
                }
            // The buffer began as 0xAB, so zeros here mean these pixels were written as
            // transparent and no converted value spilled into them.
            for (int i = width; i < width + 3; ++i)
                for (int c = 0; c < channels; ++c) {
                    std::uint16_t h;
                    std::memcpy(&h, &bytes[2 * (channels * i + c)], 2);
                    EXPECT_EQ(h, 0) << "outside the image reads transparent";
                }
        }
    }
}

// Every half, one and two to a pixel, in runs of every length the vector steps and their
// leftovers take: each pixel is the scalar conversion with green and blue 0 and alpha 1, to the
// bit (NaNs and signed zeros included), and nothing is written past the run.
TEST(FormatTest, NarrowHalvesSpreadToRGBAAsTheScalarConversionGivesThem) {
    // Index and value agree, so an offset into this table is also the bit pattern of the half
    // found there.
    std::vector<std::uint16_t> all(65536);
    for (std::size_t h = 0; h < all.size(); ++h) all[h] = std::uint16_t(h);
    // Four spare floats set to 5 follow the run and must survive the call. The ASSERT macros
    // return from this lambda only, so the test goes on to the next run after a failure.
    auto expectSpread = [](const std::uint16_t* in, int channels, std::size_t pixels) {
        std::vector<float> out(4 * pixels + 4, 5.0f);
        halvesToRGBA(in, channels, out.data(), pixels);
        for (std::size_t i = 0; i < pixels; ++i) {
            const float want[4] = {halfToFloat(in[channels * i]), channels == 2 ? halfToFloat(in[2 * i + 1]) : 0.0f,
                                   0.0f, 1.0f};
            // A byte comparison, because == would reject equal NaNs and accept -0 for +0.
            ASSERT_EQ(std::memcmp(&out[4 * i], want, sizeof want), 0)
                << channels << " channels, pixel " << i << " of " << pixels;
        }
        for (std::size_t k = 4 * pixels; k < out.size(); ++k) ASSERT_EQ(out[k], 5.0f) << "written past the run";
    };
    for (int channels : {1, 2}) {
        expectSpread(all.data(), channels, all.size() / std::size_t(channels));
        // Entry 0x7BFF is the largest finite half and 0x7C00 is infinity, 16 entries past the
        // start. With one channel, the 17-pixel run therefore ends on infinity and the 33-pixel
        // run goes on into NaNs; with two channels, infinity is the red of pixel 8.
        for (std::size_t pixels : {1, 3, 4, 5, 7, 8, 9, 15, 17, 33})
            expectSpread(all.data() + 0x7BF0, channels, pixels);  // the largest finite halves, then infinity and NaNs
    }
}

TEST(FormatTest, FloatFormatsKeepEverything) {
    const auto bytes = renderBytes(valueRow(), PixelFormat::RGBA32F, kCount, 1);
    for (int i = 0; i < kCount; ++i) {
        float v;
        // Red of pixel i sits at byte 16 * i, and it must come back exactly, including negative
        // and infinite values.
        std::memcpy(&v, &bytes[16 * i], 4);
        if (std::isnan(kValues[i]))
            EXPECT_TRUE(std::isnan(v));
        else
            EXPECT_EQ(v, kValues[i]);
    }
}

TEST(FormatTest, MaterialisedImagesReadBackWhatTheirFormatKept) {
    Context context({"test", WorkingFormat::RGBAf, "", false});
    // Moved away from the origin so that the stored copy must keep its position as well as its
    // pixels.
    const Image src = valueRow().translated(10, 20);
    // Pairs a storage format with the pixel expected after a round trip. Channels the format lacks
    // read back as 0, or 1 for alpha, so R16F loses both the 0.75 green and the 0.5 alpha.
    struct Case {
        PixelFormat format;
        std::function<float4(float4)> expect;
    } cases[] = {
        {PixelFormat::RGBAf, [](float4 v) { return v; }},
        {PixelFormat::R16F, [](float4 v) { return make4(float(_Float16(v[0])), 0, 0, 1); }},
        {PixelFormat::RG16F, [](float4 v) { return make4(float(_Float16(v[0])), float(_Float16(v[1])), 0, 1); }},
        {PixelFormat::RGBA16F,
         [](float4 v) {
             return make4(float(_Float16(v[0])), float(_Float16(v[1])), float(_Float16(v[2])), float(_Float16(v[3])));
         }},
        {PixelFormat::R8, [](float4 v) { return make4(unorm8(v[0]) / 255.0f, 0, 0, 1); }},
        {PixelFormat::RGBA8,
         [](float4 v) {
             // Alpha is quantised like colour: 0.5 is stored as 128 and reads back as 128 / 255,
             // about 0.502.
             return make4(unorm8(v[0]) / 255.0f, unorm8(v[1]) / 255.0f, unorm8(v[2]) / 255.0f, unorm8(v[3]) / 255.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(formatName(c.format));
        const Image m = context.materialize(src, c.format);
        EXPECT_EQ(m.extent(), Rect(10, 20, kCount, 1));
        const auto got = test::renderPixels(m, PixelRect{10, 20, kCount, 1});
        for (int i = 0; i < kCount; ++i) {
            const float4 want = c.expect(make4(kValues[i], 0.75f, -2.0f, 0.5f));
            for (int ch = 0; ch < 4; ++ch) {
                const float g = got.at(10 + i, 20)[ch];
                if (std::isnan(want[ch]))
                    EXPECT_TRUE(std::isnan(g));
                else
                    EXPECT_FLOAT_EQ(g, want[ch]) << "value " << kValues[i] << " channel " << ch;
            }
        }
    }
}

TEST(FormatTest, MaterialisingRoundsTheExtentOutwards) {
    Context context({"test", WorkingFormat::RGBAf, "", false});
    // Horizontally 10.5 to 110.5 grows to 10 to 111, which is 101 pixels; vertically 20.2 to 70.2
    // grows to 20 to 71, which is 51.
    const Image m = context.materialize(test::ramp(100, 50).translated(10.5, 20.2), PixelFormat::RGBA16F);
    EXPECT_EQ(m.extent(), Rect(10, 20, 101, 51));
}

TEST(FormatTest, HalfContextsStoreIntermediatesAsHalf) {
    // A general kernel's output is stored; a half context keeps it in half precision.
    auto k = GeneralKernel::make("zr_store", "i", [](const GeneralTile& t) {
        forEachPixel(t, [&](int x, int y) { return t.input(0).at(x, y); });
    });
    // The callback returns the requested rectangle unchanged, as each output pixel needs just the
    // input pixel at the same place.
    const Image stored = *k->apply(Rect(0, 0, 1, 1), [](int, const Rect& r) { return r; },
                                   {test::constant(0.1f, 1e-8f, 70000.0f, 1).cropped(Rect(0, 0, 1, 1))});
    // The same image is rendered under two working formats, so any difference between f and h
    // comes from the precision of the context. 1e-8 is under half of the smallest half, 2^-24, and
    // so rounds to zero.
    const float4 f = test::renderPixels(stored, PixelRect{0, 0, 1, 1}, WorkingFormat::RGBAf).at(0, 0);
    const float4 h = test::renderPixels(stored, PixelRect{0, 0, 1, 1}, WorkingFormat::RGBAh).at(0, 0);
    EXPECT_EQ(f[0], 0.1f);
    EXPECT_EQ(h[0], float(_Float16(0.1f)));
    EXPECT_EQ(h[1], 0.0f) << "below the smallest half";
    EXPECT_EQ(h[2], kInf);
}

TEST(FormatTest, BitmapsKeepTheirSampleTypeAndLayout) {
    // 3 × 2 grey + alpha, 16-bit, rows padded to 16 bytes; row 0 is the top.
    std::vector<std::uint16_t> ga(2 * 8, 0);
    const std::uint16_t top[] = {0, 65535, 32768, 65535, 65535, 0};
    const std::uint16_t bottom[] = {1000, 65535, 2000, 32768, 3000, 65535};
    std::memcpy(&ga[0], top, sizeof top);
    std::memcpy(&ga[8], bottom, sizeof bottom);
    auto owner = std::make_shared<std::vector<std::uint16_t>>(ga);
    const Image image = Image::fromMemory(owner->data(), 3, 2, 16, {SampleType::U16, ChannelLayout::GrayAlpha}, owner);
    const auto p = test::renderPixels(image, PixelRect{0, 0, 3, 2});
    // Image y grows upwards while memory starts with the top row, so y = 1 reads the first row in
    // memory and y = 0 the second.
    EXPECT_FLOAT_EQ(p.at(1, 1)[0], 32768.0f / 65535.0f) << "top row";
    EXPECT_FLOAT_EQ(p.at(1, 1)[2], 32768.0f / 65535.0f) << "grey spreads over rgb";
    EXPECT_FLOAT_EQ(p.at(2, 1)[3], 0.0f);
    EXPECT_FLOAT_EQ(p.at(0, 0)[0], 1000.0f / 65535.0f);
    EXPECT_FLOAT_EQ(p.at(1, 0)[3], 32768.0f / 65535.0f);

    const std::uint8_t rgb[] = {255, 0, 51, 0, 0, 0};
    auto rgbOwner = std::make_shared<std::vector<std::uint8_t>>(rgb, rgb + 6);
    const auto q =
        test::renderPixels(Image::fromMemory(rgbOwner->data(), 2, 1, 6, {SampleType::U8, ChannelLayout::RGB}, rgbOwner),
                           PixelRect{0, 0, 2, 1});
    EXPECT_EQ(q.at(0, 0)[0], 1.0f);
    EXPECT_FLOAT_EQ(q.at(0, 0)[2], 0.2f);
    EXPECT_EQ(q.at(0, 0)[3], 1.0f) << "a missing alpha reads 1";

    // Both numbers are exact in half precision, which allows exact comparison below. Two halves
    // make one RG pixel, hence 4 bytes a row.
    const std::uint16_t halves[] = {floatToHalf(-1.5f), floatToHalf(2.0f)};
    auto hOwner = std::make_shared<std::vector<std::uint16_t>>(halves, halves + 2);
    const auto r =
        test::renderPixels(Image::fromMemory(hOwner->data(), 1, 1, 4, {SampleType::F16, ChannelLayout::RG}, hOwner),
                           PixelRect{0, 0, 1, 1});
    EXPECT_EQ(r.at(0, 0)[0], -1.5f);
    EXPECT_EQ(r.at(0, 0)[1], 2.0f);
    EXPECT_EQ(r.at(0, 0)[2], 0.0f);
    EXPECT_EQ(r.at(0, 0)[3], 1.0f);
}

TEST(FormatTest, DestinationOptions) {
    Context context({"test", WorkingFormat::RGBAf, "", false});
    // The lower pixel has red 0.2 and the upper one 1.5, both with alpha 0.5.
    const Image column = test::makeImage(1, 2, [](int, int y) { return make4(y ? 1.5f : 0.2f, 0, 0, 0.5f); });
    float out[8];
    Destination d = Destination::bitmap(out, 16, 1, 2, PixelFormat::RGBAf);
    // The default for clamping follows the pixel format: off for float, on for the 8-bit and
    // 16-bit integer formats.
    EXPECT_FALSE(d.clamped);
    EXPECT_TRUE(Destination::bitmap(out, 16, 1, 2, PixelFormat::RGBA8).clamped);
    EXPECT_TRUE(Destination::bitmap(out, 16, 1, 2, PixelFormat::RGBA16).clamped);
    context.render(column, PixelRect{0, 0, 1, 2}, d);
    EXPECT_EQ(out[0], 1.5f) << "top row first, not clamped";
    EXPECT_EQ(out[4], 0.2f);
    // The second render reuses the same buffer with the rows swapped. Dividing by alpha turns 0.2
    // into 0.4 and 1.5 into 3.0. Clamping has to follow the division: clamping 1.5 first and then
    // dividing would give 2.
    d.topRowFirst = false;
    d.clamped = true;
    d.alphaMode = AlphaMode::Unpremultiplied;
    context.render(column, PixelRect{0, 0, 1, 2}, d);
    EXPECT_FLOAT_EQ(out[0], 0.4f) << "bottom row first, unpremultiplied";
    EXPECT_EQ(out[4], 1.0f) << "3.0 clamped";
}

// An 8-bit unpremultiplied output: opaque pixels keep their colour, and a lone translucent
// pixel in a long row (inside a step of the opacity test, or in its tail) is still divided.
TEST(FormatTest, UnpremultipliedBytesDivideOnlyTranslucentPixels) {
    Context context({"test", WorkingFormat::RGBAf, "", false});
    constexpr int kWidth = 37;
    // The value -1 matches no pixel, which makes a fully opaque row.
    for (const int translucent : {3, 35, -1}) {
        const Image row = test::makeImage(kWidth, 1, [&](int x, int) {
            return x == translucent ? make4(0.1f, 0.2f, 0.3f, 0.5f) : make4(0.2f, 0.6f, 1.0f, 1.0f);
        });
        std::uint8_t out[4 * kWidth];
        Destination d = Destination::bitmap(out, sizeof out, kWidth, 1, PixelFormat::RGBA8);
        d.alphaMode = AlphaMode::Unpremultiplied;
        context.render(row, PixelRect{0, 0, kWidth, 1}, d);
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* p = out + 4 * x;
            if (x == translucent) {
                // Red is 51 for both kinds of pixel, since 0.1 / 0.5 equals the opaque 0.2. Green
                // tells them apart: 0.2 / 0.5 gives 102, whereas without the division it would be
                // 51.
                EXPECT_EQ(p[0], 51) << "0.1 / 0.5";
                EXPECT_EQ(p[1], 102);
                EXPECT_EQ(p[2], 153);
                EXPECT_EQ(p[3], 128);
            } else {
                EXPECT_EQ(p[0], 51) << x;
                EXPECT_EQ(p[1], 153);
                EXPECT_EQ(p[2], 255);
                EXPECT_EQ(p[3], 255);
            }
        }
    }
}

}  // namespace
}  // namespace zr::imaging
