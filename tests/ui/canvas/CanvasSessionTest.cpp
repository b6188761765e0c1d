// The canvas on the workspace itself: a small fixture portrait opened through the real session,
// drawn from tiles, and redrawn when the workspace asks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <chrono>
#include <filesystem>

#include "desktop/Lane.h"
#include "looks/LookLibrary.h"
#include "platform/work/WorkQueue.h"
#include "support/EventLoop.h"
#include "support/FixtureEngine.h"
#include "support/ManualLane.h"
#include "support/WorkspaceModelFixture.h"
#include "ui/canvas/CanvasRasterView.h"
#include "ui/canvas/CanvasView.h"
#include "workspace/DavurodSessionBackend.h"

namespace zr::ui::canvas::test {
namespace {

// Answers every look as missing under its own id, so the session can be built without a look
// library.
class NoLooks final : public looks::LookResolving {
public:
    looks::LookResolution resolve(const looks::LookSettings& look) override {
        return looks::LookResolution::missing(look.id);
    }
};

class CanvasOnWorkspace : public workspace::test::WorkspaceModelFixture {};

TEST_F(CanvasOnWorkspace, AnOpenedPortraitIsDrawnAndRedrawnWhenTheWorkspaceAsks) {
    NoLooks looks;
    // Opening the photo runs on a real work queue, while the tiles further down use a lane run by
    // hand. That is why the first is waited for and the second is stepped.
    desktop::WorkQueueLane opening(work::WorkQueue::shared());
    auto s = services();
    s.interactiveLane = &opening;
    make(std::move(s));
    model->useSessionBackend(std::make_shared<workspace::DavurodSessionBackend>(engine::test::makeFixtureEngine(),
                                                                                looks, session::SessionOptions{}));
    const auto file = folder.path() / "astronaut.png";
    // The workspace is given a copy in the test's own folder rather than the fixture itself.
    std::filesystem::copy_file(std::filesystem::path(ZR_TEST_FIXTURES) / "portraits" / "astronaut.png", file);
    addAndSettle({file});

    zr::test::ManualLane tiles;
    CanvasRasterView view(tiles, clock);
    view.resize(700, 600);
    view.setProvider(model.get());
    view.setController(&model->canvas());
    view.show();

    model->selectPhoto(model->photos()[0].id);
    // All three conditions are needed, as corrections may be there while a build is still running
    // or about to start. The five minutes are an upper limit; the wait ends as soon as the
    // conditions hold.
    ASSERT_TRUE(zr::test::processEventsUntil(
        [&] { return model->corrections() && !model->buildRunning() && !model->buildPending(); },
        std::chrono::minutes(5)));
    // Repaints, runs the tiles, delivers them and moves the clock until a pass leaves no work
    // behind, at most 100 times.
    const auto settle = [&] {
        for (int round = 0; round < 100; ++round) {
            view.repaint();
            if (tiles.waitingCount() == 0 && !view.rendering()) break;
            tiles.runAll();
            zr::test::processPendingEvents();
            clock.advance(CanvasRasterView::zoomRestDelay);
        }
        return view.grab().toImage();
    };
    QImage image = settle();
    EXPECT_EQ(view.zoomModel().imageSize(), (ZoomSize{512, 512}));
    // The controller's percentage is read after the pending events, so that a queued zoom report
    // can arrive. 552 / 512 is 107.8 percent, which rounds to 108 at a ratio of 1 and, doubled
    // before rounding, to 216 at a ratio of 2.
    zr::test::processPendingEvents();
    // 552 points of room over 512 pixels.
    EXPECT_EQ(model->canvas().zoomPercent(), int(std::lround(552.0 / 512 * 100 * view.devicePixelRatioF())));
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_NE(centre, QColor::fromRgbF(0.11f, 0.11f, 0.11f));
    ASSERT_NE(view.tileCache().layer(view.shownLayer()), nullptr);

    // A workspace redraw reaches the canvas: a new generation, whose tiles replace the old.
    const auto generation = view.generation();
    // The generation is compared right after the call, with no repaint between: the request alone
    // has to start a new one.
    model->setMaskTool(settings::DavurodTool::heal);
    EXPECT_GT(view.generation(), generation);
    settle();
    EXPECT_EQ(view.shownLayer().generation, view.generation());
    EXPECT_NE(view.tileCache().layer(view.shownLayer()), nullptr);

    // The canvas view reads the workspace's decisions and switches its map.
    CanvasView input(tiles, clock);
    // The model serves this second view both as its picture provider and as the source of its
    // decision map.
    input.resize(700, 600);
    input.setProvider(model.get());
    input.setDecisionMapSource(model.get());
    input.show();
    zr::test::processPendingEvents();
    const bool mapBefore = model->decisionMap();
    QKeyEvent o(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier, QStringLiteral("o"));
    // Sent straight to the widget, so the test does not depend on which window has the keyboard
    // focus.
    QApplication::sendEvent(&input, &o);
    EXPECT_NE(model->decisionMap(), mapBefore);
    // The key toggles the map, so if it was on at first it is off now; a second press makes sure
    // it is on for the checks below.
    if (!model->decisionMap()) QApplication::sendEvent(&input, &o);
    ASSERT_TRUE(model->canShowDecisionMap());
    // A pass runs first, so the overlay is read as it was drawn with the map on.
    input.repaint();
    EXPECT_TRUE(input.decisionOverlay().shown());
    EXPECT_EQ(input.decisionOverlay().placed().size(), model->decisionMarkers().size());
    EXPECT_EQ(input.decisionOverlay().legend().counts(), model->decisionCounts());
}

}  // namespace
}  // namespace zr::ui::canvas::test
