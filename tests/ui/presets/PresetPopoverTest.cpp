/*
 * Shows a real popover beside a button on screen and measures where it lands, how it is painted
 * and what closes it. The fixture places a small window, hangs the popover on its button and gives
 * it fixed-size content, so that screen geometry can be worked out from the presenter. place() has
 * to run before a test touches the popover, because the pointer is null until then.
 */
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include <gtest/gtest.h>

#include "support/EventLoop.h"
#include "support/FakeDesktop.h"
#include "support/WidgetProbe.h"
#include "ui/presets/PresetPopover.h"

namespace zr::ui::presets {
namespace {

class PresetPopoverTest : public testing::Test {
protected:
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QPushButton* presenter = new QPushButton("Пресеты", window.get());
    PresetPopover* popover = nullptr;

    // At {100, 100} the presenter starts at (120, 110) on screen and is 200 by 40, so its lower
    // edge is y = 150. The window is shown and events are run first, so that mapToGlobal has a
    // real position to work from.
    void place(QPoint topLeft) {
        window->setGeometry(QRect(topLeft, QSize(300, 60)));
        presenter->setGeometry(20, 10, 200, 40);
        window->show();
        zr::test::processPendingEvents();
        popover = new PresetPopover(presenter);
        auto* content = new QWidget;
        content->setFixedSize(240, 200);
        popover->setContent(content);
    }
    // An open popup grabs mouse and keyboard for the whole application, so one left over would
    // take the next test's input.
    void TearDown() override {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }
    QRect presenterOnScreen() const { return {presenter->mapToGlobal(QPoint(0, 0)), presenter->size()}; }
    QRect contentOnScreen() const {
        return {popover->content()->mapToGlobal(QPoint(0, 0)), popover->content()->size()};
    }
};

TEST_F(PresetPopoverTest, OpensBelowWithTheArrowOnThePresentersBottomEdge) {
    place({100, 100});
    popover->open();
    ASSERT_TRUE(popover->isVisible());
    EXPECT_FALSE(popover->opensAbove());
    // With this attribute Qt does not replay the click that dismisses the popup to the widget
    // under it, so clicking the presenter closes the popover without pressing the button again.
    EXPECT_TRUE(popover->testAttribute(Qt::WA_NoMouseReplay));
    const QPointF tip = popover->mapToGlobal(popover->arrowTip());
    // QRect::bottom() is top + height - 1, the last row inside, so + 1 gives the edge itself.
    EXPECT_NEAR(tip.y(), presenterOnScreen().bottom() + 1, 1);
    EXPECT_NEAR(tip.x(), presenterOnScreen().center().x(), 1);
    EXPECT_NEAR(contentOnScreen().top(), tip.y() + PresetPopover::arrowHeight, 1);
    // The arrow is painted: ink just below its tip, none beside it.
    const QImage image = zr::test::grabbed(*popover);
    const QPointF local = popover->arrowTip();
    EXPECT_GT(zr::test::colorAt(image, local + QPointF(0, 5)).alpha(), 200);
    EXPECT_LT(zr::test::colorAt(image, local + QPointF(30, 2)).alpha(), 120);
}

TEST_F(PresetPopoverTest, WithoutACompositorItIsOpaqueAndCutToThePanelAndArrow) {
    for (const bool blends : {true, false}) {
        SCOPED_TRACE(blends ? "compositor" : "no compositor");
        // Faked before place() constructs the popover, so that the choice of background can
        // already depend on it.
        zr::test::FakeWindowCompositing compositing(blends);
        place({100, 100});
        popover->open();
        EXPECT_EQ(popover->translucent(), blends);
        EXPECT_EQ(popover->testAttribute(Qt::WA_TranslucentBackground), blends);
        const QPointF tip = popover->arrowTip();
        const QPoint inPanel = popover->content()->geometry().center();
        // Inside the widget's rectangle but outside the panel, where only the shadow falls;
        // without blending the mask has to cut it away.
        const QPoint shadowCorner(2, popover->height() - 3);
        if (blends) {
            EXPECT_TRUE(popover->mask().isEmpty());
        } else {
            EXPECT_TRUE(popover->mask().contains(inPanel));
            EXPECT_TRUE(popover->mask().contains((tip + QPointF(0, 4)).toPoint())) << "the arrow";
            EXPECT_FALSE(popover->mask().contains(shadowCorner));
            EXPECT_FALSE(popover->mask().contains((tip + QPointF(30, 2)).toPoint()));
        }
        // The same grey panel either way.
        const QImage image = zr::test::grabbed(*popover);
        // Two pixels above the content lies bare panel, clear of both content and arrow.
        const QColor panel = zr::test::colorAt(image, QPointF(inPanel.x(), popover->content()->geometry().top() - 2.0));
        EXPECT_NEAR(panel.redF(), 0.124, 0.02);
        EXPECT_EQ(panel.alpha(), 255);
        popover->close();
        // The next round's place() overwrites the pointer, so this popover is deleted here first.
        delete popover;
        popover = nullptr;
    }
}

TEST_F(PresetPopoverTest, OpensAboveWhenTheScreenHasNoRoomBelow) {
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    // The presenter's last row lands 21 pixels above the bottom of the screen (-70 + 10 + 39), far
    // too little for content 200 high.
    place({screen.left() + 100, screen.bottom() - 70});
    popover->open();
    EXPECT_TRUE(popover->opensAbove());
    EXPECT_NEAR(contentOnScreen().bottom() + 1, presenterOnScreen().top() - PresetPopover::arrowHeight, 1);
    EXPECT_NEAR(popover->mapToGlobal(popover->arrowTip()).y(), presenterOnScreen().top(), 1);
}

TEST_F(PresetPopoverTest, EscapeAndOutsideClicksCloseItAndTellThePresenter) {
    place({100, 100});
    QSignalSpy closed(popover, &PresetPopover::closed);
    popover->open();
    QTest::keyClick(popover, Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(closed.count(), 1);
    popover->open();
    // The point is in the popover's own coordinates, so negative values fall outside it; an open
    // popup receives such clicks too.
    QTest::mouseClick(popover, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(closed.count(), 2);
}

}  // namespace
}  // namespace zr::ui::presets
