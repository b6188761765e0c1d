// The value slider as a user meets it in a scrolling panel: drags, jumps, Shift, double clicks,
// keys, the wheel, the off state, the interaction switch, what a screen reader hears, and how it
// looks (probes at computed points; pictures with ZR_SCREENSHOTS).
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "SliderFixture.h"
#include "support/EventLoop.h"
#include "support/SteppedMotion.h"
#include "support/WidgetProbe.h"
#include "ui/design/InteractiveKey.h"
#include "ui/design/InterfaceLanguage.h"
#include "ui/design/Motion.h"
#include "ui/design/SpringChange.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSlider.h"
#include "ui/design/ZRSurfaceView.h"
#include "ui/design/ZRValuePill.h"

namespace zr::ui::design {
namespace {

using test::CountedValue;
using test::SliderWindow;

// A slider in an open window, bound to a counted model. The binding captures the model's address,
// so a rig has to stay where it was built and must not be copied or moved.
struct SliderRig {
    SliderWindow window;
    CountedValue model;
    ZRSlider* slider;

    explicit SliderRig(ZRSlider::Setup setup, double value) {
        model.value = value;
        // This replaces whatever binding the caller's setup had. A test that needs its own getter
        // and setter has to build a second slider by hand.
        setup.value = model.binding();
        if (setup.title.isEmpty()) setup.title = QStringLiteral("Сила");
        slider = new ZRSlider(std::move(setup));
        window.add(slider);
        window.open();
    }
    ZRSurfaceView& surface() { return *slider->surfaceView(); }
    // The inset is 9 for a prominent slider and 8 for others. It must agree with the inset of the
    // slider's own track, or the points would miss the places the tests name.
    QPoint at(double fraction) { return test::surfacePoint(surface(), fraction, slider->setup().prominent ? 9 : 8); }
};

ZRSlider::Setup plain(double lo = 0, double hi = 1, double defaultValue = 0) {
    ZRSlider::Setup setup;
    setup.lo = lo;
    setup.hi = hi;
    setup.defaultValue = defaultValue;
    return setup;
}

TEST(ZRSlider, DragFollowsThePointerAndStickToTheDefaultNearIt) {
    SliderRig rig(plain(0, 1, 0.5), 0.2);
    test::dragAcross(rig.surface(), rig.at(0.2), rig.at(0.8), 12);
    EXPECT_NEAR(rig.model.value, 0.8, 0.006);
    // One point past the middle is a small enough part of the track to fall within the magnet, so
    // the result is the default exactly and not merely near it.
    test::dragAcross(rig.surface(), rig.at(0.8), QPointF(rig.at(0.5)) + QPointF(1, 0), 6);
    EXPECT_DOUBLE_EQ(rig.model.value, 0.5);  // within the magnet
}

TEST(ZRSlider, PressAwayJumpsWithoutMagnetThenTheDragSnaps) {
    SliderRig rig(plain(0, 1, 0.5), 0.1);
    const QPoint nearDefault = rig.at(0.5) + QPoint(1, 0);
    // The jump takes the pointer's own place, a little above 0.5. The upper limit of 0.512 shows
    // the point was close enough for a drag to have stuck, so it is the jump that ignores the
    // magnet.
    QTest::mousePress(&rig.surface(), Qt::LeftButton, {}, nearDefault);
    EXPECT_GT(rig.model.value, 0.5);
    EXPECT_LT(rig.model.value, 0.512);
    // The move is purely vertical. The place on the track stays the same, so the change to exactly
    // 0.5 can come only from the magnet that drags have and jumps lack.
    QTest::mouseMove(&rig.surface(), nearDefault + QPoint(0, 1));
    QTest::mouseRelease(&rig.surface(), Qt::LeftButton, {}, nearDefault + QPoint(0, 1));
    EXPECT_DOUBLE_EQ(rig.model.value, 0.5);
}

TEST(ZRSlider, PressOnTheThumbMovesNothing) {
    SliderRig rig(plain(), 0.37);
    // Three points off the centre is still on the thumb. Treated as a jump, this press would have
    // moved the value to the pointer and counted a write.
    QTest::mousePress(&rig.surface(), Qt::LeftButton, {}, rig.at(0.37) + QPoint(3, 0));
    QTest::mouseRelease(&rig.surface(), Qt::LeftButton, {}, rig.at(0.37) + QPoint(3, 0));
    EXPECT_EQ(rig.model.writes, 0);
}

TEST(ZRSlider, ShiftDragGivesOnlyTenths) {
    SliderRig rig(plain(), 0.0);
    std::set<double> seen;
    ZRSlider::Setup setup = plain();
    CountedValue watched;
    setup.value = {[&] { return watched.value; },
                   [&](double v) {
                       watched.value = v;
                       seen.insert(v);
                   }};
    // The rig's own slider records just the last value and a count. This one keeps the distinct
    // values written, so a single value off the tenths anywhere along the drag fails the test.
    auto* slider = new ZRSlider(setup);
    rig.window.add(slider);
    QApplication::processEvents();
    test::dragAcross(*slider->surfaceView(), test::surfacePoint(*slider->surfaceView(), 0.0, 8),
                     test::surfacePoint(*slider->surfaceView(), 1.0, 8), 60, Qt::ShiftModifier);
    ASSERT_FALSE(seen.empty());
    for (double v : seen) EXPECT_NEAR(v * 10, std::round(v * 10), 1e-9) << v;
    EXPECT_DOUBLE_EQ(watched.value, 1.0);
}

TEST(ZRSlider, ADragWritesAtMostOncePerDistinctQuantisedValue) {
    SliderRig rig(plain(0, 100, 0), 0);
    std::vector<double> written;
    ZRSlider::Setup setup = plain(0, 100, 0);
    double value = 0;
    setup.value = {[&] { return value; },
                   [&](double v) {
                       value = v;
                       written.push_back(v);
                   }};
    auto* slider = new ZRSlider(setup);
    rig.window.add(slider);
    QApplication::processEvents();
    // Far more moves than quanta crossed: most land on the value already written.
    ZRSurfaceView& surface = *slider->surfaceView();
    const QPointF from = test::surfacePoint(surface, 0.2, 8);
    // The moves are 0.05 points apart. On a track of 250 points, 20 points would be 8 units of the
    // range, or 80 quanta of 0.1, for 400 moves.
    test::dragAcross(surface, from, from + QPointF(20, 0), 400);
    ASSERT_FALSE(written.empty());
    for (std::size_t i = 1; i < written.size(); ++i) EXPECT_NE(written[i], written[i - 1]);
    const double quanta = std::abs(written.back() - written.front()) / 0.1;
    // A drag one way over n quanta can write n + 1 distinct values. The second extra one allows
    // for the division falling just short of a whole number: 7.9999 is cut to 7, yet 9 is still
    // allowed for the 8 possible values.
    EXPECT_LE(written.size(), static_cast<std::size_t>(quanta) + 2);
    EXPECT_LT(written.size(), 400u / 3);
}

TEST(ZRSlider, DoubleClickResetsAndOnTheTitleAtTheDefaultDoesNothing) {
    SliderRig rig(plain(0, 1, 0.25), 0.7);
    QTest::mouseDClick(&rig.surface(), Qt::LeftButton, {}, rig.at(0.7));
    EXPECT_DOUBLE_EQ(rig.model.value, 0.25);
    // The value now stands at the default, so a second reset has nothing to change. Comparing the
    // count of writes shows that not even the same value is written again.
    const int writes = rig.model.writes;
    QTest::mouseDClick(rig.slider, Qt::LeftButton, {}, rig.slider->titleFrame().center().toPoint());
    EXPECT_EQ(rig.model.writes, writes);
    rig.model.value = 0.9;
    // The model was changed directly, not through the slider, so refresh makes the slider read the
    // binding again before the next double click.
    rig.slider->refresh();
    QTest::mouseDClick(rig.slider, Qt::LeftButton, {}, rig.slider->titleFrame().center().toPoint());
    EXPECT_DOUBLE_EQ(rig.model.value, 0.25);
}

TEST(ZRSlider, ArrowKeysStepAHundredthAFiftiethOrATenth) {
    struct Case {
        const char* name;
        double lo;
        double hi;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double from;
        double to;
        int writes;
    };
    // On 0…1 a plain arrow moves by 0.01, with Alt by 0.002 and with Shift by 0.1. The plain step
    // does not grow with the range: on 0…100 it proposes 50.01, a tenth of the 0.1 quantum, which
    // rounds back to 50. At the top the proposal is clamped to the current value, so again nothing
    // is written.
    for (const Case& c :
         {Case{"right", 0, 1, Qt::Key_Right, {}, 0.5, 0.51, 1}, Case{"down", 0, 1, Qt::Key_Down, {}, 0.5, 0.49, 1},
          Case{"Alt", 0, 1, Qt::Key_Right, Qt::AltModifier, 0.5, 0.502, 1},
          Case{"Shift wins over Alt", 0, 1, Qt::Key_Up, Qt::ShiftModifier | Qt::AltModifier, 0.5, 0.6, 1},
          Case{"0…100 plain arrow writes nothing", 0, 100, Qt::Key_Right, {}, 50, 50, 0},
          Case{"at the top", 0, 1, Qt::Key_Right, {}, 1, 1, 0}}) {
        SliderRig rig(plain(c.lo, c.hi, 0), c.from);
        rig.surface().setFocus(Qt::TabFocusReason);
        QTest::keyClick(&rig.surface(), c.key, c.modifiers);
        EXPECT_NEAR(rig.model.value, c.to, 1e-9) << c.name;
        EXPECT_EQ(rig.model.writes, c.writes) << c.name;
    }
}

TEST(ZRSlider, HorizontalWheelNudgesVerticalScrollsThePanel) {
    SliderRig rig(plain(), 0.5);
    QScrollBar* bar = rig.window.area->verticalScrollBar();
    const ulong t = test::freshTime();
    // The slider leaves a vertical turn alone, and the event goes on to the scroll area: the
    // panel's bar moves while the model sees no write.
    test::sendWheel(rig.surface(), QPoint(0, -120), QPoint(), Qt::NoScrollPhase, t);
    EXPECT_EQ(rig.model.writes, 0);
    EXPECT_GT(bar->value(), 0);
    // One horizontal notch of 120 moves the value by the same 0.01 as a plain arrow key.
    test::sendWheel(rig.surface(), QPoint(120, 0), QPoint(), Qt::NoScrollPhase, t + 1000);
    EXPECT_NEAR(rig.model.value, 0.51, 1e-9);
}

TEST(ZRSlider, OffTextBelowAHalfHundredth) {
    ZRSlider::Setup setup = plain(0, 1, 0.5);
    setup.offText = QStringLiteral("выкл");
    setup.track = ZRTrack::temperature;
    // 0.004 is under the off limit of 0.005. The value differs from the default 0.5, yet the pill
    // must not be marked modified, because off does not count as a change.
    SliderRig rig(setup, 0.004);
    EXPECT_EQ(rig.slider->displayText(), QStringLiteral("выкл"));
    EXPECT_EQ(rig.slider->pill()->text(), QStringLiteral("выкл"));
    EXPECT_FALSE(rig.slider->pill()->isModified());
    EXPECT_TRUE(rig.slider->isOff());
    // A drag back to near the start lands exactly on the off end.
    rig.model.value = 0.3;
    rig.slider->refresh();
    // The drag ends 1.5 points right of the start, so its plain value would be slightly above
    // zero. The start attracts it, and the model gets exactly 0.
    test::dragAcross(rig.surface(), rig.at(0.3), QPointF(rig.at(0.0)) + QPointF(1.5, 0), 8);
    EXPECT_DOUBLE_EQ(rig.model.value, 0.0);
}

TEST(ZRSlider, InteractionSwitchOffDrawsButTakesNoInput) {
    SliderRig rig(plain(), 0.5);
    // The switch is set on the column, not on the slider, so this also checks that it reaches the
    // controls inside.
    setInteractive(rig.window.column, false);
    QTest::mousePress(&rig.surface(), Qt::LeftButton, {}, rig.at(0.9));
    QTest::mouseRelease(&rig.surface(), Qt::LeftButton, {}, rig.at(0.9));
    EXPECT_TRUE(rig.window.button->hasFocus());  // a press it does not take leaves focus alone
    // Focus is given by hand, since the press above did not bring it. The key then has a way in,
    // and the missing write shows that the slider refuses it.
    rig.surface().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&rig.surface(), Qt::Key_Right);
    test::sendWheel(rig.surface(), QPoint(120, 0), QPoint(), Qt::NoScrollPhase, test::freshTime());
    ASSERT_TRUE(zr::test::clicked(rig.slider->pill()));
    EXPECT_EQ(rig.model.writes, 0);
    EXPECT_FALSE(rig.slider->pill()->isEditing());
    // The slider still has to be drawn: the switch stops input, not painting.
    EXPECT_TRUE(test::hasInk(test::grabbed(*rig.slider)));
}

TEST(ZRSlider, ScreenReadersHearASliderWithValueAndActions) {
    ZRSlider::Setup setup = plain(-1, 1, 0);
    setup.title = QStringLiteral("Тепло");
    setup.help = QStringLiteral("Сдвигает баланс белого");
    // The accessibility name differs from the title on purpose, to show that it is the one spoken.
    setup.accessibilityName = QStringLiteral("Температура");
    SliderRig rig(setup, 0.35);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(rig.slider);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), QAccessible::Slider);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Температура"));
    EXPECT_EQ(spoken->text(QAccessible::Value), QStringLiteral("35"));
    // Linux's bridge drops the value's text: the description carries it before the help.
    EXPECT_EQ(spoken->text(QAccessible::Description), QStringLiteral("35. Сдвигает баланс белого"));
    // The slider is spoken as one object. Its surface and pill must not appear as further children
    // of it.
    EXPECT_EQ(spoken->childCount(), 0);
    // The bridge carries only numbers: they come in the pill's units, whole per cent.
    QAccessibleValueInterface* value = spoken->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 35);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), -100);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 100);
    EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), 1);
    // One increase is one step of 1 in spoken units, so 0.01 in the model.
    spoken->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_NEAR(rig.model.value, 0.36, 1e-9);
    EXPECT_EQ(spoken->text(QAccessible::Value), QStringLiteral("36"));
    value->setCurrentValue(std::numeric_limits<double>::quiet_NaN());
    value->setCurrentValue(std::numeric_limits<double>::infinity());
    EXPECT_NEAR(rig.model.value, 0.36, 1e-9);  // nothing that is not finite reaches the model
    // The number is in per cent, so 0.12345 is proposed. The range −1…1 has a quantum of 0.002;
    // counted from −1 the proposal is 561.7 quanta, rounds to 562 and gives 0.124. Read back, 12.4
    // is reported as the whole number 12.
    value->setCurrentValue(12.345);
    EXPECT_NEAR(rig.model.value, 0.124, 1e-9);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 12);
}

// The slider itself, the object a screen reader names, takes focus from Tab and from a press on
// its track; arrows then move it. No part of it takes focus on its own.
TEST(ZRSlider, TheNamedSliderIsTheObjectThatTakesFocus) {
    SliderRig rig(plain(), 0.5);
    // The scroll area would otherwise be a Tab stop between the button and the slider, and the
    // first Tab would land there.
    rig.window.area->setFocusPolicy(Qt::NoFocus);
    rig.window.button->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(rig.window.button, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), rig.slider);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(rig.slider);
    EXPECT_TRUE(spoken->state().focusable);
    EXPECT_TRUE(spoken->state().focused);
    EXPECT_TRUE(rig.slider->drawnState().focused);  // its ring shows: Tab brought the focus
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_NEAR(rig.model.value, 0.51, 1e-9);
    EXPECT_EQ(rig.surface().focusPolicy(), Qt::NoFocus);
    // Focus goes back to the button first, or the press could not be seen to bring it. The press
    // is on the thumb at 0.5 and so asks for no jump.
    rig.window.button->setFocus(Qt::OtherFocusReason);
    QTest::mousePress(&rig.surface(), Qt::LeftButton, {}, rig.at(0.5));
    EXPECT_EQ(QApplication::focusWidget(), rig.slider);
    QTest::mouseRelease(&rig.surface(), Qt::LeftButton, {}, rig.at(0.5));
}

// The fill between the start and the thumb carries the track's colour; off, it is grey.
TEST(ZRSlider, FillIsColouredOnAndGreyOff) {
    ZRSlider::Setup setup = plain(0, 1, 0.5);
    setup.offText = QStringLiteral("выкл");
    SliderRig rig(setup, 0.8);
    // The probe at 0.4 lies halfway between the start and the thumb at 0.8, clear of the knob and
    // of the default's tick at 0.5.
    const QPointF fillPoint(rig.slider->pointOf(0.4), rig.slider->trackFrame().center().y());
    const QColor on = test::colorAt(test::grabbed(*rig.slider), fillPoint);
    EXPECT_GT(on.green(), on.red() + 60) << on.name().toStdString();  // the accent's cyan
    rig.model.value = 0.0;
    rig.slider->refresh();
    // At value 0 no filled stretch is left to the right of the start, so the probe moves to one
    // point left of position 0. Grey shows as green and red lying less than 12 apart.
    const QPointF start(rig.slider->pointOf(0.0) - 1, rig.slider->trackFrame().center().y());
    const QColor off = test::colorAt(test::grabbed(*rig.slider), start);
    EXPECT_LT(std::abs(off.green() - off.red()), 12) << off.name().toStdString();
}

TEST(ZRSlider, DisabledSliderTakesNoPressAndNoHover) {
    SliderRig rig(plain(), 0.5);
    rig.slider->setEnabled(false);
    test::hoverAt(rig.surface(), QPointF(rig.at(0.5)), test::freshTime());
    EXPECT_FALSE(rig.surface().state().hovering);
    // The place is taken on the surface but the click is given to the column, in the column's own
    // coordinates. It has to be counted there once while the model stays untouched.
    const QPoint target = rig.surface().mapTo(rig.window.column, rig.at(0.9));
    ASSERT_TRUE(zr::test::clicked(rig.window.column, target));
    EXPECT_EQ(rig.model.writes, 0);
    EXPECT_EQ(rig.window.pressesBelow, 1);
}

// How much of the accent a grabbed pixel shows (the grab is on a transparent ground, so over
// black).
int accentTint(const QColor& colour) { return static_cast<int>((colour.green() - colour.red()) * colour.alphaF()); }

// A glide's spring (0.41 s to settle) has come well over a third of its way after 80 ms.
constexpr std::chrono::milliseconds intoAGlide{80};
// Added to the 80 ms already passed, this brings a reset's glide to 490 ms, beyond its settling
// time.
constexpr std::chrono::milliseconds wholeGlide{410};

// Each state the knob is shown in, with the eases at their ends and what a probe sees: the halo
// 12 points above the centre (beyond the ring) and the focus ring 10 points above it.
TEST(ZRSlider, KnobShowsHoverHoldAndFocusAtTheEndOfItsEases) {
    struct Case {
        const char* name;
        ZRSurfaceState state;
        ZRThumb::Levels levels;
        int haloAtLeast;
        int haloAtMost;
        bool ring;
    };
    // The levels are live, hovering and focused, in that order. In the last row focus keeps its
    // full level while the knob is held, so it is the drawing that leaves the ring out, not the
    // level. The limits of −4 to 4 allow for small colour differences where no accent is expected.
    for (const Case& c : {
             Case{"rest", {}, {0, 0, 0}, -4, 4, false},
             Case{"hovered", {true, std::nullopt, false}, {0, 1, 0}, 8, 30, false},
             Case{"held", {true, 0, false}, {1, 1, 0}, 22, 60, false},
             Case{"focused", {false, std::nullopt, true}, {0, 0, 1}, -4, 4, true},
             Case{"held with focus hides the ring", {false, 0, true}, {1, 0, 1}, 22, 60, false},
         }) {
        SliderRig rig(plain(), 0.5);
        // The preview sets the state without any input. No stepped motion is running here, so the
        // levels stand at their ends at once and can be compared exactly.
        rig.slider->setPreview(c.state);
        EXPECT_EQ(rig.slider->knobLevels(), c.levels) << c.name;
        const QImage picture = test::grabbed(*rig.slider);
        const QPointF centre(rig.slider->pointOf(0.5), rig.slider->trackFrame().center().y());
        // Held, the knob grows by 12 %: the halo's probe moves out with it.
        const double haloDistance = c.levels.live > 0 ? 13 : 12;
        const int halo = accentTint(test::colorAt(picture, centre - QPointF(0, haloDistance)));
        EXPECT_GE(halo, c.haloAtLeast) << c.name;
        EXPECT_LE(halo, c.haloAtMost) << c.name;
        const int ring = accentTint(test::colorAt(picture, centre - QPointF(0, 10)));
        if (c.ring) {
            EXPECT_GT(ring, 80) << c.name;
        } else {
            // The limit is well above zero because the halo of a held knob also tints this point;
            // a ring has to exceed 80.
            EXPECT_LT(ring, 70) << c.name;
        }
    }
}

// The fill's glow eases in with the hold and out with the release, probed just below the bar.
TEST(ZRSlider, FillGlowEasesWithTheHold) {
    using namespace std::chrono_literals;
    SliderRig rig(plain(), 0.6);
    // Position 0.3 is the middle of the fill for a value of 0.6, far from the knob, whose own halo
    // would otherwise be measured instead of the fill's glow.
    const QPointF below(rig.slider->pointOf(0.3), rig.slider->trackFrame().center().y() + 4.5);
    const auto glow = [&] { return accentTint(test::colorAt(test::grabbed(*rig.slider), below)); };
    const int rest = glow();
    EXPECT_LE(rest, 2) << "no glow at rest";

    // From here eases move only when the test advances them. It has to exist before the press, or
    // the glow would be at its end at once.
    test::SteppedMotion animations;
    const QPoint thumb = rig.at(0.6);
    QTest::mousePress(&rig.surface(), Qt::LeftButton, {}, thumb);
    animations.advance(50ms);
    const int easing = glow();
    // 200 ms after the press the ease is over, so this reading is the full glow that the halfway
    // readings are compared with.
    animations.advance(150ms);
    const int held = glow();
    // If the full glow did not stand out from rest by a clear amount, the comparisons for the
    // steps between would prove nothing, so the test stops.
    ASSERT_GT(held, rest + 6);
    EXPECT_GT(easing, rest + 1) << "the glow starts with the press";
    EXPECT_LT(easing, held - 1) << "and grows over the ease";

    QTest::mouseRelease(&rig.surface(), Qt::LeftButton, {}, thumb);
    // The fade is read at the same 50 ms as the rise and must also lie strictly between rest and
    // full, which rules out a glow that vanishes on release.
    animations.advance(50ms);
    const int fading = glow();
    EXPECT_GT(fading, rest + 1);
    EXPECT_LT(fading, held - 1);
    animations.advance(150ms);
    EXPECT_LE(glow(), rest + 1);
}

// The surface's reports drive the eases: hover, a hold, release, leaving, Tab focus.
TEST(ZRSlider, KnobFollowsTheSurfaceThroughHoverHoldAndFocus) {
    SliderRig rig(plain(), 0.5);
    ZRSurfaceView& surface = rig.surface();
    const QPoint thumb = rig.at(0.5);
    test::hoverAt(surface, QPointF(thumb), test::freshTime());
    // Motion is off in this test, so a report from the surface takes the levels to their ends
    // before the call returns and no clock has to be advanced.
    EXPECT_EQ(rig.slider->knobLevels(), (ZRThumb::Levels{0, 1, 0}));
    QTest::mousePress(&surface, Qt::LeftButton, {}, thumb);
    EXPECT_EQ(rig.slider->knobLevels().live, 1);
    EXPECT_TRUE(rig.slider->pill()->isLive());
    QTest::mouseRelease(&surface, Qt::LeftButton, {}, thumb);
    EXPECT_EQ(rig.slider->knobLevels().live, 0);
    EXPECT_FALSE(rig.slider->pill()->isLive());
    // Leaving is sent by hand, since the release ends the hold but leaves the pointer over the
    // surface.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&surface, &leave);
    EXPECT_EQ(rig.slider->knobLevels().hovering, 0);
    // The press above gave the slider focus. The button takes it back so that the next line is a
    // real change of focus, this time with Tab as its reason, which shows the ring.
    rig.window.button->setFocus(Qt::OtherFocusReason);
    surface.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(rig.slider->knobLevels(), (ZRThumb::Levels{0, 0, 1}));
    rig.window.button->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(rig.slider->knobLevels(), (ZRThumb::Levels{}));
}

// With motion on, a change eases in over time and a reversal turns back from where it stood.
TEST(ZRSlider, KnobEasesInOverTimeAndTurnsBackMidway) {
    SliderRig rig(plain(), 0.5);
    test::SteppedMotion motion;
    // Hover and focus are set together so that both eases can be caught partway at the same
    // moment.
    rig.slider->setPreview(ZRSurfaceState{true, std::nullopt, true});
    // Half of the 0.14 s eases.
    motion.advance(std::chrono::milliseconds(70));
    ASSERT_GT(rig.slider->knobLevels().hovering, 0.5);
    // These levels are kept as the place from which the reversal has to start.
    const ZRThumb::Levels midway = rig.slider->knobLevels();
    EXPECT_LT(midway.hovering, 1);
    EXPECT_GT(midway.focused, 0);
    EXPECT_LT(midway.focused, 1);
    const QPointF centre(rig.slider->pointOf(0.5), rig.slider->trackFrame().center().y());
    const QImage picture = test::grabbed(*rig.slider);
    test::saveScreenshot(picture, QStringLiteral("slider-knob-easing-in-x%1").arg(qApp->devicePixelRatio()));
    EXPECT_GT(accentTint(test::colorAt(picture, centre - QPointF(0, 12))), 0);
    rig.slider->setPreview(std::nullopt);
    QApplication::processEvents();
    // The clock has not moved since the preview was dropped. The level must still be near the
    // midway one: 0 would mean a jump to the end, and a larger value that the ease had first run
    // on.
    const double turning = rig.slider->knobLevels().hovering;
    EXPECT_GT(turning, 0);
    EXPECT_LE(turning, midway.hovering + 0.1);
    // One full ease of 140 ms is enough to return from any halfway level.
    motion.advance(std::chrono::milliseconds(140));
    EXPECT_EQ(rig.slider->knobLevels(), ZRThumb::Levels{});
}

// Gliding: the model changes at once, the drawn thumb and fill follow with a spring. A probe
// 4 points above the track's middle row sees the knob's light face only where the knob stands
// (the bar is thinner), 3 points aside of the exact spot to miss the default's tick.
bool knobDrawnAt(const QImage& picture, const ZRSlider& slider, double position) {
    const QPointF probe(slider.pointOf(position) + 3, slider.trackFrame().center().y() - 4);
    // The knob's face is light and its surroundings are dark, so one grey limit of 150 tells them
    // apart.
    return qGray(test::colorAt(picture, probe).rgb()) > 150;
}

TEST(ZRSlider, WithMotionOffAResetOrASpringChangeLandsAtOnce) {
    // The two ways of starting a glide, a reset by double click and a refresh under a spring, both
    // have to land at once when motion is off.
    for (const bool byDoubleClick : {true, false}) {
        SliderRig rig(plain(0, 1, 0.1), 0.9);
        if (byDoubleClick) {
            QTest::mouseDClick(rig.slider, Qt::LeftButton, {}, rig.slider->titleFrame().center().toPoint());
        } else {
            // The spring applies to a refresh made while this object lives, so the change and the
            // refresh stay in the same block.
            const SpringChange change(gentleSpring);
            rig.model.value = 0.1;
            rig.slider->refresh();
        }
        EXPECT_DOUBLE_EQ(rig.model.value, 0.1);
        EXPECT_FALSE(rig.slider->isGliding());
        EXPECT_DOUBLE_EQ(rig.slider->drawnPosition(), 0.1);
        const QImage picture = test::grabbed(*rig.slider);
        EXPECT_TRUE(knobDrawnAt(picture, *rig.slider, 0.1)) << byDoubleClick;
        EXPECT_FALSE(knobDrawnAt(picture, *rig.slider, 0.9)) << byDoubleClick;
    }
}

TEST(ZRSlider, ADoubleClickResetGlidesWhileTheValueAndItsTextsChangeAtOnce) {
    SliderRig rig(plain(0, 1, 0.1), 0.9);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(rig.slider);
    ASSERT_NE(spoken, nullptr);
    // Made after the rig, so that opening the window is not animated, and before the double click,
    // so that the reset is.
    test::SteppedMotion motion;
    QTest::mouseDClick(rig.slider, Qt::LeftButton, {}, rig.slider->titleFrame().center().toPoint());
    // One write, the true value everywhere but in the drawing.
    EXPECT_DOUBLE_EQ(rig.model.value, 0.1);
    EXPECT_EQ(rig.model.writes, 1);
    EXPECT_EQ(rig.slider->pill()->text(), QStringLiteral("10"));
    EXPECT_EQ(spoken->text(QAccessible::Value), QStringLiteral("10"));
    EXPECT_TRUE(rig.slider->isGliding());
    motion.advance(intoAGlide);
    const double drawn = rig.slider->drawnPosition();
    // The way from 0.9 to 0.1 is 0.8 long, and a third of it ends near 0.63. Below 0.6 the glide
    // has clearly set off; above 0.25 the knob is still clear of its goal, so the probes at 0.9
    // and 0.1 below can both find it absent.
    ASSERT_LT(drawn, 0.6);
    ASSERT_GT(drawn, 0.25);
    const QImage picture = test::grabbed(*rig.slider);
    test::saveScreenshot(picture, QStringLiteral("slider-reset-gliding-x%1").arg(qApp->devicePixelRatio()));
    EXPECT_TRUE(knobDrawnAt(picture, *rig.slider, drawn));
    EXPECT_FALSE(knobDrawnAt(picture, *rig.slider, 0.9));
    EXPECT_FALSE(knobDrawnAt(picture, *rig.slider, 0.1));
    // The fill has come with the knob: lit short of it, dark past it.
    const double y = rig.slider->trackFrame().center().y();
    // The probes lie 12 points to either side of the drawn place, beyond the knob's face, so they
    // read the bar and not the knob.
    EXPECT_GT(accentTint(test::colorAt(picture, QPointF(rig.slider->pointOf(drawn) - 12, y))), 40);
    EXPECT_LT(accentTint(test::colorAt(picture, QPointF(rig.slider->pointOf(drawn) + 12, y))), 20);
    motion.advance(wholeGlide);
    EXPECT_FALSE(rig.slider->isGliding());
    EXPECT_DOUBLE_EQ(rig.slider->drawnPosition(), 0.1);
    EXPECT_TRUE(knobDrawnAt(test::grabbed(*rig.slider), *rig.slider, 0.1));
    // The count is still 1 after the whole glide: the steps in between are drawn but not written
    // to the model.
    EXPECT_EQ(rig.model.writes, 1);
}

// Whatever moves the value during a glide ends it: the drawing stands at the new value at once.
TEST(ZRSlider, InputDuringAGlideTakesOverAtOnce) {
    struct Case {
        const char* name;
        std::function<void(SliderRig&)> act;
        double value;
    };
    // The key and the wheel give 0.11 because they step from the model's 0.1, which the reset
    // wrote at once, and not from the place where the thumb is still drawn.
    const std::vector<Case> cases{
        {"drag", [](SliderRig& rig) { test::dragAcross(rig.surface(), rig.at(0.5), rig.at(0.8), 6); }, 0.8},
        {"key",
         [](SliderRig& rig) {
             rig.surface().setFocus(Qt::TabFocusReason);
             QTest::keyClick(&rig.surface(), Qt::Key_Right);
         },
         0.11},
        {"wheel",
         [](SliderRig& rig) {
             test::sendWheel(rig.surface(), QPoint(120, 0), QPoint(), Qt::NoScrollPhase, test::freshTime());
         },
         0.11},
        {"typing",
         [](SliderRig& rig) {
             // A failed ASSERT leaves just this lambda, not the test, so the checks after act
             // still run and report as well.
             ASSERT_TRUE(zr::test::clicked(rig.slider->pill()));
             rig.slider->pill()->field()->selectAll();
             // The pill takes per cent, so 60 is 0.6, and Return hands it over.
             QTest::keyClicks(rig.slider->pill()->field(), QStringLiteral("60"));
             QTest::keyClick(rig.slider->pill()->field(), Qt::Key_Return);
         },
         0.6},
        {"the model changed elsewhere",
         [](SliderRig& rig) {
             // No SpringChange is alive here, so an ordinary refresh ends the glide instead of
             // giving it a new goal.
             rig.model.value = 0.3;
             rig.slider->refresh();
         },
         0.3},
    };
    for (const Case& c : cases) {
        SliderRig rig(plain(0, 1, 0.1), 0.9);
        test::SteppedMotion motion;
        rig.slider->reset();
        motion.advance(intoAGlide);
        // Both conditions are needed for the case to mean anything: the glide must have moved some
        // way from 0.9 and must still be running when the input comes.
        ASSERT_LT(rig.slider->drawnPosition(), 0.7) << c.name;
        ASSERT_TRUE(rig.slider->isGliding()) << c.name;
        c.act(rig);
        EXPECT_NEAR(rig.model.value, c.value, 0.006) << c.name;
        EXPECT_FALSE(rig.slider->isGliding()) << c.name;
        // The range is 0…1, so position and value are the same number and can be compared
        // directly. The tolerance of 0.006 above is for the drag, which ends on a whole point.
        EXPECT_DOUBLE_EQ(rig.slider->drawnPosition(), rig.model.value) << c.name;
        EXPECT_TRUE(knobDrawnAt(test::grabbed(*rig.slider), *rig.slider, rig.model.value)) << c.name;
    }
}

// A second change under a spring sets off from where the thumb is drawn, not from a value.
TEST(ZRSlider, AGlideRetargetedMidwaySetsOffFromWhereItIsDrawn) {
    SliderRig rig(plain(0, 1, 0.1), 0.9);
    test::SteppedMotion motion;
    rig.slider->reset();
    motion.advance(intoAGlide);
    ASSERT_LT(rig.slider->drawnPosition(), 0.6);
    // Taken before the change, while the model already holds 0.1. The new glide has to set off
    // from this number and not from 0.1 or 0.9.
    const double before = rig.slider->drawnPosition();
    {
        // The inner block ends the spring's scope straight after the refresh. A glide that has
        // been started goes on without it, as the checks below show.
        const SpringChange change(softSpring);
        rig.model.value = 0.7;
        rig.slider->refresh();
    }
    EXPECT_TRUE(rig.slider->isGliding());
    // No time has passed since the change, so the thumb must not have jumped; 0.02 leaves a little
    // room for the new spring's start.
    EXPECT_NEAR(rig.slider->drawnPosition(), before, 0.02);
    motion.advance(wholeGlide);
    EXPECT_FALSE(rig.slider->isGliding());
    EXPECT_DOUBLE_EQ(rig.slider->drawnPosition(), 0.7);
}

TEST(ZRSlider, HelpIsTheTooltipAndWhatAScreenReaderDescribes) {
    ZRSlider::Setup setup = plain();
    setup.help = QStringLiteral("Сила эффекта");
    SliderRig rig(setup, 0.5);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(rig.slider);
    ASSERT_NE(spoken, nullptr);
    // The pointer is put on the surface before the help changes, so that the check after the loop
    // can show the hover outlasting both changes.
    test::hoverAt(rig.surface(), QPointF(rig.at(0.2)), test::freshTime());
    // A text of two lines and then none at all: the second round has to clear both tooltips and
    // leave the bare value, without the full stop and space that join it to a help text.
    for (const QString& help : {QStringLiteral("Сила эффекта\nAlt — точнее"), QString()}) {
        rig.slider->setHelp(help);
        EXPECT_EQ(rig.slider->help(), help);
        EXPECT_EQ(rig.slider->toolTip(), help);
        EXPECT_EQ(rig.surface().toolTip(), help);
        EXPECT_EQ(spoken->text(QAccessible::Description), help.isEmpty() ? QStringLiteral("50") : "50. " + help);
    }
    // The same control stays: the pointer still hovers it and a drag still writes.
    EXPECT_TRUE(rig.surface().state().hovering);
    test::dragAcross(rig.surface(), rig.at(0.5), rig.at(0.7), 6);
    EXPECT_NEAR(rig.model.value, 0.7, 0.006);
}

// Pictures of every state, both languages, at the scale the program runs with.
TEST(ZRSlider, Screenshots) {
    // The test has no picture to compare with; it just writes files, so without a folder there is
    // nothing to do.
    if (test::screenshotFolder().isEmpty()) GTEST_SKIP() << "ZR_SCREENSHOTS is not set";
    for (const char* language : {"ru", "en"}) {
        const bool english = QLatin1String(language) == QLatin1String("en");
        installTranslations(english ? InterfaceLanguage::english : InterfaceLanguage::russian);
        const auto text = [english](const char* ru, const char* en) {
            return english ? QString::fromUtf8(en) : QString::fromUtf8(ru);
        };
        const QString scale = QString::number(qApp->devicePixelRatio());
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        sheet.setPalette(QPalette(ZRPalette::panel()));
        auto* layout = new QVBoxLayout(&sheet);
        // The bindings hold the address of their model. Each model has its own allocation, so it
        // stays in place when the vector grows and moves its pointers.
        std::vector<std::unique_ptr<CountedValue>> values;
        // The setup comes by value, so giving it this slider's binding leaves the caller's base
        // untouched for the next variant.
        const auto add = [&](ZRSlider::Setup setup, double value, std::optional<ZRSurfaceState> preview = {},
                             bool enabled = true) {
            values.push_back(std::make_unique<CountedValue>());
            values.back()->value = value;
            setup.value = values.back()->binding();
            auto* slider = new ZRSlider(setup);
            slider->setPreview(preview);
            slider->setEnabled(enabled);
            layout->addWidget(slider);
        };
        ZRSlider::Setup base = plain(0, 1, 0.5);
        base.title = text("Сила", "Strength");
        base.captions = ZRSlider::Captions{text("мягче", "softer"), text("сильнее", "stronger")};
        add(base, 0.7);
        add(base, 0.7, ZRSurfaceState{true, std::nullopt, false});
        add(base, 0.7, ZRSurfaceState{true, 0, false});
        add(base, 0.7, ZRSurfaceState{false, std::nullopt, true});
        add(base, 0.7, {}, false);
        ZRSlider::Setup off = base;
        off.offText = text("выкл", "off");
        add(off, 0.0);
        // The four coloured tracks share one setup of −1…1 with the fill starting at zero, so the
        // pictures differ in the track alone.
        for (ZRTrack track :
             {ZRTrack::temperature, ZRTrack::brightness, ZRTrack::skinSaturation, ZRTrack::irisSaturation}) {
            ZRSlider::Setup ramp = plain(-1, 1, 0);
            ramp.bipolar = true;
            ramp.track = track;
            ramp.title = text("Оттенок", "Tint");
            add(ramp, 0.4);
        }
        ZRSlider::Setup prominent = base;
        prominent.prominent = true;
        add(prominent, 0.3, ZRSurfaceState{true, 0, false});
        ZRSlider::Setup inlineOne = plain(0, 1, 0.5);
        inlineOne.inlineLayout = true;
        inlineOne.titleWidth = 70;
        inlineOne.title = text("Объём", "Volume");
        add(inlineOne, 0.25);
        // The sheet is not shown, so it gets its size by hand: a fixed width and the height its
        // layout asks for.
        sheet.resize(300, sheet.sizeHint().height());
        // Language and scale are part of the name, so the two rounds, and runs at different
        // scales, do not overwrite one another.
        test::saveScreenshot(test::grabbed(sheet),
                             QStringLiteral("sliders-%1-x%2").arg(QString::fromLatin1(language), scale));
    }
    // The loop ends in English and the translations are installed for the whole program, so
    // Russian is put back for whatever runs next.
    installTranslations(InterfaceLanguage::russian);
}

}  // namespace
}  // namespace zr::ui::design
