// How tiles come and go: generations, the zoom's rest, retries, a lane that blocks, the reports
// to the controller and the draw times.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "CanvasFixture.h"
#include "engine/PerformanceMonitor.h"
#include "ui/canvas/CanvasOverlay.h"
#include "platform/work/WorkQueue.h"
#include "ui/canvas/rendering/TileRendering.h"
#include "workspace/CanvasController.h"

namespace zr::ui::canvas::test {
namespace {

using CanvasTiles = CanvasFixture;

QPoint centreOf(const QImage& image) { return {image.width() / 2, image.height() / 2}; }

TEST(TileRendering, ARenderedRegionKeepsItsColoursInThePaintersOwnFormatWhateverItsSize) {
    struct Case {
        imaging::PixelRect region;
        QColor colour;
    };
    // A tile on its own, and a region large enough to be converted in bands.
    const std::vector<Case> cases{{{0, 0, 100, 80}, QColor(255, 0, 0)},
                                  {{40, 30, 1200, 800}, QColor(0, 0, 255)},
                                  {{0, 0, 1200, 800}, QColor(255, 255, 0)}};
    for (const Case& c : cases) {
        const auto picture = FakePictures::flat(float(c.colour.redF()), float(c.colour.greenF()),
                                                float(c.colour.blueF()), {1600, 1000});
        const QImage image = renderRegion(canvasContext(), tileRecipe(picture, 1, 1600, 1000), c.region);
        ASSERT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(image.size(), QSize(c.region.width, c.region.height));
        for (const QPoint at : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1), centreOf(image)})
            EXPECT_EQ(image.pixelColor(at), c.colour) << c.region.width << " at " << at.x() << "," << at.y();
    }
}

TEST_F(CanvasTiles, ASettingsChangeKeepsTheOldTilesUntilTheNewOnesArrive) {
    pictures.setFlat();
    make(800, 600);
    ASSERT_TRUE(near(settle().pixelColor(400 * int(ratio()), 300 * int(ratio())), red()));

    pictures.retouched = FakePictures::flat(0, 1, 0, pictures.size);
    view->requestDraw();
    QImage image = frame();
    EXPECT_GT(lane.waitingCount(), 0u);
    EXPECT_TRUE(near(image.pixelColor(centreOf(image)), red()));
    image = settle();
    EXPECT_TRUE(near(image.pixelColor(centreOf(image)), QColor(0, 255, 0)));
}

TEST_F(CanvasTiles, ANewGenerationShowsOnlyOnceItCoversTheViewAndTheOldOneStaysWholeMeanwhile) {
    pictures.setFlat();
    make(800, 600);
    view->setZoom(1);
    const ZoomPoint home = view->zoomModel().focus();
    const ZoomPoint right{home.x + 400, home.y};
    // The old picture's tiles cover both places.
    view->panTo(right);
    settle();
    view->panTo(home);
    settle();

    // The new picture's visible tiles arrive for the first place only; the view then moves on.
    pictures.retouched = FakePictures::flat(0, 1, 0, pictures.size);
    view->requestDraw();
    view->repaint();
    lane.runNext();
    zr::test::processPendingEvents();
    ASSERT_TRUE(near(frame().pixelColor(100, 300), QColor(0, 255, 0)));
    view->panTo(right);
    const QImage meanwhile = frame();
    // Half new beside half old would show a seam: the old picture stays, whole.
    for (const int x : {100, 399, 400, 700})
        EXPECT_TRUE(near(meanwhile.pixelColor(x * int(ratio()), 300 * int(ratio())), red())) << x;
    const QImage after = settle();
    for (const int x : {100, 700})
        EXPECT_TRUE(near(after.pixelColor(x * int(ratio()), 300 * int(ratio())), QColor(0, 255, 0))) << x;
}

TEST_F(CanvasTiles, ARedrawBackToAPictureDrawnBeforeShowsItsCachedTilesAtOnce) {
    pictures.setFlat();
    pictures.key = 1;
    make(800, 600);
    settle();
    const std::int64_t first = view->generation();
    pictures.retouched = FakePictures::flat(0, 1, 0, pictures.size);
    pictures.key = 2;
    view->requestDraw();
    ASSERT_TRUE(near(settle().pixelColor(centreOf(frame())), QColor(0, 255, 0)));
    ASSERT_NE(view->generation(), first);

    // Undone: the first picture again, under its key.
    pictures.retouched = FakePictures::flat(1, 0, 0, pictures.size);
    pictures.key = 1;
    view->requestDraw();
    const QImage image = frame();
    EXPECT_EQ(view->generation(), first);
    EXPECT_TRUE(near(image.pixelColor(centreOf(image)), red()));
    EXPECT_EQ(lane.waitingCount(), 0u);
    EXPECT_FALSE(view->rendering());

    // Without a key every redraw is a new picture.
    pictures.key.reset();
    view->requestDraw();
    view->repaint();
    EXPECT_GT(view->generation(), first);
    EXPECT_GT(lane.waitingCount(), 0u);
}

TEST_F(CanvasTiles, AStaleGenerationsFinishedTilesAreDropped) {
    pictures.setFlat();
    make(800, 600);
    view->repaint();
    const std::int64_t first = view->generation();
    ASSERT_GT(lane.waitingCount(), 0u);
    // Rendered, but the workspace asks for a redraw before the tiles are handed over.
    lane.runAll();
    view->requestDraw();
    zr::test::processPendingEvents();
    for (const TileLayerKey& layer : view->tileCache().layers()) EXPECT_NE(layer.generation, first);
    // The next generation's tiles render normally.
    const QImage image = settle();
    EXPECT_TRUE(near(image.pixelColor(centreOf(image)), red()));
}

TEST_F(CanvasTiles, AZoomDrawsWhatItHasUntilItRests) {
    pictures.setFlat();
    make(800, 600);
    settle();
    ASSERT_EQ(lane.waitingCount(), 0u);
    view->setZoom(view->effectiveZoom() * 1.25);
    const QImage image = frame();
    // No tile at the new scale yet, and none asked for; the old ones stand in, scaled.
    EXPECT_EQ(lane.waitingCount(), 0u);
    EXPECT_TRUE(near(image.pixelColor(centreOf(image)), red()));
    clock.advance(CanvasRasterView::zoomRestDelay);
    view->repaint();
    EXPECT_GT(lane.waitingCount(), 0u);
    settle();
    EXPECT_EQ(view->shownLayer().scale, view->placement().scale);
}

TEST_F(CanvasTiles, AScaledStandInShowsNoSeamsBetweenItsTiles) {
    pictures.setFlat();
    make(800, 600);
    for (const double factor : {1.25, 1.37, 1.618, 2.3, 0.77}) {
        view->fitImage();
        settle();
        view->setZoom(view->effectiveZoom() * factor);
        const QImage image = frame();
        ASSERT_EQ(lane.waitingCount(), 0u) << factor << ": the old tiles stand in";
        // The middle of the view lies inside the picture at every factor.
        int seams = 0;
        for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
            for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x)
                if (!near(image.pixelColor(x, y), red(), 8)) ++seams;
        EXPECT_EQ(seams, 0) << factor;
    }
}

TEST_F(CanvasTiles, AZoomStopsTheRendersOfTheScaleItLeftAndAPanDoesNot) {
    struct Case {
        bool zoom;
        bool rendered;  // the lane's waiting items still render
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        int renders = 0;
        pictures.setFlat();
        make(800, 600);
        view->setTileRenderer([&](const imaging::Image& recipe, const imaging::PixelRect& region, std::stop_token) {
            ++renders;
            return renderRegion(canvasContext(), recipe, region);
        });
        view->setZoom(0.4);
        settle();
        // A settings change: the lane has the new generation's tiles to render.
        view->requestDraw();
        view->repaint();
        ASSERT_GT(lane.waitingCount(), 0u);
        const ZoomPoint focus = view->zoomModel().focus();
        if (c.zoom) {
            view->setZoom(0.5);
        } else {
            view->panTo({focus.x + 40, focus.y - 30});
        }
        view->repaint();
        renders = 0;
        lane.runAll();
        zr::test::processPendingEvents();
        EXPECT_EQ(renders > 0, c.rendered) << (c.zoom ? "zoom" : "pan");
        // Either way the view ends with its tiles at the scale it shows.
        const QImage image = settle();
        EXPECT_EQ(view->shownLayer().scale, view->placement().scale);
        EXPECT_TRUE(near(image.pixelColor(centreOf(image)), red()));
        EXPECT_FALSE(view->rendering());
    }
}

TEST_F(CanvasTiles, AZoomBackToAStoppedScaleAsksForItsTilesAgain) {
    // Fitted and without an original: the visible tiles are all the view wants.
    pictures.retouched = FakePictures::flat(1, 0, 0, pictures.size);
    make(800, 600);
    settle();
    view->requestDraw();
    view->repaint();
    ASSERT_GT(lane.waitingCount(), 0u);
    // In and back before the lane gets to the tiles: they are stopped, and the rest's pass
    // finds them still under way.
    view->setZoom(view->effectiveZoom() * 1.25);
    view->repaint();
    view->fitImage();
    view->repaint();
    clock.advance(CanvasRasterView::zoomRestDelay);
    zr::test::processPendingEvents();
    lane.runAll();
    zr::test::processPendingEvents();
    // Their stop reached the view, which asked for them once more, unprompted.
    EXPECT_GT(lane.waitingCount(), 0u);
    settle();
    EXPECT_EQ(view->shownLayer().scale, view->placement().scale);
}

TEST_F(CanvasTiles, OnADenseScreenAZoomRendersAtHalfResolutionFirst) {
    pictures.setFlat();
    make(800, 600);
    settle();
    view->setZoom(view->effectiveZoom() * 1.25);
    view->repaint();
    clock.advance(CanvasRasterView::zoomRestDelay);
    view->repaint();
    const double scale = view->placement().scale;
    const TileLayerKey full{view->generation(), false, scale};
    const TileLayerKey half{view->generation(), false, scale / 2};
    ASSERT_GT(lane.waitingCount(), 0u);
    lane.runNext();
    zr::test::processPendingEvents();
    if (ratio() > 1) {
        // The first tiles to arrive are the quarter-size ones; the exact ones follow.
        EXPECT_NE(view->tileCache().layer(half), nullptr);
        EXPECT_EQ(view->tileCache().layer(full), nullptr);
        const QImage image = frame();
        EXPECT_TRUE(near(image.pixelColor(centreOf(image)), red()));
    }
    settle();
    EXPECT_NE(view->tileCache().layer(full), nullptr);
    EXPECT_EQ(view->shownLayer(), full);
    // One device pixel per point: nothing to gain from a coarser pass.
    if (ratio() == 1) {
        EXPECT_EQ(view->tileCache().layer(half), nullptr);
    }
}

TEST_F(CanvasTiles, AnOverlayChangeRepaintsWithoutRenderingThePicture) {
    struct Counting final : CanvasOverlay {
        int paints = 0;
        void paintOverlay(QPainter&, const CanvasRasterView&) override { ++paints; }
    } overlay;
    pictures.setFlat();
    make(800, 600);
    view->addOverlay(&overlay);
    settle();
    const std::int64_t generation = view->generation();
    const int fetched = pictures.calls, painted = overlay.paints, passes = view->drawCount();

    view->requestOverlayDraw();
    zr::test::processPendingEvents();
    EXPECT_GT(overlay.paints, painted);
    EXPECT_EQ(view->generation(), generation);
    EXPECT_EQ(pictures.calls, fetched);
    EXPECT_EQ(lane.waitingCount(), 0u);
    EXPECT_FALSE(view->rendering());
    clock.advance(CanvasRasterView::followUpDelay);  // a pass ran: the follow-up does nothing

    // Like a full redraw, it makes sure a pass runs even when the update is not delivered.
    const int before = view->drawCount();
    ASSERT_GT(before, passes);
    view->requestOverlayDraw();
    clock.advance(CanvasRasterView::followUpDelay);
    EXPECT_EQ(view->drawCount(), before + 1);

    // A redraw of the picture does start a generation and renders.
    view->requestDraw();
    view->repaint();
    EXPECT_EQ(view->generation(), generation + 1);
    EXPECT_GT(lane.waitingCount(), 0u);
}

TEST_F(CanvasTiles, FailedRendersAreRetriedTenTimesInARow) {
    pictures.size = {100, 75};
    pictures.setFlat();
    pictures.original.reset();
    std::atomic<int> attempts{0};
    make(200, 150);
    view->setTileRenderer([&](const imaging::Image&, const imaging::PixelRect&, std::stop_token) -> QImage {
        ++attempts;
        throw std::runtime_error("no memory for the tile");
    });
    // What the first passes asked for before the renderer came is cancelled.
    lane.runAll();
    zr::test::processPendingEvents();
    const auto rounds = [&](int steps) {
        int withWork = 0;
        for (int i = 0; i < steps; ++i) {
            view->repaint();
            if (lane.waitingCount() > 0) {
                ++withWork;
                // A pass's items, the later phases after the earlier ones.
                while (lane.waitingCount() > 0) {
                    lane.runAll();
                    zr::test::processPendingEvents();
                }
            }
            clock.advance(CanvasRasterView::retryDelay);
        }
        return withWork;
    };
    EXPECT_EQ(rounds(30), 1 + CanvasRasterView::maxRetries);
    EXPECT_GT(attempts.load(), 0);
    // The backdrop stays; a later redraw request starts a new series.
    const QImage image = frame();
    EXPECT_TRUE(near(image.pixelColor(0, 0), grayColor(0.11)));
    view->requestDraw();
    EXPECT_EQ(rounds(30), 1 + CanvasRasterView::maxRetries);
}

TEST(CanvasLane, TheMainThreadNeverWaitsForARender) {
    work::WorkQueue queue(CanvasRasterView::laneLabel, work::WorkQueue::Priority::userInitiated);
    desktop::WorkQueueLane lane(queue);
    zr::test::SteppedClock clock;
    FakePictures pictures;
    pictures.setFlat();
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    std::atomic<int> started{0};
    CanvasRasterView view(lane, clock);
    view.setTileRenderer([&](const imaging::Image& recipe, const imaging::PixelRect& region, std::stop_token stop) {
        ++started;
        {
            // Not held while rendering: the render's own parallel loop may take another tile here.
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return open; });
        }
        return renderRegion(canvasContext(), recipe, region, stop);
    });
    view.resize(800, 600);
    view.setProvider(&pictures);
    view.show();
    view.repaint();
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return started.load() > 0; }));

    // Zooms and pans while the lane is held: every pass still presents.
    const int before = view.drawCount();
    for (int step = 0; step < 6; ++step) {
        view.setZoom(view.effectiveZoom() * 1.25, QPointF(100 + step * 50, 200));
        clock.advance(CanvasRasterView::zoomRestDelay);
        view.repaint();
        view.requestDraw();
    }
    EXPECT_GE(view.drawCount(), before + 6);

    {
        std::lock_guard lock(mutex);
        open = true;
    }
    released.notify_all();
    clock.advance(CanvasRasterView::zoomRestDelay);
    ASSERT_TRUE(zr::test::processEventsUntil([&] {
        view.repaint();
        return !view.rendering();
    }));
    const QImage image = view.grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).red(), 255);
}

TEST_F(CanvasTiles, TheControllerMirrorsTheZoomAndForwardsCommands) {
    pictures.setFlat();
    workspace::CanvasController controller;
    make(1200, 848);
    view->setController(&controller);
    settle();
    zr::test::processPendingEvents();
    const int r = int(ratio());
    EXPECT_EQ(controller.zoomPercent(), r == 2 ? 38 : 19);
    EXPECT_TRUE(controller.isFit());

    controller.actualSize();
    zr::test::processPendingEvents();
    EXPECT_EQ(controller.zoomPercent(), 100);
    EXPECT_FALSE(controller.isFit());
    controller.zoomTo(4);
    zr::test::processPendingEvents();
    EXPECT_EQ(controller.zoomPercent(), 400);
    controller.fit();
    zr::test::processPendingEvents();
    EXPECT_TRUE(controller.isFit());

    view->setSplitFraction(0.3);
    EXPECT_DOUBLE_EQ(controller.splitFraction(), 0.3);
    view->setSplitFraction(0.3004);  // within half a thousandth: not mirrored
    EXPECT_DOUBLE_EQ(controller.splitFraction(), 0.3);

    // A redraw through the controller starts a generation.
    const auto generation = view->generation();
    controller.requestDraw();
    EXPECT_GT(view->generation(), generation);
    view.reset();
    EXPECT_EQ(controller.view(), nullptr);
}

TEST_F(CanvasTiles, EveryPassIsTimedForThePerformanceMonitor) {
    pictures.setFlat();
    double now = 10;
    std::vector<std::string> lines;
    engine::PerformanceMonitor monitor(
        true, [&] { return now; }, [&](const std::string& line) { lines.push_back(line); });
    make(400, 300);
    view->setDrawClock([&] { return now; });
    QObject::connect(view.get(), &CanvasRasterView::drawPassTimed, [&](double start) { monitor.recordDraw(start); });
    view->repaint();
    view->repaint();
    now = 11.5;
    monitor.tick();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("draws=2 "), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace zr::ui::canvas::test
