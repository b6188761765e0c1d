#include "TestImages.h"

#include "platform/imaging/Context.h"
#include "platform/imaging/Filters.h"
#include "platform/imaging/PixelFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// Morphology reads stored inputs where they lie (half and byte bitmaps, half intermediates, one
// channel at a time), stored for its reader or streamed into it a row at a time. Every case is
// checked pixel by pixel against the disc extreme of the input's own read-back.
namespace zr::imaging {
namespace {

// Irregular values with many ties, some outside [0, 1] where the format keeps them.
float pattern(int x, int y, int c) { return float(((x * 7919 + y * 104729 + x * y * 31 + c * 613) % 23) - 5) / 16.0f; }

Image irregular(int w, int h) {
    return test::makeImage(w, h, [](int x, int y) {
        return make4(pattern(x, y, 0), pattern(x, y, 1), pattern(y, x, 2), 0.25f + 0.5f * float((x + y) % 2));
    });
}

// The extreme over the disc of the radius, edges repeated, of channel c of `in` (w × h).
float discExtreme(const test::Pixels& in, int w, int h, int x, int y, int c, double radius, bool max) {
    const int reach = int(std::floor(radius));
    float e = max ? -1e30f : 1e30f;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            if (dx * dx + dy * dy > radius * radius) continue;
            const float v = in.at(std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1))[c];
            e = max ? std::max(e, v) : std::min(e, v);
        }
    return e;
}

struct Storage {
    const char* name;
    PixelFormat format;
};

// The input stored in each layout the callers materialise, in float and in half renders, read
// through one channel (kept and not kept by the layout) and through all four.
TEST(MorphologyReadsTest, StoredInputsOfEveryLayoutGiveTheDiscExtremeOfTheirPixels) {
    const int w = 61, h = 43;
    const Storage storages[] = {{"RGBAf", PixelFormat::RGBAf}, {"RGBA16F", PixelFormat::RGBA16F},
                                {"RG16F", PixelFormat::RG16F}, {"R16F", PixelFormat::R16F},
                                {"RGBA8", PixelFormat::RGBA8}, {"R8", PixelFormat::R8}};
    for (const WorkingFormat working : {WorkingFormat::RGBAf, WorkingFormat::RGBAh}) {
        const Context context({"test", working, "", false});
        for (const Storage& storage : storages) {
            const Image stored = context.materialize(irregular(w, h), storage.format);
            // What a reader at random sees: in a half render, values held as half floats.
            auto in = test::renderPixels(stored, PixelRect{0, 0, w, h}, working);
            if (working == WorkingFormat::RGBAh)
                for (float& v : in.values) v = halfToFloat(floatToHalf(v));
            for (const double radius : {1.0, 2.5, 4.7})
                for (const bool max : {true, false}) {
                    const std::string what = std::string(storage.name) +
                                             (working == WorkingFormat::RGBAh ? " half render" : " float render") +
                                             " radius " + std::to_string(radius) + (max ? " max" : " min");
                    for (const int c : {0, 1, 3}) {
                        const Image out = max ? morphologyMaximumOfChannel(stored, c, radius)
                                              : morphologyMinimumOfChannel(stored, c, radius);
                        const auto p = test::renderPixels(out, PixelRect{0, 0, w, h}, working);
                        for (int y = 0; y < h; ++y)
                            for (int x = 0; x < w; ++x) {
                                const float e = discExtreme(in, w, h, x, y, c, radius, max);
                                const float4 got = p.at(x, y);
                                ASSERT_TRUE(got[0] == e && got[1] == e && got[2] == e && got[3] == 1.0f)
                                    << what << " channel " << c << " at " << x << "," << y << ": " << got[0]
                                    << " against " << e;
                            }
                    }
                    const Image out = max ? morphologyMaximum(stored, radius, Border::replicate)
                                          : morphologyMinimum(stored, radius, Border::replicate);
                    const auto p = test::renderPixels(out, PixelRect{0, 0, w, h}, working);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            for (int c = 0; c < 4; ++c)
                                ASSERT_EQ(p.at(x, y)[c], discExtreme(in, w, h, x, y, c, radius, max))
                                    << what << " four channels, channel " << c << " at " << x << "," << y;
                }
        }
    }
}

// A half intermediate (a blur, stored as half floats in a half render) is read in place too:
// stored for its reader, and streamed a row at a time into a per-pixel reader over the whole
// image (edge columns repeated beside the held halves) and over an inner region.
TEST(MorphologyReadsTest, AHalfIntermediateIsReadAsItIsStored) {
    const int w = 70, h = 52;
    const Image blurred = gaussianBlur(irregular(w, h), 1.3, Border::replicate);
    // Stored for its reader at random, it holds half floats.
    auto in = test::renderPixels(blurred, PixelRect{0, 0, w, h}, WorkingFormat::RGBAh);
    for (float& v : in.values) v = halfToFloat(floatToHalf(v));
    // Nothing behind: the composite is its foreground to the bit.
    const Image nothing = test::makeImage(w, h, [](int, int) { return make4(0, 0, 0, 0); });
    const PixelRect whole{0, 0, w, h}, inner{5, 7, 41, 30};
    for (const double radius : {1.5, 3.0, 4.5}) {
        const Image one = morphologyMaximumOfChannel(blurred, 2, radius);
        const Image four = morphologyMinimum(blurred, radius, Border::replicate);
        const Image fourMax = morphologyMaximum(blurred, radius, Border::replicate);
        const auto p1 = test::renderPixels(one, whole, WorkingFormat::RGBAh);
        const auto p4 = test::renderPixels(four, whole, WorkingFormat::RGBAh);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(p1.at(x, y)[0], discExtreme(in, w, h, x, y, 2, radius, true))
                    << "radius " << radius << " at " << x << "," << y;
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(p4.at(x, y)[c], discExtreme(in, w, h, x, y, c, radius, false))
                        << "radius " << radius << " at " << x << "," << y << " channel " << c;
            }
        for (const bool max : {false, true})
            for (const PixelRect& region : {whole, inner}) {
                const auto p =
                    test::renderPixels((max ? fourMax : four).compositedOver(nothing), region, WorkingFormat::RGBAh);
                for (int y = region.y; y < region.maxY(); ++y)
                    for (int x = region.x; x < region.maxX(); ++x)
                        for (int c = 0; c < 4; ++c)
                            ASSERT_EQ(p.at(x, y)[c], discExtreme(in, w, h, x, y, c, radius, max))
                                << "streamed, radius " << radius << (max ? " max" : " min") << " at " << x << "," << y
                                << " channel " << c;
            }
    }
}

// Streamed into the output or into a per-pixel reader, over an image wider than a span chunk and
// taller than several bands, for regions that start and end inside it: every pixel is the disc
// extreme, across band and chunk edges.
TEST(MorphologyReadsTest, StreamedRowsGiveTheDiscExtremeAcrossBandAndChunkEdges) {
    const int w = 1300, h = 150;
    const Image image = irregular(w, h);
    const auto in = test::renderPixels(image, PixelRect{0, 0, w, h});
    const Image behind = test::checker(w, h, 5);
    const PixelRect regions[] = {{0, 0, w, h}, {7, 19, 1211, 97}, {1030, 3, 250, 140}};
    for (const double radius : {1.5, 2.5, 6.5, 11.0})
        for (const bool max : {true, false}) {
            std::vector<float> expected(std::size_t(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    expected[std::size_t(y) * w + x] = discExtreme(in, w, h, x, y, 1, radius, max);
            for (const bool overBackground : {false, true}) {
                const Image grown =
                    max ? morphologyMaximumOfChannel(image, 1, radius) : morphologyMinimumOfChannel(image, 1, radius);
                // Its alpha is 1, so the composite is the morphology itself, read by a per-pixel node.
                const Image out = overBackground ? grown.compositedOver(behind) : grown;
                for (const PixelRect& region : regions) {
                    const auto p = test::renderPixels(out, region);
                    for (int y = region.y; y < region.maxY(); ++y)
                        for (int x = region.x; x < region.maxX(); ++x)
                            ASSERT_EQ(p.at(x, y)[0], expected[std::size_t(y) * w + x])
                                << "radius " << radius << (max ? " max" : " min")
                                << (overBackground ? " composited" : " as output") << " at " << x << "," << y;
                }
            }
        }
    const Image four = morphologyMaximum(image, 4.0, Border::replicate);
    const auto p = test::renderPixels(four, PixelRect{0, 0, w, h});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(p.at(x, y)[c], discExtreme(in, w, h, x, y, c, 4.0, true)) << x << "," << y << " " << c;
}

}  // namespace
}  // namespace zr::imaging
