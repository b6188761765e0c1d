// The interaction surface's decisions fed with event values: presses, drags, clicks, keys,
// focus and the wheel policy, without widgets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/design/ZRSurfaceMachine.h"

namespace zr::ui::design {
namespace {

using Machine = ZRSurfaceMachine;
using Phase = Machine::Phase;

// One call of the surface's move callback as the recorder saw it. The modifiers are not kept, so a
// test can check which thumb moved, where to and by what kind of move, but not which keys were
// held.
struct MoveCall {
    int index;
    double fraction;
    ZRMove move;
};

// A surface that records what the machine asks of it; 200 points wide, inset 8 (length 184).
struct Recorder {
    // Plays the caller's model. The machine reads it through the positions callback and the move
    // callback writes it back, so a later drag sees where the earlier one left the thumb. Tests
    // with two thumbs replace it before the first press.
    std::vector<double> positions{0.5};
    std::vector<MoveCall> moves;
    std::vector<std::pair<int, double>> nudges;
    int resets = 0;
    int clicks = 0;
    std::vector<ZRSurfaceState> states;

    // The callbacks capture this recorder by pointer, so it has to stay in place and outlive their
    // use. The tests declare it before the machine, which is therefore destroyed first. A test
    // that needs another setting, such as enabled or hoverScroll, changes the returned surface
    // before handing it over.
    ZRSurface surface(ZRSurfaceKind kind = ZRSurfaceKind::track(8)) {
        ZRSurface s;
        s.kind = kind;
        s.positions = [this] { return positions; };
        s.move = [this](int i, double f, ZRMove m, ZRModifiers) {
            moves.push_back({i, f, m});
            // An index past the last thumb is still logged but writes nothing, so a wrong index
            // shows up in a test's expectation rather than as a write beyond the vector.
            if (i < static_cast<int>(positions.size())) positions[i] = f;
        };
        s.nudge = [this](int i, double d) { nudges.emplace_back(i, d); };
        s.reset = [this] { ++resets; };
        s.click = [this](QPointF, QSizeF) { ++clicks; };
        s.changed = [this](const ZRSurfaceState& st) { states.push_back(st); };
        return s;
    }
};

// The width is the two insets and the track between them: 8 + 184 + 8 = 200.
const QSizeF viewSize(200, 20);
constexpr double inset = 8;
constexpr double length = 184;

// Gives the x at which a thumb of this fraction is centred: 0 is at 8, 0.5 at 100 and 1 at 192.
// The middle comes out exact in doubles, which the drag threshold cases rely on.
double xOf(double fraction) { return inset + fraction * length; }

// The window position is the local one shifted by a fixed amount, so a change of x is the same
// distance in both and a drag means the same whichever of them is measured.
Machine::Pointer at(double x, ZRModifiers modifiers = {}, int clicks = 1, double time = 0) {
    return {.local = QPointF(x, 10),
            .window = QPointF(x + 100, 50),
            .modifiers = modifiers,
            .clickCount = clicks,
            .time = time};
}

// The thumb sits at x = 100 and its reach is the inset plus 2 points, the edge included: 110 still
// counts as on it, while 110.5 jumps to (110.5 − 8) / 184, about 0.557. Alt suppresses the jump
// however far away the press lands. In each case the press takes hold of the thumb, moved or not.
TEST(ZRSurfaceMachine, PressOnTheThumbOrWithAltMovesNothingElsewhereJumps) {
    struct Case {
        std::string name;
        double x;
        ZRModifiers modifiers;
        bool jumps;
    };
    const std::vector<Case> cases{
        {"on the thumb", xOf(0.5), {}, false},
        {"at the thumb's edge", xOf(0.5) + inset + 2, {}, false},
        {"just beyond the thumb", xOf(0.5) + inset + 2.5, {}, true},
        {"away with Alt", xOf(0.1), {.alt = true}, false},
        {"away", xOf(0.1), {}, true},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        Machine machine;
        machine.setSurface(recorder.surface());
        machine.press(at(c.x, c.modifiers), viewSize);
        // Has to be an ASSERT, since the checks below read the first move and must not run on an
        // empty vector.
        ASSERT_EQ(recorder.moves.size(), c.jumps ? 1u : 0u) << c.name;
        if (c.jumps) {
            EXPECT_EQ(recorder.moves[0].move, ZRMove::jump) << c.name;
            EXPECT_NEAR(recorder.moves[0].fraction, (c.x - inset) / length, 1e-12) << c.name;
        }
        EXPECT_EQ(machine.state().active, 0) << c.name;
    }
}

// With thumbs at 0.2 and 0.8 the border lies at 0.5: a press at 0.4 is 0.2 from the lower thumb
// and 0.4 from the upper, so the lower takes it, and the tie at 0.5 goes to index 0.
TEST(ZRSurfaceMachine, NearestThumbTakesThePressAndTheLowerWinsATie) {
    struct Case {
        std::vector<double> positions;
        double fraction;
        int taken;
    };
    for (const Case& c :
         {Case{{0.2, 0.8}, 0.4, 0}, Case{{0.2, 0.8}, 0.6, 1}, Case{{0.2, 0.8}, 0.5, 0}, Case{{0.2, 0.8}, 1.0, 1}}) {
        Recorder recorder;
        recorder.positions = c.positions;
        Machine machine;
        machine.setSurface(recorder.surface());
        machine.press(at(xOf(c.fraction)), viewSize);
        EXPECT_EQ(machine.activeIndex(), c.taken) << c.fraction;
        // The press also picks the thumb that later arrow keys will move, not just the one being
        // dragged.
        EXPECT_EQ(machine.keyIndex(), c.taken) << c.fraction;
    }
}

// With both thumbs at x = 100 distance cannot choose between them. A press on them leaves the
// choice to the drag's direction. A press beside them settles it by side, and those two cases drag
// the opposite way on purpose: pressed at 44.8 and dragged right, the lower thumb still moves.
TEST(ZRSurfaceMachine, CoincidingThumbsSplitByPressSideAndDragDirection) {
    struct Case {
        std::string name;
        double pressX;
        double dragBy;
        int moved;
    };
    const double shared = xOf(0.5);
    const std::vector<Case> cases{
        {"on them, dragged left", shared, -20, 0},
        {"on them, dragged right", shared, 20, 1},
        {"far left of them", xOf(0.2), 5, 0},
        {"far right of them", xOf(0.8), -5, 1},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        recorder.positions = {0.5, 0.5};
        Machine machine;
        machine.setSurface(recorder.surface());
        machine.press(at(c.pressX), viewSize);
        machine.drag(at(c.pressX + c.dragBy), viewSize);
        ASSERT_FALSE(recorder.moves.empty()) << c.name;
        // The last move is the one to check, because a press away from the thumbs can log a jump
        // before the drag.
        EXPECT_EQ(recorder.moves.back().index, c.moved) << c.name;
        EXPECT_EQ(recorder.moves.back().move, ZRMove::drag) << c.name;
    }
}

// Each kind is tried just below its threshold and exactly on it, which shows that the threshold
// itself already drags. The press lands on the thumb, so it causes no jump and a recorded move can
// come only from the drag.
TEST(ZRSurfaceMachine, DragThresholdsDecideBetweenClickAndDrag) {
    struct Case {
        std::string name;
        ZRSurfaceKind kind;
        double by;
        bool drags;
    };
    const std::vector<Case> cases{
        {"track below half a point", ZRSurfaceKind::track(8), 0.4, false},
        {"track at half a point", ZRSurfaceKind::track(8), 0.5, true},
        {"dial below two points", ZRSurfaceKind::dial(100), 1.9, false},
        {"dial at two points", ZRSurfaceKind::dial(100), 2.0, true},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        Machine machine;
        machine.setSurface(recorder.surface(c.kind));
        machine.press(at(xOf(0.5)), viewSize);
        machine.drag(at(xOf(0.5) + c.by), viewSize);
        EXPECT_EQ(!recorder.moves.empty(), c.drags) << c.name;
        // Without a drag the release is a click, delivered later.
        EXPECT_EQ(machine.release(at(xOf(0.5) + c.by)), !c.drags) << c.name;
    }
}

// Full speed maps 184 points to the whole range, so 18.4 points add 0.1, and with Alt 46 points
// add 0.25 / 5 = 0.05. Each change of Alt has to start a new anchor at the current value. Measured
// from the press instead, pressing Alt would pull 0.6 back to 0.52, and releasing it would throw
// 0.65 forward to 0.5 + 64.4 / 184 = 0.85.
TEST(ZRSurfaceMachine, AltMidDragReanchorsWithoutAJump) {
    Recorder recorder;
    Machine machine;
    machine.setSurface(recorder.surface());
    const double x0 = xOf(0.5);
    machine.press(at(x0), viewSize);
    machine.drag(at(x0 + 18.4), viewSize);  // +0.1
    EXPECT_NEAR(recorder.positions[0], 0.6, 1e-9);
    machine.drag(at(x0 + 18.4, {.alt = true}), viewSize);  // Alt pressed: no jump
    EXPECT_NEAR(recorder.positions[0], 0.6, 1e-9);
    machine.drag(at(x0 + 18.4 + 46, {.alt = true}), viewSize);  // 0.25 of the length at a fifth
    EXPECT_NEAR(recorder.positions[0], 0.65, 1e-9);
    machine.drag(at(x0 + 18.4 + 46, {}), viewSize);  // Alt released: no jump
    EXPECT_NEAR(recorder.positions[0], 0.65, 1e-9);
    machine.drag(at(x0 + 18.4 + 46 + 18.4, {}), viewSize);  // full speed again
    EXPECT_NEAR(recorder.positions[0], 0.75, 1e-9);
}

// The first release returns true to announce a click. The second press carries a click count of 2
// and resets, and its release returns false, so the caller has no second click to deliver.
TEST(ZRSurfaceMachine, DoubleClickResetsOnceAndIsNoClick) {
    Recorder recorder;
    Machine machine;
    machine.setSurface(recorder.surface());
    machine.press(at(xOf(0.5)), viewSize);
    EXPECT_TRUE(machine.release(at(xOf(0.5))));
    machine.press(at(xOf(0.5), {}, 2), viewSize);
    EXPECT_FALSE(machine.release(at(xOf(0.5), {}, 2)));
    EXPECT_EQ(recorder.resets, 1);
    EXPECT_FALSE(machine.state().active.has_value());
}

// A plain arrow steps by 1, Alt makes it a fifth and Shift ten times as much. Shift wins when both
// are held: the step is 10, not 2.
TEST(ZRSurfaceMachine, ArrowsNudgeTheLastPressedThumb) {
    struct Case {
        Machine::Key key;
        ZRModifiers modifiers;
        double delta;
    };
    const std::vector<Case> cases{
        {Machine::Key::right, {}, 1},
        {Machine::Key::up, {}, 1},
        {Machine::Key::left, {}, -1},
        {Machine::Key::down, {}, -1},
        {Machine::Key::right, {.alt = true}, 0.2},
        {Machine::Key::left, {.shift = true}, -10},
        {Machine::Key::right, {.shift = true, .alt = true}, 10},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        // Two thumbs, so that index 1 in the nudge proves that the press at 0.8 chose it and that
        // the choice outlasts the release.
        recorder.positions = {0.2, 0.8};
        Machine machine;
        machine.setSurface(recorder.surface());
        machine.press(at(xOf(0.8)), viewSize);
        machine.release(at(xOf(0.8)));
        EXPECT_EQ(machine.key(c.key, c.modifiers), Machine::KeyOutcome::handled);
        ASSERT_EQ(recorder.nudges.size(), 1u);
        EXPECT_EQ(recorder.nudges[0].first, 1);
        EXPECT_DOUBLE_EQ(recorder.nudges[0].second, c.delta);
        EXPECT_TRUE(machine.state().focused);
    }
}

// The outcome tells the caller what to do with the key. Control turns even an arrow into a
// hand-off, so the modifier is weighed before the direction.
TEST(ZRSurfaceMachine, KeysItDoesNotHandleGoElsewhere) {
    Recorder recorder;
    Machine machine;
    machine.setSurface(recorder.surface());
    EXPECT_EQ(machine.key(Machine::Key::other, {}), Machine::KeyOutcome::handOff);
    EXPECT_EQ(machine.key(Machine::Key::right, {.control = true}), Machine::KeyOutcome::handOff);
    EXPECT_EQ(machine.key(Machine::Key::escape, {}), Machine::KeyOutcome::giveFocusBack);
    EXPECT_EQ(machine.key(Machine::Key::tab, {}), Machine::KeyOutcome::defaultHandling);
    EXPECT_TRUE(recorder.nudges.empty());
    ZRSurface disabled = recorder.surface();
    disabled.enabled = false;
    machine.setSurface(disabled);
    // The same arrow would nudge an enabled surface; disabling it leaves the key to the default
    // handling.
    EXPECT_EQ(machine.key(Machine::Key::right, {}), Machine::KeyOutcome::defaultHandling);
}

// The argument of focusIn says whether the focus came from the keyboard, and the reported state
// follows it. The focusOut in between makes the second focusIn a fresh arrival.
TEST(ZRSurfaceMachine, KeyboardFocusOnlyFromTheKeyboard) {
    Recorder recorder;
    Machine machine;
    machine.setSurface(recorder.surface());
    machine.focusIn(false);
    EXPECT_FALSE(machine.keyboardFocus());
    EXPECT_FALSE(machine.state().focused);
    machine.focusOut();
    machine.focusIn(true);
    EXPECT_TRUE(machine.keyboardFocus());
    EXPECT_TRUE(machine.state().focused);
    machine.focusOut();
    EXPECT_FALSE(machine.keyboardFocus());
    EXPECT_FALSE(machine.state().focused);
}

TEST(ZRSurfaceMachine, HoverLeaveAndDisabledStates) {
    Recorder recorder;
    Machine machine;
    machine.setSurface(recorder.surface());
    machine.enter(at(xOf(0.1)));
    EXPECT_TRUE(machine.state().hovering);
    machine.press(at(xOf(0.5)), viewSize);
    machine.leave();  // a held thumb stays held
    EXPECT_FALSE(machine.state().hovering);
    EXPECT_EQ(machine.state().active, 0);

    ZRSurface disabled = recorder.surface();
    disabled.enabled = false;
    // A true result tells the caller that an interaction is still open. The machine returns to
    // rest through the cancelInteraction call that follows.
    EXPECT_TRUE(machine.setSurface(disabled));  // not at rest: cancel later
    machine.cancelInteraction();
    EXPECT_TRUE(machine.state().isRest());
    machine.enter(at(xOf(0.1)));
    EXPECT_FALSE(machine.state().hovering);
    const std::size_t moves = recorder.moves.size();
    // At 0.9 the press is well away from the thumb, where an enabled surface would jump, so an
    // unchanged count shows that the press was ignored.
    machine.press(at(xOf(0.9)), viewSize);
    EXPECT_EQ(recorder.moves.size(), moves);
}

// With a surface set, leaving keeps a held thumb active. Once the surface is gone, leaving clears
// the hold as well, and the old surface's callback is not told.
TEST(ZRSurfaceMachine, LeavingWithoutASurfaceClearsWithoutCallback) {
    Recorder recorder;
    Machine machine;
    machine.setSurface(recorder.surface());
    machine.enter(at(10));
    machine.press(at(xOf(0.5)), viewSize);
    const std::size_t reports = recorder.states.size();
    machine.setSurface(std::nullopt);
    machine.leave();
    EXPECT_TRUE(machine.state().isRest());
    EXPECT_EQ(recorder.states.size(), reports);
}

// Entering reports the hover once. Moving from 12 to 40 changes no part of the state, so the
// pointer's position alone causes no report.
TEST(ZRSurfaceMachine, StateIsReportedOnlyWhenItChanges) {
    Recorder recorder;
    Machine machine;
    machine.setSurface(recorder.surface());
    machine.enter(at(10));
    machine.hover(at(12));
    machine.hover(at(40));
    EXPECT_EQ(recorder.states.size(), 1u);
}

// Wheel events of a test: phase-less lines or phased points.
Machine::Wheel lines(double dy, double time, double previous, double dx = 0) {
    Machine::Wheel wheel;
    wheel.dx = dx;
    wheel.dy = dy;
    wheel.time = time;
    wheel.previousWheelTime = previous;
    return wheel;
}
// Takes dx before dy, whereas the line helper takes dy first and dx last, so the two are swapped
// in the call below.
Machine::Wheel gesture(Phase phase, double dx, double dy, double time, double previous) {
    Machine::Wheel wheel = lines(dy, time, previous, dx);
    wheel.precise = true;
    wheel.phase = phase;
    return wheel;
}

struct WheelCase {
    std::string name;
    bool hoverScroll;
    double restedFor;  // the pointer stood still this long before the wheel
    double quietFor;   // no wheel anywhere this long before the wheel
    double dx;
    double dy;
    bool captured;
};

TEST(ZRSurfaceMachine, PhaseLessWheelCaptureTable) {
    const std::vector<WheelCase> cases{
        {"horizontal always", false, 0, 0, 1, 0, true},
        {"vertical without hover scroll", false, 5, 5, 0, 1, false},
        {"vertical rested and quiet", true, 0.3, 0.45, 0, 1, true},
        {"vertical not rested", true, 0.29, 5, 0, 1, false},
        {"vertical after recent wheel", true, 5, 0.44, 0, 1, false},
    };
    for (const WheelCase& c : cases) {
        Recorder recorder;
        Machine machine;
        ZRSurface surface = recorder.surface();
        surface.hoverScroll = c.hoverScroll;
        machine.setSurface(surface);
        const double t = 100;
        // The time of entering is when the pointer last moved, so it sets how long the pointer has
        // rested when the wheel arrives at t.
        machine.enter(at(xOf(0.5), {}, 1, t - c.restedFor));
        const Machine::WheelOutcome outcome = machine.wheel(lines(c.dy, t, t - c.quietFor, c.dx));
        EXPECT_EQ(!outcome.pass, c.captured) << c.name;
        // Holding the event back is not enough: a captured wheel must also nudge, and a passed one
        // must not.
        EXPECT_EQ(!recorder.nudges.empty(), c.captured) << c.name;
    }
}

// The second event comes 0.3 s after the first and inherits its capture, though a vertical wheel
// alone would pass. The third comes 0.36 s after the second, so it is judged afresh.
TEST(ZRSurfaceMachine, PhaseLessBurstsKeepTheirDecisionForThreeTenthsOfASecond) {
    Recorder recorder;
    Machine machine;
    machine.setSurface(recorder.surface());
    machine.enter(at(xOf(0.5), {}, 1, 0));
    EXPECT_FALSE(machine.wheel(lines(0, 10.0, 5, 1)).pass);  // horizontal: captured
    EXPECT_FALSE(machine.wheel(lines(1, 10.3, 10.0)).pass);  // same burst, though vertical
    EXPECT_TRUE(machine.wheel(lines(1, 10.66, 10.3)).pass);  // a new burst: vertical passes
    EXPECT_EQ(recorder.nudges.size(), 2u);
    EXPECT_DOUBLE_EQ(recorder.nudges[0].second, 1);
}

// An event without movement has no direction to decide by, so the caller is told to hold it. The
// first movement decides for the whole gesture, and from then on events pass directly until the
// end returns the machine to idle.
TEST(ZRSurfaceMachine, APassedGestureIsReplayedFromItsFirstEvent) {
    Recorder recorder;
    Machine machine;
    machine.setSurface(recorder.surface());
    machine.enter(at(xOf(0.5), {}, 1, 0));
    Machine::WheelOutcome first = machine.wheel(gesture(Phase::began, 0, 0, 10, 1));
    EXPECT_TRUE(first.hold);
    EXPECT_FALSE(first.pass);
    Machine::WheelOutcome second = machine.wheel(gesture(Phase::changed, 0, 0, 10.01, 10));
    EXPECT_TRUE(second.hold);
    EXPECT_EQ(machine.heldCount(), 2);
    // Vertical, no hover scroll: passed, the held events and this one replayed in order.
    Machine::WheelOutcome third = machine.wheel(gesture(Phase::changed, 0, -4, 10.02, 10.01));
    EXPECT_TRUE(third.hold);
    EXPECT_TRUE(third.replay);
    EXPECT_EQ(machine.scroll(), Machine::Scroll::passing);
    EXPECT_TRUE(machine.wheel(gesture(Phase::changed, 0, -4, 10.03, 10.02)).pass);
    EXPECT_TRUE(machine.wheel(gesture(Phase::ended, 0, 0, 10.04, 10.03)).pass);
    EXPECT_EQ(machine.scroll(), Machine::Scroll::idle);
    EXPECT_TRUE(recorder.nudges.empty());
}

// Here the held event is replayed and the ending event passes by itself. In the test above the
// deciding event is held too and goes out with the replay.
TEST(ZRSurfaceMachine, AnUndecidedGestureThatEndsIsReplayedThenPassed) {
    Recorder recorder;
    Machine machine;
    machine.setSurface(recorder.surface());
    machine.wheel(gesture(Phase::began, 0, 0, 10, 1));
    const Machine::WheelOutcome end = machine.wheel(gesture(Phase::ended, 0, 0, 10.1, 10));
    EXPECT_TRUE(end.replay);
    EXPECT_TRUE(end.pass);
    EXPECT_FALSE(end.hold);
}

// A horizontal first event decides at once, so nothing is held. The capture then covers the
// vertical change, the end of the gesture and the momentum after it.
TEST(ZRSurfaceMachine, ACapturedGestureSwallowsItsMomentum) {
    Recorder recorder;
    Machine machine;
    machine.setSurface(recorder.surface());
    const Machine::WheelOutcome begin = machine.wheel(gesture(Phase::began, -5, 0, 10, 1));
    EXPECT_TRUE(begin.dropHeld);
    EXPECT_FALSE(begin.hold);
    EXPECT_EQ(machine.scroll(), Machine::Scroll::capturing);
    ASSERT_EQ(recorder.nudges.size(), 1u);
    EXPECT_DOUBLE_EQ(recorder.nudges[0].second, 2);                               // −(−5) / 2.5
    EXPECT_FALSE(machine.wheel(gesture(Phase::changed, 0, -3, 10.01, 10)).pass);  // stays captured
    EXPECT_FALSE(machine.wheel(gesture(Phase::ended, 0, 0, 10.02, 10.01)).pass);
    Machine::Wheel momentum = gesture(Phase::none, -5, 0, 10.03, 10.02);
    momentum.momentum = Phase::changed;
    EXPECT_FALSE(machine.wheel(momentum).pass);
    // The event that ends the momentum is still swallowed, and it also closes the capture.
    momentum.momentum = Phase::ended;
    EXPECT_FALSE(machine.wheel(momentum).pass);
    momentum.momentum = Phase::changed;  // a later momentum is no longer swallowed
    EXPECT_TRUE(machine.wheel(momentum).pass);
    // Two nudges fit the first event and the vertical change; momentum that nudged as well would
    // raise the count.
    EXPECT_EQ(recorder.nudges.size(), 2u);
}

// The wheels are horizontal, which is captured without hover scroll, so only the amount is tested.
// Alt takes a fifth of 2 lines, giving 0.4. The small one is in points: 0.2 / 2.5 is 0.08 in size,
// under a tenth, so no nudge is sent yet.
TEST(ZRSurfaceMachine, WheelAmountsFollowDirectionFineModeAndResidue) {
    struct Case {
        std::string name;
        Machine::Wheel wheel;
        double nudge;  // 0: none yet
    };
    Machine::Wheel inverted = lines(0, 10, 1, 1);
    inverted.inverted = true;
    Machine::Wheel fine = lines(0, 10, 1, 2);
    fine.modifiers.alt = true;
    Machine::Wheel small = gesture(Phase::none, 0.2, 0, 10, 1);
    const std::vector<Case> cases{
        {"line right", lines(0, 10, 1, 1), 1},
        {"inverted", inverted, -1},
        {"fine", fine, 0.4},
        {"below a tenth waits", small, 0},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        Machine machine;
        machine.setSurface(recorder.surface());
        machine.wheel(c.wheel);
        if (c.nudge == 0) {
            EXPECT_TRUE(recorder.nudges.empty()) << c.name;
        } else {
            ASSERT_EQ(recorder.nudges.size(), 1u) << c.name;
            EXPECT_NEAR(recorder.nudges[0].second, c.nudge, 1e-12) << c.name;
        }
    }
}

// Both events are horizontal and would be captured elsewhere. With scrolling off even the start of
// a gesture passes at once.
TEST(ZRSurfaceMachine, NoScrollingSurfacePassesEverything) {
    Recorder recorder;
    Machine machine;
    ZRSurface surface = recorder.surface();
    surface.scrolls = false;
    machine.setSurface(surface);
    EXPECT_TRUE(machine.wheel(lines(0, 10, 1, 3)).pass);
    EXPECT_TRUE(machine.wheel(gesture(Phase::began, -5, 0, 11, 10)).pass);
    EXPECT_TRUE(recorder.nudges.empty());
}

}  // namespace
}  // namespace zr::ui::design
