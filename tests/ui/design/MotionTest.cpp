// Motions move on the control clock: a stepped clock stands a fade exactly where it is stepped
// to, a reversal takes the share of the time left, nothing ticks at rest, and a new control clock
// takes motions over where they stood.
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/SteppedMotion.h"
#include "ui/design/Motion.h"
#include "ui/design/ZRBanner.h"
#include "ui/design/ZRSpinner.h"

namespace zr::ui::design {
namespace {

using std::chrono::milliseconds;

// Declared before the motion in each test, so it is destroyed after it and the motion's pointer to
// the widget stays valid.
struct ShownOwner {
    QWidget widget;
    ShownOwner() {
        widget.resize(20, 20);
        widget.show();
    }
};

TEST(MotionTest, AFadeStandsExactlyWhereTheClockIs) {
    test::SteppedMotion motion;
    ShownOwner owner;
    // With linear easing the value is simply elapsed time over 200 ms, which is what makes the
    // exact fractions below possible.
    ZRMotion fade(&owner.widget, milliseconds(200), QEasingCurve(QEasingCurve::Linear));
    QSignalSpy finished(&fade, &ZRMotion::finished);
    fade.moveTo(1);
    struct Step {
        int to;  // ms since the start
        double value;
        int finishedCount;
    };
    // At 50 ms the value is 50 / 200 = 0.25 and at 199 ms it is 0.995, still unfinished. finished
    // comes once, at 200 ms, and the step to 400 ms must not emit it again.
    for (const Step& step :
         {Step{0, 0, 0}, Step{50, 0.25, 0}, Step{100, 0.5, 0}, Step{199, 0.995, 0}, Step{200, 1, 1}, Step{400, 1, 1}}) {
        SCOPED_TRACE(step.to);
        // The table holds absolute times while advance takes a distance, so the clock's present
        // time is subtracted; the first step advances by nothing.
        motion.advance(milliseconds(step.to) - motion.clock().now());
        EXPECT_DOUBLE_EQ(fade.value(), step.value);
        EXPECT_EQ(finished.count(), step.finishedCount);
    }
}

// Half of the way is left when the fade turns at 100 ms, so the return takes 100 ms rather than
// the full 200: 0.5 at the turn, 0.25 after 50 ms and 0 after another 50.
TEST(MotionTest, AReversalTakesOnlyTheShareOfTheWayLeftAndNothingTicksAtRest) {
    test::SteppedMotion motion;
    ShownOwner owner;
    ZRMotion fade(&owner.widget, milliseconds(200), QEasingCurve(QEasingCurve::Linear));
    fade.moveTo(1);
    motion.advance(milliseconds(100));
    fade.moveTo(0);
    // Reversing must not make the value jump; it starts back from where it stood.
    EXPECT_DOUBLE_EQ(fade.value(), 0.5);
    motion.advance(milliseconds(50));
    EXPECT_DOUBLE_EQ(fade.value(), 0.25);
    motion.advance(milliseconds(50));
    EXPECT_DOUBLE_EQ(fade.value(), 0);
    EXPECT_EQ(motion.clock().activeTimerCount(), 0) << "a frame timer left running at rest";
}

TEST(MotionTest, ANewControlClockTakesAMotionOverWhereItStood) {
    test::SteppedMotion motion;
    ShownOwner owner;
    ZRMotion fade(&owner.widget, milliseconds(200), QEasingCurve(QEasingCurve::Linear));
    fade.moveTo(1);
    motion.advance(milliseconds(100));
    test::SteppedClock other;
    // The second clock already stands at 5000 ms. A fade that kept its old start time and compared
    // it with this clock would jump to its end; it has to carry over its progress and need only
    // the remaining 100 ms.
    other.advance(milliseconds(5000));
    setControlClock(&other);
    EXPECT_DOUBLE_EQ(fade.value(), 0.5);
    EXPECT_EQ(motion.clock().activeTimerCount(), 0) << "the frames stayed on the old clock";
    other.advance(milliseconds(100));
    EXPECT_DOUBLE_EQ(fade.value(), 1);
    // The second clock is a local destroyed before the fade and the stepped motion, so the control
    // clock has to point back to the first one before the scope ends.
    setControlClock(&motion.clock());
}

TEST(MotionTest, TheSpinnerTurnsWithTheClockOnlyWhileShown) {
    test::SteppedMotion motion;
    ZRSpinner spinner(Qt::white, 16);
    // The turn object is found as a child of the spinner, so the test can read its phase and count
    // its changes directly.
    SpinnerTurn* turn = spinner.findChild<SpinnerTurn*>();
    ASSERT_NE(turn, nullptr);
    QSignalSpy steps(turn, &SpinnerTurn::changed);
    spinner.show();
    motion.advance(SpinnerTurn::period / 2);
    EXPECT_DOUBLE_EQ(turn->phase(), 0.5);
    EXPECT_GT(steps.count(), 0);
    motion.advance(SpinnerTurn::period / 4);
    EXPECT_DOUBLE_EQ(turn->phase(), 0.75);
    spinner.hide();
    const int stepsWhenHidden = steps.count();
    // Half a period more would carry a running spinner past a full turn, from 0.75 to 0.25, so an
    // unchanged phase shows that hiding really stopped it.
    motion.advance(SpinnerTurn::period / 2);
    EXPECT_DOUBLE_EQ(turn->phase(), 0.75);
    EXPECT_EQ(steps.count(), stepsWhenHidden);
    EXPECT_EQ(motion.clock().activeTimerCount(), 0);
}

// Makes the two slide methods callable from a test, with a full height of 40 that the expectations
// below rely on.
class ShownBanner : public ZRBanner {
public:
    explicit ShownBanner(QWidget* parent) : ZRBanner(40, {0.3, 0.3}, parent) {}
    using ZRBanner::conceal;
    using ZRBanner::reveal;
};

TEST(MotionTest, ABannerSlidesInOnTheClockAndRestsWithoutAnEffect) {
    test::SteppedMotion motion;
    ShownOwner owner;
    // The parent widget owns the banner and deletes it, so the test never does.
    auto* banner = new ShownBanner(&owner.widget);
    banner->reveal();
    EXPECT_EQ(banner->height(), 0);
    EXPECT_NE(banner->graphicsEffect(), nullptr);
    motion.advance(milliseconds(110));
    EXPECT_GT(banner->height(), 20) << "an ease-out is past half way at half its time";
    EXPECT_LT(banner->height(), 40);
    // The second 110 ms brings the slide to 220 ms, by which time the height is full and the
    // graphics effect is taken off again.
    motion.advance(milliseconds(110));
    EXPECT_EQ(banner->height(), 40);
    EXPECT_EQ(banner->graphicsEffect(), nullptr);
    // Concealed mid-slide, it comes back whole and at rest.
    banner->reveal();
    motion.advance(milliseconds(50));
    banner->conceal();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(banner->graphicsEffect(), nullptr);
    EXPECT_EQ(motion.clock().activeTimerCount(), 0);
}

}  // namespace
}  // namespace zr::ui::design
