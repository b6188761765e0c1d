// What the column derives without widgets: the stored preferences of cards and groups, the
// counts and open states of groups, the cards' notes, the status line and the sync help.
#include <gtest/gtest.h>

#include "platform/UserDefaults.h"
#include "support/TempHome.h"
#include "ui/toolcolumn/ToolColumnPreferences.h"
#include "ui/toolcolumn/ToolColumnRules.h"

namespace zr::ui::toolcolumn {
namespace {

using toolcolumn::ToolColumnSection;
using settings::DavurodSettings;
using settings::DavurodTool;

// Settings with nothing switched on, for tests that then enable one tool. Only the enabled flags
// change, so a tool switched back on has its default amount: setting powder.enabled alone is
// enough to count 1 of 5 below.
DavurodSettings allOff() {
    DavurodSettings s = DavurodSettings::defaults();
    // The callback receives a pointer to the tool's member in DavurodSettings; it takes auto so
    // that one body serves records of different types.
    for (auto tool : settings::allCases<DavurodTool>())
        DavurodSettings::withToolRecord(tool, [&](auto member) { (s.*member).enabled = false; });
    s.powder.enabled = false;
    return s;
}

class Preferences : public testing::Test {
protected:
    // Must stay above defaults: members are built in declaration order, and the path of
    // defaults.json comes from home.root().
    zr::test::TempHome home;
    platform::UserDefaults defaults{home.root() / "defaults.json"};
};

TEST_F(Preferences, ExpandedCardsSkipUnknownNamesAndWriteThemSorted) {
    // An empty piece, an unknown name and a duplicate at once; only one heal is left of the four
    // pieces.
    defaults.setString(ToolColumnPreferences::expandedKey, "heal,,foo,heal");
    ToolColumnPreferences preferences(defaults);
    EXPECT_EQ(preferences.expandedTools(), (std::set<DavurodTool>{DavurodTool::heal}));
    preferences.setExpanded(DavurodTool::teeth, true);
    // The string is rebuilt from the set of known tools, so foo and the empty piece vanish with
    // the first write.
    EXPECT_EQ(defaults.string(ToolColumnPreferences::expandedKey), "heal,teeth");
    preferences.setExpanded(DavurodTool::dodgeBurn, true);
    EXPECT_EQ(defaults.string(ToolColumnPreferences::expandedKey), "dodgeBurn,heal,teeth");
    preferences.setExpanded(DavurodTool::heal, false);
    preferences.setExpanded(DavurodTool::teeth, false);
    EXPECT_EQ(defaults.string(ToolColumnPreferences::expandedKey), "dodgeBurn");
    // An unchanged set is not written again.
    defaults.setString(ToolColumnPreferences::expandedKey, "written elsewhere");
    // dodgeBurn is already in the set this object holds, so nothing changes and the foreign string
    // survives. Had the string been read again, it would name no tool, and adding dodgeBurn would
    // have written over it.
    preferences.setExpanded(DavurodTool::dodgeBurn, true);
    EXPECT_EQ(defaults.string(ToolColumnPreferences::expandedKey), "written elsewhere");
}

TEST(SectionEntries, TheFirstWellFormedEntryDecides) {
    // An entry counts only as a name and one value around a single colon, with the name matched by
    // case: "skin", "skin:1:x" and "Skin:1" all give nullopt. The value 1 means open, and "yes"
    // reads as closed. With "skin:1,skin:0" the first entry wins, and empty pieces are passed
    // over. Nullopt differs from false: it leaves the choice to the group's default.
    const struct {
        const char* stored;
        ToolColumnSection section;
        std::optional<bool> entry;
    } cases[] = {
        {"", ToolColumnSection::skin, std::nullopt},        {"skin:0,shape:1", ToolColumnSection::skin, false},
        {"skin:0,shape:1", ToolColumnSection::shape, true}, {"skin:0,shape:1", ToolColumnSection::face, std::nullopt},
        {"skin", ToolColumnSection::skin, std::nullopt},    {"skin:1:x", ToolColumnSection::skin, std::nullopt},
        {"skin:yes", ToolColumnSection::skin, false},       {"skin:1,skin:0", ToolColumnSection::skin, true},
        {",,face:1,", ToolColumnSection::face, true},       {"Skin:1", ToolColumnSection::skin, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " " + std::string(toolcolumn::rawValue(c.section)));
        EXPECT_EQ(ToolColumnPreferences::sectionEntry(c.stored, c.section), c.entry);
    }
}

// Writing an entry also sorts the list as text, so a new face:0 lands in front of shape:1 and
// skin:0. In the last check "skin:1:x" is replaced by skin:0, while the bare "skin", which has no
// colon, stays like the unrelated "zzz".
TEST_F(Preferences, TogglingAGroupRewritesOnlyItsEntry) {
    defaults.setString(ToolColumnPreferences::sectionsKey, "skin:0,shape:1");
    ToolColumnPreferences preferences(defaults);
    preferences.setSectionOpen(ToolColumnSection::face, false);
    EXPECT_EQ(defaults.string(ToolColumnPreferences::sectionsKey), "face:0,shape:1,skin:0");
    // Replaces skin:0 instead of adding a second skin entry; as the first entry decides when read,
    // a leftover skin:0 would keep the group closed.
    preferences.setSectionOpen(ToolColumnSection::skin, true);
    EXPECT_EQ(defaults.string(ToolColumnPreferences::sectionsKey), "face:0,shape:1,skin:1");
    // Entries it does not own stay; a malformed one of its own goes.
    EXPECT_EQ(ToolColumnPreferences::withSectionEntry("zzz,skin,skin:1:x", ToolColumnSection::skin, false),
              "skin,skin:0,zzz");
}

TEST(GroupCounts, ThePowderIsTheSkinGroupsFifthTool) {
    DavurodSettings powderOnly = allOff();
    powderOnly.powder.enabled = true;
    DavurodSettings barelyOn = allOff();
    barelyOn.teeth.enabled = true;
    // The flag alone does not make a tool count: teeth is enabled here, yet with an amount this
    // small the face group must report 0 of 3 and the chip must say it is off.
    barelyOn.teeth.amount = 0.004;
    DavurodSettings shape = allOff();
    shape.volume.enabled = true;
    const struct {
        const char* name;
        DavurodSettings settings;
        ToolColumnSection section;
        SectionCounts counts;
        QString chip;
    } cases[] = {
        {"defaults skin", DavurodSettings::defaults(), ToolColumnSection::skin, {4, 5}, "вкл 4 из 5"},
        {"defaults face", DavurodSettings::defaults(), ToolColumnSection::face, {3, 3}, "вкл 3 из 3"},
        {"defaults shape", DavurodSettings::defaults(), ToolColumnSection::shape, {0, 1}, "выкл"},
        {"defaults surroundings", DavurodSettings::defaults(), ToolColumnSection::surroundings, {0, 2}, "выкл"},
        {"powder only", powderOnly, ToolColumnSection::skin, {1, 5}, "вкл 1 из 5"},
        {"nothing", allOff(), ToolColumnSection::skin, {0, 5}, "выкл"},
        {"amount 0.004", barelyOn, ToolColumnSection::face, {0, 3}, "выкл"},
        {"volume", shape, ToolColumnSection::shape, {1, 1}, "вкл 1 из 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToolColumnRules::counts(c.section, c.settings), c.counts);
        // The chip is built from the expected counts, not the computed ones, so a counting error
        // does not also fail the wording check. Zero drops the numbers altogether: {0, 5} gives
        // "выкл", {1, 5} gives "вкл 1 из 5".
        EXPECT_EQ(ToolColumnRules::chipText(c.counts), c.chip);
    }
    // Unlike the chip, the header value keeps its numbers at zero and puts the open state before
    // them.
    EXPECT_EQ(ToolColumnRules::headerValue(false, {0, 5}), "свёрнуто, включено 0 из 5");
    EXPECT_EQ(ToolColumnRules::headerValue(true, {2, 3}), "раскрыто, включено 2 из 3");
    // Without an entry: skin and face open; shape and surroundings only while a tool is on.
    EXPECT_TRUE(ToolColumnRules::isSectionOpen(std::nullopt, ToolColumnSection::skin, allOff()));
    EXPECT_TRUE(ToolColumnRules::isSectionOpen(std::nullopt, ToolColumnSection::face, allOff()));
    EXPECT_FALSE(ToolColumnRules::isSectionOpen(std::nullopt, ToolColumnSection::shape, allOff()));
    EXPECT_TRUE(ToolColumnRules::isSectionOpen(std::nullopt, ToolColumnSection::shape, shape));
    // A stored entry outranks the default: volume is on, which would open the shape group, but the
    // saved false keeps it closed.
    EXPECT_FALSE(ToolColumnRules::isSectionOpen(false, ToolColumnSection::shape, shape));
}

// Cards for skin work are content with either a face or a person. The eye, teeth and volume cards
// need a face, so a person alone still gives a note; fabric needs a person, so two faces do not
// help; backdrop asks for nothing.
TEST(CardNotes, FollowFacesPersonAndSkinFrame) {
    DavurodSettings spotted = DavurodSettings::defaults();
    // One placed spot silences the heal note even with no skin found. The dodgeBurn row uses the
    // same settings and still gets its note, so the exception belongs to heal alone.
    spotted.heal.spots = {{0.5, 0.5, 0.01, false, std::nullopt}};
    const DavurodSettings plain = DavurodSettings::defaults();
    // The values are the number of faces, whether there is a person, and whether there is a skin
    // frame.
    const PhotoFacts nothing{0, false, false};
    const PhotoFacts faceOnly{2, false, false};
    const PhotoFacts personOnly{0, true, false};
    const PhotoFacts skinFrame{0, false, true};
    const QString noSkin = "кожа не найдена", noFaces = "лиц не найдено", noPerson = "человек не найден";
    const struct {
        DavurodTool tool;
        PhotoFacts facts;
        DavurodSettings settings;
        std::optional<QString> note;
    } cases[] = {
        {DavurodTool::heal, nothing, plain, noSkin},
        {DavurodTool::heal, nothing, spotted, std::nullopt},
        {DavurodTool::heal, personOnly, plain, std::nullopt},
        {DavurodTool::dodgeBurn, nothing, spotted, noSkin},
        {DavurodTool::skinTone, faceOnly, plain, std::nullopt},
        {DavurodTool::mattify, personOnly, plain, std::nullopt},
        {DavurodTool::eyeWhites, personOnly, plain, noFaces},
        {DavurodTool::eyeBrilliance, faceOnly, plain, std::nullopt},
        {DavurodTool::teeth, nothing, plain, noFaces},
        {DavurodTool::volume, personOnly, plain, noFaces},
        {DavurodTool::backdrop, nothing, plain, std::nullopt},
        {DavurodTool::fabric, faceOnly, plain, noPerson},
        {DavurodTool::fabric, personOnly, plain, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(settings::rawValue(c.tool)) + " faces " + std::to_string(c.facts.faces) + " person " +
                     std::to_string(c.facts.hasPerson));
        EXPECT_EQ(ToolColumnRules::toolNote(c.tool, c.facts, c.settings), c.note);
        // Every row is repeated without facts, including those that expect a note, because with no
        // photo open there is nothing to report as missing.
        EXPECT_EQ(ToolColumnRules::toolNote(c.tool, std::nullopt, c.settings), std::nullopt) << "no photo open";
    }
    EXPECT_EQ(ToolColumnRules::powderNote(nothing), noFaces);
    // For the powder a skin frame is enough without any face; with neither, its note speaks of
    // faces, not skin.
    EXPECT_EQ(ToolColumnRules::powderNote(skinFrame), std::nullopt);
    EXPECT_EQ(ToolColumnRules::powderNote(faceOnly), std::nullopt);
    EXPECT_EQ(ToolColumnRules::powderNote(std::nullopt), std::nullopt);
}

TEST(StatusAndHelp, BusyWinsAndSyncWaitsForSettings) {
    // Rows overlap on purpose to fix the order: busy beats opening in the first, opening beats
    // failed in the second. Failed, open and the invitation to choose a photo follow when nothing
    // above them holds.
    const struct {
        bool busy, opening, failed, open;
        QString text;
    } status[] = {
        {true, true, false, true, "Пересчитываем…"},
        {false, true, true, false, "Находим лица и кожу…"},
        {false, false, true, false, "Фото не открылось"},
        {false, false, false, true, "Превью в реальном времени"},
        {false, false, false, false, "Выберите фото, чтобы начать"},
    };
    for (const auto& c : status) EXPECT_EQ(ToolColumnRules::statusText(c.busy, c.opening, c.failed, c.open), c.text);

    const QString transfer = "Перенести выбранные инструменты этого фото на другие фото съёмки (Ctrl+Shift+S)";
    const QString waits = "Станет доступно, когда фото откроется и получит свои настройки";
    // The waiting text needs at least two photos and a current photo that is neither open nor has
    // stored settings; having no selection counts as waiting too. With one photo or none the
    // ordinary help stays, and stored settings are enough even while the photo is not open.
    const struct {
        std::size_t photos;
        bool selected, open, stored;
        QString help;
    } help[] = {
        {1, true, false, false, transfer}, {2, true, false, false, waits},   {2, false, false, false, waits},
        {2, true, true, false, transfer},  {3, true, false, true, transfer}, {0, false, false, false, transfer},
    };
    for (const auto& c : help) EXPECT_EQ(ToolColumnRules::syncHelp(c.photos, c.selected, c.open, c.stored), c.help);
}

}  // namespace
}  // namespace zr::ui::toolcolumn
