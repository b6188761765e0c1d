/*
 * Checks the batch source in its two roles: as a value stored as text, and as the rule that picks
 * the settings for one photograph. The text tests go through rawText, fromRawText and the JSON
 * coding. The plan tests feed resolvePlan the photograph's own settings, the preset for new
 * photographs and the list of known presets, then compare the whole resulting plan.
 */
#include "settings/BatchDavurodSource.h"

#include <gtest/gtest.h>

#include "SettingsTestValues.h"

namespace zr::settings {
namespace {

TEST(BatchDavurodSource, TextForm) {
    EXPECT_EQ(BatchDavurodSource::preset("x").rawText(), "preset:x");
    EXPECT_EQ(BatchDavurodSource::perPhoto().rawText(), "perPhoto");
    EXPECT_EQ(BatchDavurodSource::automatic().rawText(), "auto");
    // Only the first colon separates the prefix, so "preset:a:b" names the id "a:b", and
    // "preset:auto" stays a preset rather than turning into the automatic source. An empty id, an
    // unknown word or different letter case falls back to perPhoto instead of failing.
    const std::pair<const char*, BatchDavurodSource> cases[] = {
        {"auto", BatchDavurodSource::automatic()},
        {"preset:x", BatchDavurodSource::preset("x")},
        {"preset:a:b", BatchDavurodSource::preset("a:b")},
        {"preset:auto", BatchDavurodSource::preset("auto")},
        {"preset:", BatchDavurodSource::perPhoto()},
        {"perPhoto", BatchDavurodSource::perPhoto()},
        {"", BatchDavurodSource::perPhoto()},
        {"Auto", BatchDavurodSource::perPhoto()},
        {"Preset:x", BatchDavurodSource::perPhoto()},
    };
    for (const auto& [text, source] : cases) EXPECT_EQ(BatchDavurodSource::fromRawText(text), source) << text;
    EXPECT_EQ(BatchDavurodSource::initFromDecoder(BatchDavurodSource::preset("x").encode()),
              BatchDavurodSource::preset("x"));
    // The fallback to perPhoto covers unknown text only; a JSON value that is not a string is an
    // error.
    EXPECT_ANY_THROW(BatchDavurodSource::initFromDecoder(platform::ordered_json(3)));
    EXPECT_NE(std::hash<BatchDavurodSource>()(BatchDavurodSource::preset("x")),
              std::hash<BatchDavurodSource>()(BatchDavurodSource::perPhoto()));
}

TEST(BatchDavurodSource, ResolvesPlans) {
    DavurodSettings own = test::fullyNonDefault();
    DavurodPreset forNew = DavurodPreset::makeBuiltIns()[3];
    forNew.settings.heal.spots = {{0.2, 0.2, 0.02, false, std::nullopt}};  // must not travel
    DavurodPreset chosen = DavurodPreset::makeBuiltIns()[2];
    // What a photograph without settings should receive from forNew: the preset's values without
    // its healing spots, which belong to one picture.
    DavurodSettings newPhotoSettings = forNew.settings;
    newPhotoSettings.heal.spots.clear();

    using Plan = DavurodPlan;
    struct Case {
        const char* name;
        BatchDavurodSource source;
        std::optional<DavurodSettings> photo;
        std::optional<DavurodPreset> forNew;
        std::vector<DavurodPreset> presets;
        Plan expected;
    };
    // The automatic plan starts from the defaults and takes over just the spots, face overrides
    // and look, so own's slider values must not show up in the result.
    DavurodSettings automaticFromOwn = DavurodSettings::defaults();
    automaticFromOwn.heal.spots = own.heal.spots;
    automaticFromOwn.faces = own.faces;
    automaticFromOwn.look = own.look;
    // A preset that cannot be found behaves like perPhoto: own settings first, then the preset for
    // new photographs. The flag in the expected plan is true for the automatic source, and also
    // for perPhoto when there are neither own settings nor a preset for new photographs.
    const Case cases[] = {
        {"preset found", BatchDavurodSource::preset("beauty"), own, forNew, {chosen}, {chosen.apply(own), false}},
        {"preset missing, own", BatchDavurodSource::preset("gone"), own, forNew, {chosen}, {own, false}},
        {"preset missing, none",
         BatchDavurodSource::preset("gone"),
         std::nullopt,
         forNew,
         {},
         {newPhotoSettings, false}},
        {"per photo, own", BatchDavurodSource::perPhoto(), own, forNew, {}, {own, false}},
        {"per photo, new preset", BatchDavurodSource::perPhoto(), std::nullopt, forNew, {}, {newPhotoSettings, false}},
        {"per photo, nothing",
         BatchDavurodSource::perPhoto(),
         std::nullopt,
         std::nullopt,
         {},
         {DavurodSettings::defaults(), true}},
        {"auto keeps marks and look", BatchDavurodSource::automatic(), own, forNew, {chosen}, {automaticFromOwn, true}},
        {"auto without settings",
         BatchDavurodSource::automatic(),
         std::nullopt,
         forNew,
         {},
         {DavurodSettings::defaults(), true}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.source.resolvePlan(c.photo, c.forNew, c.presets), c.expected) << c.name;

    // A preset without look keeps the photograph's; a preset with a look wins.
    Plan plan = BatchDavurodSource::preset("beauty").resolvePlan(own, std::nullopt, {chosen});
    EXPECT_EQ(plan.settings.look, own.look);
    // Changing chosen here does not disturb the table above, whose rows hold their own copies.
    // Giving the look an id is enough to make it replace the photograph's look.
    chosen.settings.look.id = "builtin.warm.1";
    plan = BatchDavurodSource::preset("beauty").resolvePlan(own, std::nullopt, {chosen});
    EXPECT_EQ(plan.settings.look.id, "builtin.warm.1");
}

}  // namespace
}  // namespace zr::settings
