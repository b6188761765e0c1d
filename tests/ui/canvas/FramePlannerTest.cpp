// What a frame shows, planned without a widget from the view's state and the tiles on hand: the
// picture's place, frame and surround bands, the split, and what stands in while tiles are
// missing (nothing, a preview at half resolution, the tiles of the scale a zoom left).
#include <gtest/gtest.h>

#include <QRect>
#include <QRegion>

#include <cstddef>
#include <optional>
#include <vector>

#include "CanvasFixture.h"
#include "ui/canvas/FramePlanner.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::canvas::test {
namespace {

// A picture of 4 by 3 tiles; a view of half its size shows it whole at zoom 0.5.
constexpr int pictureWidth = 4 * TileSupply::tileSize;
constexpr int pictureHeight = 3 * TileSupply::tileSize;

ZoomSize imageSize() { return {double(pictureWidth), double(pictureHeight)}; }

FrameInputs fitted(double ratio = 1) {
    FrameInputs view;
    view.points = {pictureWidth / 2, pictureHeight / 2};
    view.ratio = ratio;
    view.zoom = 0.5;
    view.focus = {pictureWidth / 2.0, pictureHeight / 2.0};
    view.imageSize = imageSize();
    view.backgroundGray = 0.2;
    return view;
}

QRegion tilesRegion(const std::vector<CanvasPresenter::TileDraw>& tiles) {
    QRegion region;
    for (const CanvasPresenter::TileDraw& tile : tiles) region += tile.target.toAlignedRect();
    return region;
}

// A planner on its own supply, lane and clock, fresh for each case.
struct Planning {
    zr::test::ManualLane lane;
    zr::test::SteppedClock clock;
    FakePictures pictures;
    TileSupply supply{lane, clock};
    FramePlanner planner{supply};

    Planning() {
        pictures.size = {pictureWidth, pictureHeight};
        pictures.setFlat();
        supply.setProvider(&pictures);
        supply.setImageSize(imageSize());
    }
    // Frames until every tile they want has arrived, then the one that shows them.
    FramePlan settled(const FrameInputs& view) {
        for (int round = 0; round < 20; ++round) {
            planner.plan(view);
            if (lane.waitingCount() == 0 && !supply.rendering()) break;
            lane.runAll();
            zr::test::processPendingEvents();
            clock.advance(TileSupply::zoomRestDelay);
        }
        return planner.plan(view);
    }
};

TEST(FramePlannerTest, PlacesThePictureItsFrameTheSplitAndTheSurroundAroundIt) {
    struct Case {
        const char* name;
        double ratio;
        ZoomPoint focus;
        bool split;
        bool original;
        QRect visible;  // device pixels
        std::vector<QRect> bands;
        std::vector<bool> layers;  // each layer drawn: the unretouched photograph?
        std::optional<QRect> originalClip;
        std::optional<QRectF> splitLine;
    };
    const ZoomPoint centre{pictureWidth / 2.0, pictureHeight / 2.0};
    const QRect whole(0, 0, 512, 384);
    const Case cases[] = {
        {"fitted", 1, centre, false, false, whole, {}, {false}, {}, {}},
        {"the picture's left edge at the centre", 1, {0, centre.y}, false, false, {256, 0, 256, 384},
         {{0, 0, 256, 384}}, {false}, {}, {}},
        {"the picture's top edge at the centre", 1, {centre.x, double(pictureHeight)}, false, false,
         {0, 192, 512, 192}, {{0, 0, 512, 192}}, {false}, {}, {}},
        {"split at a quarter", 1, centre, true, false, whole, {}, {false, true}, QRect(0, 0, 128, 384),
         QRectF(128 - 0.75, 0, 1.5, 384)},
        {"split on a dense screen", 2, centre, true, false, {0, 0, 1024, 768}, {}, {false, true},
         QRect(0, 0, 256, 768), QRectF(256 - 1.5, 0, 3, 768)},
        {"split while the original is held", 1, centre, true, true, whole, {}, {true}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameInputs view = fitted(c.ratio);
        view.focus = c.focus;
        view.splitEnabled = c.split;
        view.splitFraction = 0.25;
        view.showOriginal = c.original;
        Planning planning;
        const FramePlan frame = planning.settled(view);

        EXPECT_EQ(frame.drawable, QSize(512, 384) * c.ratio);
        EXPECT_EQ(frame.placement.scale, 0.5 * c.ratio);
        EXPECT_EQ(frame.placement.visible, c.visible);
        EXPECT_EQ(frame.bands, c.bands);
        // The frame lies a point outside the picture, cut at the drawable.
        const QRectF frameRect = frame.surround.frame;
        EXPECT_EQ(frameRect, QRectF(c.visible.adjusted(-int(c.ratio), -int(c.ratio), int(c.ratio), int(c.ratio)))
                                 .intersected(QRectF(QPointF(), QSizeF(frame.drawable))));
        EXPECT_EQ(frame.surround.backdrop, design::ZRPalette::backdrop(0.2));
        ASSERT_TRUE(frame.shownLayer);
        EXPECT_EQ(frame.shownLayer->original, c.original);

        ASSERT_EQ(frame.layers.size(), c.layers.size());
        for (std::size_t i = 0; i < c.layers.size(); ++i) {
            const CanvasPresenter::LayerDraw& layer = frame.layers[i];
            EXPECT_EQ(layer.layer.original, c.layers[i]) << i;
            // Settled: the layer's own tiles cover its clip, nothing stands in.
            EXPECT_TRUE(layer.standIn.missing.isEmpty()) << i;
            EXPECT_TRUE((QRegion(layer.clip) - tilesRegion(layer.tiles)).isEmpty()) << i;
        }
        EXPECT_EQ(frame.layers.front().clip, c.visible);
        if (c.originalClip) {
            EXPECT_EQ(frame.layers.back().clip, *c.originalClip);
        }
        EXPECT_EQ(frame.splitLine.has_value(), c.splitLine.has_value());
        if (frame.splitLine && c.splitLine) {
            EXPECT_EQ(frame.splitLine->rect, *c.splitLine);
        }
    }
}

TEST(FramePlannerTest, WithoutAPictureTheSurroundCoversTheWholeDrawable) {
    struct Case {
        const char* name;
        bool provider;
        ZoomSize size;
        ZoomPoint focus;
    };
    const Case cases[] = {
        {"no picture source", false, imageSize(), {512, 384}},
        {"an empty picture", true, {}, {0, 0}},
        {"the picture panned out of view", true, imageSize(), {-2000, 384}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Planning planning;
        planning.supply.setProvider(c.provider ? &planning.pictures : nullptr);
        FrameInputs view = fitted();
        view.imageSize = c.size;
        view.focus = c.focus;
        const FramePlan frame = planning.planner.plan(view);
        EXPECT_TRUE(frame.layers.empty());
        EXPECT_FALSE(frame.shownLayer);
        EXPECT_FALSE(frame.splitLine);
        EXPECT_TRUE(frame.surround.frame.isEmpty());
        EXPECT_EQ(frame.bands, std::vector<QRect>{QRect(0, 0, 512, 384)});
        EXPECT_EQ(planning.lane.waitingCount(), 0u);
    }
}

TEST(FramePlannerTest, MissingTilesAreWantedAndTheBestOlderOnesStandIn) {
    enum class Before { nothing, halfResolutionPreview, anotherScale };
    struct Case {
        const char* name;
        Before before;
        double ratio;
        double zoom;
        bool wantsTiles;
        // The scale of the layer standing in, over the frame's; none when nothing stands in.
        std::optional<double> standInFactor;
        bool smooth;
    };
    const Case cases[] = {
        {"a first frame", Before::nothing, 1, 0.5, true, {}, false},
        {"the half-resolution pass on a dense screen", Before::halfResolutionPreview, 2, 0.5, true, 0.5, true},
        // While the zoom moves nothing is asked for and the tiles it left stand in, unsmoothed.
        {"a zoom in under way", Before::anotherScale, 1, 1, false, 0.5, false},
        {"a zoom out under way", Before::anotherScale, 1, 0.25, false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Planning planning;
        FrameInputs view = fitted(c.ratio);
        if (c.before == Before::anotherScale) {
            planning.settled(view);
        } else if (c.before == Before::halfResolutionPreview) {
            // The preview is asked for first; only it has come in.
            planning.planner.plan(view);
            ASSERT_GT(planning.lane.waitingCount(), 0u);
            planning.lane.runNext();
            zr::test::processPendingEvents();
        }
        view.zoom = c.zoom;
        const FramePlan frame = planning.planner.plan(view);

        ASSERT_EQ(frame.layers.size(), 1u);
        const CanvasPresenter::LayerDraw& layer = frame.layers.front();
        EXPECT_EQ(layer.layer.scale, c.zoom * c.ratio);
        EXPECT_TRUE(layer.tiles.empty());
        EXPECT_EQ(layer.standIn.missing, QRegion(layer.clip));
        EXPECT_EQ(planning.lane.waitingCount() > 0, c.wantsTiles);
        if (!c.standInFactor) {
            EXPECT_TRUE(layer.standIn.layers.empty());
            EXPECT_EQ(layer.standIn.bare, layer.standIn.missing) << "the surround fills what nothing covers";
        } else {
            ASSERT_FALSE(layer.standIn.layers.empty());
            ASSERT_FALSE(layer.standIn.layers.front().empty());
            const TileLayerKey& older = layer.standIn.layers.front().front().layer;
            EXPECT_EQ(older.generation, layer.layer.generation);
            EXPECT_DOUBLE_EQ(older.scale / layer.layer.scale, *c.standInFactor);
            EXPECT_EQ(layer.standIn.smooth, c.smooth);
            EXPECT_TRUE(layer.standIn.bare.isEmpty()) << "opaque older tiles leave no surround";
        }
    }
}

}  // namespace
}  // namespace zr::ui::canvas::test
