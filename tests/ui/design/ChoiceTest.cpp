// The two choice controls: which segments show as selected, what a click or a key writes to the
// owner, how long labels are treated, and what is spoken.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "support/WidgetProbe.h"
#include "ui/design/ZRChoice.h"
#include "ui/design/ZRChoiceSegment.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSegmented.h"
#include "ui/design/ZRSegmentedButton.h"

namespace zr::ui::design {
namespace {

using test::colorAt;
using test::grabbed;

// Each option pairs the stored value with the label on screen. The order fixes the indices the
// tests use: 0 is "soft", 1 is "medium", 2 is "strong".
const QList<ZRChoice::Option> strengths = {
    {QStringLiteral("soft"), QStringLiteral("Мягко")},
    {QStringLiteral("medium"), QStringLiteral("Средне")},
    {QStringLiteral("strong"), QStringLiteral("Сильно")},
};

// The controls are partly translucent, so the picture is laid over the panel colour before saving
// and looks as it would in place.
void shot(QWidget& widget, const QString& name) {
    // Leaves before anything is grabbed, so runs without a screenshot folder do no drawing for
    // pictures nobody keeps.
    if (test::screenshotFolder().isEmpty()) return;
    const QImage image = grabbed(widget);
    QImage onPanel(image.size(), QImage::Format_ARGB32_Premultiplied);
    // Must be set before painting. The size above is in device pixels, and only with equal ratios
    // does the grabbed picture cover the new one exactly.
    onPanel.setDevicePixelRatio(image.devicePixelRatio());
    onPanel.fill(ZRPalette::panel());
    // The painter is a temporary and ends with this statement, so the picture is finished when the
    // next line saves it.
    QPainter(&onPanel).drawImage(0, 0, image);
    // The scale becomes part of the name, so "choice-medium" at ratio 2 is saved as
    // "choice-medium@2x" and runs at different scales do not overwrite each other.
    test::saveScreenshot(onPanel, QStringLiteral("%1@%2x").arg(name).arg(image.devicePixelRatio()));
}

// A segment's fill, read 3 pt in from its leading edge, where no label is drawn: the selected
// fill is opaque white level 0.245; unselected shows only the pill's translucent dark.
bool showsSelected(const QImage& image, const QWidget& segment) {
    // The geometry is relative to the segment's parent, while the picture starts at the control's
    // corner. The two agree only while segments are direct children of the control.
    const QRect place = segment.geometry();
    const QColor color = colorAt(image, QPointF(place.left() + 3, place.top() + place.height() / 2.0));
    return color.alpha() == 255 && std::abs(color.red() - ZRPalette::controlHover().red()) <= 2;
}

// Returns the checked states in segment order and, on the way, expects each segment's pixels to
// agree with its state. Comparing the result with a list therefore tests both the model and the
// painting. One picture serves all segments.
QList<bool> shownSelection(ZRChoice& choice) {
    const QImage image = grabbed(choice);
    QList<bool> shown;
    for (const ZRChoiceSegment* segment : choice.segments()) {
        EXPECT_EQ(showsSelected(image, *segment), segment->isChecked()) << segment->text().toStdString();
        shown.append(segment->isChecked());
    }
    return shown;
}

// The same check for the other control, which offers `buttons()` in place of `segments()`.
QList<bool> shownSelection(ZRSegmented& control) {
    const QImage image = grabbed(control);
    QList<bool> shown;
    for (const ZRSegmentedButton* button : control.buttons()) {
        EXPECT_EQ(showsSelected(image, *button), button->isChecked()) << button->text().toStdString();
        shown.append(button->isChecked());
    }
    return shown;
}

// Only what is on screen can be clicked: the control is shown first.
void click(QWidget* segment) {
    segment->window()->show();
    // A fatal check in a helper leaves only the helper: the test is marked as failed but goes on
    // after the call.
    ASSERT_TRUE(zr::test::clicked(segment, segment->rect().center()));
}

TEST(ZRChoice, ClickOnTheSelectedSegmentWritesNothingAndAnotherWritesOnce) {
    ZRChoice choice(strengths, QStringLiteral("medium"));
    QSignalSpy written(&choice, &ZRChoice::selectionWritten);
    EXPECT_EQ(shownSelection(choice), (QList<bool>{false, true, false}));
    shot(choice, QStringLiteral("choice-medium"));

    // Index 1 is "medium", the value already selected, so the owner must hear nothing.
    click(choice.segments().at(1));
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(shownSelection(choice), (QList<bool>{false, true, false}));

    click(choice.segments().at(2));
    // Fatal, because the next line reads the first entry, which would not exist had nothing been
    // written.
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.at(0).at(0).toString(), QStringLiteral("strong"));
    EXPECT_EQ(choice.selection().toString(), QStringLiteral("strong"));
    EXPECT_EQ(shownSelection(choice), (QList<bool>{false, false, true}));
    shot(choice, QStringLiteral("choice-strong"));

    // The owner storing the pick and showing it back changes nothing more.
    choice.setSelection(QStringLiteral("strong"));
    EXPECT_EQ(written.size(), 1);
    // A new value set by the owner moves the selection without being written back. Otherwise an
    // owner that stores and shows each written value could loop.
    choice.setSelection(QStringLiteral("soft"));
    EXPECT_EQ(shownSelection(choice), (QList<bool>{true, false, false}));
    EXPECT_EQ(written.size(), 1);
}

TEST(ZRSegmented, EveryActivationWritesTheSelectedValueIncluded) {
    ZRSegmented control(strengths, QStringLiteral("medium"));
    QSignalSpy written(&control, &ZRSegmented::selectionWritten);
    EXPECT_EQ(shownSelection(control), (QList<bool>{false, true, false}));
    shot(control, QStringLiteral("segmented-medium"));

    click(control.buttons().at(1));
    // Unlike `ZRChoice`, this control reports a click on the selected segment too, so an owner
    // must accept the same value again.
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.at(0).at(0).toString(), QStringLiteral("medium"));

    // Space on a focused button, as real buttons take it.
    control.show();
    control.activateWindow();
    // The key must go to a button that is not selected, so that the write and the moved selection
    // can both be seen.
    control.buttons().at(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control.buttons().at(0), Qt::Key_Space);
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written.at(1).at(0).toString(), QStringLiteral("soft"));
    EXPECT_EQ(shownSelection(control), (QList<bool>{true, false, false}));
    shot(control, QStringLiteral("segmented-soft-focused"));
}

TEST(ChoiceControls, ASelectionMatchingNoOptionShowsNoneAndAClickSelects) {
    // A value no option holds is accepted as it is; the control neither falls back to the first
    // option nor writes a correction.
    ZRChoice choice(strengths, QStringLiteral("none of these"));
    ZRSegmented segmented(strengths, QStringLiteral("none of these"));
    EXPECT_EQ(shownSelection(choice), (QList<bool>{false, false, false}));
    EXPECT_EQ(shownSelection(segmented), (QList<bool>{false, false, false}));
    shot(choice, QStringLiteral("choice-none"));
    shot(segmented, QStringLiteral("segmented-none"));

    QSignalSpy choiceWritten(&choice, &ZRChoice::selectionWritten);
    QSignalSpy segmentedWritten(&segmented, &ZRSegmented::selectionWritten);
    click(choice.segments().at(0));
    click(segmented.buttons().at(2));
    // The first click works as usual from the empty state: one segment becomes selected and one
    // value is written.
    EXPECT_EQ(shownSelection(choice), (QList<bool>{true, false, false}));
    EXPECT_EQ(shownSelection(segmented), (QList<bool>{false, false, true}));
    ASSERT_EQ(choiceWritten.size(), 1);
    ASSERT_EQ(segmentedWritten.size(), 1);
    EXPECT_EQ(choiceWritten.at(0).at(0).toString(), QStringLiteral("soft"));
    EXPECT_EQ(segmentedWritten.at(0).at(0).toString(), QStringLiteral("strong"));
}

TEST(ZRChoice, OptionsWithEqualValuesAreSelectedTogether) {
    // The first and third options share the value 1. Selection goes by value and not by position,
    // so both light up.
    const QList<ZRChoice::Option> options = {
        {1, QStringLiteral("Авто")}, {2, QStringLiteral("Ручной")}, {1, QStringLiteral("По умолчанию")}};
    ZRChoice choice(options, 1);
    EXPECT_EQ(shownSelection(choice), (QList<bool>{true, false, true}));
    shot(choice, QStringLiteral("choice-equal-values"));
    QSignalSpy written(&choice, &ZRChoice::selectionWritten);
    click(choice.segments().at(2));
    // Index 2 was not the first match for the value, yet clicking it changes nothing: its value
    // equals the current selection, and that alone decides.
    EXPECT_TRUE(written.isEmpty());
}

TEST(ZRChoice, NoOptionsLeaveOnlyThePaddedBorderedBackground) {
    ZRChoice choice(QList<ZRChoice::Option>{}, 0);
    // With no segments only the padding remains, 2 points on each side: 2 + 2 = 4.
    EXPECT_EQ(choice.sizeHint(), QSize(4, 4));
    EXPECT_TRUE(choice.segments().isEmpty());
    choice.resize(choice.sizeHint());
    const QImage image = grabbed(choice);
    // Picture sizes are in device pixels: 4 points at ratio 1.5 make 6.
    EXPECT_EQ(image.width(), qRound(4 * image.devicePixelRatio()));
    // The dark pill under its faint border: translucent, darker than the border alone would be.
    const QColor middle = colorAt(image, QPointF(2, 2));
    EXPECT_GT(middle.alpha(), 0);
    EXPECT_LT(middle.red(), 60);
}

TEST(ChoiceControls, ALongLabelIsShortenedInTheChoiceButWidensTheSegmented) {
    const QString longLabel = QStringLiteral("Очень длинное название варианта обработки");
    const QList<ZRChoice::Option> options = {{1, QStringLiteral("Нет")}, {2, longLabel}};

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* choice = new ZRChoice(options, 2);
    layout->addWidget(choice);
    window.resize(160, 30);
    window.show();
    QApplication::processEvents();
    ASSERT_LE(choice->width(), 160);
    const ZRChoiceSegment* shortSegment = choice->segments().at(0);
    const ZRChoiceSegment* longSegment = choice->segments().at(1);
    // Only the long segment gives up width. The short one keeps its natural size although the row
    // as a whole is too narrow.
    EXPECT_EQ(shortSegment->width(), shortSegment->sizeHint().width());
    EXPECT_LT(longSegment->width(), longSegment->sizeHint().width());
    // `right()` of a `QRect` is the last column inside it. In a control 160 wide the segment may
    // reach column 157, which leaves 158 and 159 for the padding.
    EXPECT_LE(longSegment->geometry().right(), choice->width() - 3);
    shot(*choice, QStringLiteral("choice-long-label"));

    ZRSegmented segmented(options, 2);
    // At its natural width: a window shown without a size is kept to a share of the screen, which
    // at scale 2 is narrower than the row.
    segmented.resize(segmented.sizeHint());
    segmented.show();
    QApplication::processEvents();
    const ZRSegmentedButton* button = segmented.buttons().at(1);
    EXPECT_EQ(button->width(), button->sizeHint().width());
    // Measured in the semibold weight, as the long option is the selected one. A lighter font
    // would give a smaller width and a weaker check.
    const double advance = QFontMetricsF(ZRFont::system(12, QFont::DemiBold)).horizontalAdvance(longLabel);
    EXPECT_GE(button->width(), advance + 24);
    EXPECT_GT(segmented.width(), 160);
    shot(segmented, QStringLiteral("segmented-long-label"));
    // Squeezed to its minimum, the padding gives way: every button stays inside with its label whole.
    ASSERT_LT(segmented.minimumSizeHint().width(), segmented.sizeHint().width());
    segmented.resize(segmented.minimumSizeHint().width(), segmented.height());
    QApplication::processEvents();
    EXPECT_LE(segmented.buttons().back()->geometry().right(), segmented.width() - 1);
    // At the natural width the label has at least 24 points to spare; squeezed, it must still keep
    // 8. The label itself is never cut.
    EXPECT_GE(button->width(), advance + 8);
    for (const ZRSegmentedButton* each : segmented.buttons())
        EXPECT_GE(each->width(), each->minimumSizeHint().width());
}

TEST(ChoiceControls, SegmentsAreSpokenAsRadioButtonsSelectedWithTheChoice) {
    ZRChoice choice(strengths, QStringLiteral("soft"));
    ZRSegmented segmented(strengths, QStringLiteral("soft"));
    // Entries 0 and 1 are "soft" and "strong" of the choice, 2 and 3 the same two of the segmented
    // control. The index comparisons below depend on this order.
    const QList<QAbstractButton*> all = {choice.segments().at(0), choice.segments().at(2), segmented.buttons().at(0),
                                         segmented.buttons().at(2)};
    for (QAbstractButton* button : all) {
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->role(), QAccessible::RadioButton);
        EXPECT_EQ(spoken->text(QAccessible::Name), button->text());
        EXPECT_EQ(spoken->state().checked, button == all[0] || button == all[2]);
        EXPECT_EQ(spoken->state().selected, button == all[0] || button == all[2]);
    }
    // One control is changed by its owner and the other by a click, so both routes have to update
    // the spoken state.
    choice.setSelection(QStringLiteral("strong"));
    click(segmented.buttons().at(2));
    for (QAbstractButton* button : all) {
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(button);
        EXPECT_EQ(spoken->state().selected, button == all[1] || button == all[3]) << button->text().toStdString();
    }
    // Pressed through accessibility, a segment writes as a click does.
    QSignalSpy written(&choice, &ZRChoice::selectionWritten);
    QAccessibleInterface* soft = QAccessible::queryAccessibleInterface(all[0]);
    ASSERT_NE(soft->actionInterface(), nullptr);
    // The choice stands at "strong" by now, so pressing "soft" is a real change and must be
    // written exactly once.
    soft->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(soft->state().selected);
}

TEST(ChoiceControls, DisabledControlsWriteNothing) {
    ZRChoice choice(strengths, QStringLiteral("soft"));
    ZRSegmented segmented(strengths, QStringLiteral("soft"));
    // Only the control is disabled; Qt passes that on to its child segments, which are what gets
    // clicked.
    choice.setEnabled(false);
    segmented.setEnabled(false);
    QSignalSpy choiceWritten(&choice, &ZRChoice::selectionWritten);
    QSignalSpy segmentedWritten(&segmented, &ZRSegmented::selectionWritten);
    // Index 1 is not the selected option. A click on the selected one would write nothing in a
    // `ZRChoice` even if enabled, and the test would prove nothing.
    for (QWidget* segment :
         {static_cast<QWidget*>(choice.segments().at(1)), static_cast<QWidget*>(segmented.buttons().at(1))}) {
        segment->window()->show();
        // Sent through `QTest` directly, as the `click` helper above fails the test on a disabled
        // target.
        QTest::mouseClick(segment, Qt::LeftButton);
    }
    EXPECT_TRUE(choiceWritten.isEmpty());
    EXPECT_TRUE(segmentedWritten.isEmpty());
    shot(choice, QStringLiteral("choice-disabled"));
    shot(segmented, QStringLiteral("segmented-disabled"));
}

}  // namespace
}  // namespace zr::ui::design
