// The range slider: reading bindings through steps, its label, dragging and keys that never let
// the thumbs cross, the wheel left to the panel, and what a screen reader hears.
#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "SliderFixture.h"
#include "support/WidgetProbe.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRRangeSlider.h"
#include "ui/design/ZRSurfaceView.h"

namespace zr::ui::design {
namespace {

using test::CountedValue;

// Five labels make four equal intervals, so the steps stand at 0, 0.25, 0.5, 0.75 and 1, with
// indices 0 to 4.
const QStringList five{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                       QStringLiteral("e")};

// One slider in an open window, bound to two counted values that the tests read back. The slider
// writes into these members through its bindings, so a copied rig would still have its slider
// writing to the first one.
struct RangeRig {
    test::SliderWindow window;
    CountedValue lower;
    CountedValue upper;
    ZRRangeSlider* slider;

    // The start values are set before the bindings are handed over, and the slider joins the
    // window before it opens, so it first shows with the values under test.
    RangeRig(double low, double high, QStringList labels = five, QString everything = {}) {
        lower.value = low;
        upper.value = high;
        ZRRangeSlider::Setup setup;
        setup.title = QStringLiteral("Размер");
        setup.lower = lower.binding();
        setup.upper = upper.binding();
        setup.labels = std::move(labels);
        setup.everything = std::move(everything);
        setup.help = QStringLiteral("Какие размеры");
        slider = new ZRRangeSlider(setup);
        window.add(slider);
        window.open();
    }
    ZRSurfaceView& surface() { return *slider->surfaceView(); }
    // Lets the tests aim at a thumb by its value instead of by pixels.
    QPoint at(double fraction) { return test::surfacePoint(surface(), fraction, 8); }
};

TEST(ZRRangeSlider, BindingsAreReadThroughStepsInEitherOrder) {
    // With steps a quarter apart, 0.63 × 4 = 2.52 rounds to step 3 and 0.2 × 4 = 0.8 to step 1.
    // The lower binding holds the larger value here, and the slider still reports the smaller
    // index as the low one.
    RangeRig rig(0.63, 0.2);
    EXPECT_EQ(rig.slider->lowIndex(), 1);
    EXPECT_EQ(rig.slider->highIndex(), 3);
    EXPECT_EQ(rig.slider->labelText(), QString::fromUtf8("b \u2013 d"));
}

TEST(ZRRangeSlider, LabelTexts) {
    struct Case {
        const char* name;
        QStringList labels;
        double low;
        double high;
        QString everything;
        QString text;
    };
    // The text for everything replaces the range only when both ends are reached and such a text
    // was given. Equal ends show one label without a dash. Two labels have only the steps 0 and 1,
    // so 0.4 goes to the first and 0.6 to the second; with no labels or one there is no interval
    // to divide by, and the text must still come out.
    const std::vector<Case> cases{
        {"everything", five, 0, 1, QStringLiteral("все"), QStringLiteral("все")},
        {"all without an everything text", five, 0, 1, {}, QString::fromUtf8("a \u2013 e")},
        {"one step", five, 0.5, 0.5, QStringLiteral("все"), QStringLiteral("c")},
        {"no labels", {}, 0, 1, {}, QString()},
        {"one label", {QStringLiteral("a")}, 0, 1, {}, QStringLiteral("a")},
        {"two labels", {QStringLiteral("a"), QStringLiteral("b")}, 0.4, 0.6, {}, QString::fromUtf8("a \u2013 b")},
    };
    for (const Case& c : cases) {
        RangeRig rig(c.low, c.high, c.labels, c.everything);
        EXPECT_EQ(rig.slider->labelText(), c.text) << c.name;
    }
}

TEST(ZRRangeSlider, ThumbZeroDraggedPastThumbOneStopsThere) {
    RangeRig rig(0.25, 0.5);
    // Unhindered, 0.95 would land on the last step. The upper thumb at 0.5 holds the lower one
    // there, so both ends share a step and the label shrinks to one letter.
    test::dragAcross(rig.surface(), rig.at(0.25), rig.at(0.95), 10);
    EXPECT_DOUBLE_EQ(rig.lower.value, 0.5);
    EXPECT_DOUBLE_EQ(rig.upper.value, 0.5);
    EXPECT_EQ(rig.slider->labelText(), QStringLiteral("c"));
}

TEST(ZRRangeSlider, APressBetweenStepsLandsOnTheNearest) {
    RangeRig rig(0, 1);
    // 0.3 × 4 = 1.2 rounds to step 1, which is 0.25. The lower thumb at 0 is nearer than the upper
    // at 1, so it is the one that moves.
    QTest::mousePress(&rig.surface(), Qt::LeftButton, {}, rig.at(0.3));
    QTest::mouseRelease(&rig.surface(), Qt::LeftButton, {}, rig.at(0.3));
    EXPECT_DOUBLE_EQ(rig.lower.value, 0.25);
    EXPECT_DOUBLE_EQ(rig.upper.value, 1.0);
}

TEST(ZRRangeSlider, ArrowsMoveOneStepWhateverTheModifiers) {
    for (Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::AltModifier)}) {
        // A new rig for each modifier, so every round starts from the same values and the same key
        // thumb.
        RangeRig rig(0.25, 0.5);
        rig.surface().setFocus(Qt::TabFocusReason);
        QTest::keyClick(&rig.surface(), Qt::Key_Right, modifiers);  // the key thumb starts as thumb 0
        EXPECT_DOUBLE_EQ(rig.lower.value, 0.5);
        QTest::keyClick(&rig.surface(), Qt::Key_Right, modifiers);  // cannot pass thumb 1
        EXPECT_DOUBLE_EQ(rig.lower.value, 0.5);
        EXPECT_DOUBLE_EQ(rig.upper.value, 0.5);
    }
}

TEST(ZRRangeSlider, TheWheelScrollsTheList) {
    RangeRig rig(0.25, 0.5);
    QScrollBar* bar = rig.window.area->verticalScrollBar();
    const ulong t = test::freshTime();
    // One notch down and then one sideways, since a horizontal turn must not move a thumb either.
    test::sendWheel(rig.surface(), QPoint(0, -120), QPoint(), Qt::NoScrollPhase, t);
    test::sendWheel(rig.surface(), QPoint(120, 0), QPoint(), Qt::NoScrollPhase, t + 1000);
    EXPECT_GT(bar->value(), 0);
    // Counting writes is stricter than comparing values: it would also catch a write of the same
    // number.
    EXPECT_EQ(rig.lower.writes + rig.upper.writes, 0);
}

// A reader hears the step of the thumb the arrows move, and its actions move that thumb: the
// lower one at first, the upper one once a press took it.
TEST(ZRRangeSlider, ScreenReadersHearAndMoveTheThumbTheArrowsMove) {
    RangeRig rig(0.25, 1.0);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(rig.slider);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), QAccessible::Slider);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Размер"));
    EXPECT_EQ(spoken->text(QAccessible::Value), QString::fromUtf8("b \u2013 e"));
    EXPECT_EQ(spoken->text(QAccessible::Description), QString::fromUtf8("b \u2013 e. Какие размеры"));
    QAccessibleValueInterface* value = spoken->valueInterface();
    ASSERT_NE(value, nullptr);
    // The reader works in step indices, 0 to 4 for five labels, not in the fractions the bindings
    // hold.
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 4);
    EXPECT_TRUE(spoken->state().focusable);
    // Key focus sits on the inner surface, while the accessible interface queried here belongs to
    // the slider; the focus target links the two.
    EXPECT_EQ(rig.slider->surfaceView()->focusTarget(), rig.slider);

    rig.surface().setFocus(Qt::TabFocusReason);
    EXPECT_EQ(value->currentValue().toInt(), 1);
    QTest::keyClick(&rig.surface(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(rig.lower.value, 0.5);
    EXPECT_EQ(value->currentValue().toInt(), 2);  // heard as the end that moved, not the upper "4"
    // The reader's action takes the same thumb as the arrow key did: the lower end goes from 0.5
    // back to 0.25 and the upper stays at 1.
    spoken->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(rig.lower.value, 0.25);
    EXPECT_DOUBLE_EQ(rig.upper.value, 1.0);
    EXPECT_EQ(value->currentValue().toInt(), 1);

    // A press on the upper thumb gives the keys to it, and the reader follows.
    QTest::mousePress(&rig.surface(), Qt::LeftButton, {}, rig.at(1.0));
    QTest::mouseRelease(&rig.surface(), Qt::LeftButton, {}, rig.at(1.0));
    // Everything after this assumes that the keys belong to the upper thumb, so a miss stops the
    // test here.
    ASSERT_EQ(rig.slider->keyThumb(), 1);
    EXPECT_EQ(value->currentValue().toInt(), 4);
    // Taken after the press, so that a write made by the press itself is not counted against the
    // action.
    const int writes = rig.lower.writes + rig.upper.writes;
    spoken->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(rig.lower.writes + rig.upper.writes, writes);  // already at the top
    QTest::keyClick(&rig.surface(), Qt::Key_Left);
    EXPECT_DOUBLE_EQ(rig.upper.value, 0.75);
    EXPECT_EQ(value->currentValue().toInt(), 3);
    // A step index again: 2 of 4 is written to the binding as 0.5, and only to the upper end.
    value->setCurrentValue(2);
    EXPECT_DOUBLE_EQ(rig.upper.value, 0.5);
    EXPECT_DOUBLE_EQ(rig.lower.value, 0.25);
}

// A new help reaches both tooltips and the screen reader's hint, on the same control: the pointer
// still hovers it and a drag still writes.
TEST(ZRRangeSlider, HelpChangedInPlaceReachesTooltipsAndTheScreenReader) {
    RangeRig rig(0.25, 0.75);
    // The hover has to exist before the help changes; a control that was rebuilt instead of
    // updated would have lost it.
    test::hoverAt(rig.surface(), QPointF(rig.at(0.25)), test::freshTime());
    const QString help = QStringLiteral("Какие размеры\nДвойной щелчок — все");
    rig.slider->setHelp(help);
    // Compares the help and both tooltips at once, so a failure prints all three.
    EXPECT_EQ((QStringList{rig.slider->help(), rig.slider->toolTip(), rig.surface().toolTip()}), QStringList(3, help));
    const QString hint = QAccessible::queryAccessibleInterface(rig.slider)->text(QAccessible::Description);
    // The description begins with the current range, so only its end is the help.
    EXPECT_TRUE(hint.endsWith(help)) << hint.toStdString();
    EXPECT_TRUE(rig.surface().state().hovering);
    test::dragAcross(rig.surface(), rig.at(0.25), rig.at(0.5), 6);
    EXPECT_DOUBLE_EQ(rig.lower.value, 0.5);
}

TEST(ZRRangeSlider, DoubleClickOnTheTitleResets) {
    RangeRig rig(0.25, 0.5);
    // The double click goes to the slider itself, at the middle of its title, and not to the
    // surface that holds the track. It widens the selection to the full range from 0 to 1.
    QTest::mouseDClick(rig.slider, Qt::LeftButton, {}, rig.slider->titleFrame().center().toPoint());
    EXPECT_DOUBLE_EQ(rig.lower.value, 0.0);
    EXPECT_DOUBLE_EQ(rig.upper.value, 1.0);
}

TEST(ZRRangeSlider, DotsInsideTheSelectionAreLight) {
    RangeRig rig(0.25, 0.5);
    const QImage picture = test::grabbed(*rig.slider);
    // Both samples share one height below the track's top, so only their place along the track
    // differs: 0.5 is the selection's upper end and counts as inside, 1.0 lies beyond it.
    const double y = rig.slider->trackFrame().top() + 25;
    const QColor inside = test::colorAt(picture, QPointF(rig.slider->pointOf(0.5), y));
    const QColor outside = test::colorAt(picture, QPointF(rig.slider->pointOf(1.0), y));
    // Light and opaque inside; a faint white (16 %) outside.
    const auto ink = [](const QColor& c) { return c.lightness() * c.alphaF(); };
    // White at 16 % comes to about 255 × 0.16 = 41 and opaque white to 255, so the limits of 170
    // and 100 leave room on both sides.
    EXPECT_GT(ink(inside), 170) << inside.name(QColor::HexArgb).toStdString();
    EXPECT_LT(ink(outside), 100) << outside.name(QColor::HexArgb).toStdString();
}

// Both thumbs show hover and focus; only the held one is live.
TEST(ZRRangeSlider, BothKnobsShowHoverAndFocusOnlyTheHeldOneIsLive) {
    // The preview state gives hovering, the held thumb if there is one, and focus. The expected
    // levels are in the order held, hovered, focused, so thumb 1 held under the pointer gives {1,
    // 1, 0} for the high knob and {0, 1, 0} for the low one.
    struct Case {
        const char* name;
        ZRSurfaceState state;
        ZRThumb::Levels low;
        ZRThumb::Levels high;
    };
    // All cases share one rig, because each preview replaces the one before. The last case leaves
    // thumb 0 held with both thumbs hovered, and the picture taken after the loop depends on that,
    // so a case added at the end would change what is compared.
    RangeRig rig(0.25, 0.75);
    for (const Case& c :
         {Case{"rest", {}, {0, 0, 0}, {0, 0, 0}}, Case{"hovered", {true, std::nullopt, false}, {0, 1, 0}, {0, 1, 0}},
          Case{"focused", {false, std::nullopt, true}, {0, 0, 1}, {0, 0, 1}},
          Case{"thumb 1 held", {true, 1, false}, {0, 1, 0}, {1, 1, 0}},
          Case{"thumb 0 held", {true, 0, false}, {1, 1, 0}, {0, 1, 0}}}) {
        rig.slider->setPreview(c.state);
        EXPECT_EQ(rig.slider->knobLevels(0), c.low) << c.name;
        EXPECT_EQ(rig.slider->knobLevels(1), c.high) << c.name;
    }
    // The held thumb's halo is stronger than the other's, 12 points above each centre.
    const QImage picture = test::grabbed(*rig.slider);
    const double y = rig.slider->trackFrame().top() + 10 - 12;
    const QColor held = test::colorAt(picture, QPointF(rig.slider->pointOf(0.25), y - 1));
    const QColor hovered = test::colorAt(picture, QPointF(rig.slider->pointOf(0.75), y));
    // Over black: the grab's ground is clear.
    const auto tint = [](const QColor& c) { return (c.green() - c.red()) * c.alphaF(); };
    // Green minus red is zero for white and grey, so only the coloured halo counts, and the margin
    // of 10 keeps a mere rounding difference from passing.
    EXPECT_GT(tint(held), tint(hovered) + 10)
        << held.name().toStdString() << " " << hovered.name().toStdString();
}

TEST(ZRRangeSlider, Screenshots) {
    if (test::screenshotFolder().isEmpty()) GTEST_SKIP() << "ZR_SCREENSHOTS is not set";
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    sheet.setPalette(QPalette(ZRPalette::panel()));
    auto* layout = new QVBoxLayout(&sheet);
    CountedValue a{0, 0}, b{1, 0}, c{0.2, 0}, d{0.6, 0};
    ZRRangeSlider::Setup two;
    two.title = QStringLiteral("Размер");
    two.lower = a.binding();
    two.upper = b.binding();
    two.labels = {QStringLiteral("мелкие"), QStringLiteral("крупные")};
    layout->addWidget(new ZRRangeSlider(two));
    // Starts as a copy of the two-step setup and keeps its title; the bindings and labels are
    // replaced.
    ZRRangeSlider::Setup six = two;
    six.lower = c.binding();
    six.upper = d.binding();
    six.labels = {QStringLiteral("XS"), QStringLiteral("S"),  QStringLiteral("M"),
                  QStringLiteral("L"),  QStringLiteral("XL"), QStringLiteral("XXL")};
    // Shares its bindings with the plain six-step slider, so the two differ in the picture only by
    // the preview of a hovered slider with thumb 1 held.
    auto* live = new ZRRangeSlider(six);
    live->setPreview(ZRSurfaceState{true, 1, false});
    layout->addWidget(new ZRRangeSlider(six));
    layout->addWidget(live);
    sheet.resize(300, sheet.sizeHint().height());
    // The pixel ratio in the name keeps pictures taken at different scales from overwriting each
    // other.
    test::saveScreenshot(test::grabbed(sheet), QStringLiteral("range-sliders-x%1").arg(qApp->devicePixelRatio()));
}

}  // namespace
}  // namespace zr::ui::design
