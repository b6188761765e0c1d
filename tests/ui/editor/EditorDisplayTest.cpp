// The editor window on a real X server with a window manager: what the server shows of the
// canvas follows every render with no input at all: the opened photograph retouched, a preset,
// the overall strength, undo and redo, a dab with the pointer still. The canvas is read back
// from the screen, never painted again for the test. Waits are on conditions, with bounds.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/Clock.h"
#include "desktop/Lane.h"
#include "platform/work/WorkQueue.h"
#include "settings/DavurodSettings.h"
#include "support/EventLoop.h"
#include "support/FixtureEngine.h"
#include "support/NoLooks.h"
#include "support/WorkspaceModelFixture.h"
#include "ui/canvas/CanvasView.h"
#include "ui/editor/EditorView.h"
#include "workspace/DavurodSessionBackend.h"
#include "workspace/EditorState.h"

namespace zr::ui::editor {
namespace {

constexpr std::chrono::seconds bound{120};

// Probes in a grid over `area`, each the colour the screen shows there.
std::vector<QRgb> probe(const QImage& shown, const QRectF& area, int columns, int rows) {
    std::vector<QRgb> colours;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const QPointF at(area.left() + area.width() * (column + 0.5) / columns,
                             area.top() + area.height() * (row + 0.5) / rows);
            colours.push_back(shown.pixel(std::clamp(int(at.x()), 0, shown.width() - 1),
                                          std::clamp(int(at.y()), 0, shown.height() - 1)));
        }
    return colours;
}

// How many probes differ by more than a rounding's worth in some channel.
int differing(const std::vector<QRgb>& a, const std::vector<QRgb>& b) {
    int count = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const int most = std::max({std::abs(qRed(a[i]) - qRed(b[i])), std::abs(qGreen(a[i]) - qGreen(b[i])),
                                   std::abs(qBlue(a[i]) - qBlue(b[i]))});
        if (most > 3) ++count;
    }
    return count;
}

class EditorOnDisplay : public workspace::test::WorkspaceModelFixture {
protected:
    zr::test::NoLooks looks;
    desktop::QtClock realClock;
    desktop::WorkQueueLane opening{work::WorkQueue::shared()};
    work::WorkQueue canvasQueue{canvas::CanvasRasterView::laneLabel, work::WorkQueue::Priority::userInitiated};
    desktop::WorkQueueLane tiles{canvasQueue};
    std::unique_ptr<EditorView> view;

    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X server: run through tests/support/run-on-display.sh";
        auto s = services();
        s.interactiveLane = &opening;
        s.clock = &realClock;
        s.canvas = nullptr;  // as in the application: the canvas alone redraws
        make(std::move(s));
        model->useSessionBackend(std::make_shared<workspace::DavurodSessionBackend>(engine::test::makeFixtureEngine(),
                                                                                    looks, session::SessionOptions{}));
        EditorView::Setup setup;
        setup.defaults = &defaults;
        setup.canvasLane = &tiles;
        setup.clock = &realClock;
        view = std::make_unique<EditorView>(*model, std::move(setup));
        view->resize(1280, 820);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), int(std::chrono::milliseconds(bound).count())));
    }
    void TearDown() override {
        view.reset();
        model.reset();
    }

    canvas::CanvasView& canvas() { return *view->canvasView(); }

    void open() {
        const auto file = folder.path() / "portrait.png";
        std::filesystem::copy_file(std::filesystem::path(ZR_TEST_FIXTURES) / "portraits" / "astronaut.png", file);
        addAndSettle({file}, workspace::PhotoItem::Origin::added, true);
        ASSERT_TRUE(settled()) << "the opened photograph drawn";
    }

    // The workspace has nothing left to build and the canvas drew its latest picture whole.
    bool settled() {
        return zr::test::processEventsUntil(
            [&] {
                return model->session() && model->corrections() && !model->buildRunning() && !model->buildPending() &&
                       !model->isOpening() && !model->isAutoRunning() && !canvas().rendering() &&
                       canvas().shownLayer().generation == canvas().generation();
            },
            bound);
    }

    // What the X server shows of the canvas, in its points.
    QImage shown() {
        const QPoint at = canvas().mapTo(view.get(), QPoint(0, 0));
        return view->screen()
            ->grabWindow(view->winId(), at.x(), at.y(), canvas().width(), canvas().height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // The middle of the picture (fitted, it covers the canvas's middle half).
    QRectF middle() {
        const QRectF all = canvas().rect();
        return all.adjusted(all.width() / 4, all.height() / 4, -all.width() / 4, -all.height() / 4);
    }
    std::vector<QRgb> probes(const QRectF& area) { return probe(shown(), area, 9, 9); }

    // Waits, with no input, until the screen differs from `before` there.
    bool shownChange(const std::vector<QRgb>& before, const QRectF& area) {
        return zr::test::processEventsUntil([&] { return differing(before, probes(area)) > 0; }, bound);
    }
    bool shownAgain(const std::vector<QRgb>& wanted, const QRectF& area) {
        return zr::test::processEventsUntil([&] { return differing(wanted, probes(area)) == 0; }, bound);
    }
    void type(Qt::Key key) { QTest::keyClick(view->windowHandle(), key); }
};

TEST_F(EditorOnDisplay, TheOpenedPhotographIsShownRetouchedAndItsKeysActAtOnce) {
    open();
    EXPECT_EQ(view->focusWidget(), &canvas()) << "the canvas has the keyboard without a click";
    const auto retouched = probes(middle());
    // The original, shown with its key, differs: what was on screen was the retouch.
    type(Qt::Key_Backslash);
    ASSERT_TRUE(model->showOriginal());
    EXPECT_TRUE(shownChange(retouched, middle()));
    type(Qt::Key_Backslash);
    ASSERT_FALSE(model->showOriginal());
    EXPECT_TRUE(shownAgain(retouched, middle()));
}

TEST_F(EditorOnDisplay, EveryChangeReachesTheScreenWithoutInput) {
    open();
    const auto withSettings = [&](const std::function<void(settings::DavurodSettings&)>& change) {
        settings::DavurodSettings changed = model->editor().settings();
        change(changed);
        model->editor().setSettings(changed);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a preset", [&] { model->applyPreset("beauty"); }},
        {"Overall at 0", [&] { withSettings([](settings::DavurodSettings& s) { s.master = 0; }); }},
        {"undo", [&] { model->editor().undo(); }},
        {"redo", [&] { model->editor().redo(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = probes(middle());
        c.change();
        EXPECT_TRUE(settled());
        EXPECT_TRUE(shownChange(before, middle()));
    }
}

TEST_F(EditorOnDisplay, ADabIsShownWithThePointerStill) {
    open();
    type(Qt::Key_B);
    ASSERT_TRUE(model->brushActive());
    ASSERT_TRUE(settled());
    // A dab on the cheek, a quarter of the brush across probed inside its outline.
    const QPointF at = QRectF(canvas().rect()).center() + QPointF(0, -canvas().height() * 0.12);
    const double radius = model->brushSize() * canvas().zoomModel().effectiveZoom() / 2;
    const QRectF inside(at.x() - radius / 2, at.y() - radius / 2, radius, radius);
    const auto before = probe(shown(), inside, 5, 5);
    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, at.toPoint());
    EXPECT_EQ(model->brushMarksInImage().size(), 1u);
    EXPECT_TRUE(settled());
    EXPECT_TRUE(zr::test::processEventsUntil([&] { return differing(before, probe(shown(), inside, 5, 5)) > 0; },
                                             bound));
}

}  // namespace
}  // namespace zr::ui::editor
