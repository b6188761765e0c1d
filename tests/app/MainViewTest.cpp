// The main view's places: the header at the top, the working area by mode, overlays that take no
// mouse over the working area, the drop target and the synchronisation sheet's presentation.
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QMimeData>

#include <vector>

#include "app/MainView.h"
#include "support/WorkspaceModelFixture.h"

namespace zr::app::test {
namespace {

using workspace::WorkspaceMode;

class MainViewTest : public workspace::test::WorkspaceModelFixture {
protected:
    // The view works on the fixture's model by reference; as a member of the derived class it is
    // destroyed before that model.
    std::unique_ptr<MainView> view;

    void SetUp() override {
        make();
        view = std::make_unique<MainView>(*model);
        view->resize(1200, 800);
        // Shown with a fixed size so that the layout gives the children real geometry and the
        // mode's view is the visible one.
        view->show();
    }
};

class DragRecorder final : public QObject {
public:
    std::vector<QEvent::Type> seen;

protected:
    // Works as an event filter: returning true ends the event here, so the view's own handling
    // doesn't run. Other events pass through untouched and unrecorded.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop) {
            seen.push_back(event->type());
            event->accept();
            return true;
        }
        return false;
    }
};

TEST_F(MainViewTest, TheWorkingAreaFollowsTheMode) {
    QWidget* editorPlace = view->modeView(WorkspaceMode::editor);
    EXPECT_EQ(view->currentModeView(), editorPlace);
    EXPECT_EQ(editorPlace->parentWidget()->objectName(), QStringLiteral("workingArea"));
    // The editor is the starting mode, so it comes last, as a return from another mode and not as
    // a change that changes nothing.
    const struct {
        WorkspaceMode mode;
        QWidget* expected;
    } cases[] = {
        {WorkspaceMode::batch, view->modeView(WorkspaceMode::batch)},
        {WorkspaceMode::review, view->modeView(WorkspaceMode::review)},
        {WorkspaceMode::editor, editorPlace},
    };
    for (const auto& c : cases) {
        model->setMode(c.mode);
        EXPECT_EQ(view->currentModeView(), c.expected) << int(c.mode);
    }
    // A view put in later takes the mode's place at once when that mode is shown.
    auto* batchList = new QWidget;
    // The loop ended on the editor, so the new list is put in while its mode is hidden and must
    // turn up when the mode switches to batch.
    view->setModeView(WorkspaceMode::batch, batchList);
    model->setMode(WorkspaceMode::batch);
    EXPECT_EQ(view->currentModeView(), batchList);
}

TEST_F(MainViewTest, TheHeaderSitsOnTopAndOverlaysCoverTheWorkingAreaWithoutTakingTheMouse) {
    auto* header = new QWidget;
    view->setHeader(header);
    auto* toast = new QWidget;
    toast->setFixedSize(200, 40);
    view->addOverlay(toast, Qt::AlignBottom | Qt::AlignHCenter);
    // Resized after the header and the overlay were added, so the positions below come from a
    // fresh layout; the pending events let it finish.
    view->resize(1300, 820);
    zr::test::processPendingEvents();

    EXPECT_EQ(header->geometry(), QRect(0, 0, 1300, MainView::headerHeight));
    QWidget* area = view->modeView(WorkspaceMode::editor)->parentWidget();
    // The header, the hairline, then the area.
    EXPECT_EQ(area->geometry().top(), MainView::headerHeight + 1);
    // The layer covers the area alone, not the header, so overlay positions below are relative to
    // the area.
    EXPECT_EQ(view->overlayLayer()->geometry(), area->geometry());
    EXPECT_TRUE(view->overlayLayer()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // QRect::bottom() is top + height - 1, so a toast flush with the lower edge ends at height -
    // 1.
    EXPECT_EQ(toast->geometry().bottom(), area->height() - 1);
    // With an area 1300 wide, the 200 wide toast spans 550 to 749, and QRect rounds the centre
    // 649.5 down to 649, which is 1300 / 2 - 1.
    EXPECT_EQ(toast->geometry().center().x(), area->width() / 2 - 1);
    // A click over the toast reaches what lies beneath it.
    const QPoint overToast = view->overlayLayer()->mapTo(view.get(), toast->geometry().center());
    // childAt() passes over widgets that are transparent for the mouse, so it finds the editor's
    // place although the toast is drawn above it.
    EXPECT_EQ(view->childAt(overToast), view->modeView(WorkspaceMode::editor));
}

TEST_F(MainViewTest, TheInstalledDropTargetReceivesTheViewsDrags) {
    DragRecorder first;
    DragRecorder second;
    view->installDropTarget(&first);
    // The second target replaces the first: only the one installed last may see the drag, or a
    // drop would be handled twice.
    view->installDropTarget(&second);
    EXPECT_TRUE(view->acceptDrops());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once, so the recorders can be read on the next line without running
    // the event loop.
    QCoreApplication::sendEvent(view.get(), &enter);
    EXPECT_TRUE(first.seen.empty());
    EXPECT_EQ(second.seen, std::vector<QEvent::Type>{QEvent::DragEnter});
}

// Only a change of request opens the sheet. The same request set twice gives one 3; after it is
// cleared it counts as new and gives the second 3; another request gives 5 even though the
// previous one wasn't cleared first.
TEST_F(MainViewTest, EachSyncRequestIsPresentedOnce) {
    std::vector<int> presented;
    view->setSyncSheetPresenter([&](const workspace::SyncRequest& request) { presented.push_back(request.others); });
    workspace::SyncRequest request{QUuid::createUuid(), "a.jpg", 3, 1};
    model->setSyncRequest(request);
    model->setSyncRequest(request);
    EXPECT_EQ(presented, std::vector<int>{3});
    model->setSyncRequest(std::nullopt);
    model->setSyncRequest(request);
    workspace::SyncRequest other{QUuid::createUuid(), "b.jpg", 5, 0};
    model->setSyncRequest(other);
    EXPECT_EQ(presented, (std::vector<int>{3, 3, 5}));
}

}  // namespace
}  // namespace zr::app::test
