/*
 * Checks what survives between sessions of a user's taste: the master and the three mixes, kept as
 * JSON under one key of a UserDefaults store. Tests write the key directly or through save, then
 * load and compare whole settings, so a stray tool, look or face would show up too.
 */
#include "settings/StickyTaste.h"

#include <gtest/gtest.h>

#include "SettingsTestValues.h"
#include "support/TempHome.h"

namespace zr::settings {
namespace {

class StickyTasteTest : public ::testing::Test {
protected:
    // Has to be declared before defaults, whose initialiser asks it for a path. gtest builds a new
    // fixture for each test, so the store starts out empty.
    zr::test::TempDir dir;
    platform::UserDefaults defaults{dir.path() / "defaults.json"};
};

TEST_F(StickyTasteTest, NothingStoredGivesTheDefaults) {
    EXPECT_EQ(StickyTaste::load(defaults), DavurodSettings::defaults());
}

TEST_F(StickyTasteTest, LoadRaisesToTheFloorAndClamps) {
    struct Case {
        const char* stored;
        double master;
        TasteMix mix;
    };
    // Loading keeps values between 0.5 and 1.5: master 0.2 rises to 0.5 and 2.0 falls to 1.5, skin
    // -1 rises to 0.5. The unknown key "extra" does no harm.
    const Case cases[] = {
        {R"({"master": 0.2, "mix": {"skin": 0.3, "face": 1.2, "shape": 0.5}})", 0.5, {0.5, 1.2, 0.5}},
        {R"({"master": 2.0, "mix": {"skin": 1, "face": 1, "shape": 1}})", 1.5, {1, 1, 1}},
        {R"({"master": 1.1, "mix": {"skin": -1, "face": 9, "shape": 0.7}, "extra": 1})", 1.1, {0.5, 1.5, 0.7}},
    };
    for (const auto& c : cases) {
        defaults.setData("stickyTaste", c.stored);
        DavurodSettings expected = DavurodSettings::defaults();
        expected.master = c.master;
        expected.mix = c.mix;
        EXPECT_EQ(StickyTaste::load(defaults), expected) << c.stored;
    }
}

TEST_F(StickyTasteTest, UnreadableValuesGiveTheDefaults) {
    // A missing or mistyped part rejects the record as a whole: the valid master 0.8 is not kept
    // when a mix is absent. Out-of-range numbers, by contrast, are only clamped.
    for (const char* stored :
         {R"({"master": 0.8})", R"({"master": "0.8", "mix": {"skin": 1, "face": 1, "shape": 1}})",
          R"({"master": 0.8, "mix": {"skin": 1, "face": 1}})", R"({"master": 0.8, "mix": []})", "[1]", "not json"}) {
        defaults.setData("stickyTaste", stored);
        EXPECT_EQ(StickyTaste::load(defaults), DavurodSettings::defaults()) << stored;
    }
    defaults.setBool("stickyTaste", true);
    EXPECT_EQ(StickyTaste::load(defaults), DavurodSettings::defaults());
}

TEST_F(StickyTasteTest, SaveStoresTheSanitisedTasteOnly) {
    DavurodSettings settings = test::fullyNonDefault();
    settings.master = 3;
    StickyTaste::save(settings, defaults);
    auto stored = platform::ordered_json::parse(*defaults.data("stickyTaste"));
    EXPECT_EQ(stored,
              platform::ordered_json::parse(R"({"master": 1.5, "mix": {"skin": 0.5, "face": 1.5, "shape": 0.75}})"));

    DavurodSettings loaded = StickyTaste::load(defaults);
    DavurodSettings expected = DavurodSettings::defaults();
    expected.master = 1.5;
    expected.mix = settings.mix;
    EXPECT_EQ(loaded, expected) << "tools, powder, look and faces come from the defaults";

    // 0.2 is stored as it is, because the floor of 0.5 belongs to load and not to save.
    settings.master = 0.2;
    StickyTaste::save(settings, defaults);
    EXPECT_EQ(platform::ordered_json::parse(*defaults.data("stickyTaste"))["master"], 0.2);
    EXPECT_EQ(StickyTaste::load(defaults).master, 0.5);
}

TEST(StickyTasteMerge, AutomaticSettingsTakeTheTastesMasterAndMixesOnly) {
    DavurodSettings automatic = DavurodSettings::defaults();
    automatic.master = 0.8;
    automatic.mix = {0.6, 0.7, 0.9};
    automatic.powder.amount = 0.4;
    DavurodSettings taste = DavurodSettings::defaults();
    taste.master = 1.3;
    taste.mix = {1.2, 0.5, 1.4};
    // Differs from the automatic 0.4, so a merge that copied powder would fail.
    taste.powder.amount = 0.9;

    DavurodSettings expected = automatic;
    expected.master = 1.3;
    expected.mix = {1.2, 0.5, 1.4};
    EXPECT_EQ(StickyTaste::withTaste(automatic, taste), expected);
}

}  // namespace
}  // namespace zr::settings
