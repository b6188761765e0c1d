// The synchronisation sheet over the real workspace model on fakes: what it starts from in the
// user defaults, its group buttons and notes, when it can apply, what apply stores and passes,
// and that every way of closing it ends the workspace's request.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/design/ZRSymbolButton.h"
#include "app/SyncChoices.h"
#include "app/SyncSheet.h"
#include "app/detail/SyncCheckRow.h"
#include "ui/design/InterfaceLanguage.h"
#include "support/WorkspaceModelFixture.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRSegmented.h"
#include "ui/design/ZRSegmentedButton.h"
#include "support/WidgetProbe.h"

namespace zr::app::test {
namespace {

using settings::DavurodTool;
using settings::ToolGroup;
using workspace::SyncScope;

// Each case gets its own model from make() and a visible window to present sheets over. Cases
// store keys in the defaults first, then present a sheet and drive it with real clicks and keys,
// so what is checked is what a person's input leads to.
class SyncSheetTest : public workspace::test::WorkspaceModelFixture {
protected:
    // Handed to each sheet as its parent. As a member of the derived class it is destroyed before
    // the members of the base fixture.
    std::unique_ptr<QWidget> window;

    void SetUp() override {
        make();
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
    }

    // Three photographs, the first selected and open, the second with its own settings.
    void openShoot() {
        addAndSettle({photoFile("a.png"), photoFile("b.png"), photoFile("c.png")});
        // This is a copy, so the edits below reach the model only through setPhotos. The third
        // photograph is left as it was added, which makes the second the one with settings of its
        // own.
        auto photos = model->photos();
        photos[1].settings = settings::DavurodSettings::defaults();
        photos[1].isEdited = true;
        model->setPhotos(photos);
        model->selectPhoto(photos[0].id);
        zr::test::processPendingEvents();
    }

    // The last two numbers of the request are the photographs that would receive the settings: 2
    // under the scope "all", 1 under "untouched". The request is put in the model as well as given
    // to the sheet, so that a case can see closing the sheet clear it from the model.
    SyncSheet* present(workspace::SyncRequest request = {{}, "a.png", 2, 1}, bool looks = true) {
        model->setSyncRequest(request);
        return SyncSheet::present(*model, request, defaults, looks, window.get());
    }

    // Names the set type where a bare braced list would not do. Inside EXPECT_EQ the call's
    // parentheses also keep the commas of the list from splitting the macro's arguments.
    static std::set<DavurodTool> tools(std::initializer_list<DavurodTool> list) { return list; }
};

// Reading forgives bad values key by key: a value that can't be used gives that key's default and
// leaves the other keys alone. An empty list is a valid choice of no tools and must not be taken
// for an absent key.
TEST_F(SyncSheetTest, StoredChoicesAreReadAsTheirKeysSay) {
    struct Case {
        const char* name;
        // In these three fields nullopt means that the key is absent, which differs from a stored
        // empty list.
        std::optional<platform::ordered_json> syncTools;
        std::optional<platform::ordered_json> scope;
        std::optional<platform::ordered_json> taste;
        std::set<DavurodTool> expectedTools;
        SyncScope expectedScope;
        bool expectedTaste;
    };
    const auto all = SyncChoices::allTools();
    // An unknown name is only skipped, so heal with "sparkle" gives heal alone, but an element
    // that is not a string voids the whole list, so heal with 3 gives all tools. Scope names must
    // match exactly: a capital letter or a trailing space falls back to "all". Braces build a JSON
    // array here, while parentheses build a plain string.
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, std::nullopt, all, SyncScope::all, true},
        {"a known and an unknown name", platform::ordered_json{"heal", "sparkle"}, std::nullopt, std::nullopt,
         tools({DavurodTool::heal}), SyncScope::all, true},
        {"an empty list", platform::ordered_json::array(), "untouched", false, {}, SyncScope::untouched, false},
        {"not a list", platform::ordered_json("heal"), "Untouched", "yes", all, SyncScope::all, true},
        {"a list with a number", platform::ordered_json{"heal", 3}, "all", true, all, SyncScope::all, true},
        {"scope with a space", std::nullopt, "untouched ", std::nullopt, all, SyncScope::all, true},
    };
    for (const auto& c : cases) {
        // Without this a case that leaves a key out would read the value stored by the case before
        // it.
        for (const char* key : {"syncTools", "syncScope", "syncTaste"}) defaults.remove(key);
        if (c.syncTools) defaults.set("syncTools", *c.syncTools);
        if (c.scope) defaults.set("syncScope", *c.scope);
        if (c.taste) defaults.set("syncTaste", *c.taste);
        const auto choices = SyncChoices::read(defaults);
        EXPECT_EQ(choices.tools, c.expectedTools) << c.name;
        EXPECT_EQ(choices.scope, c.expectedScope) << c.name;
        EXPECT_EQ(choices.taste, c.expectedTaste) << c.name;
        // The powder and look keys are not stored in any of the cases, so this checks that both
        // default to ticked.
        EXPECT_TRUE(choices.powder && choices.look) << c.name;
    }
}

TEST_F(SyncSheetTest, FreshSheetTicksEverythingAndEveryGroupOffersNone) {
    auto* sheet = present();
    for (const auto tool : SyncChoices::allTools()) EXPECT_TRUE(sheet->toolRow(tool)->isChecked());
    EXPECT_TRUE(sheet->powderRow()->isChecked());
    EXPECT_TRUE(sheet->tasteRow()->isChecked());
    EXPECT_TRUE(sheet->lookRow()->isChecked());
    EXPECT_EQ(sheet->scopeControl()->selection().toInt(), int(SyncScope::all));
    // A group button names what a click would do, not the present state: "ни одного" (none) when
    // the whole group is ticked, "все" (all) as soon as one row is not.
    for (const auto group : {ToolGroup::skin, ToolGroup::face, ToolGroup::shape})
        EXPECT_EQ(static_cast<QAbstractButton*>(sheet->groupButton(group))->text(), QStringLiteral("ни одного"));
    EXPECT_EQ(sheet->applyButton()->accessibleName(), QStringLiteral("Синхронизировать · 2"));
    EXPECT_EQ(sheet->width(), SyncSheet::sheetWidth);
    // Rows are check boxes to screen readers.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(sheet->tasteRow());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::CheckBox);
    EXPECT_TRUE(row->state().checked);
}

// The powder has its own key and row but is ticked and cleared with the skin tools. Taste and look
// stay outside the groups.
TEST_F(SyncSheetTest, SkinGroupButtonCarriesThePowderButNotTasteOrLook) {
    // Only the powder starts unticked, so the button offering "все" proves that the powder counts
    // towards the skin group although its four tools are all ticked.
    defaults.setBool("syncPowder", false);
    auto* sheet = present();
    auto* skin = static_cast<QAbstractButton*>(sheet->groupButton(ToolGroup::skin));
    EXPECT_EQ(skin->text(), QStringLiteral("все"));
    ASSERT_TRUE(zr::test::clicked(skin));
    EXPECT_TRUE(sheet->powderRow()->isChecked());
    EXPECT_EQ(skin->text(), QStringLiteral("ни одного"));
    // The first click filled the group, so this second one clears it.
    ASSERT_TRUE(zr::test::clicked(skin));
    for (const auto tool : {DavurodTool::heal, DavurodTool::dodgeBurn, DavurodTool::skinTone, DavurodTool::mattify})
        EXPECT_FALSE(sheet->toolRow(tool)->isChecked());
    EXPECT_FALSE(sheet->powderRow()->isChecked());
    EXPECT_TRUE(sheet->tasteRow()->isChecked());
    EXPECT_TRUE(sheet->lookRow()->isChecked());
    EXPECT_TRUE(sheet->toolRow(DavurodTool::teeth)->isChecked());
    // Ticking one face tool back after clearing the face group leaves it at "все".
    auto* face = static_cast<QAbstractButton*>(sheet->groupButton(ToolGroup::face));
    ASSERT_TRUE(zr::test::clicked(face));
    ASSERT_TRUE(zr::test::clicked(sheet->toolRow(DavurodTool::teeth)));
    EXPECT_EQ(face->text(), QStringLiteral("все"));
    EXPECT_EQ(sheet->choices().tools.count(DavurodTool::teeth), 1u);
}

TEST_F(SyncSheetTest, NotesDescribeTheSourcePhotograph) {
    struct Case {
        double master, skin, face, shape;
        const char* expected;
    };
    // Shares are shown as whole percents with halves rounded up: 0.005 is 0.5 and shows 1, 0.125
    // is 12.5 and shows 13, 0.999 is 99.9 and shows 100. The short text stands for all four values
    // at 1; with the master at 1.2 all four are listed, the unchanged ones too.
    const Case cases[] = {
        {1, 1, 1, 1, "всё по 100%"},
        {1.2, 1, 1, 1, "общая 120 · кожа 100 · глаза 100 · форма 100"},
        {0.005, 0.125, 0.999, 1.5, "общая 1 · кожа 13 · глаза 100 · форма 150"},
    };
    for (const auto& c : cases) {
        auto s = settings::DavurodSettings::defaults();
        s.master = c.master;
        s.mix = {c.skin, c.face, c.shape};
        model->editor().setSettings(s);
        auto* sheet = present();
        EXPECT_EQ(sheet->tasteRow()->note(), QString::fromUtf8(c.expected));
        sheet->reject();
    }
    // A note reports the state in the source photograph: "выкл." for a tool switched off, "нет"
    // for an empty look id, and nothing for a tool that is on.
    auto s = settings::DavurodSettings::defaults();
    s.skinTone.enabled = false;
    s.powder.enabled = false;
    s.look.id.clear();
    model->editor().setSettings(s);
    auto* sheet = present();
    EXPECT_EQ(sheet->toolRow(DavurodTool::skinTone)->note(), QStringLiteral("выкл."));
    EXPECT_EQ(sheet->toolRow(DavurodTool::heal)->note(), QString());
    EXPECT_EQ(sheet->powderRow()->note(), QStringLiteral("выкл."));
    EXPECT_EQ(sheet->lookRow()->note(), QStringLiteral("нет"));
    // A switched-off tool can still be chosen.
    ASSERT_TRUE(zr::test::clicked(sheet->toolRow(DavurodTool::skinTone)));
    // The row started ticked in spite of its note, so the first click unticks it and the second
    // ticks it again.
    EXPECT_FALSE(sheet->toolRow(DavurodTool::skinTone)->isChecked());
    ASSERT_TRUE(zr::test::clicked(sheet->toolRow(DavurodTool::skinTone)));
    EXPECT_TRUE(sheet->toolRow(DavurodTool::skinTone)->isChecked());
}

// Every row shows its whole title beside its note, in both languages; a title too long for
// any room is cut and given whole as the tooltip.
TEST_F(SyncSheetTest, EveryRowShowsItsWholeTitleBesideItsNote) {
    auto s = settings::DavurodSettings::defaults();
    // Switching these off gives their rows a note, so that title and note have to share the width.
    s.heal.enabled = s.dodgeBurn.enabled = s.skinTone.enabled = s.mattify.enabled = false;
    s.powder.enabled = false;
    model->editor().setSettings(s);
    for (const auto language : {ui::design::InterfaceLanguage::russian, ui::design::InterfaceLanguage::english}) {
        // Installed before the sheet is presented, so that its rows are built with the texts of
        // this language.
        ui::design::installTranslations(language);
        auto* sheet = present();
        zr::test::processPendingEvents();
        // Makes sure that a note is really there; without one the title would have the row to
        // itself and the width check would prove little.
        EXPECT_FALSE(sheet->powderRow()->note().isEmpty());
        for (const detail::SyncCheckRow* row : sheet->findChildren<detail::SyncCheckRow*>()) {
            EXPECT_TRUE(row->showsWholeTitle()) << row->title().toStdString() << " (" << row->width() << ")";
            EXPECT_TRUE(row->toolTip().isEmpty()) << row->title().toStdString();
        }
        sheet->reject();
    }
    // The language applies to the whole process, and other cases compare Russian texts.
    ui::design::installTranslations(ui::design::InterfaceLanguage::russian);

    // This row lives on the stack with the window as its parent. It is destroyed at the end of the
    // case, before the window, and so leaves the parent's children before the window would delete
    // them.
    detail::SyncCheckRow narrow(QStringLiteral("Профессиональная пудра с очень длинным названием"),
                                QStringLiteral("circle.hexagongrid"), window.get());
    narrow.setNote(QStringLiteral("выкл."));
    narrow.resize(200, 30);
    EXPECT_FALSE(narrow.showsWholeTitle());
    EXPECT_EQ(narrow.toolTip(), narrow.title());
}

TEST_F(SyncSheetTest, ApplyIsEnabledOnlyWithTargetsAndSomethingTicked) {
    // Three photographs can receive under "all" and none under "untouched", so changing the scope
    // alone switches the button off and on.
    auto* sheet = present({{}, "a.png", 3, 0});
    EXPECT_TRUE(sheet->applyButton()->isEnabled());
    // The untouched scope has no photograph to receive.
    ASSERT_TRUE(zr::test::clicked(sheet->scopeControl()->buttons()[1]));
    EXPECT_EQ(sheet->targetCount(), 0);
    EXPECT_FALSE(sheet->applyButton()->isEnabled());
    EXPECT_EQ(sheet->applyButton()->accessibleName(), QStringLiteral("Синхронизировать · 0"));
    ASSERT_TRUE(zr::test::clicked(sheet->scopeControl()->buttons()[0]));
    EXPECT_TRUE(sheet->applyButton()->isEnabled());
    // Clearing all removes the ticks but leaves the scope, so there are still 3 targets and only
    // the lack of a choice disables the button.
    ASSERT_TRUE(zr::test::clicked(sheet->clearAllButton()));
    EXPECT_FALSE(sheet->applyButton()->isEnabled());
    EXPECT_EQ(sheet->scopeControl()->selection().toInt(), int(SyncScope::all));
    // Return does nothing while the apply button is disabled.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_TRUE(zr::test::clicked(sheet->selectAllButton()));
    EXPECT_TRUE(sheet->applyButton()->isEnabled());
    EXPECT_TRUE(sheet->lookRow()->isChecked());
}

TEST_F(SyncSheetTest, ApplyStoresSortedNamesPassesTheChoiceAndCloses) {
    openShoot();
    auto source = model->editor().settings();
    // The look and the heal switch are made to differ from the default settings that openShoot
    // gave the second photograph, so their arrival there can be seen.
    source.look.id = "warm-film";
    source.heal.enabled = false;
    model->editor().setSettings(source);
    // Here the model makes the request itself, from the open photograph, in place of the counts
    // written by hand in present().
    model->requestSync();
    ASSERT_TRUE(model->syncRequest().has_value());
    auto* sheet = SyncSheet::present(*model, *model->syncRequest(), defaults, true, window.get());
    // Turns null once the sheet is deleted. Deletion waits for the event loop, so the checks that
    // use the sheet must come before the events are processed.
    QPointer<SyncSheet> alive(sheet);
    ASSERT_TRUE(zr::test::clicked(sheet->clearAllButton()));
    // Heal is ticked before backdrop yet stored after it: the order in the defaults comes from the
    // names, not from the clicks.
    ASSERT_TRUE(zr::test::clicked(sheet->toolRow(DavurodTool::heal)));
    ASSERT_TRUE(zr::test::clicked(sheet->toolRow(DavurodTool::backdrop)));
    ASSERT_TRUE(zr::test::clicked(sheet->lookRow()));
    QTest::keyClick(sheet, Qt::Key_Return);

    EXPECT_EQ(defaults.value("syncTools"), (platform::ordered_json{"backdrop", "heal"}));
    EXPECT_EQ(defaults.boolean("syncTaste"), false);
    EXPECT_EQ(defaults.boolean("syncPowder"), false);
    EXPECT_EQ(defaults.boolean("syncLook"), true);
    EXPECT_EQ(defaults.string("syncScope"), "all");
    EXPECT_FALSE(model->syncRequest().has_value());
    EXPECT_FALSE(sheet->isVisible());
    // The second photograph held its own settings: it took the heal switch and the look.
    const auto& received = *model->photos()[1].settings;
    EXPECT_FALSE(received.heal.enabled);
    EXPECT_EQ(received.look.id, "warm-film");
    ASSERT_TRUE(model->notice().has_value());
    zr::test::processPendingEvents();
    EXPECT_TRUE(alive.isNull());

    // The next sheet starts from what was applied.
    auto* next = present();
    // The stored list is read back as a set, so only its members matter here, not their order.
    EXPECT_EQ(next->choices().tools, tools({DavurodTool::backdrop, DavurodTool::heal}));
    EXPECT_FALSE(next->tasteRow()->isChecked());
}

// Writes the choices without a sheet. The order is that of the stored names, so eyeBrilliance
// comes before eyeWhites.
TEST_F(SyncSheetTest, AllTenToolsAreStoredInAscendingOrder) {
    SyncChoices choices;
    choices.tools = SyncChoices::allTools();
    choices.write(defaults);
    EXPECT_EQ(defaults.value("syncTools"),
              (platform::ordered_json{"backdrop", "dodgeBurn", "eyeBrilliance", "eyeWhites", "fabric", "heal",
                                      "mattify", "skinTone", "teeth", "volume"}));
}

TEST_F(SyncSheetTest, WithoutLooksTheLookIsNeitherShownNorPassedButStillCounts) {
    openShoot();
    auto source = model->editor().settings();
    source.look.id = "warm-film";
    model->editor().setSettings(source);
    // Everything but the look is stored as off, which leaves the hidden look as the only thing
    // that can enable the apply button.
    defaults.set("syncTools", platform::ordered_json::array());
    defaults.setBool("syncTaste", false);
    defaults.setBool("syncPowder", false);
    defaults.setBool("syncLook", true);
    model->requestSync();
    auto* sheet = SyncSheet::present(*model, *model->syncRequest(), defaults, false, window.get());
    // There is no row at all, not a hidden one, so code that uses lookRow() must allow for null.
    EXPECT_EQ(sheet->lookRow(), nullptr);
    EXPECT_TRUE(sheet->applyButton()->isEnabled());
    ASSERT_TRUE(zr::test::clicked(sheet->applyButton()));
    // Applying keeps the stored look choice although the sheet could not show it.
    EXPECT_EQ(defaults.boolean("syncLook"), true);
    EXPECT_FALSE(model->syncRequest().has_value());
    // The source has "warm-film", so the empty id shows that the look was not passed on.
    EXPECT_EQ(model->photos()[1].settings->look.id, "");
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(SyncSheetTest, CancelEscapeAndClosingStoreNothingAndEndTheRequest) {
    const char* ways[] = {"cancel", "escape", "close"};
    for (const char* way : ways) {
        auto* sheet = present();
        // Changes a choice first, so that there is something that closing could wrongly store. As
        // nothing is stored, each round starts with heal ticked again.
        ASSERT_TRUE(zr::test::clicked(sheet->toolRow(DavurodTool::heal)));
        if (std::string(way) == "cancel")
            ASSERT_TRUE(zr::test::clicked(sheet->cancelButton()));
        else if (std::string(way) == "escape")
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            sheet->close();
        EXPECT_FALSE(sheet->isVisible()) << way;
        EXPECT_FALSE(model->syncRequest().has_value()) << way;
        EXPECT_FALSE(defaults.value("syncTools").has_value()) << way;
        EXPECT_FALSE(defaults.value("syncScope").has_value()) << way;
    }
}

TEST_F(SyncSheetTest, LongSourceNameStaysOnOneLine) {
    // With its extension the name has 204 characters, far too many for one line of the sheet.
    const std::string name(200, 'x');
    auto* sheet = present({{}, name + ".jpg", 2, 2});
    sheet->adjustSize();
    const auto labels = sheet->findChildren<QLabel*>();
    // The subtitle is found by its ellipsis, so finding it also proves that the name was
    // shortened.
    const auto subtitle = std::find_if(labels.begin(), labels.end(),
                                       [](QLabel* label) { return label->text().contains(QStringLiteral("…")); });
    ASSERT_NE(subtitle, labels.end());
    // The cut falls before the end of the name: the extension and the words after it (to other
    // photographs of the shoot) stay readable.
    EXPECT_TRUE((*subtitle)->text().endsWith(QStringLiteral(".jpg» на другие фото съёмки")));
    EXPECT_LE((*subtitle)->sizeHint().width(), SyncSheet::sheetWidth - 48);
    // A label that asked for more room could have widened the sheet in adjustSize(), so the width
    // is checked again after it.
    EXPECT_EQ(sheet->width(), SyncSheet::sheetWidth);
}

}  // namespace
}  // namespace zr::app::test
