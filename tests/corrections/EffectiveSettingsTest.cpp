// The settings a render builds and composes with: which degradations turn which tools off.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "corrections/EffectiveSettings.h"
#include "engine/routes/DegradableFeature.h"
#include "engine/routes/Degradation.h"
#include "settings/DavurodSettings.h"

namespace zr::corrections {
namespace {

using engine::DegradableFeature;
using engine::Degradation;

// Starts with all eight tool switches on and compares whole settings objects, so a degradation
// that changes any other compared value fails too.
TEST(EffectiveSettings, SwitchOffOnlyToolsOfDisabledFeatures) {
    settings::DavurodSettings all = settings::DavurodSettings::defaults();
    for (auto* enabled : {&all.powder.enabled, &all.mattify.enabled, &all.dodgeBurn.enabled, &all.skinTone.enabled,
                          &all.volume.enabled, &all.fabric.enabled, &all.backdrop.enabled, &all.heal.enabled}) {
        *enabled = true;
    }
    // The look feature is disabled in both degradations below, yet this id has to come through
    // unchanged, as it is part of each expected value.
    all.look.id = "builtin.film.1";
    all.mattify.amount = 0.77;

    Degradation none;
    EXPECT_EQ(effectiveSettings(all, none), all);
    Degradation quiet;
    // The five features without a tool switch: disabling all of them at once must give back equal
    // settings.
    quiet.disabled = {DegradableFeature::halo, DegradableFeature::look, DegradableFeature::dither,
                      DegradableFeature::even, DegradableFeature::field};
    EXPECT_EQ(effectiveSettings(all, quiet), all);

    Degradation every;
    // Takes the engine's own list, so a feature added there is covered here without an edit.
    every.disabled.insert(engine::allDegradableFeatures.begin(), engine::allDegradableFeatures.end());
    auto off = effectiveSettings(all, every);
    // Seven switches go off in the copy; heal is left out because no feature turns it off, even
    // with the whole list disabled.
    auto expected = all;
    for (auto* enabled :
         {&expected.powder.enabled, &expected.mattify.enabled, &expected.dodgeBurn.enabled, &expected.skinTone.enabled,
          &expected.volume.enabled, &expected.fabric.enabled, &expected.backdrop.enabled}) {
        *enabled = false;
    }
    EXPECT_EQ(off, expected);
    // Turning a tool off clears its switch alone: the 0.77 set above is still there for when the
    // tool is on again.
    EXPECT_EQ(off.mattify.amount, 0.77);
    EXPECT_TRUE(off.heal.enabled);
}

// One switched-off feature and the tool switch it turns off (none: the settings stay).
struct FeatureCase {
    engine::DegradableFeature feature;
    // Points into the settings object passed in, so the pointer is good only while that object
    // lives.
    std::function<bool*(settings::DavurodSettings&)> tool;
};

TEST(EffectiveSettings, EachFeatureTurnsOffItsOwnToolAlone) {
    const std::vector<FeatureCase> cases = {
        {DegradableFeature::powder, [](settings::DavurodSettings& s) { return &s.powder.enabled; }},
        {DegradableFeature::mattify, [](settings::DavurodSettings& s) { return &s.mattify.enabled; }},
        {DegradableFeature::dodgeBurn, [](settings::DavurodSettings& s) { return &s.dodgeBurn.enabled; }},
        {DegradableFeature::skinTone, [](settings::DavurodSettings& s) { return &s.skinTone.enabled; }},
        {DegradableFeature::volume, [](settings::DavurodSettings& s) { return &s.volume.enabled; }},
        {DegradableFeature::fabric, [](settings::DavurodSettings& s) { return &s.fabric.enabled; }},
        {DegradableFeature::backdrop, [](settings::DavurodSettings& s) { return &s.backdrop.enabled; }},
        {DegradableFeature::halo, nullptr},
        {DegradableFeature::even, nullptr},
        {DegradableFeature::field, nullptr},
        {DegradableFeature::dither, nullptr},
        {DegradableFeature::look, nullptr},
    };
    // Twelve rows must match the engine's list in number, so a new feature without a row stops the
    // test here; a repeated row would not be noticed.
    ASSERT_EQ(cases.size(), engine::allDegradableFeatures.size());
    settings::DavurodSettings all = settings::DavurodSettings::defaults();
    // A switch already off would hide a feature that fails to turn it off.
    all.powder.enabled = all.mattify.enabled = all.dodgeBurn.enabled = all.skinTone.enabled = true;
    all.volume.enabled = all.fabric.enabled = all.backdrop.enabled = all.heal.enabled = true;
    for (const FeatureCase& c : cases) {
        SCOPED_TRACE(engine::rawValue(c.feature));
        Degradation degradation;
        degradation.disabled = {c.feature};
        settings::DavurodSettings expected = all;
        // A row given nullptr holds an empty function, which tests false; calling it would throw.
        // The write goes to this row's copy, so all stays fully on for the next row.
        if (c.tool) *c.tool(expected) = false;
        EXPECT_EQ(effectiveSettings(all, degradation), expected);
        // Applying it twice changes nothing more: a build may be handed settings already effective.
        EXPECT_EQ(effectiveSettings(effectiveSettings(all, degradation), degradation), expected);
    }
}

}  // namespace
}  // namespace zr::corrections
