// The on/off switch: its size, where the knob sits, who may toggle it and what is spoken.
#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "support/WidgetProbe.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSwitch.h"

namespace zr::ui::design {
namespace {

using test::colorAt;
using test::grabbed;
using test::saveScreenshot;

// The three channels are far apart, so the fade of a disabled switch can be checked in each one
// separately.
const QColor backdropColor(40, 60, 200);

// Gives a control a known colour to be blended with. It becomes the control's parent and so
// deletes it, which means the control must be made with new. A 34 by 20 switch gets a 54 by 40
// backdrop with 10 pixels free on each side.
class Backdrop : public QWidget {
public:
    explicit Backdrop(QWidget* control) {
        control->setParent(this);
        control->move(10, 10);
        control->resize(control->sizeHint());
        resize(control->width() + 20, control->height() + 20);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), backdropColor); }
};

// Delivers an enter event at the widget's centre directly and at once, without moving the real
// pointer. It reaches a disabled widget too, which the hover test depends on.
void hover(QWidget& widget) {
    const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
    QEnterEvent enter(at, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &enter);
}

// The knob is near-white grey; the track, on or off, is not.
bool looksLikeKnob(const QColor& color) {
    // Brightness alone would let a light colour pass, so the channels must also lie close
    // together: (240, 240, 242) has a lowest value of 240 and a spread of 2 and passes, while a
    // cyan such as (0, 200, 220) fails on both counts.
    const int high = std::max({color.red(), color.green(), color.blue()});
    const int low = std::min({color.red(), color.green(), color.blue()});
    return low > 185 && high - low < 14;
}

// The weights add up to 1 and are applied to the stored channel values, so the result runs from 0
// to 255 and a grey of 90 gives 90.
double luminance(const QColor& color) { return 0.2126 * color.red() + 0.7152 * color.green() + 0.0722 * color.blue(); }

TEST(ZRSwitch, SizeAndKnobFollowSmall) {
    struct Case {
        bool small;
        QSize size;
        double knob;
    };
    for (const Case& c : {Case{true, {28, 16}, 12}, Case{false, {34, 20}, 16}}) {
        ZRSwitch control(c.small, QStringLiteral("Показать маску"));
        // Nothing here resizes the switch, so the size compared next is the one it takes by
        // itself.
        control.show();
        EXPECT_EQ(control.size(), c.size);
        EXPECT_EQ(control.knobDiameter(), c.knob);
    }
}

TEST(ZRSwitch, KnobSitsAtTheTrailingEndWhenOnAndTheLeadingEndWhenOff) {
    for (const bool small : {true, false}) {
        for (const bool on : {false, true}) {
            SCOPED_TRACE(std::string(small ? "small" : "normal") + (on ? " on" : " off"));
            ZRSwitch control(small, QStringLiteral("Маска"));
            control.setChecked(on);
            const QImage image = grabbed(control);
            saveScreenshot(image, QStringLiteral("switch-%1-%2").arg(small ? "small" : "normal", on ? "on" : "off"));
            const double diameter = control.knobDiameter();
            const double middle = control.height() / 2.0;
            // Knob centres with a gap of 2 at either end. The normal switch, 34 wide with a knob
            // of 16, has them at x = 10 and 24; the small one, 28 wide with a knob of 12, at 8 and
            // 20. The centre without the knob lies outside the knob's circle, so it shows bare
            // track.
            const QPointF leading(2 + diameter / 2, middle);
            const QPointF trailing(control.width() - 2 - diameter / 2, middle);
            EXPECT_TRUE(looksLikeKnob(colorAt(image, on ? trailing : leading)));
            EXPECT_FALSE(looksLikeKnob(colorAt(image, on ? leading : trailing)));
            // On, the track shows the accent's cyan; off, a dark grey.
            const QColor track = colorAt(image, on ? leading : trailing);
            if (on) {
                EXPECT_GT(track.green(), track.red() + 60);
            } else {
                EXPECT_LT(luminance(track), 90);
            }
        }
    }
}

TEST(ZRSwitch, ClickAndSpaceToggleOnlyWhenEnabled) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        ZRSwitch control(false, QStringLiteral("Маска"));
        control.setEnabled(enabled);
        control.show();
        QSignalSpy toggled(&control, &QAbstractButton::toggled);
        // Near the corner and off the knob's centre, so the click must work on the track as well.
        QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(control.isChecked(), enabled);
        control.setFocus();
        QTest::keyClick(&control, Qt::Key_Space);
        EXPECT_FALSE(control.isChecked());
        // The switch ends unchecked in both runs, so the count tells them apart: on and off again
        // gives 2 when enabled, and a disabled switch must not signal at all.
        EXPECT_EQ(toggled.count(), enabled ? 2 : 0);
        // The knob follows: off again, it is back at the leading end.
        if (enabled) {
            EXPECT_TRUE(looksLikeKnob(colorAt(grabbed(control), QPointF(2 + control.knobDiameter() / 2, 10))));
        }
    }
}

TEST(ZRSwitch, IsSpokenAsACheckBoxWithOnOffValueAndAToggleOnlyWhenEnabled) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        ZRSwitch control(true, QStringLiteral("Сравнение до и после"));
        control.setEnabled(enabled);
        control.show();
        // The same interface is read again after the toggle and after setLabel, so it has to
        // answer from the switch's present state and not from values kept at creation.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&control);
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->role(), QAccessible::CheckBox);
        EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Сравнение до и после"));
        EXPECT_EQ(spoken->text(QAccessible::Value), QStringLiteral("выключено"));
        QAccessibleActionInterface* actions = spoken->actionInterface();
        ASSERT_NE(actions, nullptr);
        EXPECT_EQ(actions->actionNames().isEmpty(), !enabled);
        // Called on the disabled switch too: leaving the action out of the list is not enough, a
        // direct request must also do nothing.
        actions->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(control.isChecked(), enabled);
        EXPECT_EQ(spoken->text(QAccessible::Value), enabled ? QStringLiteral("включено") : QStringLiteral("выключено"));
        EXPECT_EQ(bool(spoken->state().checked), enabled);
        control.setLabel(QStringLiteral("Маска"));
        EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Маска"));
    }
}

TEST(ZRSwitch, HoverBrightensOnlyAnEnabledSwitchAndDisabledIsFaded) {
    struct Case {
        bool enabled;
        bool on;
    };
    for (const Case& c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        SCOPED_TRACE(std::string(c.enabled ? "enabled" : "disabled") + (c.on ? " on" : " off"));
        auto* control = new ZRSwitch(false, QStringLiteral("Маска"));
        control->setChecked(c.on);
        Backdrop backdrop(control);
        // The track, across from the knob.
        const QPointF track = control->pos() + QPointF(c.on ? 6 : control->width() - 6, control->height() / 2.0);
        // Taken before setEnabled, while the switch is still enabled, because the faded colour is
        // worked out from it below.
        const QColor enabledRest = colorAt(grabbed(backdrop), track);
        control->setEnabled(c.enabled);
        const QColor rest = colorAt(grabbed(backdrop), track);
        hover(*control);
        // Holds for a disabled switch as well, so the equal colours below show that painting
        // ignores the hover and not that the hover never arrived.
        ASSERT_TRUE(control->isHovering());
        const QImage hovered = grabbed(backdrop);
        saveScreenshot(
            hovered, QStringLiteral("switch-%1-%2-hover").arg(c.enabled ? "enabled" : "disabled", c.on ? "on" : "off"));
        const QColor lit = colorAt(hovered, track);
        if (c.enabled) {
            EXPECT_GT(luminance(lit), luminance(rest) + 5);
        } else {
            EXPECT_EQ(lit, rest);
            // 40 % of the enabled look over what lies below.
            const auto blend = [](int below, int over) { return below + 0.4 * (over - below); };
            // For example, a green of 200 over the backdrop's 60 should come out as 60 + 0.4 * 140
            // = 116. The tolerance of 3 leaves room for rounding.
            EXPECT_NEAR(rest.red(), blend(backdropColor.red(), enabledRest.red()), 3);
            EXPECT_NEAR(rest.green(), blend(backdropColor.green(), enabledRest.green()), 3);
            EXPECT_NEAR(rest.blue(), blend(backdropColor.blue(), enabledRest.blue()), 3);
        }
    }
}

}  // namespace
}  // namespace zr::ui::design
