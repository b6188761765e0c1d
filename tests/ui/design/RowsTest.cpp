// Toggle rows, option rows and sections: who may flip a row, how its title is coloured, what is
// spoken, and where rows and sections put their parts.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/WidgetProbe.h"
#include "ui/design/ZRChoice.h"
#include "ui/design/ZRChoiceSegment.h"
#include "ui/design/ZROptionRow.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSection.h"
#include "ui/design/ZRSwitch.h"
#include "ui/design/ZRToggleRow.h"

namespace zr::ui::design {
namespace {

using test::colorAt;
using test::grabbed;

const QString title = QStringLiteral("Не трогать родинки");
const QString help = QStringLiteral("Родинки и веснушки остаются как есть");

// The picture on the panel colour, as it looks in the application.
void shot(QWidget& widget, const QString& name) {
    // Without a screenshot folder this does nothing, so tests can call it freely between their
    // checks.
    if (test::screenshotFolder().isEmpty()) return;
    const QImage image = grabbed(widget);
    QImage onPanel(image.size(), QImage::Format_ARGB32_Premultiplied);
    // Set before painting: both images then share one scale, and the grab fills the panel exactly
    // instead of covering only part of it at a ratio of 2.
    onPanel.setDevicePixelRatio(image.devicePixelRatio());
    onPanel.fill(ZRPalette::panel());
    // The temporary painter ends with this statement, so the image is complete before it is saved.
    QPainter(&onPanel).drawImage(0, 0, image);
    test::saveScreenshot(onPanel, QStringLiteral("%1@%2x").arg(name).arg(image.devicePixelRatio()));
}

// Sends the enter event straight to the widget, so the result does not depend on where the real
// pointer is. Delivery is synchronous, and the hover state can be read on return.
void hover(QWidget& widget) {
    const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
    QEnterEvent enter(at, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &enter);
}

void unhover(QWidget& widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
}

// The strongest text ink in a rectangle (points): glyph cores carry the colour times its
// opacity, so a brighter or more opaque title reads higher.
int strongestInk(const QImage& image, const QRectF& rect) {
    const qreal ratio = image.devicePixelRatio();
    // Points become pixels through the device ratio, the rectangle grows outward to whole pixels,
    // and the cut with the image keeps every read inside it. If nothing is left, the loops do not
    // run and the result is 0.
    const QRect pixels = QRectF(rect.topLeft() * ratio, rect.size() * ratio).toAlignedRect() & image.rect();
    int strongest = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) strongest = std::max(strongest, qRed(image.pixel(x, y)));
    }
    return strongest;
}

// A toggle row in a shown window without margins, so the row spans the window's width and
// positions can be worked out from the row alone.
struct RowInWindow {
    QWidget window;
    ZRToggleRow* row;

    explicit RowInWindow(bool on) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        row = new ZRToggleRow(title, on, help);
        layout->addWidget(row);
        window.resize(260, 40);
        window.show();
        // Lets the pending show and layout events run, so that the tests read final sizes.
        QApplication::processEvents();
    }

    // Ends 8 points before the switch, so the switch's own bright pixels never count as title ink.
    QRectF titleRect() const { return QRectF(0, 0, row->width() - row->toggle()->width() - 8, row->height()); }
    int titleInk() { return strongestInk(grabbed(*row), titleRect()); }
};

TEST(ZRToggleRow, IsTwentyTwoHighWithTheSmallSwitchAtItsEnd) {
    RowInWindow fixture(true);
    EXPECT_EQ(fixture.row->height(), 22);
    const ZRSwitch* toggle = fixture.row->toggle();
    EXPECT_TRUE(toggle->isSmall());
    // QRect::right() is the last pixel inside, x + width - 1, so equality with width - 1 means the
    // switch touches the row's edge.
    EXPECT_EQ(toggle->geometry().right(), fixture.row->width() - 1);
    // Goes through QRectF because QRect::center() rounds to whole pixels and would hide an offset
    // of half a pixel.
    EXPECT_EQ(QRectF(toggle->geometry()).center().y(), fixture.row->height() / 2.0);
}

TEST(ZRToggleRow, AClickAnywhereFlipsItAndTheSwitchFollows) {
    RowInWindow fixture(false);
    ZRToggleRow& row = *fixture.row;
    QSignalSpy clicks(&row, &QAbstractButton::clicked);
    // Spread over the row, including its last pixel at y = 21 of a height of 22, so a dead zone at
    // an edge, in the gap or over the switch would be found.
    const QPoint points[] = {
        {2, 11},                                        // the title's start
        {row.width() - row.toggle()->width() - 4, 11},  // the gap before the switch
        row.toggle()->geometry().center(),              // the switch itself
        {row.width() - 1, 21},                          // the bottom trailing corner
    };
    // Flips along with each click. After the four points it is false again, so the owner's change
    // below switches the row on.
    bool expected = false;
    for (const QPoint& point : points) {
        SCOPED_TRACE(point.x());
        ASSERT_TRUE(zr::test::clicked(&row, point));
        expected = !expected;
        EXPECT_EQ(row.isChecked(), expected);
        EXPECT_EQ(row.toggle()->isChecked(), expected);
        ASSERT_FALSE(clicks.isEmpty());
        // The signal's argument must be the state after the flip, not the one before it.
        EXPECT_EQ(clicks.takeLast().at(0).toBool(), expected);
    }
    // The owner's own change shows in the switch too.
    row.setChecked(!expected);
    EXPECT_EQ(row.toggle()->isChecked(), !expected);
}

TEST(ZRToggleRow, HoverLightsTheTitleAboveTheOnAndOffColours) {
    RowInWindow off(false);
    RowInWindow on(true);
    // Both inks are measured before any hover, as the baselines the brighter title is compared
    // with.
    const int offInk = off.titleInk();
    const int onInk = on.titleInk();
    shot(*on.row, QStringLiteral("toggle-row-on"));
    shot(*off.row, QStringLiteral("toggle-row-off"));
    hover(*on.row);
    EXPECT_TRUE(on.row->isHovering());
    const int hoverInk = on.titleInk();
    shot(*on.row, QStringLiteral("toggle-row-on-hover"));
    EXPECT_GT(onInk, offInk);
    EXPECT_GT(hoverInk, onInk);
    unhover(*on.row);
    EXPECT_FALSE(on.row->isHovering());
    // Exact equality: once the pointer has left, no trace of the hover colour may remain.
    EXPECT_EQ(on.titleInk(), onInk);
}

TEST(ZRToggleRow, DisabledIgnoresClicksNeverLightsUpAndKeepsItsOnOffColours) {
    RowInWindow on(true);
    RowInWindow off(false);
    // Measured while the rows are still enabled; the end of the test compares the disabled titles
    // with these same values, so disabling must not dim them.
    const int onInk = on.titleInk();
    const int offInk = off.titleInk();
    for (RowInWindow* fixture : {&on, &off}) {
        ZRToggleRow& row = *fixture->row;
        const bool before = row.isChecked();
        row.setEnabled(false);
        QSignalSpy clicks(&row, &QAbstractButton::clicked);
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(4, 11));
        // A click on the switch is tried as well, because it must not flip by itself while the row
        // stays as it was.
        QTest::mouseClick(&row, Qt::LeftButton, {}, row.toggle()->geometry().center());
        EXPECT_EQ(row.isChecked(), before);
        EXPECT_EQ(row.toggle()->isChecked(), before);
        EXPECT_TRUE(clicks.isEmpty());
        // Even an enter event delivered directly must not light a disabled row.
        hover(row);
        EXPECT_FALSE(row.isHovering());
    }
    EXPECT_EQ(on.titleInk(), onInk);
    EXPECT_EQ(off.titleInk(), offInk);
    shot(*on.row, QStringLiteral("toggle-row-on-disabled"));
    shot(*off.row, QStringLiteral("toggle-row-off-disabled"));
}

TEST(ZRToggleRow, SpokenAsACheckBoxWithItsOnOffValue) {
    RowInWindow fixture(false);
    ZRToggleRow& row = *fixture.row;
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&row);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), QAccessible::CheckBox);
    EXPECT_EQ(spoken->text(QAccessible::Name), title);
    // The description joins the on or off word and the help, so a change to either wording or to
    // the separator shows here.
    EXPECT_EQ(spoken->text(QAccessible::Description), "выключено. " + help);
    // The inner switch is not offered as an element of its own, so a reader meets one check box
    // and not two.
    EXPECT_EQ(spoken->childCount(), 0);
    EXPECT_EQ(spoken->text(QAccessible::Value), QStringLiteral("выключено"));
    EXPECT_FALSE(spoken->state().checked);

    ASSERT_TRUE(zr::test::clicked(&row, QPoint(4, 11)));
    // The same interface object is asked again after the click, so it has to read the row's
    // present state and not one stored when it was created.
    EXPECT_EQ(spoken->text(QAccessible::Value), QStringLiteral("включено"));
    EXPECT_TRUE(spoken->state().checked);

    QAccessibleActionInterface* actions = spoken->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_FALSE(actions->actionNames().isEmpty());
    // The first action offered must flip the row just as a click does.
    actions->doAction(actions->actionNames().first());
    EXPECT_FALSE(row.isChecked());
    EXPECT_EQ(spoken->text(QAccessible::Value), QStringLiteral("выключено"));

    row.setEnabled(false);
    EXPECT_TRUE(actions->actionNames().isEmpty());
    EXPECT_TRUE(spoken->state().disabled);
    // The action is called although it is no longer listed. The row was left unchecked above, so
    // staying unchecked shows that the call was ignored.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(row.isChecked());
}

TEST(ZRToggleRow, ALongTitleIsShortenedBeforeTheSwitch) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Three copies of the title are far too long for a window 120 wide, which forces the row to
    // shorten it.
    auto* row = new ZRToggleRow(title + title + title, true, help);
    layout->addWidget(row);
    window.resize(120, 40);
    window.show();
    QApplication::processEvents();
    // If the long title had stretched the row, it would not need shortening and the ink checks
    // below would prove nothing.
    ASSERT_LE(row->width(), 120);
    const QImage image = grabbed(*row);
    shot(*row, QStringLiteral("toggle-row-long-title"));
    // No title ink reaches into the gap before the switch.
    const double gapStart = row->width() - row->toggle()->width() - 8;
    // Looks at 6 of the gap's 8 points, leaving one free on either side so that soft glyph edges
    // and the switch's rim do not count.
    EXPECT_EQ(strongestInk(image, QRectF(gapStart + 1, 0, 6, row->height())), 0);
    // Guards the check before it: an empty gap would also result from a title that was not drawn
    // at all.
    EXPECT_GT(strongestInk(image, QRectF(0, 0, gapStart, row->height())), 0);
}

TEST(ZROptionRow, IsTwentyFourHighWithTheChoiceAtItsEndAndPassesPicksOn) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The option values are 1 and 2 while their positions are 0 and 1, so a mix-up of value and
    // index would show in the signal checked below.
    const QList<ZRChoice::Option> options = {{1, QStringLiteral("Мягко")}, {2, QStringLiteral("Сильно")}};
    auto* row = new ZROptionRow(QStringLiteral("Сила"), options, 1, help);
    layout->addWidget(row);
    window.resize(280, 40);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(row->height(), 24);
    EXPECT_EQ(row->toolTip(), help);
    const QRect choice = row->choice()->geometry();
    EXPECT_EQ(choice.right(), row->width() - 1);
    // The choice keeps its preferred size; spare width goes to the title and does not stretch the
    // segments.
    EXPECT_EQ(choice.size(), row->choice()->sizeHint());
    // An odd height cannot be centred exactly in 24 whole pixels, hence the tolerance of half a
    // pixel.
    EXPECT_NEAR(QRectF(choice).center().y(), row->height() / 2.0, 0.5);
    shot(*row, QStringLiteral("option-row"));

    QSignalSpy written(row, &ZROptionRow::selectionWritten);
    ZRChoiceSegment* strong = row->choice()->segments().at(1);
    ASSERT_TRUE(zr::test::clicked(strong, strong->rect().center()));
    // One click gives one signal. It carries the option's value 2, not the segment's index 1.
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.at(0).at(0).toInt(), 2);
}

TEST(ZRSection, CapitalCaptionAboveTheContent) {
    auto* content = new QWidget;
    content->setMinimumSize(100, 30);
    ZRSection section(QStringLiteral("Кожа и тон"), content);
    // Takes the section's own preferred height and at least 200 points of width, so the caption
    // has room.
    section.resize(section.sizeHint().expandedTo(QSize(200, 0)));
    section.show();
    QApplication::processEvents();
    // The capitals are for display only; the accessible name below keeps the spelling as given,
    // which a reader pronounces as ordinary words.
    EXPECT_EQ(section.caption(), QStringLiteral("КОЖА И ТОН"));
    // A group named by its caption to screen readers, its content inside.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&section);
    EXPECT_EQ(spoken->role(), QAccessible::Grouping);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Кожа и тон"));
    EXPECT_EQ(spoken->childCount(), 1);
    // The content's top divides the picture: the caption lies above contentTop - 10 and the gap
    // below that line. The limit of 116 on the caption's ink comes from 0.45 × 255 = 114.75 with a
    // little room for rounding.
    const int contentTop = content->geometry().top();
    EXPECT_GE(contentTop, 10);
    const QImage image = grabbed(section);
    shot(section, QStringLiteral("section"));
    // The caption's ink lies above the 10 pt gap; the gap itself stays empty.
    EXPECT_GT(strongestInk(image, QRectF(0, 0, section.width(), contentTop - 10)), 0);
    EXPECT_EQ(strongestInk(image, QRectF(0, contentTop - 9.5, section.width(), 9)), 0);
    // White level 0.45 at most: the caption is a quiet grey.
    EXPECT_LE(strongestInk(image, QRectF(0, 0, section.width(), contentTop - 10)), 116);
}

}  // namespace
}  // namespace zr::ui::design
