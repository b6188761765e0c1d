// The value pill: what the field starts with, how typing ends (Return, Escape, focus loss) and
// where keyboard focus goes afterwards, through a real slider.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "SliderFixture.h"
#include "support/WidgetProbe.h"
#include "ui/design/NumberText.h"
#include "ui/design/ZRSlider.h"
#include "ui/design/ZRSurfaceView.h"
#include "ui/design/ZRValuePill.h"

namespace zr::ui::design {
namespace {

using test::CountedValue;

// Types text key by key, signs outside ASCII too.
void type(QWidget* field, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

struct PillRig {
    test::SliderWindow window;
    CountedValue model;
    ZRSlider* slider;

    PillRig(double lo, double hi, double value, std::function<QString(double)> display = {}) {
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
        QTest::mouseClick(&pill(), Qt::LeftButton);
        QApplication::processEvents();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

TEST(ZRValuePill, StartingTextKeepsOnlyDigitsSignsAndSeparators) {
    struct Case {
        const char* shown;
        const char* draft;
    };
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
        type(rig.pill().field(), QString::fromUtf8(c.typed));
        QTest::keyClick(rig.pill().field(), Qt::Key_Return);
        rig.settle();
        EXPECT_FALSE(rig.pill().isEditing()) << c.typed;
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
    EXPECT_EQ(rig.model.writes, 0);
    EXPECT_TRUE(rig.window.button->hasFocus());
}

TEST(ZRValuePill, LosingFocusCommitsExactlyOnce) {
    PillRig rig(0, 1, 0.4);
    rig.startTyping();
    type(rig.pill().field(), QStringLiteral("70"));
    rig.window.button->setFocus(Qt::MouseFocusReason);
    rig.settle();
    EXPECT_FALSE(rig.pill().isEditing());
    EXPECT_NEAR(rig.model.value, 0.7, 1e-12);
    rig.model.value = 0.2;
    rig.slider->refresh();
    rig.window.area->setFocus();
    rig.window.button->setFocus();
    rig.settle();
    EXPECT_EQ(rig.model.writes, 1);
}

TEST(ZRValuePill, FocusReturnsToTheSurfaceThatHadIt) {
    PillRig rig(0, 1, 0.4);
    rig.slider->surfaceView()->setFocus(Qt::TabFocusReason);
    rig.startTyping();
    QTest::keyClick(rig.pill().field(), Qt::Key_Return);
    rig.settle();
    EXPECT_TRUE(rig.slider->surfaceView()->hasFocus());
}

TEST(ZRValuePill, DisabledPillDoesNotOpen) {
    PillRig rig(0, 1, 0.4);
    rig.slider->setEnabled(false);
    rig.startTyping();
    EXPECT_FALSE(rig.pill().isEditing());
}

TEST(ZRValuePill, TypingHidesTheNumberOnADarkFieldWithAnAccentBorder) {
    PillRig rig(0, 1, 0.4);
    rig.startTyping();
    type(rig.pill().field(), QStringLiteral("5"));
    const QImage picture = test::grabbed(rig.pill());
    test::saveScreenshot(picture, QStringLiteral("pill-typing-x%1").arg(qApp->devicePixelRatio()));
    const QColor edge = test::colorAt(picture, QPointF(rig.pill().width() / 2.0, 0.5));
    EXPECT_GT(edge.green(), edge.red() + 40) << edge.name().toStdString();
}

}  // namespace
}  // namespace zr::ui::design
