/*
 * Drives one gallery row as a live widget and checks what it shows, emits and reports to
 * accessibility for a given state. The tests hand the row a whole state through setState, add
 * hovering, clicks or accessible actions where needed, and read the result back from the row's
 * accessors, its child widgets, its accessible interface or a grabbed image. The fixture shows the
 * row at a fixed size and gives it a menu builder that counts its calls, so a test can tell that a
 * menu was asked for.
 */
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "support/EventLoop.h"
#include "support/WidgetProbe.h"
#include "ui/design/ZRBadge.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRPalette.h"
#include "ui/presets/PresetGalleryRow.h"

namespace zr::ui::presets {
namespace {

// By default an enabled preset of the user's with a detail text and a shortcut, so a test
// overrides or clears just the part it is about.
PresetGalleryItem item(QString name = "Портрет", bool disabled = false) {
    PresetGalleryItem i;
    i.id = "u1";
    i.name = std::move(name);
    i.detail = "Кожа, глаза, зубы";
    i.kind = PresetGalleryItem::Kind::user;
    i.monogram = "П";
    i.shortcut = "Alt+1";
    i.disabled = disabled;
    return i;
}

class PresetGalleryRowTest : public testing::Test {
protected:
    PresetGalleryRow row;
    int menus = 0;

    void SetUp() override {
        row.resize(312, 48);
        row.setMenuBuilder([this](QMenu& menu, const PresetGalleryItem&) {
            ++menus;
            menu.addAction("Применить");
        });
        row.show();
        zr::test::processPendingEvents();
    }
    void TearDown() override {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }
    // Sends the enter and leave events straight to the row, so the outcome doesn't depend on where
    // the real pointer is.
    void hover(bool inside) {
        if (inside) {
            QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), row.mapToGlobal(QPointF(20, 20)));
            QApplication::sendEvent(&row, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&row, &leave);
        }
    }
};

TEST_F(PresetGalleryRowTest, MarksFollowTheState) {
    // The first line of flags is the input for the row, the second what must be visible for it.
    struct Case {
        const char* name;
        bool checked, modified, starred, showsStar, hovered;
        bool check, badge, starMark, starButton, actions;
    };
    // A modified preset shows the badge instead of the check mark, even with checked set. A
    // starred row keeps its star mark while hovered and gets no star button; with showsStar off
    // neither appears, though hovering still brings the actions button.
    const Case cases[] = {
        {"plain", false, false, false, true, false, false, false, false, false, false},
        {"checked", true, false, false, true, false, true, false, false, false, false},
        {"checked and modified", true, true, false, true, false, false, true, false, false, false},
        {"starred", false, false, true, true, false, false, false, true, false, false},
        {"starred, hovered", false, false, true, true, true, false, false, true, false, true},
        {"hovered", false, false, false, true, true, false, false, false, true, true},
        {"starred, no stars", false, false, true, false, true, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        // The last value, highlighted, stays false throughout, so what appears in the hovered
        // cases is owed to the hover.
        row.setState({item(), c.checked, c.modified, c.starred, c.showsStar, false});
        hover(c.hovered);
        EXPECT_EQ(row.showsCheckMark(), c.check) << c.name;
        EXPECT_EQ(row.badge()->isVisible(), c.badge) << c.name;
        EXPECT_EQ(!row.starMarkRect().isNull(), c.starMark) << c.name;
        EXPECT_EQ(row.starButton()->isVisible(), c.starButton) << c.name;
        EXPECT_EQ(row.actionsButton()->isVisible(), c.actions) << c.name;
        // The same row serves all the cases, so the hover has to be taken back before the next
        // state is set.
        hover(false);
    }
    // The last case hides the badge, so this also relies on the text being there while the badge
    // is not shown.
    EXPECT_EQ(row.badge()->text(), "изменён");
}

TEST_F(PresetGalleryRowTest, ShortcutShowsWhenHighlightedOrHovered) {
    hover(false);
    row.setState({item(), false, false, false, true, false});
    EXPECT_FALSE(row.showsShortcut());
    row.setState({item(), false, false, false, true, true});
    EXPECT_TRUE(row.showsShortcut());
    // Highlighted and hovered at once, but with nothing to show: the missing shortcut wins over
    // both.
    auto noShortcut = item();
    noShortcut.shortcut.reset();
    row.setState({noShortcut, false, false, false, true, true});
    hover(true);
    EXPECT_FALSE(row.showsShortcut());
}

TEST_F(PresetGalleryRowTest, ClickChoosesUnlessDisabledButMenusAlwaysOpen) {
    QSignalSpy chosen(&row, &PresetGalleryRow::chosen);
    row.setState({item(), false, false, false, true, false});
    ASSERT_TRUE(zr::test::clicked(&row, QPoint(150, 24)));
    EXPECT_EQ(chosen.count(), 1);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&row);
    ASSERT_NE(accessible, nullptr);
    // The accessible press has to emit chosen just as the mouse click does, which takes the count
    // from 1 to 2.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosen.count(), 2);

    // Disabling blocks choosing by mouse and by accessible press, so the count stays at 2. The
    // menus don't depend on it: the actions button builds the first one and the context menu event
    // the second.
    row.setState({item("Портрет", true), false, false, false, true, false});
    ASSERT_TRUE(zr::test::clicked(&row, QPoint(150, 24)));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosen.count(), 2);
    EXPECT_TRUE(accessible->state().disabled);
    hover(true);
    ASSERT_TRUE(row.actionsButton()->isVisible());
    ASSERT_TRUE(zr::test::clicked(row.actionsButton()));
    EXPECT_EQ(menus, 1);
    QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(100, 20), row.mapToGlobal(QPoint(100, 20)));
    QApplication::sendEvent(&row, &context);
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(chosen.count(), 2);
}

TEST_F(PresetGalleryRowTest, AccessibleAsAListItemSelectedWhileChecked) {
    row.setState({item(), true, false, false, true, false});
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&row);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::ListItem);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Портрет");
    EXPECT_EQ(accessible->text(QAccessible::Description), "Кожа, глаза, зубы");
    EXPECT_TRUE(accessible->state().selected);
    // The interface obtained earlier is kept across setState, so it has to answer from the row's
    // present state.
    row.setState({item(), false, false, false, true, false});
    EXPECT_FALSE(accessible->state().selected);
}

TEST_F(PresetGalleryRowTest, LongNameElidesBeforeTheAccessoriesAndTheRowKeepsItsHeight) {
    // Four repeats make a name of 124 characters, and the state below turns on every flag, so the
    // name has the least room it can get.
    const QString name = QString("Очень длинное название пресета ").repeated(4);
    row.setState({item(name), true, true, true, true, true});
    hover(true);
    const QString shown = row.shownName();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
    // The badge keeps its natural width to the right of the cut name.
    EXPECT_EQ(row.badge()->width(), row.badge()->sizeHint().width());
    EXPECT_LE(row.nameRect().right(), row.badge()->geometry().left());
    EXPECT_EQ(row.height(), PresetGalleryRow::rowHeight);
    EXPECT_EQ(row.sizeHint().height(), PresetGalleryRow::rowHeight);
}

TEST_F(PresetGalleryRowTest, HighlightAndCheckPaintTheirFillAndBorder) {
    // The unmarked row is the reference for the fill: lightness runs from 0 to 255 and has to rise
    // by more than 10, so the test needs no exact colour.
    row.setState({item(), false, false, false, true, false});
    const QImage plain = zr::test::grabbed(row);
    row.setState({item(), true, false, false, true, true});
    const QImage marked = zr::test::grabbed(row);
    // Inside the row, left of the glyph: the highlight's raised grey over the background.
    EXPECT_GT(zr::test::colorAt(marked, {4, 24}).lightness(), zr::test::colorAt(plain, {4, 24}).lightness() + 10);
    // The accent border on the left edge.
    const QColor edge = zr::test::colorAt(marked, {0.5, 24});
    EXPECT_GT(edge.green(), edge.red() + 40);
    zr::test::saveScreenshot(marked, "preset-row-checked-highlighted");
}

}  // namespace
}  // namespace zr::ui::presets
