// Images rebuilt over windows after a small change upstream: each comes out as its whole render
// does, and says where it changed as narrowly as its bytes did, so that what reads it next
// renders no more than that asks for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "corrections/detail/FieldImages.h"
#include "corrections/stages/StageWindows.h"
#include "engine/DavurodEngine.h"
#include "platform/imaging/Filters.h"
#include "platform/imaging/RegionReads.h"
#include "support/FixtureEngine.h"

namespace zr::corrections {
namespace {

using imaging::ChangedImage;
using imaging::Image;
using imaging::PixelFormat;
using imaging::PixelRect;
using imaging::Rect;

constexpr int kRefixW = 384, kRefixH = 256;
const Rect kRefixExtent(0, 0, kRefixW, kRefixH);

// A skin-like gradient with a checker; `lift` is added to the pixels of `patch` (y up).
Image refixSource(const PixelRect& patch, float lift) {
    std::vector<float> values(std::size_t(kRefixW) * kRefixH * 4);
    for (int row = 0; row < kRefixH; ++row) {
        const int y = kRefixH - 1 - row;
        for (int x = 0; x < kRefixW; ++x) {
            float* p = &values[(std::size_t(row) * kRefixW + std::size_t(x)) * 4];
            p[0] = 0.55f + 0.2f * float(x) / kRefixW + (patch.contains(x, y) ? lift : 0.0f);
            p[1] = 0.05f + 0.03f * float((x / 8 + y / 8) % 2);
            p[2] = 0.06f + 0.1f * float(y) / kRefixH;
            p[3] = 1;
        }
    }
    return Image::fromRGBAf(std::move(values), kRefixW, kRefixH);
}

std::int64_t areaOf(const std::vector<PixelRect>& rects) {
    std::int64_t area = 0;
    for (const PixelRect& r : rects) area += r.intersected(PixelRect::fromRect(kRefixExtent)).area();
    return area;
}

// Pixels (y up) where two images' renders differ that lie outside every window.
int differingOutside(const engine::DavurodEngine& engine, const Image& before, const Image& after,
                     const std::vector<PixelRect>& windows, int& differing) {
    const auto read = engine.readFloatRegions({{before, kRefixExtent}, {after, kRefixExtent}});
    int outside = 0;
    differing = 0;
    for (int row = 0; row < kRefixH; ++row) {
        for (int x = 0; x < kRefixW; ++x) {
            const std::size_t i = (std::size_t(row) * kRefixW + std::size_t(x)) * 4;
            if (std::memcmp(&read[0][i], &read[1][i], 4 * sizeof(float)) == 0) continue;
            ++differing;
            bool inside = false;
            for (const PixelRect& w : windows) inside = inside || w.contains(x, kRefixH - 1 - row);
            if (!inside) ++outside;
        }
    }
    return outside;
}

TEST(StageWindows, ARefixedImageIsItsWholeRenderAndChangedOnlyWhereItSays) {
    const auto engine = engine::test::makeFixtureEngine();
    const PixelRect patch{180, 120, 4, 4};
    const Image before = refixSource({}, 0);
    const std::vector<ChangedImage> sourceChange{{refixSource(patch, 0.03f), {patch}}};
    const Image& after = sourceChange[0].image;
    auto blurred = [](const Image& s) { return imaging::gaussianBlur(s, 14, imaging::Border::replicate); };
    auto fix = [&](const Image& recipe) { return detail::fixed(*engine, recipe, kRefixExtent, PixelFormat::RGBA16F); };
    const Image previous = fix(blurred(before));
    const Image expected = fix(blurred(after));

    struct Case {
        const char* name;
        bool withPrevious;
        double largestShare;
        bool narrowed;  // fewer tiles changed than read the change
    } cases[] = {
        {"rendered over the tiles that read the change", true, 1, true},
        {"rendered whole, the windows being too large a share", true, 0, true},
        {"without a last image: changed everywhere", false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChangedImage refixed =
            refixChanged(*engine, c.withPrevious ? std::optional<Image>(previous) : std::nullopt, blurred(after),
                         sourceChange, kRefixExtent, PixelFormat::RGBA16F, c.largestShare);
        int differing = 0;
        EXPECT_EQ(differingOutside(*engine, expected, refixed.image, {}, differing), 0);
        EXPECT_EQ(differingOutside(*engine, previous, refixed.image, refixed.windows, differing), 0);
        EXPECT_GT(differing, 0);
        const std::int64_t reading = areaOf(imaging::tilesReading(blurred(after), sourceChange, kRebuildTile));
        if (c.narrowed) {
            // The blur's far tail rounds to the half floats it was.
            EXPECT_LT(areaOf(refixed.windows), reading);
        } else {
            EXPECT_EQ(areaOf(refixed.windows), std::int64_t(kRefixW) * kRefixH);
        }
    }

    // What reads the blurred image next renders only what its changed bytes ask for, and still
    // comes out as its whole render.
    const ChangedImage first =
        refixChanged(*engine, previous, blurred(after), sourceChange, kRefixExtent, PixelFormat::RGBA16F, 1);
    std::vector<ChangedImage> changes = sourceChange;
    changes.push_back(first);
    const Image next = fix(blurred(previous));
    const ChangedImage second =
        refixChanged(*engine, next, blurred(first.image), changes, kRefixExtent, PixelFormat::RGBA16F, 1);
    int differing = 0;
    EXPECT_EQ(differingOutside(*engine, fix(blurred(expected)), second.image, {}, differing), 0);
    EXPECT_EQ(differingOutside(*engine, next, second.image, second.windows, differing), 0);

    // A change that rounds away everywhere: the last image itself, no windows.
    const std::vector<ChangedImage> faint{{refixSource(patch, 0.00002f), {patch}}};
    const ChangedImage same =
        refixChanged(*engine, previous, blurred(faint[0].image), faint, kRefixExtent, PixelFormat::RGBA16F, 1);
    EXPECT_TRUE(same.windows.empty());
    EXPECT_TRUE(same.image == previous);
    EXPECT_EQ(differingOutside(*engine, fix(blurred(faint[0].image)), same.image, {}, differing), 0);

    // Nothing it reads changed: the last image itself, no windows.
    const ChangedImage untouched =
        refixChanged(*engine, previous, blurred(before), {}, kRefixExtent, PixelFormat::RGBA16F, 1);
    EXPECT_TRUE(untouched.windows.empty());
    EXPECT_EQ(differingOutside(*engine, previous, untouched.image, {}, differing), 0);
}

}  // namespace
}  // namespace zr::corrections
