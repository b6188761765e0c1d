/*
 * Tests the logic behind the preset gallery without widgets: which items are listed, how tall the
 * list is, which shortcuts and marks the items carry, and where the arrow keys go. Each test
 * builds a source from the built-in presets and some user presets, constructs the content from it
 * and then narrows it with a query. Items keep one order throughout, user presets first, then
 * Auto, then the built-in ones; numbering and arrow movement both follow it.
 */
#include <QLocale>

#include <gtest/gtest.h>

#include "ui/presets/PresetGalleryContent.h"

namespace zr::ui::presets {
namespace {

using settings::DavurodPreset;
using workspace::PresetState;

// Not marked as built in, and given the default settings, so searches tell these presets apart by
// name or note.
DavurodPreset user(std::string id, std::string name, std::optional<std::string> note = std::nullopt) {
    DavurodPreset p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.settings = settings::DavurodSettings::defaults();
    p.note = std::move(note);
    return p;
}

// Ids run from "u0" and names from "Мой 0", so the query "Мой 1" matches one preset as long as
// there are no more than ten.
std::vector<DavurodPreset> users(int count) {
    std::vector<DavurodPreset> list;
    for (int i = 0; i < count; ++i) list.push_back(user("u" + std::to_string(i), "Мой " + std::to_string(i)));
    return list;
}

// By default a photograph is open and new photos use Auto; tests that need another state change
// the source before building the content.
PresetGalleryContent::Source source(PresetGalleryMode mode, std::vector<DavurodPreset> userPresets,
                                    bool session = true) {
    PresetGalleryContent::Source s;
    s.mode = mode;
    s.userPresets = std::move(userPresets);
    s.builtInPresets = DavurodPreset::makeBuiltIns();
    s.hasSession = session;
    s.newPhotoPresetID = "auto";
    return s;
}

// Keeps the order of the list, so comparing ids checks the order as well as the selection.
std::vector<std::string> ids(const std::vector<PresetGalleryItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) result.push_back(item.id);
    return result;
}

class PresetGalleryContentTest : public testing::Test {
protected:
    // The default locale is global to the process; it is fixed here so the result does not depend
    // on the machine, and set to C again afterwards.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(PresetGalleryContentTest, SearchAppearsWithMoreThanEightPresets) {
    // Seven built-in presets; Auto is not counted.
    EXPECT_FALSE(PresetGalleryContent(source(PresetGalleryMode::apply, users(1))).showsSearch());
    // 7 built-in and 2 user presets make 9, the first total above eight; with one user preset it
    // is exactly 8 and the field stays hidden.
    EXPECT_TRUE(PresetGalleryContent(source(PresetGalleryMode::apply, users(2))).showsSearch());
}

TEST_F(PresetGalleryContentTest, ListHeightFollowsItemsCardAndNoMatchText) {
    struct Case {
        const char* name;
        PresetGalleryMode mode;
        int userCount;
        QString query;
        // Short lists are raised to 150, as with the single match of one 50 high row, and long
        // ones are capped. With three user presets there are 11 rows, 550 in rows alone, so
        // applying stops at 440 and new photos at 360.
        double height;
    };
    const Case cases[] = {
        {"no match", PresetGalleryMode::apply, 3, "zzz", 150},
        {"no match, no presets", PresetGalleryMode::apply, 0, "zzz", 260},
        {"one match", PresetGalleryMode::apply, 3, "Мой 1", 150},
        // Two built-ins whose detail mentions it: 2 × 50 + 124 + 76.
        {"two matches, no presets", PresetGalleryMode::apply, 0, "фон", 300},
        {"everything, apply", PresetGalleryMode::apply, 3, "", 440},
        {"everything, new photos", PresetGalleryMode::newPhotos, 3, "", 360},
        {"no presets, new photos", PresetGalleryMode::newPhotos, 0, "", 360},
    };
    for (const auto& c : cases) {
        PresetGalleryContent content(source(c.mode, users(c.userCount)));
        content.setQuery(c.query);
        EXPECT_EQ(content.listHeight(), c.height) << c.name;
    }
}

TEST_F(PresetGalleryContentTest, ShortcutsNumberUserPresetsThenBuiltInsUpToNine) {
    PresetGalleryContent twelve(source(PresetGalleryMode::apply, users(12)));
    for (std::size_t i = 0; i < 12; ++i) {
        // Index 0 gets Alt+1 and index 8 gets Alt+9; the tenth preset and those after it go
        // without, as there is no tenth number.
        const auto& shortcut = twelve.userItems()[i].shortcut;
        if (i < 9)
            EXPECT_EQ(shortcut, QString("Alt+%1").arg(i + 1)) << i;
        else
            EXPECT_FALSE(shortcut) << i;
    }
    // Auto has a shortcut of its own and takes no number. The twelve user presets have used up all
    // nine, so no other built-in preset gets one.
    EXPECT_EQ(twelve.builtInItems()[0].shortcut, QString("Ctrl+Shift+A"));
    for (std::size_t j = 1; j < twelve.builtInItems().size(); ++j) EXPECT_FALSE(twelve.builtInItems()[j].shortcut);

    PresetGalleryContent three(source(PresetGalleryMode::apply, users(3)));
    const auto& builtIns = three.builtInItems();
    // Auto and seven built-in presets; fatal because the lines below index up to 7.
    ASSERT_EQ(builtIns.size(), 8u);
    // Numbering continues after the three user presets: index 1 gets Alt+4 and index 6 gets Alt+9,
    // which leaves the last one without.
    for (std::size_t j = 1; j <= 6; ++j) EXPECT_EQ(builtIns[j].shortcut, QString("Alt+%1").arg(j + 3));
    EXPECT_FALSE(builtIns[7].shortcut);
    // A found preset keeps its number.
    three.setQuery("Студия");
    // The studio preset is now alone in the list but keeps Alt+9, so numbers are given out before
    // filtering, not by visible position.
    ASSERT_EQ(ids(three.builtInItems()), std::vector<std::string>{"studio"});
    EXPECT_EQ(three.builtInItems()[0].shortcut, QString("Alt+9"));

    // Choosing for new photos has no shortcuts at all, not even for Auto.
    PresetGalleryContent newPhotos(source(PresetGalleryMode::newPhotos, users(3)));
    for (const auto* list : {&newPhotos.userItems(), &newPhotos.builtInItems()})
        for (const auto& item : *list) EXPECT_FALSE(item.shortcut) << item.id;
}

TEST_F(PresetGalleryContentTest, AutoWaitsForAnOpenPhotoOnlyWhenApplying) {
    PresetGalleryContent closed(source(PresetGalleryMode::apply, users(1), false));
    // A reference into the content's own list, so it is read before the query below changes that
    // list.
    const auto& automatic = closed.builtInItems().front();
    EXPECT_TRUE(automatic.disabled);
    EXPECT_EQ(automatic.detail, "Станет доступно, когда фото откроется");
    EXPECT_FALSE(closed.isNavigable("auto"));
    // Down from the last user preset goes past Auto to the first built-in one.
    EXPECT_EQ(closed.moved(GalleryKey::down, std::string("u0")), std::string("natural"));
    // Still filtered like any other item.
    closed.setQuery("откроется");
    // The query matches the waiting text shown in place of Auto's usual detail, so search works on
    // what is displayed. The item is listed but cannot be reached with the keys.
    EXPECT_EQ(ids(closed.builtInItems()), std::vector<std::string>{"auto"});
    EXPECT_TRUE(closed.navigableItems().empty());

    PresetGalleryContent open(source(PresetGalleryMode::apply, users(1), true));
    EXPECT_FALSE(open.builtInItems().front().disabled);
    EXPECT_EQ(open.builtInItems().front().detail, "Подбирает настройки под каждое фото");
    // No photograph is open here either, but choosing Auto for new photos does not need one, so it
    // stays enabled.
    PresetGalleryContent newPhotos(source(PresetGalleryMode::newPhotos, users(1), false));
    EXPECT_FALSE(newPhotos.builtInItems().front().disabled);
}

// A preset in use carries one mark: the check while its settings are untouched, the modified mark
// once they are edited. Custom settings and a user preset that is gone have no item to mark.
TEST_F(PresetGalleryContentTest, MarksFollowThePresetStateOrTheNewPhotoPreset) {
    const auto mine = user("u0", "Мой 0");
    struct Case {
        const char* name;
        PresetGalleryMode mode;
        PresetState state;
        std::optional<std::string> checked;
        std::optional<std::string> modified;
    };
    const Case cases[] = {
        {"user", PresetGalleryMode::apply, {PresetState::Kind::user, mine, false, {}}, "u0", std::nullopt},
        {"user edited", PresetGalleryMode::apply, {PresetState::Kind::user, mine, true, {}}, std::nullopt, "u0"},
        {"auto", PresetGalleryMode::apply, {PresetState::Kind::automatic, {}, false, {}}, "auto", std::nullopt},
        {"auto edited", PresetGalleryMode::apply, {PresetState::Kind::automatic, {}, true, {}}, std::nullopt, "auto"},
        {"custom", PresetGalleryMode::apply, {PresetState::Kind::custom, {}, false, {}}, std::nullopt, std::nullopt},
        {"user gone", PresetGalleryMode::apply, {PresetState::Kind::user, {}, false, {}}, std::nullopt, std::nullopt},
        {"new photos", PresetGalleryMode::newPhotos, {PresetState::Kind::user, mine, true, {}}, "studio", std::nullopt},
    };
    for (const auto& c : cases) {
        auto s = source(c.mode, {mine});
        s.presetState = c.state;
        // Set in each case: the apply cases show that it is ignored there, and the new-photos case
        // shows that it replaces the editor's state, even a modified one.
        s.newPhotoPresetID = "studio";
        PresetGalleryContent content(s);
        EXPECT_EQ(content.checkedID(), c.checked) << c.name;
        EXPECT_EQ(content.modifiedID(), c.modified) << c.name;
    }
}

TEST_F(PresetGalleryContentTest, ArrowsStopAtBothEndsAndStartFromTheEnds) {
    PresetGalleryContent content(source(PresetGalleryMode::apply, users(2)));
    const std::optional<std::string> none;
    // With no highlight, up enters at the last item and down at the first. From then on movement
    // stops at the ends and does not wrap round.
    EXPECT_EQ(content.moved(GalleryKey::up, none), std::string("skin"));
    EXPECT_EQ(content.moved(GalleryKey::down, none), std::string("u0"));
    EXPECT_EQ(content.moved(GalleryKey::up, std::string("u0")), std::string("u0"));
    EXPECT_EQ(content.moved(GalleryKey::down, std::string("skin")), std::string("skin"));
    EXPECT_EQ(content.moved(GalleryKey::down, std::string("u1")), std::string("auto"));
    // A highlight that has left the list counts as none.
    EXPECT_EQ(content.moved(GalleryKey::down, std::string("gone")), std::string("u0"));

    content.setQuery("Мой 1");
    // A single match is both the first and the last item, so either arrow stays on it.
    EXPECT_EQ(content.moved(GalleryKey::up, std::string("u1")), std::string("u1"));
    EXPECT_EQ(content.moved(GalleryKey::down, std::string("u1")), std::string("u1"));
    content.setQuery("ничего такого");
    // With nothing listed there is nowhere to go, so the result is no highlight.
    EXPECT_EQ(content.moved(GalleryKey::down, none), none);
}

// Case, accents and full-width forms are folded on both sides, so "елочка" finds "Ёлочка" and
// "CAFÉ" finds "Café noir". The note is searched too, which is how "свадеб" finds a preset whose
// name lacks it.
TEST_F(PresetGalleryContentTest, SearchFoldsCaseAndDiacriticsAndTrimsOnlyHorizontalSpace) {
    std::vector<DavurodPreset> mine = {user("tree", "Ёлочка"), user("cafe", "Café noir"),
                                       user("noted", "Без имени", "для свадеб")};
    PresetGalleryContent content(source(PresetGalleryMode::apply, mine));
    struct Case {
        QString query;
        std::vector<std::string> users;
    };
    const Case cases[] = {
        {"елочка", {"tree"}},
        {"ЁЛОЧ", {"tree"}},
        {"  ёлоч\t", {"tree"}},
        {QStringLiteral("\u3000cafe"), {"cafe"}},
        {"CAFÉ", {"cafe"}},
        {"ＣＡＦＥ", {"cafe"}},
        {"свадеб", {"noted"}},
        {"   ", {"tree", "cafe", "noted"}},
        // A line break is not trimmed: nothing contains it.
        {"ёлочка\n", {}},
    };
    for (const auto& c : cases) {
        // One content object takes all the queries in turn, so each has to filter the full list
        // and not the previous result: "cafe" must be found right after a query that left only
        // "tree".
        content.setQuery(c.query);
        EXPECT_EQ(ids(content.userItems()), c.users) << c.query.toStdString();
    }
    content.setQuery("свадьб");
    // Found by name and by description among the built-ins.
    EXPECT_EQ(ids(content.builtInItems()), std::vector<std::string>{"wedding"});
}

}  // namespace
}  // namespace zr::ui::presets
