// The gallery over a workspace model on fakes: what it lists and marks, the keyboard, the search,
// choosing, and the row menus whose actions reach the workspace after the presenter's deferral.
#include <QAccessible>
#include <QApplication>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "GalleryFixture.h"
#include "support/EventLoop.h"
#include "support/WidgetProbe.h"
#include "ui/design/ZRBadge.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRIconButton.h"
#include "ui/presets/GalleryKeyMonitor.h"
#include "ui/presets/PresetEmptyCard.h"
#include "ui/presets/PresetGalleryFooter.h"
#include "ui/presets/PresetGalleryHeader.h"
#include "ui/presets/PresetGalleryList.h"
#include "ui/presets/PresetPopover.h"
#include "ui/presets/PresetSearchField.h"
#include "ui/presets/PresetSectionHeader.h"

namespace zr::ui::presets::test {
namespace {

using namespace std::chrono_literals;
using workspace::Confirmation;
using workspace::PresetSheet;

// The entries of a menu as read: texts, "—" for a separator, a switch marked "[x]" or "[ ]", a
// disabled entry in parentheses.
std::vector<std::string> entries(const QMenu& menu) {
    // Keeps the menu's order, so comparing the result checks the layout as well as the texts. The
    // switch mark is added before the parentheses: a disabled switch that is on reads "(text
    // [x])".
    std::vector<std::string> result;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            result.push_back("—");
            continue;
        }
        std::string text = action->text().toStdString();
        if (action->isCheckable()) text += action->isChecked() ? " [x]" : " [ ]";
        if (!action->isEnabled()) text = "(" + text + ")";
        result.push_back(text);
    }
    return result;
}

// Matches the whole text, so "Дублировать" doesn't find "Дублировать как мой". Gives nullptr when
// nothing matches; the tests use the result at once, so the entry they name has to be in the menu.
QAction* action(const QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

class PresetGalleryTest : public GalleryFixture {
protected:
    // Fills a menu for an item as the gallery lists it now, without showing the menu. An unknown
    // id is reported as a failure and leaves the menu empty, so the test can go on.
    std::unique_ptr<QMenu> menuOf(const std::string& id) {
        const PresetGalleryItem* item = gallery->content().item(id);
        EXPECT_NE(item, nullptr) << id;
        auto menu = std::make_unique<QMenu>();
        if (item) gallery->fillMenu(*menu, *item);
        return menu;
    }
    // Read from the model at each call, so it gives the preset that is at this index now; at()
    // throws for an index out of range.
    std::string userID(int index) const { return model->userPresets().at(std::size_t(index)).id; }
    // The target is asked for at each press, so successive keys can go to different widgets as the
    // focus moves.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(keyTarget(), key, modifiers);
    }
};

TEST_F(PresetGalleryTest, SearchIsShownAndFocusedOnlyWithNineOrMorePresets) {
    selectPhoto();
    makeUserPresets(1);
    open(PresetGalleryMode::apply);
    EXPECT_FALSE(gallery->searchField()->isVisible());
    // The highlighted row holds the focus, so the arrows work at once.
    ASSERT_TRUE(gallery->highlighted());
    EXPECT_EQ(gallery->window()->focusWidget(), row(*gallery->highlighted()));
    gallery.reset();

    // Adds to the preset made before, so there are now two of the user's. The built-in ones count
    // towards the nine as well, which is why a single addition is enough to bring up the search
    // field.
    makeUserPresets(1);
    open(PresetGalleryMode::apply);
    EXPECT_TRUE(gallery->searchField()->isVisible());
    EXPECT_TRUE(gallery->searchField()->field()->hasFocus());
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(gallery->searchField()->field());
    EXPECT_EQ(field->text(QAccessible::Name), "Найти пресет");
}

TEST_F(PresetGalleryTest, ListHeightsAndSectionsFollowTheQuery) {
    selectPhoto();
    open(PresetGalleryMode::apply);
    EXPECT_TRUE(gallery->list()->emptyCard()->isVisible());
    EXPECT_TRUE(gallery->list()->emptyCard()->saveButton()->isVisible());
    EXPECT_EQ(gallery->list()->userHeader()->countText(), "");
    EXPECT_EQ(gallery->list()->height(), 440);
    gallery.reset();

    makeUserPresets(3);
    open(PresetGalleryMode::apply);
    auto* search = gallery->searchField()->field();
    typeText(search, "Пресет 2");
    // Counts the user's presets, three here, and goes on doing so while a query is set.
    EXPECT_EQ(gallery->list()->userHeader()->countText(), "3");
    EXPECT_FALSE(gallery->list()->builtInHeader()->isVisible());
    search->setText("  nothing at all  ");
    // The height follows what is left to show: 440 for the list, 150 when the message that nothing
    // was found stands alone.
    EXPECT_EQ(gallery->list()->height(), 150);
    EXPECT_FALSE(gallery->list()->userHeader()->isVisible());
    // The label quotes the query as typed, with its outer spaces.
    EXPECT_EQ(gallery->list()->noMatchLabel()->text(), "Ничего не найдено по запросу «  nothing at all  »");
    EXPECT_TRUE(gallery->list()->noMatchLabel()->isVisible());
}

TEST_F(PresetGalleryTest, NoPresetsAndNoMatchKeepsTheEmptyCard) {
    // No photograph selected: the card offers no saving.
    makeUserPresets(0);
    open(PresetGalleryMode::newPhotos);
    // Asks whether the button would be visible if the card were, so the answer is about the button
    // itself and not about a hidden parent.
    EXPECT_FALSE(gallery->list()->emptyCard()->saveButton()->isVisibleTo(gallery->list()->emptyCard()));
    // With so few presets the field isn't on screen, but setting its text filters the list all the
    // same.
    gallery->searchField()->setText("zzz");
    // Taller than the 150 of a plain empty result, since the card for having no presets stays in
    // place.
    EXPECT_EQ(gallery->list()->height(), 260);
    EXPECT_TRUE(gallery->list()->emptyCard()->isVisible());
}

TEST_F(PresetGalleryTest, AutoWaitsForTheSessionAndTheArrowsSkipIt) {
    // Selected without an open session, which keeps "auto" disabled until one is installed below.
    selectPhoto(false);
    makeUserPresets(1);
    open(PresetGalleryMode::apply);
    const std::string first = userID(0);
    EXPECT_EQ(gallery->highlighted(), first);
    ASSERT_NE(row("auto"), nullptr);
    EXPECT_TRUE(row("auto")->state().item.disabled);
    // A click on the disabled row must not count as choosing, so no close is requested.
    ASSERT_TRUE(zr::test::clicked(row("auto"), QPoint(150, 24)));
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(entries(*menuOf("auto")), (std::vector<std::string>{"(Применить)", "(Использовать для новых фото [x])"}));
    // "auto" stands between the user's presets and "natural". While it is disabled, Down from the
    // only user preset goes straight to "natural"; once it is enabled, Up from "natural" stops on
    // it.
    key(Qt::Key_Down);
    EXPECT_EQ(gallery->highlighted(), std::string("natural"));

    // Counts real changes: installing the session makes one, closing it makes two, and a second
    // close with nothing open adds none.
    QSignalSpy changes(model.get(), &workspace::WorkspaceModel::sessionChanged);
    model->installOpenSession({nullptr, 600, 400});
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(row("auto")->state().item.disabled);
    key(Qt::Key_Up);
    EXPECT_EQ(gallery->highlighted(), std::string("auto"));
    model->closeSession();
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(row("auto")->state().item.disabled);
    model->closeSession();
    EXPECT_EQ(changes.count(), 2) << "nothing was open";
}

TEST_F(PresetGalleryTest, ThirtyPresetsByKeyboardOnly) {
    selectPhoto();
    // The 23 made here and the built-in ones give the thirty of the test's name. Index 17 gets the
    // name with "ё" that the search looks for; the others are numbered from 1.
    makeUserPresets(23,
                    [](int i) { return i == 17 ? std::string("Ёлочные огни") : "Пресет " + std::to_string(i + 1); });
    open(PresetGalleryMode::apply);
    ASSERT_TRUE(gallery->searchField()->field()->hasFocus());
    // Opened on the automatic settings the photograph has.
    EXPECT_EQ(gallery->highlighted(), std::string("auto"));
    // Far fewer rows made than listed.
    EXPECT_LT(gallery->list()->madeRowCount(), 15);
    for (int i = 0; i < 3; ++i) key(Qt::Key_Down);
    EXPECT_EQ(gallery->highlighted(), std::string("beauty"));
    // More presses than there are items, so the highlight has to stop at the ends. "beauty" is at
    // index 26 of 30; if the list wrapped round, 40 steps up would end at index 16 and not at the
    // first preset.
    for (int i = 0; i < 40; ++i) key(Qt::Key_Up);
    EXPECT_EQ(gallery->highlighted(), userID(0));
    ASSERT_NE(row(userID(0)), nullptr) << "scrolled back to the top";
    for (int i = 0; i < 40; ++i) key(Qt::Key_Down);
    EXPECT_EQ(gallery->highlighted(), std::string("skin"));
    ASSERT_NE(row("skin"), nullptr) << "scrolled to the end";
    EXPECT_TRUE(row("skin")->state().highlighted);

    // Letters reach the field; "е" finds "ё".
    typeText(keyTarget(), "ЕЛОЧ");
    EXPECT_EQ(gallery->query(), "ЕЛОЧ");
    // The id isn't known to the test beforehand, so the preset is looked up by its name.
    std::string tree;
    for (const auto& preset : model->userPresets())
        if (preset.name == "Ёлочные огни") tree = preset.id;
    ASSERT_EQ(gallery->content().navigableItems().size(), 1u);
    EXPECT_EQ(gallery->highlighted(), tree);
    key(Qt::Key_Return);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(model->editor().presetID(), tree);
    // The close is merely requested and counted here; the gallery stays, so its row can still be
    // read and has to show the new check.
    EXPECT_EQ(row(tree)->state().checked, true);
}

TEST_F(PresetGalleryTest, WithoutSearchTheHighlightedRowHoldsTheFocusAndTabReachesItsButtons) {
    selectPhoto();
    makeUserPresets(1);
    open(PresetGalleryMode::newPhotos);
    ASSERT_FALSE(gallery->searchField()->isVisible());
    // Focused on opening: the arrows work at once and the focus follows the highlight.
    const auto start = gallery->highlighted();
    ASSERT_TRUE(start);
    EXPECT_EQ(QApplication::focusWidget(), row(*start));
    key(Qt::Key_Down);
    const auto next = gallery->highlighted();
    ASSERT_NE(next, start);
    PresetGalleryRow* current = row(*next);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), current);
    EXPECT_TRUE(current->holdsFocus());
    // Tab reaches the row's buttons in turn, Shift+Tab comes back to the row.
    const auto* item = gallery->content().item(*next);
    ASSERT_NE(item, nullptr);
    // A row without a star button has one Tab stop fewer: row, star, actions with it, and row,
    // actions without. The steps forward and back below both allow for this.
    const bool starShown = current->starButton()->isVisible();
    key(Qt::Key_Tab);
    if (starShown) {
        EXPECT_EQ(QApplication::focusWidget(), current->starButton());
        key(Qt::Key_Tab);
    }
    EXPECT_EQ(QApplication::focusWidget(), current->actionsButton());
    EXPECT_TRUE(current->actionsButton()->isVisible()) << "shown while the row holds the focus";
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    if (starShown) key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), current);
    // The other rows are no Tab stops: the arrows move between them.
    for (const PresetGalleryItem* other : gallery->content().navigableItems()) {
        // An item has a widget only while its row is made, so those without one are passed over.
        if (other->id != *next && row(other->id)) {
            EXPECT_EQ(row(other->id)->focusPolicy(), Qt::NoFocus) << other->id;
        }
    }
    // Space on the row chooses it, as Return does anywhere in the gallery.
    key(Qt::Key_Space);
    EXPECT_EQ(closes, 1);
    // In this mode choosing sets the preset for new photos.
    EXPECT_EQ(model->newPhotoPresetID(), *next);
}

TEST_F(PresetGalleryTest, WithSearchTheFieldKeepsTheFocusAndTheHighlightIsTheCurrentItem) {
    selectPhoto();
    makeUserPresets(12);
    open(PresetGalleryMode::apply);
    QLineEdit* field = gallery->searchField()->field();
    ASSERT_TRUE(field->hasFocus());
    key(Qt::Key_Down);
    ASSERT_TRUE(gallery->highlighted());
    EXPECT_TRUE(field->hasFocus()) << "typing goes on";
    PresetGalleryRow* current = row(*gallery->highlighted());
    ASSERT_NE(current, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(current);
    ASSERT_NE(accessible, nullptr);
    // The keyboard focus stays in the field, so the row is reported as focused through
    // accessibility alone. Just one row may say so, which the loop below checks for the others.
    EXPECT_TRUE(accessible->state().focused);
    EXPECT_EQ(accessible->role(), QAccessible::ListItem);
    ASSERT_NE(accessible->parent(), nullptr);
    EXPECT_EQ(accessible->parent()->role(), QAccessible::List) << "rows are counted in a list";
    for (const PresetGalleryItem* other : gallery->content().navigableItems()) {
        if (other->id != *gallery->highlighted() && row(other->id)) {
            EXPECT_FALSE(QAccessible::queryAccessibleInterface(row(other->id))->state().focused) << other->id;
        }
    }
    // Tab leaves the field for the highlighted row.
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), current) << QApplication::focusWidget()->metaObject()->className();
}

// The list is heard with every preset it holds, not only the rows that fit in view.
TEST_F(PresetGalleryTest, TheListCountsEveryPresetAsAnItemWhetherInViewOrNot) {
    selectPhoto();
    makeUserPresets(12);
    open(PresetGalleryMode::apply);
    PresetGalleryList* list = gallery->list();
    // The test is about items that have no widget, so it means something only if there are some.
    ASSERT_LT(list->madeRowCount(), int(gallery->content().navigableItems().size())) << "rows made only for the view";
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list->viewport());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::List);
    QStringList heard;
    int offscreen = 0;
    for (int i = 0; i < accessible->childCount(); ++i) {
        QAccessibleInterface* child = accessible->child(i);
        ASSERT_NE(child, nullptr) << i;
        // The index has to lead back to the same child, for items with a widget and for those
        // without one.
        EXPECT_EQ(accessible->indexOfChild(child), i);
        if (child->role() != QAccessible::ListItem) continue;
        heard << child->text(QAccessible::Name);
        if (child->state().offscreen) ++offscreen;
        EXPECT_EQ(child->parent(), accessible);
    }
    QStringList listed;
    for (const PresetGalleryItem* item : gallery->content().navigableItems()) listed << item->name;
    // Compares the order along with the names, so an item heard twice, left out or misplaced fails
    // here.
    EXPECT_EQ(heard, listed);
    EXPECT_GT(offscreen, 0);

    // Scrolled to the end, the last rows have widgets and the first ones stand in for theirs.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    zr::test::processPendingEvents();
    heard.clear();
    // Read through the interface obtained before scrolling: neither the number of items nor their
    // order may depend on the scroll position.
    for (int i = 0; i < accessible->childCount(); ++i)
        if (accessible->child(i)->role() == QAccessible::ListItem) heard << accessible->child(i)->text(QAccessible::Name);
    EXPECT_EQ(heard, listed);
}

TEST_F(PresetGalleryTest, KeysWithModifiersAndEmptyListsPassUnchanged) {
    selectPhoto();
    makeUserPresets(3);
    open(PresetGalleryMode::apply);
    QLineEdit* field = gallery->searchField()->field();
    // Counts the Returns that the gallery lets through to the field; one that it takes for
    // choosing doesn't arrive here.
    QSignalSpy returns(field, &QLineEdit::returnPressed);
    const auto start = gallery->highlighted();
    key(Qt::Key_Return, Qt::ControlModifier);
    key(Qt::Key_Down, Qt::AltModifier);
    key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(gallery->highlighted(), start);
    // Ctrl+Return alone has reached the field as a Return. The arrows held with Alt or Ctrl have
    // left the highlight where it was.
    EXPECT_EQ(returns.count(), 1);
    EXPECT_EQ(closes, 0);
    field->setText("нет такого");
    // With no match there is nothing to choose, so both keys go on to the field and the count
    // rises from 1 to 3.
    key(Qt::Key_Return);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(returns.count(), 3);
    EXPECT_EQ(closes, 0);
    field->setText("");
    // The keypad modifier only tells where the key sits, so it isn't treated like Ctrl or Alt:
    // with items listed again, this Enter chooses.
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(closes, 1);
}

TEST_F(PresetGalleryTest, HandEditsMoveTheCheckToAModifiedBadge) {
    selectPhoto();
    makeUserPresets(2);
    const std::string mine = userID(1);
    model->applyPreset(mine);
    open(PresetGalleryMode::apply);
    EXPECT_EQ(gallery->highlighted(), mine);
    EXPECT_TRUE(row(mine)->state().checked);
    auto edited = model->editor().settings();
    edited.master = 0.5;
    // Changed in the editor while the gallery is open, so the row has to follow by itself: the
    // check goes, the badge comes.
    model->editor().setSettings(edited);
    EXPECT_FALSE(row(mine)->state().checked);
    EXPECT_TRUE(row(mine)->state().modified);
    EXPECT_TRUE(row(mine)->badge()->isVisible());
    gallery.reset();
    open(PresetGalleryMode::apply);
    EXPECT_EQ(gallery->highlighted(), userID(0)) << "nothing checked: the first row";
}

TEST_F(PresetGalleryTest, NewPhotosModeMarksAndChoosesTheNewPhotoPreset) {
    selectPhoto();
    makeUserPresets(2);
    model->setNewPhotoPreset("studio");
    // An applied preset edited by hand would carry the modified badge in apply mode. Here it sets
    // up a difference that the mode for new photos has to ignore.
    model->applyPreset(userID(0));
    auto edited = model->editor().settings();
    edited.master = 0.5;
    model->editor().setSettings(edited);
    open(PresetGalleryMode::newPhotos);
    EXPECT_EQ(gallery->header()->title(), "Пресет для новых фото");
    EXPECT_FALSE(gallery->footer()->legend()->isVisibleTo(gallery->footer()));
    EXPECT_EQ(gallery->highlighted(), std::string("studio"));
    for (const auto& id : {userID(0), userID(1), std::string("auto")}) {
        // Rows are made only for the part in view, so each one is scrolled to before its state is
        // read.
        gallery->list()->scrollToRow(id);
        ASSERT_NE(row(id), nullptr) << id;
        const auto& state = row(id)->state();
        // These items do have shortcuts in apply mode, so it is the mode that takes them away.
        EXPECT_FALSE(state.item.shortcut) << id;
        EXPECT_FALSE(state.showsStar) << id;
        EXPECT_FALSE(state.modified) << id;
    }
    gallery->list()->scrollToRow("studio");
    ASSERT_NE(row("studio"), nullptr);
    EXPECT_TRUE(row("studio")->state().checked);
    gallery->list()->scrollToRow(userID(1));
    ASSERT_NE(row(userID(1)), nullptr);
    ASSERT_TRUE(zr::test::clicked(row(userID(1)), QPoint(150, 24)));
    EXPECT_EQ(model->newPhotoPresetID(), userID(1));
    EXPECT_EQ(closes, 1);
}

TEST_F(PresetGalleryTest, OnlyTheFirstNineUserPresetsCarryShortcuts) {
    selectPhoto();
    makeUserPresets(12);
    open(PresetGalleryMode::apply);
    const auto& items = gallery->content().userItems();
    ASSERT_EQ(items.size(), 12u);
    // Twelve presets go past the nine digits: index 8 gets Alt+9 and index 9 nothing.
    EXPECT_EQ(items[0].shortcut, QString("Alt+1"));
    EXPECT_EQ(items[8].shortcut, QString("Alt+9"));
    EXPECT_FALSE(items[9].shortcut);
    EXPECT_EQ(gallery->content().builtInItems()[0].shortcut, QString("Ctrl+Shift+A"));
}

TEST_F(PresetGalleryTest, MenusFollowTheKindOfTheItem) {
    selectPhoto();
    makeUserPresets(1);
    open(PresetGalleryMode::apply);
    // "auto" is already the preset for new photos and is also what turning another preset's switch
    // off falls back to, so its own switch is on and can't be changed.
    EXPECT_EQ(entries(*menuOf("auto")), (std::vector<std::string>{"Применить", "(Использовать для новых фото [x])"}));
    EXPECT_EQ(entries(*menuOf("natural")),
              (std::vector<std::string>{"Применить", "Дублировать как мой", "Использовать для новых фото [ ]"}));
    EXPECT_EQ(entries(*menuOf(userID(0))),
              (std::vector<std::string>{"Применить", "Переименовать…", "Обновить текущими настройками", "Дублировать",
                                        "—", "Использовать для новых фото [ ]", "Экспортировать…", "—", "Удалить…"}));
    // A preset gone behind the gallery's back: only "Применить" is left.
    PresetGalleryItem gone = gallery->content().userItems()[0];
    gone.id = "gone";
    QMenu menu;
    gallery->fillMenu(menu, gone);
    EXPECT_EQ(entries(menu), std::vector<std::string>{"Применить"});
    // The same unknown id as a built-in item keeps the switch for new photos but lacks the
    // duplicate entry that "natural" has.
    gone.kind = PresetGalleryItem::Kind::builtIn;
    QMenu builtIn;
    gallery->fillMenu(builtIn, gone);
    EXPECT_EQ(entries(builtIn), (std::vector<std::string>{"Применить", "Использовать для новых фото [ ]"}));
}

TEST_F(PresetGalleryTest, DuplicatingAndStarringKeepTheGalleryOpen) {
    selectPhoto();
    makeUserPresets(1);
    open(PresetGalleryMode::apply);
    const auto menu = menuOf(userID(0));
    action(*menu, "Дублировать")->trigger();
    // The model, the listed items and the count in the header all have to go from 1 to 2 without
    // the gallery being opened again.
    EXPECT_EQ(model->userPresets().size(), 2u);
    EXPECT_EQ(gallery->content().userItems().size(), 2u);
    EXPECT_EQ(gallery->list()->userHeader()->countText(), "2");
    // The temporary menu lives to the end of the statement, so it is still there while the action
    // runs.
    action(*menuOf("natural"), "Дублировать как мой")->trigger();
    EXPECT_EQ(model->userPresets().size(), 3u);
    // The star of a hovered row.
    PresetGalleryRow* natural = row("natural");
    ASSERT_NE(natural, nullptr);
    // Entering the row moves the highlight to it and brings up its star button, which has to be
    // visible before it can be clicked.
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), natural->mapToGlobal(QPointF(20, 20)));
    QApplication::sendEvent(natural, &enter);
    EXPECT_EQ(gallery->highlighted(), std::string("natural"));
    ASSERT_TRUE(natural->starButton()->isVisible());
    ASSERT_TRUE(zr::test::clicked(natural->starButton()));
    EXPECT_EQ(model->newPhotoPresetID(), "natural");
    EXPECT_TRUE(row("natural")->state().starred);
    // The menu is filled anew and finds the switch on after the click on the star, so triggering
    // it turns it off and the choice returns to "auto".
    action(*menuOf("natural"), "Использовать для новых фото")->trigger();
    EXPECT_EQ(model->newPhotoPresetID(), "auto");
    EXPECT_EQ(closes, 0);
}

TEST_F(PresetGalleryTest, SheetPanelAndQuestionActionsWaitForThePopoverToGo) {
    selectPhoto();
    makeUserPresets(2);
    open(PresetGalleryMode::apply);
    // Copied, so the comparisons below keep the preset's values whatever becomes of the model's
    // list.
    const auto preset = model->userPresets()[0];
    struct Case {
        QString entry;
        // Asked just before and just after the wait ends, so the lambdas capture by reference and
        // read the state of that moment.
        std::function<bool()> reached;
    };
    const Case cases[] = {
        {"Удалить…", [&] { return model->confirmation() == Confirmation::deletePreset(preset); }},
        {"Обновить текущими настройками",
         [&] { return model->confirmation() == Confirmation::overwritePreset(preset); }},
        {"Переименовать…",
         [&] {
             return model->presetSheet() && model->presetSheet()->kind == PresetSheet::Kind::rename &&
                    model->presetSheet()->preset->id == preset.id;
         }},
        {"Экспортировать…",
         [&] { return dialogs.saveRequests.size() == 1 && dialogs.saveRequests[0].prompt == "Экспортировать"; }},
    };
    for (const auto& c : cases) {
        // Cleared so that a question or sheet from the case before can't pass for this one.
        model->setConfirmation(std::nullopt);
        model->setPresetSheet(std::nullopt);
        const int before = closes;
        action(*menuOf(preset.id), c.entry)->trigger();
        EXPECT_EQ(closes, before + 1) << c.entry.toStdString();
        // The clock moves by hand, which lets the test hit the limit exactly: the close is
        // requested at once, nothing has happened after 179 ms, and the action has run at 180.
        clock.advance(179ms);
        EXPECT_FALSE(c.reached()) << c.entry.toStdString();
        clock.advance(1ms);
        EXPECT_TRUE(c.reached()) << c.entry.toStdString();
    }
    // The footer's import, and a wait cut short by the next action.
    ASSERT_TRUE(zr::test::clicked(gallery->footer()->importButton()));
    EXPECT_TRUE(dialogs.openRequests.empty());
    model->setConfirmation(std::nullopt);
    // Triggered while the import is still waiting. The import isn't dropped but runs at once,
    // without the clock moving, and the deletion waits in its place.
    action(*menuOf(preset.id), "Удалить…")->trigger();
    ASSERT_EQ(dialogs.openRequests.size(), 1u);
    EXPECT_EQ(dialogs.openRequests[0].prompt, "Импортировать");
    // Destroying the deferral also runs what is still waiting, so the question appears without the
    // clock.
    deferral.reset();
    EXPECT_EQ(model->confirmation(), Confirmation::deletePreset(preset));
}

TEST_F(PresetGalleryTest, EmptyCardAsksForTheSaveSheetUnlessOneIsShown) {
    selectPhoto();
    open(PresetGalleryMode::apply);
    ASSERT_TRUE(zr::test::clicked(gallery->list()->emptyCard()->saveButton()));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(model->presetSheet());
    clock.advance(180ms);
    ASSERT_TRUE(model->presetSheet());
    EXPECT_EQ(model->presetSheet()->kind, PresetSheet::Kind::save);
    EXPECT_FALSE(model->presetSheet()->forNewPhotos);
    // A sheet already shown stays as it is.
    PresetSheet rename;
    rename.kind = PresetSheet::Kind::rename;
    model->setPresetSheet(rename);
    ASSERT_TRUE(zr::test::clicked(gallery->list()->emptyCard()->saveButton()));
    // The full wait has to pass, or a save sheet that replaced this one would go unnoticed.
    clock.advance(180ms);
    EXPECT_EQ(model->presetSheet()->kind, PresetSheet::Kind::rename);
}

TEST_F(PresetGalleryTest, NoKeyIsSwallowedAfterTheGalleryCloses) {
    selectPhoto();
    makeUserPresets(3);
    open(PresetGalleryMode::apply);
    GalleryKeyMonitor* monitor = gallery->keyMonitor();
    EXPECT_TRUE(monitor->isInstalled());
    // Hiding alone has to remove the monitor; the gallery object itself still exists.
    gallery->hide();
    EXPECT_FALSE(monitor->isInstalled());
    QLineEdit other;
    other.show();
    QSignalSpy returns(&other, &QLineEdit::returnPressed);
    // A field outside the gallery gets its Return, which would fail if the monitor still took
    // keys.
    QTest::keyClick(&other, Qt::Key_Return);
    EXPECT_EQ(returns.count(), 1);
    EXPECT_EQ(closes, 0);
}

TEST_F(PresetGalleryTest, InAPopoverEscapeClosesAndTheKeysStopWithIt) {
    selectPhoto();
    makeUserPresets(3);
    QWidget window;
    // Can take the focus and has it before the popover opens, so there is something for the focus
    // to return to.
    auto* presenter = new QWidget(&window);
    presenter->setGeometry(10, 10, 200, 40);
    presenter->setFocusPolicy(Qt::StrongFocus);
    window.resize(400, 80);
    window.show();
    window.activateWindow();
    presenter->setFocus(Qt::TabFocusReason);
    auto* popover = new PresetPopover(presenter);
    // Made by hand and not with open(), because here the popover holds the gallery and its
    // closeRequested has to close that popover.
    auto* shown = new PresetGallery(*model, PresetGalleryMode::apply,
                                    [this](std::function<void()> action) { deferral->run(std::move(action)); });
    QObject::connect(shown, &PresetGallery::closeRequested, popover, &PresetPopover::close);
    popover->setContent(shown);
    QSignalSpy closed(popover, &PresetPopover::closed);
    popover->open();
    zr::test::processPendingEvents();
    ASSERT_TRUE(shown->keyMonitor()->isInstalled());
    QLineEdit* field = shown->searchField()->field();
    ASSERT_TRUE(field->hasFocus());
    const auto start = shown->highlighted();
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_NE(shown->highlighted(), start);
    zr::test::saveScreenshot(zr::test::grabbed(*popover), "preset-gallery-popover");
    // Escape is not a gallery key: it passes the field and closes the popover.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(shown->keyMonitor()->isInstalled());
    // The focus may come back only once the event loop has run, so it is checked after that.
    zr::test::processPendingEvents();
    EXPECT_TRUE(presenter->hasFocus()) << "the focus goes back to what opened it";
    // Declared after the window and so destroyed before it, which takes it off the window's
    // children before the window deletes the rest.
    QLineEdit other(&window);
    other.show();
    QSignalSpy returns(&other, &QLineEdit::returnPressed);
    QTest::keyClick(&other, Qt::Key_Return);
    EXPECT_EQ(returns.count(), 1);
}

}  // namespace
}  // namespace zr::ui::presets::test
