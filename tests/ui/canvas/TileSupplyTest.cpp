// The canvas's tiles without a widget: what a pass asks for reaches the lane and comes back into
// the cache, a generation changed while tiles render drops them, a failed tile is tried again
// after its wait, and a zoom asks for nothing until it rests.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <stdexcept>
#include <vector>

#include "CanvasFixture.h"
#include "ui/canvas/TileSupply.h"

namespace zr::ui::canvas::test {
namespace {

class TileSupplyTest : public testing::Test {
protected:
    zr::test::ManualLane lane;
    zr::test::SteppedClock clock;
    FakePictures pictures;
    TileSupply supply{lane, clock};
    std::vector<imaging::PixelRect> rendered;
    int failuresLeft = 0;

    // A picture of 4 by 3 tiles drawn at its own size, filling the drawable.
    static constexpr int tileColumns = 4;
    static constexpr int tileRows = 3;
    static constexpr int drawableWidth = tileColumns * TileSupply::tileSize;
    static constexpr int drawableHeight = tileRows * TileSupply::tileSize;
    const TilePlacement placement{1, {0, 0}, {drawableWidth, drawableHeight}, {}};

    void SetUp() override {
        pictures.size = {drawableWidth, drawableHeight};
        pictures.setFlat();
        supply.setProvider(&pictures);
        supply.setImageSize({double(pictures.size.width), double(pictures.size.height)});
        supply.setTileRenderer(
            [this](const imaging::Image& recipe, const imaging::PixelRect& region, std::stop_token stop) {
                rendered.push_back(region);
                if (failuresLeft > 0) {
                    --failuresLeft;
                    throw std::runtime_error("no memory for the tile");
                }
                return renderRegion(canvasContext(), recipe, region, std::move(stop));
            });
    }

    TileLayerKey layer() const { return {supply.generation(), false, 1}; }
    // A pass that wants the whole view.
    void pass() {
        supply.beginPass();
        supply.noteScale(placement.scale);
        if (supply.hasPicture(layer())) supply.want(placement, layer(), QRect(QPoint(), placement.drawable), 1, false);
        supply.schedule();
    }
    int tilesOf(const TileLayerKey& key) const {
        const TileCache::Layer* tiles = supply.cache().layer(key);
        return tiles ? int(tiles->size()) : 0;
    }
    void runLane() {
        lane.runAll();
        zr::test::processPendingEvents();
    }
};

TEST_F(TileSupplyTest, AskedTilesRenderOnlyOnTheLaneAndComeBackIntoTheCache) {
    QSignalSpy changed(&supply, &TileSupply::changed);
    pass();
    // Asked for, not rendered: the main thread only decided.
    EXPECT_GT(lane.waitingCount(), 0u);
    EXPECT_TRUE(rendered.empty());
    EXPECT_TRUE(supply.rendering());
    EXPECT_EQ(tilesOf(layer()), 0);

    runLane();
    EXPECT_EQ(tilesOf(layer()), tileColumns * tileRows);
    EXPECT_FALSE(supply.rendering());
    EXPECT_GE(changed.count(), 1);
    // Every tile whole, and a second pass asks for nothing again.
    for (const auto& [position, tile] : *supply.cache().layer(layer()))
        EXPECT_EQ(tile.valid.area(), std::int64_t(TileSupply::tileSize) * TileSupply::tileSize);
    const std::size_t renders = rendered.size();
    pass();
    EXPECT_EQ(lane.waitingCount(), 0u);
    EXPECT_EQ(rendered.size(), renders);
    EXPECT_EQ(pictures.calls, 1) << "the recipe is fetched once per generation";
}

TEST_F(TileSupplyTest, ANewGenerationWhileTilesRenderDropsThemAndAsksForItsOwn) {
    struct Case {
        const char* name;
        bool renderedBeforeTheChange;  // finished on the lane, its delivery not yet in
    };
    for (const Case& c : {Case{"stopped before it ran", false}, Case{"finished, delivered stale", true}}) {
        SCOPED_TRACE(c.name);
        supply.startGeneration();
        const TileLayerKey old = layer();
        pass();
        ASSERT_GT(lane.waitingCount(), 0u);
        const std::size_t before = rendered.size();
        if (c.renderedBeforeTheChange) lane.runAll();
        supply.startGeneration();
        runLane();
        EXPECT_EQ(rendered.size() > before, c.renderedBeforeTheChange);
        EXPECT_EQ(tilesOf(old), 0);
        EXPECT_FALSE(supply.rendering());

        pass();
        runLane();
        EXPECT_NE(layer(), old);
        EXPECT_EQ(tilesOf(layer()), tileColumns * tileRows);
    }
}

TEST_F(TileSupplyTest, AFailedTileIsAskedForAgainOnlyAfterItsWait) {
    failuresLeft = 1;
    pass();
    runLane();
    EXPECT_EQ(tilesOf(layer()), 0);
    // Within the wait a pass asks for nothing: the failure is remembered.
    pass();
    EXPECT_EQ(lane.waitingCount(), 0u);
    QSignalSpy changed(&supply, &TileSupply::changed);
    clock.advance(TileSupply::retryDelay);
    EXPECT_EQ(changed.count(), 1) << "the retry asks for a pass";
    pass();
    runLane();
    EXPECT_EQ(tilesOf(layer()), tileColumns * tileRows);
}

TEST_F(TileSupplyTest, AZoomAsksForNothingUntilItRestsAndStopsWhatItLeft) {
    pass();
    ASSERT_GT(lane.waitingCount(), 0u);
    // The pass draws at another scale: a zoom under way.
    supply.beginPass();
    supply.noteScale(2);
    supply.schedule();
    EXPECT_TRUE(supply.zoomMoving());
    const std::size_t before = rendered.size();
    runLane();
    EXPECT_EQ(rendered.size(), before) << "the render at the scale left was stopped";
    EXPECT_EQ(tilesOf(layer()), 0);

    QSignalSpy changed(&supply, &TileSupply::changed);
    clock.advance(TileSupply::zoomRestDelay - std::chrono::milliseconds(1));
    EXPECT_TRUE(supply.zoomMoving());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(supply.zoomMoving());
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace zr::ui::canvas::test
