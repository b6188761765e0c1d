// The canvas controller on a recording view, and the workspace as the canvas's provider.
#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "support/WorkspaceModelFixture.h"
#include "support/EventLoop.h"
#include "workspace/CanvasController.h"

namespace zr::workspace::test {
namespace {

class RecordingView final : public QObject, public CanvasControllerView {
public:
    double zoom = 0.192;
    double backing = 2;
    std::vector<std::string> calls;
    std::vector<double> zooms;
    QObject* viewObject() override { return this; }
    void fitImage() override { calls.push_back("fit"); }
    void zoomAboutCentre(double pointsPerPixel) override {
        calls.push_back("zoom");
        zooms.push_back(pointsPerPixel);
    }
    double effectiveZoom() const override { return zoom; }
    double backingScale() const override { return backing; }
    void requestDraw() override { calls.push_back("draw"); }
    void requestOverlayDraw() override { calls.push_back("overlay"); }
};

TEST(CanvasController, CommandsReachTheViewWithTheirZoom) {
    CanvasController controller;
    RecordingView view;
    controller.setView(&view);
    controller.fit();
    controller.actualSize();
    controller.zoomIn();
    controller.zoomOut();
    controller.zoomTo(4);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"fit", "zoom", "zoom", "zoom", "zoom"}));
    ASSERT_EQ(view.zooms.size(), 4u);
    EXPECT_DOUBLE_EQ(view.zooms[0], 0.5);  // one device pixel per image pixel at 2×
    EXPECT_DOUBLE_EQ(view.zooms[1], 0.192 * 1.25);
    EXPECT_DOUBLE_EQ(view.zooms[2], 0.192 * 0.8);
    EXPECT_DOUBLE_EQ(view.zooms[3], 2);
}

TEST(CanvasController, CommandsWithoutAViewDoNothing) {
    CanvasController controller;
    auto view = std::make_unique<RecordingView>();
    controller.setView(view.get());
    view.reset();
    EXPECT_EQ(controller.view(), nullptr);
    // Nothing to reach: these must not touch the destroyed view.
    controller.fit();
    controller.actualSize();
    controller.zoomIn();
    controller.zoomOut();
    controller.zoomTo(2);
    controller.requestDraw();
}

TEST(CanvasController, ReportsPublishLaterAndOncePerChange) {
    CanvasController controller;
    int percentChanges = 0, fitChanges = 0;
    QObject::connect(&controller, &CanvasController::zoomPercentChanged, [&] { ++percentChanges; });
    QObject::connect(&controller, &CanvasController::isFitChanged, [&] { ++fitChanges; });
    controller.report(true, 0.384);
    // Never during the view's own update.
    EXPECT_EQ(controller.zoomPercent(), 0);
    zr::test::processPendingEvents();
    EXPECT_EQ(controller.zoomPercent(), 38);
    EXPECT_TRUE(controller.isFit());
    EXPECT_EQ(percentChanges, 1);
    EXPECT_EQ(fitChanges, 0);

    // The same rounded pair again publishes nothing.
    controller.report(true, 0.3849);
    zr::test::processPendingEvents();
    EXPECT_EQ(percentChanges, 1);

    // Halves round away from zero; a change of the flag alone publishes the flag alone.
    controller.report(false, 0.385);
    zr::test::processPendingEvents();
    EXPECT_EQ(controller.zoomPercent(), 39);
    controller.report(true, 0.385);
    zr::test::processPendingEvents();
    EXPECT_EQ(percentChanges, 2);
    EXPECT_EQ(fitChanges, 2);
    EXPECT_TRUE(controller.isFit());
}

using CanvasProvider = WorkspaceModelFixture;

TEST_F(CanvasProvider, WorkspaceRedrawsReachTheRegisteredView) {
    make();
    RecordingView view;
    model->canvas().setView(&view);
    model->setMaskTool(settings::DavurodTool::heal);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"draw"}));
    // The port still hears it too.
    EXPECT_EQ(canvas.redraws, 1);

    // The decision map lies over the picture: the picture is not rendered again for it.
    view.calls.clear();
    model->setDecisionMap(true);
    model->setDecisionMap(true);
    model->setDecisionMap(false);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"overlay", "overlay"}));
    EXPECT_EQ(canvas.redraws, 3);
}

TEST_F(CanvasProvider, ImageSizeFollowsThePlaceholderThenTheSession) {
    make();
    EXPECT_EQ(model->imageSize(), (engine::LoadedImage::Size{0, 0}));
    model->setPlaceholder(nullptr, {3000, 2000});
    EXPECT_EQ(model->imageSize(), (engine::LoadedImage::Size{3000, 2000}));
    model->installOpenSession({nullptr, 600, 400});
    EXPECT_EQ(model->imageSize(), (engine::LoadedImage::Size{600, 400}));
    model->closeSession();
    EXPECT_EQ(model->imageSize(), (engine::LoadedImage::Size{3000, 2000}));
}

}  // namespace
}  // namespace zr::workspace::test
