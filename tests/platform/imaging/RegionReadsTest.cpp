// Which tiles of a recipe read changed pixels, checked against renders: every pixel that comes
// out different after a change of its source lies in a tile the recipe is said to read it in;
// and where two stored images differ, tile by tile; and the tiles round a stored image's values
// above a magnitude.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "TestImages.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/Filters.h"
#include "platform/imaging/RegionReads.h"

namespace zr::imaging {
namespace {

// Neither side is a multiple of the 16-pixel tile (200 = 12 · 16 + 8, 150 = 9 · 16 + 6), so the
// grid does not fit the image evenly.
constexpr int kReadsW = 200, kReadsH = 150;

bool insideAny(const std::vector<PixelRect>& rects, int x, int y) {
    for (const PixelRect& r : rects)
        if (r.contains(x, y)) return true;
    return false;
}

// Wraps a private copy of the values, which the image keeps alive through `owner`. Callers can
// therefore edit or drop their vector afterwards, as the tests below do between two images. Rows
// are packed without padding, 2 bytes per channel, so `halves` must hold at least w · h · channels
// values.
Image halfBitmap(const std::vector<std::uint16_t>& halves, int w, int h, ChannelLayout layout, int channels) {
    auto owner = std::make_shared<std::vector<std::uint16_t>>(halves);
    return Image::fromMemory(owner->data(), w, h, std::size_t(w) * std::size_t(channels) * 2,
                             {SampleType::F16, layout}, owner);
}

// Each recipe is built twice, over a source without and with the change, and both results are
// rendered and compared pixel by pixel. The check goes one way: a tile may be named although
// nothing in it differs, but a differing pixel outside the tiles is a failure.
TEST(RegionReads, EveryPixelAChangeReachesLiesInTheTilesSaidToReadIt) {
    struct Case {
        const char* name;
        PixelRect changed;
        std::function<Image(const Image&)> recipe;
        bool local;  // the tiles leave some of the image out
    } cases[] = {
        {"a short blur at the centre", {95, 70, 6, 6}, [](const Image& s) { return gaussianBlur(s, 3); }, true},
        {"a blur on the coarse grid", {95, 70, 6, 6}, [](const Image& s) { return gaussianBlur(s, 14); }, true},
        {"a blur at the edge, edges repeated", {0, 60, 4, 8},
         [](const Image& s) { return gaussianBlur(s, 4, Border::replicate); }, true},
        {"reduced and stretched back", {120, 30, 5, 5},
         [](const Image& s) {
             // The quarter-size step merges neighbouring pixels and the enlargement spreads each
             // result over about 4 × 4 pixels, so the change can come out beyond its own 5 × 5
             // rectangle.
             return s.transformed(Affine::scale(0.25, 0.25)).transformed(Affine::scale(4, 4)).cropped(s.extent());
         },
         true},
        {"shifted, then blurred twice", {40, 100, 3, 3},
         [](const Image& s) { return gaussianBlur(gaussianBlur(s.translated(17, -9), 2), 5).cropped(s.extent()); },
         true},
        {"a whole-image average", {10, 10, 2, 2},
         [](const Image& s) { return areaAverage(s, s.extent()); }, false},
    };
    auto source = [](const PixelRect& changed) {
        return test::makeImage(kReadsW, kReadsH, [changed](int x, int y) {
            // Only the first channel is lifted, by 0.5, and only inside `changed`; the gradient in
            // y, the 8-pixel checker and alpha are the same in both sources.
            const float lift = changed.contains(x, y) ? 0.5f : 0.0f;
            return make4(float(x) / kReadsW + lift, float(y) / kReadsH, float((x / 8 + y / 8) % 2), 1.0f);
        });
    };
    // An empty rectangle contains no pixel, so this is the source without the change.
    const Image before = source({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image after = source(c.changed);
        const Image a = c.recipe(before), b = c.recipe(after);
        // The question is put to `b`, the recipe built on `after`, because the changed image is
        // looked up among those the recipe reads. `a` has the same shape but is built on `before`,
        // which is why the last check of the loop expects no tiles for it.
        const std::vector<PixelRect> tiles = tilesReading(b, {{after, {c.changed}}}, 16);
        const PixelRect domain = PixelRect::fromRect(b.extent());
        const test::Pixels pa = test::renderPixels(a, domain), pb = test::renderPixels(b, domain);
        int differing = 0, outside = 0;
        for (int y = domain.y; y < domain.maxY(); ++y) {
            for (int x = domain.x; x < domain.maxX(); ++x) {
                const float4 p = pa.at(x, y), q = pb.at(x, y);
                // Comparing bits makes the smallest change of a float count, with no tolerance
                // that could hide a pixel the tiles miss.
                if (std::memcmp(&p, &q, sizeof p) == 0) continue;
                ++differing;
                if (!insideAny(tiles, x, y)) ++outside;
            }
        }
        // Without a differing pixel the check on `outside` would pass without having tested
        // anything.
        EXPECT_GT(differing, 0);
        EXPECT_EQ(outside, 0);
        std::int64_t covered = 0;
        // Tiles are cut to the domain before their areas are summed, so parts beyond the image
        // don't count. For a recipe cropped to the source the domain has 200 · 150 = 30000 pixels,
        // and a local change has to stay below 15000.
        for (const PixelRect& t : tiles) covered += t.intersected(domain).area();
        if (c.local) {
            EXPECT_LT(covered, domain.area() / 2);
        }
        // A recipe that never reads the changed image is said to read nothing of it.
        EXPECT_TRUE(tilesReading(a, {{after, {c.changed}}}, 16).empty());
    }
}

TEST(RegionReads, StoredImagesDifferInTheTilesOfTheirDifferentBytes) {
    constexpr int w = 40, h = 20;
    std::vector<std::uint16_t> halves(std::size_t(w) * h * 4, 0x3C00);
    const Image a = halfBitmap(halves, w, h, ChannelLayout::RGBA, 4);
    // Equal bytes in separate memory give an empty list, which is not the same as no value: the
    // empty list says that the images were compared and match, the missing value that they could
    // not be compared.
    EXPECT_EQ(differingTiles(a, halfBitmap(halves, w, h, ChannelLayout::RGBA, 4), 16),
              std::optional<std::vector<PixelRect>>(std::vector<PixelRect>{}));
    // Memory row 2 from the top is row h − 3 with y up; column 35 lies in the last, clipped tile.
    halves[(2 * std::size_t(w) + 35) * 4 + 1] = 0x3800;
    const auto tiles = differingTiles(a, halfBitmap(halves, w, h, ChannelLayout::RGBA, 4), 16);
    ASSERT_TRUE(tiles.has_value());
    // The edited value sits at x = 35, y = 20 − 1 − 2 = 17, in the tile that starts at (32, 16).
    // The image ends at 40 × 20, which leaves 8 × 4 of that tile.
    EXPECT_EQ(*tiles, (std::vector<PixelRect>{{32, 16, 8, 4}}));
    // Compared within rectangles: the tiles they meet alone, whole, as the grid lies.
    const Image b = halfBitmap(halves, w, h, ChannelLayout::RGBA, 4);
    // This rectangle covers columns 30 to 32 of row 18 and misses the changed pixel at (35, 17).
    // It does touch that pixel's tile, and the tile is compared whole, so the difference is still
    // found.
    EXPECT_EQ(differingTiles(a, b, 16, {{30, 18, 3, 1}}), tiles);
    // These rectangles meet only the tiles of the first column and the one at (16, 0), so the
    // difference at (32, 16) goes unreported.
    EXPECT_EQ(differingTiles(a, b, 16, {{0, 0, 16, 20}, {16, 0, 4, 4}}),
              std::optional<std::vector<PixelRect>>(std::vector<PixelRect>{}));
    // Not comparable: another layout, another size, a recipe rather than stored pixels.
    std::vector<std::uint16_t> two(std::size_t(w) * h * 2, 0x3C00);
    EXPECT_FALSE(differingTiles(a, halfBitmap(two, w, h, ChannelLayout::RG, 2), 16).has_value());
    EXPECT_FALSE(differingTiles(a, halfBitmap(halves, w, h - 1, ChannelLayout::RGBA, 4), 16).has_value());
    EXPECT_FALSE(differingTiles(a, gaussianBlur(a, 2), 16).has_value());
}

// Values of a stored image (y up) above a magnitude, and the tiles within a reach of them: a
// 5 × 3 grid of 16-pixel tiles whose last row is clipped.
TEST(RegionReads, TilesHoldingValuesAboveAMagnitudeAndTheirReach) {
    constexpr int w = 80, h = 40;
    struct Value {
        int x, y, channel;
        float v;
    };
    struct Case {
        const char* name;
        std::vector<Value> values;
        int reach;
        std::vector<PixelRect> expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The reach counts in whole tiles from the marked tile, not in pixels from the mark. A mark at
    // (40, 20) lies in the tile at (32, 16): reach 16 adds one tile on each side, x from 16 to 64,
    // while 17 rounds up to two tiles and fills the width, although 40 − 17 = 23 would still lie
    // in the tile at 16. Not-a-number has to count as above the magnitude even though it compares
    // false with every number.
    const Case cases[] = {
        {"no marks, small values of both signs", {{5, 5, 0, 0.05f}, {60, 30, 1, -0.069f}, {70, 39, 1, 0.0699f}}, 0, {}},
        {"one mark at a corner", {{79, 39, 1, 0.5f}}, 0, {{64, 32, 16, 8}}},
        {"a mark's large negative value", {{0, 0, 0, -0.5f}}, 0, {{0, 0, 16, 16}}},
        {"just above the magnitude's half", {{20, 20, 0, 0.0701f}}, 0, {{16, 16, 16, 16}}},
        {"not a number, and infinity", {{20, 3, 0, nan}, {40, 3, 1, inf}}, 0, {{16, 0, 32, 16}}},
        {"marks in touching tiles join along the row", {{15, 17, 0, 1}, {16, 17, 0, 1}}, 0, {{0, 16, 32, 16}}},
        {"marks over the same columns in neighbouring rows join into one box",
         {{33, 2, 0, 1}, {47, 20, 1, 1}, {40, 35, 0, 1}},
         0,
         {{32, 0, 16, 40}}},
        {"runs of different columns stay apart", {{3, 3, 0, 1}, {20, 20, 0, 1}}, 0, {{0, 0, 16, 16}, {16, 16, 16, 16}}},
        {"a reach within one tile takes the neighbours", {{40, 20, 0, 1}}, 16, {{16, 0, 48, 40}}},
        {"a reach past one tile takes the next ones too", {{40, 20, 0, 1}}, 17, {{0, 0, 80, 40}}},
        {"the whole image", {}, 0, {{0, 0, 80, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This case is recognised by its name and fills the background with 1 instead of listing
        // values. Renaming it in the table alone would leave an all-zero image and fail the
        // expectation.
        const bool whole = std::string(c.name) == "the whole image";
        std::vector<std::uint16_t> halves(std::size_t(w) * h * 2, floatToHalf(whole ? 1.0f : 0.0f));
        // Values are given with y up while memory starts at the top row, so y = 39 goes to memory
        // row 0 and y = 0 to row 39. The two channels of a pixel lie next to each other.
        for (const Value& v : c.values)
            halves[(std::size_t(h - 1 - v.y) * w + std::size_t(v.x)) * 2 + std::size_t(v.channel)] = floatToHalf(v.v);
        const auto tiles = tilesHolding(halfBitmap(halves, w, h, ChannelLayout::RG, 2), 0.07f, c.reach, 16);
        ASSERT_TRUE(tiles.has_value());
        EXPECT_EQ(*tiles, c.expected);
    }
    // Bytes: 18 / 255 lies above 0.07, 17 / 255 below.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::size_t(w) * h, 17);
    (*bytes)[std::size_t(h - 1 - 5) * w + 70] = 18;
    const Image r8 = Image::fromMemory(bytes->data(), w, h, w, {SampleType::U8, ChannelLayout::R}, bytes);
    // The one brighter byte is at (70, 5), in the tile that starts at (64, 0). All the others are
    // 17 / 255 ≈ 0.067 and must not mark their tiles, while 18 / 255 ≈ 0.071 must.
    EXPECT_EQ(tilesHolding(r8, 0.07f, 0, 16), std::optional(std::vector<PixelRect>{{64, 0, 16, 16}}));
    // A recipe holds no pixels to look at.
    const Image stored = halfBitmap(std::vector<std::uint16_t>(std::size_t(w) * h * 2), w, h, ChannelLayout::RG, 2);
    EXPECT_FALSE(tilesHolding(gaussianBlur(stored, 2), 0.07f, 0, 16).has_value());
}

// A stored half image copied as it lies gives the bytes a render of it writes, for every kind of
// half (signed zero, subnormals, infinities, a quiet NaN), over part of the image; and it is its
// own materialisation.
TEST(RegionReads, StoredHalvesCopyAsARenderWritesThem) {
    constexpr int w = 23, h = 17;
    const std::uint16_t kinds[] = {0x0000, 0x8000, 0x0001, 0x83FF, 0x3C00, 0xBC00, 0x7BFF,
                                   0xFBFF, 0x7C00, 0xFC00, 0x7E00, 0x3555, 0x0400, 0x1234};
    const Context context({"test", WorkingFormat::RGBAh, "", false});
    struct Case {
        PixelFormat format;
        ChannelLayout layout;
        int channels;
    } cases[] = {
        {PixelFormat::R16F, ChannelLayout::R, 1},
        {PixelFormat::RG16F, ChannelLayout::RG, 2},
        {PixelFormat::RGBA16F, ChannelLayout::RGBA, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(formatName(c.format));
        std::vector<std::uint16_t> halves(std::size_t(w) * h * std::size_t(c.channels));
        // i * 7 alone would alternate between two of the 14 entries; adding i / 5 moves the choice
        // on every five values, so each kind of half turns up.
        for (std::size_t i = 0; i < halves.size(); ++i) halves[i] = kinds[(i * 7 + i / 5) % std::size(kinds)];
        const Image stored = halfBitmap(halves, w, h, c.layout, c.channels);
        const PixelRect region{2, 3, 15, 11};
        // Six spare bytes follow each row. Both buffers start out filled with 0xAB and are
        // compared whole, so a copy that wrote into the padding would show up unless the render
        // wrote the same bytes there.
        const std::size_t rowBytes = std::size_t(region.width) * bytesPerPixel(c.format) + 6;
        std::vector<std::uint8_t> copied(rowBytes * std::size_t(region.height), 0xAB);
        std::vector<std::uint8_t> rendered(copied);
        ASSERT_TRUE(copyStoredPixels(stored, region, c.format, copied.data(), rowBytes));
        Destination d = Destination::bitmap(rendered.data(), rowBytes, region.width, region.height, c.format);
        // The copy lays rows out from the top down, so the render has to be told to do the same
        // before the two buffers can match.
        d.topRowFirst = true;
        d.alphaMode = c.channels == 4 ? AlphaMode::Premultiplied : AlphaMode::None;
        context.render(stored, region, d);
        EXPECT_EQ(copied, rendered);
        EXPECT_TRUE(isStoredIn(stored, c.format));
        EXPECT_TRUE(context.materialize(stored, c.format) == stored) << "held already: no copy";
    }
}

// A refusal must return false and also leave the output as it was. Refusal does not always mean a
// mismatch of formats: bytes asked for as bytes are turned down as well, since only half formats
// are copied.
TEST(RegionReads, OnlyStoredHalvesOfTheFormatWithinTheDomainAreCopied) {
    constexpr int w = 12, h = 9;
    const Image rgba = halfBitmap(std::vector<std::uint16_t>(std::size_t(w) * h * 4, 0x3C00), w, h,
                                  ChannelLayout::RGBA, 4);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::size_t(w) * h, 7);
    const Image byteImage =
        Image::fromMemory(bytes->data(), w, h, std::size_t(w), {SampleType::U8, ChannelLayout::R}, bytes);
    std::vector<std::uint8_t> out(std::size_t(w) * h * 8, 0xAB);
    const std::vector<std::uint8_t> untouched = out;
    struct Case {
        const char* name;
        Image image;
        PixelRect region;
        PixelFormat format;
    } cases[] = {
        {"another half layout", rgba, {0, 0, w, h}, PixelFormat::RG16F},
        {"a format that is no half", rgba, {0, 0, w, h}, PixelFormat::RGBAf},
        {"bytes asked as bytes", byteImage, {0, 0, w, h}, PixelFormat::R8},
        {"a region past the domain", rgba, {1, 0, w, h}, PixelFormat::RGBA16F},
        {"a translated image, read through its translation", rgba.translated(1, 0), {1, 0, w, h},
         PixelFormat::RGBA16F},
        {"a recipe", gaussianBlur(rgba, 2).cropped(rgba.extent()), {0, 0, w, h}, PixelFormat::RGBA16F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(copyStoredPixels(c.image, c.region, c.format, out.data(), std::size_t(w) * 8));
        // isStoredIn takes no region, so it can only be expected to say no where the image or the
        // format is the reason for the refusal. The first image is stored in RGBA16F even when the
        // region asked for runs past its domain.
        if (c.region == PixelRect{0, 0, w, h}) {
            EXPECT_FALSE(isStoredIn(c.image, c.format));
        }
        // The buffer is shared by all cases, so a stray write fails the case that made it and the
        // ones after it.
        EXPECT_EQ(out, untouched);
    }
}

}  // namespace
}  // namespace zr::imaging
