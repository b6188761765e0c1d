// The surface widget in a scroll area: late clicks on the stepped clock, focus taken by a press
// and handed back, disabled surfaces, and the wheel reaching the surface or the scroll area.
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include "SliderFixture.h"
#include "support/SteppedClock.h"
#include "ui/design/ControlClock.h"
#include "ui/design/ScrollWheelClock.h"
#include "ui/design/ZRSurfaceView.h"
#include "support/WidgetProbe.h"

namespace zr::ui::design {
namespace {

using test::SliderWindow;

// Records keys that reach it.
class KeyTaker : public QPushButton {
public:
    QString typed;

protected:
    // The base class is not called, so a key only adds its text and never presses the button.
    void keyPressEvent(QKeyEvent* event) override { typed += event->text(); }
};

// One surface view in its own slider window, with callbacks that write into the rig so a test can
// read what the view asked for. The lambdas hold this, so a rig must stay where it was built; the
// tests keep it as a local and never copy it.
struct SurfaceRig {
    SliderWindow window;
    ZRSurfaceView* view = new ZRSurfaceView;
    // Must hold at least one entry, because the move callback writes element 0 whatever index it
    // is given.
    std::vector<double> positions{0.5};
    int clicks = 0;
    int resets = 0;
    std::vector<double> nudges;

    explicit SurfaceRig(bool withClick = false) {
        view->setFixedSize(200, 20);
        window.add(view);
        ZRSurface surface;
        surface.positions = [this] { return positions; };
        surface.move = [this](int, double f, ZRMove, ZRModifiers) { positions[0] = f; };
        surface.nudge = [this](int, double d) { nudges.push_back(d); };
        surface.reset = [this] { ++resets; };
        // Without withClick the callback stays empty, so the focus and wheel tests run on a
        // surface that has no click action.
        if (withClick) surface.click = [this](QPointF, QSizeF) { ++clicks; };
        view->setSurface(surface);
        window.open();
    }
};

class SurfaceViewTest : public ::testing::Test {
protected:
    // The view's timing runs on this clock, which moves only when a test advances it. Rigs are
    // locals of the test body, so they are gone before TearDown takes the clock away, and the
    // pointer is reset before the clock member itself is destroyed.
    void SetUp() override { setControlClock(&clock); }
    void TearDown() override { setControlClock(nullptr); }
    test::SteppedClock clock;
};

TEST_F(SurfaceViewTest, LateClickFiresOnlyWhenTheClockPassesTheDelay) {
    SurfaceRig rig(true);
    ASSERT_TRUE(zr::test::clicked(rig.view, QPoint(108, 10)));
    // The expected delay is the platform's double-click interval, capped at 300 ms: an interval of
    // 400 gives 300, one of 200 gives 200. The two advances then check both sides of the limit,
    // nothing at 299 and one click at exactly 300.
    const int delay = std::min(QApplication::styleHints()->mouseDoubleClickInterval(), 300);
    clock.advance(std::chrono::milliseconds(delay - 1));
    EXPECT_EQ(rig.clicks, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(rig.clicks, 1);
}

TEST_F(SurfaceViewTest, DoubleClickResetsOnceAndDeliversNoSingleClick) {
    SurfaceRig rig(true);
    QTest::mouseDClick(rig.view, Qt::LeftButton, {}, QPoint(108, 10));
    // One second is well past the 300 ms cap on the click delay, so a click still pending after
    // the double click would show up in the count.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(rig.resets, 1);
    EXPECT_EQ(rig.clicks, 0);
}

TEST_F(SurfaceViewTest, LetterAfterAClickGoesToTheWidgetThatHadFocus) {
    SurfaceRig rig;
    auto* taker = new KeyTaker;
    rig.window.add(taker);
    // Lets the window lay out and show the new button before it is asked to take focus.
    QApplication::processEvents();
    taker->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(zr::test::clicked(rig.view, QPoint(108, 10)));
    ASSERT_TRUE(rig.view->hasFocus());
    // Focus that came from a press is real focus but is not reported as keyboard focus;
    // TabFocusIsKeyboardFocus checks the opposite case.
    EXPECT_FALSE(rig.view->keyboardFocus());
    QTest::keyClick(rig.view, Qt::Key_Right);  // arrows stay with the surface
    EXPECT_EQ(rig.nudges, std::vector<double>{1});
    // The key is sent to the view, not to the taker. It can only end up in typed if the view gives
    // focus back and passes the same key on, so the first letter is not lost.
    QTest::keyClick(rig.view, Qt::Key_K);
    EXPECT_TRUE(taker->hasFocus());
    EXPECT_EQ(taker->typed, QStringLiteral("k"));
}

TEST_F(SurfaceViewTest, EscapeGivesFocusBackAndWithNoneLeftClearsIt) {
    SurfaceRig rig;
    ASSERT_TRUE(zr::test::clicked(rig.view, QPoint(108, 10)));
    ASSERT_TRUE(rig.view->hasFocus());
    QTest::keyClick(rig.view, Qt::Key_Escape);
    // The test never focuses this button itself; it relies on the button holding focus once the
    // window is open.
    EXPECT_TRUE(rig.window.button->hasFocus());

    SurfaceRig lonely;
    // With no focused widget at the time of the press there is nobody to hand back to, so Escape
    // has to drop the focus instead of leaving it on the view.
    lonely.window.button->clearFocus();
    ASSERT_TRUE(zr::test::clicked(lonely.view, QPoint(108, 10)));
    ASSERT_TRUE(lonely.view->hasFocus());
    QTest::keyClick(lonely.view, Qt::Key_Escape);
    EXPECT_FALSE(lonely.view->hasFocus());
}

TEST_F(SurfaceViewTest, ASecondSurfacePassesOnTheFirstOnesHandoff) {
    SurfaceRig rig;
    auto* second = new ZRSurfaceView;
    second->setFixedSize(200, 20);
    ZRSurface surface;
    // Positions are all this surface needs, since the test looks only at who is remembered for the
    // handoff.
    surface.positions = [] { return std::vector<double>{0.5}; };
    second->setSurface(surface);
    rig.window.add(second);
    QApplication::processEvents();
    ASSERT_TRUE(zr::test::clicked(rig.view, QPoint(108, 10)));
    ASSERT_TRUE(zr::test::clicked(second, QPoint(108, 10)));
    // When the second view is pressed, focus comes from the first view. It must take over the
    // widget the first one remembered, the button, and not the first view itself, or keys would be
    // handed to another surface.
    EXPECT_EQ(second->handoff(), rig.window.button);
}

TEST_F(SurfaceViewTest, TabFocusIsKeyboardFocus) {
    SurfaceRig rig;
    rig.view->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(rig.view->keyboardFocus());
    EXPECT_TRUE(rig.view->state().focused);
}

TEST_F(SurfaceViewTest, DisabledSurfaceLetsPressesThroughAndShowsNoHover) {
    SurfaceRig rig;
    rig.view->setEnabled(false);
    // Copying the current surface and changing one field keeps the rig's callbacks; a fresh
    // ZRSurface would lose them.
    ZRSurface surface = *rig.view->machine().surface();
    surface.enabled = false;
    rig.view->setSurface(surface);
    test::hoverAt(*rig.view, QPointF(50, 10), test::freshTime());
    EXPECT_FALSE(rig.view->state().hovering);
    // The press goes to the column, at the view's centre in the coordinates of the view's parent.
    // Press and release together must count as one press below, and the position must stay at 0.5.
    QTest::mousePress(rig.window.column, Qt::LeftButton, {}, rig.view->geometry().center());
    QTest::mouseRelease(rig.window.column, Qt::LeftButton, {}, rig.view->geometry().center());
    EXPECT_EQ(rig.window.pressesBelow, 1);
    EXPECT_DOUBLE_EQ(rig.positions[0], 0.5);
}

TEST_F(SurfaceViewTest, DisablingMidPressReturnsToRestOnALaterTurn) {
    SurfaceRig rig;
    QTest::mousePress(rig.view, Qt::LeftButton, {}, QPoint(150, 10));
    ASSERT_TRUE(rig.view->state().active.has_value());
    ZRSurface surface = *rig.view->machine().surface();
    surface.enabled = false;
    rig.view->setSurface(surface);
    // Disabling does not end the press inside setSurface: the active part is still there right
    // after the call and is cleared only once the event loop has run. No release is sent, so the
    // return to rest comes from the disabling alone.
    EXPECT_TRUE(rig.view->state().active.has_value());
    QApplication::processEvents();
    EXPECT_TRUE(rig.view->state().isRest());
}

TEST_F(SurfaceViewTest, OneWheelClockForAnyNumberOfSurfacesMovingOncePerEvent) {
    SurfaceRig rig;
    SurfaceRig other;
    ASSERT_TRUE(ScrollWheelClock::isInstalled());
    const ulong first = test::freshTime();
    test::sendWheel(*rig.view, QPoint(0, 120), QPoint(), Qt::NoScrollPhase, first);
    const ulong second = first + 500;
    // Vertical and not hovered: passed on through the parents and the scroll area.
    test::sendWheel(*other.view, QPoint(0, 120), QPoint(), Qt::NoScrollPhase, second);
    // Event times are in milliseconds, the wheel clock's in seconds. If the second event were
    // counted again at each parent it passes, previous would already equal second; it must still
    // be first, 0.5 s earlier.
    EXPECT_DOUBLE_EQ(ScrollWheelClock::latest(), second / 1000.0);
    EXPECT_DOUBLE_EQ(ScrollWheelClock::previous(), first / 1000.0);
}

TEST_F(SurfaceViewTest, VerticalWheelScrollsTheAreaHorizontalAdjustsTheSurface) {
    SurfaceRig rig;
    QScrollBar* bar = rig.window.area->verticalScrollBar();
    const ulong t = test::freshTime();
    test::sendWheel(*rig.view, QPoint(0, -120), QPoint(), Qt::NoScrollPhase, t);
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(rig.nudges.empty());
    const int scrolled = bar->value();
    EXPECT_TRUE(test::sendWheel(*rig.view, QPoint(120, 0), QPoint(), Qt::NoScrollPhase, t + 1000));
    EXPECT_EQ(bar->value(), scrolled);
    // The vertical step moved only the bar and the horizontal one only the surface, so a single
    // nudge is left after both.
    EXPECT_EQ(rig.nudges.size(), 1u);
}

// Row one is captured, and each other row changes one value of it. Together they place the limits:
// 300 ms of rest is enough and 250 is not, 450 ms without a wheel is enough and 400 is not.
TEST_F(SurfaceViewTest, VerticalWheelOnlyAfterRestAndQuietWithHoverScroll) {
    struct Case {
        const char* name;
        bool hoverScroll;
        ulong rested;
        ulong quiet;
        bool captured;
    };
    for (const Case& c :
         {Case{"hover scroll, rested, quiet", true, 300, 450, true}, Case{"no hover scroll", false, 300, 450, false},
          Case{"rested too briefly", true, 250, 450, false}, Case{"wheel too recently", true, 300, 400, false}}) {
        SurfaceRig rig;
        ZRSurface surface = *rig.view->machine().surface();
        surface.hoverScroll = c.hoverScroll;
        rig.view->setSurface(surface);
        // The times below are subtracted from an unsigned value, so it has to be larger than the
        // biggest offset, 450.
        const ulong t = test::freshTime();
        // An earlier wheel elsewhere, `quiet` before.
        test::sendWheel(*rig.window.button, QPoint(0, 120), QPoint(), Qt::NoScrollPhase, t - c.quiet);
        test::hoverAt(*rig.view, QPointF(100, 10), t - c.rested);
        // Read after the earlier wheel, so that only the last event can make a difference.
        const int before = rig.window.area->verticalScrollBar()->value();
        test::sendWheel(*rig.view, QPoint(0, -120), QPoint(), Qt::NoScrollPhase, t);
        EXPECT_EQ(!rig.nudges.empty(), c.captured) << c.name;
        // The step must go to exactly one of the two: either the surface is nudged or the bar
        // moves.
        EXPECT_EQ(rig.window.area->verticalScrollBar()->value() != before, !c.captured) << c.name;
    }
}

TEST_F(SurfaceViewTest, APassedGestureReachesTheScrollAreaFromItsFirstEvent) {
    SurfaceRig rig;
    QScrollBar* bar = rig.window.area->verticalScrollBar();
    // Away from the top, so that the bar has room to move either way.
    bar->setValue(300);
    const ulong t = test::freshTime();
    // Touchpads begin with a still event; the gesture is held until it shows a direction.
    EXPECT_TRUE(test::sendWheel(*rig.view, QPoint(), QPoint(), Qt::ScrollBegin, t));
    EXPECT_EQ(bar->value(), 300);
    test::sendWheel(*rig.view, QPoint(0, -24), QPoint(0, -30), Qt::ScrollUpdate, t + 10);
    const int afterTwo = bar->value();
    test::sendWheel(*rig.view, QPoint(0, -24), QPoint(0, -30), Qt::ScrollUpdate, t + 20);
    const int afterThree = bar->value();
    test::sendWheel(*rig.view, QPoint(), QPoint(), Qt::ScrollEnd, t + 30);
    EXPECT_TRUE(rig.nudges.empty());

    // The same two events sent straight to the scroll area scroll it as far: none was lost.
    bar->setValue(300);
    QWidget* viewport = rig.window.area->viewport();
    test::sendWheel(*viewport, QPoint(), QPoint(), Qt::ScrollBegin, t + 100);
    test::sendWheel(*viewport, QPoint(0, -24), QPoint(0, -30), Qt::ScrollUpdate, t + 110);
    EXPECT_GT(afterTwo, 300);
    // The direct run repeats only the begin and the first update, so it is compared with afterTwo
    // and not with afterThree.
    EXPECT_EQ(afterTwo, bar->value());
    EXPECT_GT(afterThree, afterTwo);
}

TEST_F(SurfaceViewTest, MomentumAfterACapturedGestureNeverReachesTheArea) {
    SurfaceRig rig;
    QScrollBar* bar = rig.window.area->verticalScrollBar();
    bar->setValue(300);
    const ulong t = test::freshTime();
    test::sendWheel(*rig.view, QPoint(-40, 0), QPoint(-10, 0), Qt::ScrollBegin, t);
    // The drift of 2 down against 10 across must not take the gesture away from the surface.
    test::sendWheel(*rig.view, QPoint(-40, 0), QPoint(-10, 2), Qt::ScrollUpdate, t + 10);
    test::sendWheel(*rig.view, QPoint(), QPoint(), Qt::ScrollEnd, t + 20);
    // Stops the test here if a nudge is missing, because the next line reads the first element.
    ASSERT_EQ(rig.nudges.size(), 2u);
    EXPECT_DOUBLE_EQ(rig.nudges[0], 4);
    // Vertical movement would normally scroll the area. As momentum of a gesture the surface
    // captured, it is taken but has no effect: the bar stays at 300 and no third nudge arrives.
    EXPECT_TRUE(test::sendWheel(*rig.view, QPoint(0, -40), QPoint(0, -10), Qt::ScrollMomentum, t + 30));
    test::sendWheel(*rig.view, QPoint(), QPoint(), Qt::ScrollEnd, t + 40);
    EXPECT_EQ(bar->value(), 300);
    EXPECT_EQ(rig.nudges.size(), 2u);
}

}  // namespace
}  // namespace zr::ui::design
