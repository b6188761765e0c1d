// The tile cache's bound: what a use keeps, what goes first, and its byte count through
// replacements and limits.
#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "ui/canvas/TileCache.h"

namespace zr::ui::canvas::test {
namespace {

constexpr std::size_t tileBytes = 256 * 256 * 4;

QImage square() {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return image;
}

const TileLayerKey retouched{1, false, 0.5};
const TileLayerKey original{1, true, 0.5};

void store(TileCache& cache, const TileLayerKey& layer, int column) {
    cache.store(layer, {column, 0}, square(), {column * 256, 0, 256, 256}, true);
}

bool holds(const TileCache& cache, const TileLayerKey& layer, int column) {
    const TileCache::Layer* tiles = cache.layer(layer);
    return tiles && tiles->count({column, 0}) == 1;
}

TEST(TileCache, TheLeastRecentlyUsedGoFirstAcrossLayers) {
    TileCache cache(3 * tileBytes);
    store(cache, retouched, 0);
    store(cache, original, 0);
    store(cache, retouched, 1);
    // A use keeps the oldest: the next one in line goes instead.
    ASSERT_NE(cache.find(retouched, {0, 0}), nullptr);
    store(cache, retouched, 2);
    EXPECT_TRUE(holds(cache, retouched, 0));
    EXPECT_FALSE(holds(cache, original, 0));
    EXPECT_EQ(cache.layer(original), nullptr);  // an emptied layer is gone
    EXPECT_TRUE(holds(cache, retouched, 1));
    EXPECT_TRUE(holds(cache, retouched, 2));
    EXPECT_EQ(cache.bytes(), 3 * tileBytes);
    EXPECT_EQ(cache.tileCount(), 3u);

    // Lowering the limit drops from the same end.
    cache.setLimit(tileBytes);
    EXPECT_FALSE(holds(cache, retouched, 0));
    EXPECT_FALSE(holds(cache, retouched, 1));
    EXPECT_TRUE(holds(cache, retouched, 2));
    EXPECT_EQ(cache.bytes(), tileBytes);
    EXPECT_EQ(cache.peakBytes(), 4 * tileBytes);
}

TEST(TileCache, AReplacedTileCountsOnceAndTheNewestStaysEvenAlone) {
    TileCache cache(2 * tileBytes);
    store(cache, retouched, 0);
    store(cache, retouched, 0);
    EXPECT_EQ(cache.bytes(), tileBytes);
    EXPECT_EQ(cache.tileCount(), 1u);
    // Replacing a tile makes it the newest.
    store(cache, retouched, 1);
    store(cache, retouched, 0);
    store(cache, retouched, 2);
    EXPECT_TRUE(holds(cache, retouched, 0));
    EXPECT_FALSE(holds(cache, retouched, 1));

    // Over a limit below one tile, the tile just stored is kept; everything else goes.
    cache.setLimit(tileBytes / 2);
    store(cache, original, 5);
    EXPECT_TRUE(holds(cache, original, 5));
    EXPECT_EQ(cache.tileCount(), 1u);
    EXPECT_EQ(cache.bytes(), tileBytes);

    cache.clear();
    EXPECT_EQ(cache.bytes(), 0u);
    EXPECT_EQ(cache.tileCount(), 0u);
    store(cache, retouched, 0);  // usable after a clear
    EXPECT_EQ(cache.tileCount(), 1u);
}

}  // namespace
}  // namespace zr::ui::canvas::test
