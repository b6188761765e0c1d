// The value pill: what the field starts with, how typing ends (Return, Escape, focus loss) and
// where keyboard focus goes afterwards, through a real slider.
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "SliderFixture.h"
#include "support/SteppedMotion.h"
#include "support/WidgetProbe.h"
#include "ui/design/Motion.h"
#include "ui/design/NumberText.h"
#include "ui/design/ZRSlider.h"
#include "ui/design/ZRSurfaceView.h"
#include "ui/design/ZRValuePill.h"

namespace zr::ui::design {
namespace {

using test::CountedValue;

// Types text key by key, signs outside ASCII too.
void type(QWidget* field, const QString& text) {
    // The character travels as the event's text with an unknown key code, so signs such as "−"
    // need no key of their own. sendEvent returns once the field has handled the event.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

// A slider in an open window, bound to a model that counts the writes made through its binding.
// The tests reach the pill through the slider, so commits take the same path as in use.
struct PillRig {
    test::SliderWindow window;
    CountedValue model;
    ZRSlider* slider;

    PillRig(double lo, double hi, double value, std::function<QString(double)> display = {}) {
        // Set directly, not through the binding, so the starting value does not count as a write.
        model.value = value;
        ZRSlider::Setup setup;
        setup.title = QStringLiteral("Сила");
        setup.lo = lo;
        setup.hi = hi;
        setup.value = model.binding();
        setup.display = std::move(display);
        slider = new ZRSlider(setup);
        window.add(slider);
        window.open();
    }
    ZRValuePill& pill() { return *slider->pill(); }
    // Clicks the pill and waits for its field to take focus.
    void startTyping() {
        // A failed ASSERT leaves just this helper, not the test that called it; tests that need
        // the field open check isEditing themselves or fail on what follows.
        ASSERT_TRUE(zr::test::clicked(&pill()));
        QApplication::processEvents();
    }
    void settle() {
        // Several rounds, so that events posted while one round is handled get their turn too.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

TEST(ZRValuePill, StartingTextKeepsOnlyDigitsSignsAndSeparators) {
    struct Case {
        const char* shown;
        const char* draft;
    };
    // "−12,5 %" keeps its minus and comma and loses the space and the percent sign; a word such as
    // "выкл" leaves an empty field.
    for (const Case& c : {Case{"35%", "35"}, Case{"+12", "+12"}, Case{"\u221212,5 %", "\u221212,5"}, Case{"выкл", ""},
                          Case{"1.5x", "1.5"}}) {
        EXPECT_EQ(ZRValuePill::startingDraft(QString::fromUtf8(c.shown)), QString::fromUtf8(c.draft)) << c.shown;
    }
    PillRig rig(0, 1, 0.35, [](double v) { return percentText(v); });
    rig.startTyping();
    ASSERT_TRUE(rig.pill().isEditing());
    EXPECT_EQ(rig.pill().field()->text(), QStringLiteral("35"));
    EXPECT_TRUE(rig.pill().field()->hasFocus());
}

TEST(ZRValuePill, ReturnCommitsTypedTextThroughTheSlider) {
    struct Case {
        double lo;
        double hi;
        const char* typed;
        double value;
        int writes;
    };
    // −12,5 reads as −0.125, which lies halfway between two steps of −1…1 (a step is 0.002):
    // the step further from the lower bound is taken.
    for (const Case& c : {Case{-1, 1, "\u221212,5", -0.124, 1}, Case{-1, 1, "\u221212,4", -0.124, 1},
                          Case{0, 1, "250", 1.0, 1}, Case{0, 1, "abc", 0.4, 0}, Case{0, 1, "40", 0.4, 0}}) {
        PillRig rig(c.lo, c.hi, 0.4);
        rig.startTyping();
        // The typed text must replace the starting "40". If it were added, typing 40 would read as
        // 4040 and write the upper bound instead of nothing.
        type(rig.pill().field(), QString::fromUtf8(c.typed));
        QTest::keyClick(rig.pill().field(), Qt::Key_Return);
        rig.settle();
        EXPECT_FALSE(rig.pill().isEditing()) << c.typed;
        // From −1, −0.125 is 437.5 steps away; 438 steps give −0.124. "250" reads as 2.5 and is
        // clamped to 1. "abc" is no number and "40" is the value already held, so neither writes.
        EXPECT_NEAR(rig.model.value, c.value, 1e-12) << c.typed;
        EXPECT_EQ(rig.model.writes, c.writes) << c.typed;
        EXPECT_TRUE(rig.window.button->hasFocus()) << c.typed;  // back where it was
    }
}

TEST(ZRValuePill, EscapeDiscardsAndGivesFocusBack) {
    PillRig rig(0, 1, 0.4);
    rig.startTyping();
    type(rig.pill().field(), QStringLiteral("90"));
    QTest::keyClick(rig.pill().field(), Qt::Key_Escape);
    rig.settle();
    EXPECT_FALSE(rig.pill().isEditing());
    // The count matters more than the value here: writing the old value back would also be wrong.
    EXPECT_EQ(rig.model.writes, 0);
    EXPECT_TRUE(rig.window.button->hasFocus());
}

TEST(ZRValuePill, LosingFocusCommitsExactlyOnce) {
    PillRig rig(0, 1, 0.4);
    rig.startTyping();
    type(rig.pill().field(), QStringLiteral("70"));
    // Moving focus away must commit 70 as 0.7 without Return.
    rig.window.button->setFocus(Qt::MouseFocusReason);
    rig.settle();
    EXPECT_FALSE(rig.pill().isEditing());
    EXPECT_NEAR(rig.model.value, 0.7, 1e-12);
    // The model is changed behind the pill and focus moves twice more. A commit left over from the
    // first edit would write 0.7 again and raise the count to 2.
    rig.model.value = 0.2;
    rig.slider->refresh();
    rig.window.area->setFocus();
    rig.window.button->setFocus();
    rig.settle();
    EXPECT_EQ(rig.model.writes, 1);
}

TEST(ZRValuePill, FocusReturnsToTheSurfaceThatHadIt) {
    PillRig rig(0, 1, 0.4);
    // Focus starts on the slider's own surface, so giving it back to the window's button would
    // fail. The pill has to return it to whichever widget had it.
    rig.slider->surfaceView()->setFocus(Qt::TabFocusReason);
    rig.startTyping();
    QTest::keyClick(rig.pill().field(), Qt::Key_Return);
    rig.settle();
    EXPECT_TRUE(rig.slider->surfaceView()->hasFocus());
}

TEST(ZRValuePill, DisabledPillDoesNotOpen) {
    PillRig rig(0, 1, 0.4);
    rig.slider->setEnabled(false);
    QTest::mouseClick(&rig.pill(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(rig.pill().isEditing());
}

// The pointer over the pill, or gone from it.
void pointerOver(ZRValuePill& pill, bool over) {
    if (over) {
        // The event needs the same point in pill, window and screen coordinates. Sending it by
        // hand keeps the test independent of the real pointer.
        const QPointF at(2, 2);
        QEnterEvent enter(at, pill.mapTo(pill.window(), at), pill.mapToGlobal(at));
        QApplication::sendEvent(&pill, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&pill, &leave);
    }
}

// The pill's fill beside its text, inside the border, over black (the grab's ground is clear).
QColor pillFill(ZRValuePill& pill) {
    // 3.5 from the left at mid-height lies beside the text, so the number shown does not affect
    // the sample.
    const QColor seen = test::colorAt(test::grabbed(pill), QPointF(3.5, pill.height() / 2.0));
    const double a = seen.alphaF();
    return QColor::fromRgbF(float(seen.redF() * a), float(seen.greenF() * a), float(seen.blueF() * a));
}

// Zero for a grey and larger as the tint grows, so a neutral lightening leaves it nearly
// unchanged. Green 90 over red 40 gives 50.
int cyanOf(const QColor& colour) { return colour.green() - colour.red(); }

TEST(ZRValuePill, ColoursFollowLiveAndHoverAtTheEndsOfTheirEase) {
    struct Case {
        const char* name;
        bool live;
        bool over;
        bool enabled;
        double liveLevel;
        double hoverLevel;
    };
    // An untouched pill gives the resting colour the cases are measured against.
    PillRig reference(0, 1, 0.4);
    const QColor rest = pillFill(reference.pill());
    for (const Case& c : {Case{"rest", false, false, true, 0, 0}, Case{"hovered", false, true, true, 0, 1},
                          Case{"live", true, false, true, 1, 0}, Case{"live and hovered", true, true, true, 1, 1},
                          Case{"hovered while disabled", false, true, false, 0, 0}}) {
        PillRig rig(0, 1, 0.4);
        rig.pill().setEnabled(c.enabled);
        rig.pill().setLive(c.live);
        pointerOver(rig.pill(), c.over);
        // Read at once and compared exactly: without a SteppedMotion, the levels are expected to
        // stand at 0 or 1 already.
        EXPECT_EQ(rig.pill().liveLevel(), c.liveLevel) << c.name;
        EXPECT_EQ(rig.pill().hoverLevel(), c.hoverLevel) << c.name;
        const QColor fill = pillFill(rig.pill());
        // Live is judged first, so the case with both states is checked for its tint alone. Hover
        // by itself must lighten the fill by more than 3 and leave the tint within 2. The disabled
        // case has its levels checked but not its colour.
        if (c.liveLevel == 1) {
            EXPECT_GT(cyanOf(fill), cyanOf(rest) + 12) << c.name << fill.name().toStdString();
        } else if (c.hoverLevel == 1) {
            EXPECT_GT(fill.lightness(), rest.lightness() + 3) << c.name << fill.name().toStdString();
            EXPECT_LE(std::abs(cyanOf(fill) - cyanOf(rest)), 2) << c.name;
        } else if (c.enabled) {
            EXPECT_EQ(fill, rest) << c.name << fill.name().toStdString();
        }
    }
    // The pointer leaving a disabled pill and the pill coming back on: still no hover.
    PillRig rig(0, 1, 0.4);
    // The pointer enters and does not leave: disabling takes the hover level to 0, and enabling
    // brings it back to 1.
    pointerOver(rig.pill(), true);
    rig.pill().setEnabled(false);
    EXPECT_EQ(rig.pill().hoverLevel(), 0);
    rig.pill().setEnabled(true);
    EXPECT_EQ(rig.pill().hoverLevel(), 1);
}

TEST(ZRValuePill, LiveColourEasesInOverTime) {
    PillRig rig(0, 1, 0.4);
    // Both end colours are measured before the stepped clock exists, while changes land at once.
    // From `motion` on, the ease moves as the test advances it.
    const int rest = cyanOf(pillFill(rig.pill()));
    rig.pill().setLive(true);
    const int live = cyanOf(pillFill(rig.pill()));
    rig.pill().setLive(false);
    test::SteppedMotion motion;
    rig.pill().setLive(true);
    // Half the 0.12 s ease: an ease-out stands past half way.
    motion.advance(std::chrono::milliseconds(60));
    EXPECT_GT(rig.pill().liveLevel(), 0.5);
    EXPECT_LT(rig.pill().liveLevel(), 1);
    const int midway = cyanOf(pillFill(rig.pill()));
    EXPECT_GT(midway, rest) << rest << " " << midway << " " << live;
    EXPECT_LT(midway, live) << rest << " " << midway << " " << live;
    // Together with the first 60 ms this makes the full 0.12 s, so the level must be exactly 1.
    motion.advance(std::chrono::milliseconds(60));
    EXPECT_EQ(rig.pill().liveLevel(), 1);
}

TEST(ZRValuePill, TypingHidesTheNumberOnADarkFieldWithAnAccentBorder) {
    PillRig rig(0, 1, 0.4);
    rig.startTyping();
    type(rig.pill().field(), QStringLiteral("5"));
    const QImage picture = test::grabbed(rig.pill());
    // The pixel ratio is part of the name, so runs at different scales do not share a picture
    // name.
    test::saveScreenshot(picture, QStringLiteral("pill-typing-x%1").arg(qApp->devicePixelRatio()));
    // The middle of the top edge, half a unit down, falls on the border and clear of the rounded
    // ends.
    const QColor edge = test::colorAt(picture, QPointF(rig.pill().width() / 2.0, 0.5));
    EXPECT_GT(edge.green(), edge.red() + 40) << edge.name().toStdString();
}

}  // namespace
}  // namespace zr::ui::design
