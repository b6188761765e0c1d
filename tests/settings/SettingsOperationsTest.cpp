/*
 * Pins down how settings are repaired, compared, keyed and edited, and how a tool's strength maps
 * to a boosted one and back. Tests build a value, change a few fields and read the outcome:
 * sanitize returns a repaired value, while the tool edits and invertAmountBoost change the object
 * itself. The literals are the contract, so moving a default, bound or curve means moving them
 * too.
 */
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "SettingsTestValues.h"
#include "settings/AmountBoost.h"
#include "settings/DavurodSettings.h"

namespace zr::settings {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct ClampCase {
    const char* name;
    std::function<void(DavurodSettings&)> edit;
    std::function<double(const DavurodSettings&)> read;
    double expected;
};

TEST(SettingsSanitize, ClampsEveryNumberToItsRange) {
    // A finite value outside its range moves to the nearest bound, as warmth -3 becomes -1. NaN
    // and the infinities go to a fallback of the field instead: mix.shape at -inf gives 1, not a
    // low bound. Values in range, such as saturation 0.4, come through unchanged.
    const ClampCase cases[] = {
        {"master NaN", [](auto& s) { s.master = nan; }, [](auto& s) { return s.master; }, 1},
        {"master 2", [](auto& s) { s.master = 2; }, [](auto& s) { return s.master; }, 1.5},
        {"mix.face -0.3", [](auto& s) { s.mix.face = -0.3; }, [](auto& s) { return s.mix.face; }, 0},
        {"mix.shape -inf", [](auto& s) { s.mix.shape = -inf; }, [](auto& s) { return s.mix.shape; }, 1},
        {"heal.amount NaN", [](auto& s) { s.heal.amount = nan; }, [](auto& s) { return s.heal.amount; }, 0.9},
        {"heal.largest 3", [](auto& s) { s.heal.largest = 3; }, [](auto& s) { return s.heal.largest; }, 1},
        {"warmth -3", [](auto& s) { s.skinTone.warmth = -3; }, [](auto& s) { return s.skinTone.warmth; }, -1},
        {"warmth NaN", [](auto& s) { s.skinTone.warmth = nan; }, [](auto& s) { return s.skinTone.warmth; }, 0},
        {"saturation 0.4", [](auto& s) { s.skinTone.saturation = 0.4; }, [](auto& s) { return s.skinTone.saturation; },
         0.4},
        {"evenness -0.5", [](auto& s) { s.skinTone.evenness = -0.5; }, [](auto& s) { return s.skinTone.evenness; }, 0},
        {"backdrop.grain +inf", [](auto& s) { s.backdrop.grain = inf; }, [](auto& s) { return s.backdrop.grain; }, 0.8},
        {"teeth.precision 1.01", [](auto& s) { s.teeth.precision = 1.01; }, [](auto& s) { return s.teeth.precision; },
         1},
        {"powder.amount NaN", [](auto& s) { s.powder.amount = nan; }, [](auto& s) { return s.powder.amount; }, 0.75},
        {"look.tone 5", [](auto& s) { s.look.tone = 5; }, [](auto& s) { return s.look.tone; }, 2},
    };
    for (const auto& c : cases) {
        DavurodSettings s;
        c.edit(s);
        EXPECT_EQ(c.read(s.sanitize()), c.expected) << c.name;
    }
    DavurodSettings negativeZero;
    negativeZero.heal.smallest = -0.0;
    // -0.0 == 0.0 holds, so EXPECT_EQ against 0 would pass with the sign still there; the sign bit
    // has to be read.
    EXPECT_FALSE(std::signbit(negativeZero.sanitize().heal.smallest));
}

TEST(SettingsSanitize, SpotsAreCheckedClampedAndLimited) {
    DavurodSettings s;
    // The fields are x, y, radius, a bool and the origin. In the fourth spot y 2 is cut to 1 and
    // radius 0.00001 raised to 0.0002, whereas a radius of exactly 0 is not raised but costs the
    // spot its place.
    s.heal.spots = {{-0.2, 0.5, 0.5, false, std::nullopt},  // x and radius clamped
                    {0.5, 0.5, 0, false, std::nullopt},     // radius 0: dropped
                    {nan, 0.5, 0.01, false, std::nullopt},  // dropped
                    {0.5, 2, 0.00001, true, SpotOrigin::flip},
                    {0.5, 0.5, inf, false, std::nullopt}};  // dropped
    auto spots = s.sanitize().heal.spots;
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_EQ(spots[0], (HealSpot{0, 0.5, 0.25, false, std::nullopt}));
    EXPECT_EQ(spots[1], (HealSpot{0.5, 1, 0.0002, true, SpotOrigin::flip}));

    s.heal.spots.clear();
    // x carries the index as i / 1000, so survivors can be told apart: 601 spots run from 0 to
    // 0.6, and the limit of 600 removes the first.
    for (int i = 0; i < 601; ++i) s.heal.spots.push_back({i / 1000.0, 0.5, 0.01, false, std::nullopt});
    spots = s.sanitize().heal.spots;
    ASSERT_EQ(spots.size(), 600u);
    EXPECT_EQ(spots.front().x, 0.001) << "the earliest spot goes";
    EXPECT_EQ(spots.back().x, 0.6);
}

TEST(SettingsSanitize, InvalidFaceOverridesAreDropped) {
    using F = FaceOverride;
    struct Case {
        F face;
        bool kept;
    };
    // A face stays when its box has a finite, positive size and overlaps the image, whose edges
    // are 0 and 1. From x -0.5, width 0.4 ends at -0.1 and is dropped, while width 0.6 ends at 0.1
    // and is kept.
    const Case cases[] = {
        {{0.1, 0.1, 0, 0.2, 1, 1, F::Source::user}, false},     // width 0
        {{1, 0.1, 0.2, 0.2, 1, 1, F::Source::user}, false},     // starts at the right edge
        {{-0.5, 0.1, 0.4, 0.2, 1, 1, F::Source::user}, false},  // wholly left of the image
        {{0.1, -0.3, 0.2, 0.3, 1, 1, F::Source::user}, false},  // ends exactly at the top edge
        {{0.1, 0.1, inf, 0.2, 1, 1, F::Source::user}, false},
        {{-0.5, 0.1, 0.6, 0.2, 1, 1, F::Source::user}, true},  // reaches in; not clamped
        {{0.2, 0.2, 0.3, 0.3, nan, 1.5, F::Source::guardAuto}, true},
    };
    for (const auto& c : cases) {
        DavurodSettings s;
        s.faces = {c.face};
        EXPECT_EQ(s.sanitize().faces.size(), c.kept ? 1u : 0u) << c.face.x << "," << c.face.y << "," << c.face.width;
    }
    // Bad numbers outside the box do not cost a face its place: NaN becomes 1 and 1.5 is cut to 1.
    // The result is an optional, so it is checked before being dereferenced.
    auto kept = FaceOverride{0.2, 0.2, 0.3, 0.3, nan, 1.5, F::Source::guardAuto}.sanitize();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, (FaceOverride{0.2, 0.2, 0.3, 0.3, 1, 1, F::Source::guardAuto}));
    EXPECT_EQ((FaceOverride{-0.5, 0.1, 0.6, 0.2, 1, 1, F::Source::user}.sanitize()->x), -0.5);
}

TEST(SettingsSanitize, IsIdempotent) {
    DavurodSettings messy = test::fullyNonDefault();
    messy.master = 9;
    messy.heal.sensitivity = nan;
    messy.skinTone.warmth = -7;
    messy.look.name = "  a\nb ";
    DavurodSettings once = messy.sanitize();
    EXPECT_EQ(once.sanitize(), once);
    // In-range settings must pass untouched, including the face at x -0.2, which overhangs the
    // left edge but reaches 0.2 into the image.
    EXPECT_EQ(test::fullyNonDefault().sanitize(), test::fullyNonDefault());
}

TEST(SettingsEquality, NaNIsUnequalAndZeroEqualsNegativeZero) {
    DavurodSettings withNaN;
    withNaN.faces.push_back(FaceOverride{});
    // One default-built FaceOverride makes the settings unequal to themselves. Comparing an object
    // with itself also rules out a shortcut by address: equality has to go through the fields.
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_FALSE(withNaN.isEqual(withNaN));
    DavurodSettings a, b;
    a.skinTone.warmth = 0.0;
    b.skinTone.warmth = -0.0;
    EXPECT_EQ(a, b);
    b.heal.spots.push_back({0.1, 0.1, 0.01, false, std::nullopt});
    a.heal.spots.push_back({0.1, 0.1, 0.01, false, SpotOrigin::brush});
    EXPECT_NE(a, b) << "origin counts";
    a.heal.spots[0].origin.reset();
    EXPECT_EQ(a, b);
    a.look.model = 2;
    EXPECT_NE(a, b);
}

TEST(SettingsCorrectionsKey, IgnoresStrengthsLookFacesAndOrigins) {
    // What counts is decided field by field, not tool by tool: powder.amount is ignored here while
    // powder.enabled is counted below, and a spot's origin is ignored while its x is counted.
    const std::function<void(DavurodSettings&)> ignored[] = {
        [](auto& s) { s.master = 0.3; },
        [](auto& s) { s.mix.face = 0.2; },
        [](auto& s) { s.dodgeBurn.amount = 0.1; },
        [](auto& s) { s.powder.amount = 0.1; },
        [](auto& s) { s.heal.texture = 0.2; },
        [](auto& s) { s.backdrop.grain = 0.1; },
        [](auto& s) { s.look.id = "builtin.warm.1"; },
        [](auto& s) {
            s.faces.push_back({0.1, 0.1, 0.2, 0.2, 0.5, 0.5, FaceOverride::Source::user});
        },
        [](auto& s) { s.eyeWhites.enabled = false; },
        [](auto& s) { s.teeth.precision = 0.1; },
        [](auto& s) { s.eyeBrilliance.saturation = 0.9; },
        [](auto& s) { s.heal.spots[0].origin = SpotOrigin::pinned; },
    };
    const std::function<void(DavurodSettings&)> counted[] = {
        [](auto& s) { s.heal.sensitivity = 0.2; }, [](auto& s) { s.heal.spots[0].x = 0.3; },
        [](auto& s) { s.volume.enabled = true; },  [](auto& s) { s.powder.enabled = true; },
        [](auto& s) { s.skinTone.warmth = 0.2; },
    };
    DavurodSettings base;
    // Two of the lambdas write to spots[0], so the base needs a spot.
    base.heal.spots = {{0.1, 0.1, 0.01, false, SpotOrigin::brush}};
    for (std::size_t i = 0; i < std::size(ignored); ++i) {
        DavurodSettings changed = base;
        ignored[i](changed);
        EXPECT_EQ(changed.makeCorrectionsKey(), base.makeCorrectionsKey()) << "ignored change " << i;
    }
    for (std::size_t i = 0; i < std::size(counted); ++i) {
        DavurodSettings changed = base;
        counted[i](changed);
        EXPECT_NE(changed.makeCorrectionsKey(), base.makeCorrectionsKey()) << "counted change " << i;
    }
}

TEST(SettingsHasEffect, FollowsStrengthsAndPowderCurve) {
    EXPECT_TRUE(DavurodSettings::defaults().hasEffect());
    EXPECT_FALSE(DavurodSettings::makeAllOff().hasEffect());
    DavurodSettings noMaster;
    noMaster.master = 0;
    EXPECT_FALSE(noMaster.hasEffect());

    // Starting from all off leaves powder alone to decide the answer. Its cutoff lies between
    // 0.005 and 0.006, higher than for fabric below, where a product of 0.005 already counts.
    DavurodSettings powderOnly = DavurodSettings::makeAllOff();
    powderOnly.powder.enabled = true;
    powderOnly.powder.amount = 0.005;
    EXPECT_FALSE(powderOnly.hasEffect());
    powderOnly.powder.amount = 0.006;
    EXPECT_TRUE(powderOnly.hasEffect());

    DavurodSettings shapeOnly = DavurodSettings::makeAllOff();
    shapeOnly.fabric.enabled = true;
    shapeOnly.mix.shape = 0;
    EXPECT_FALSE(shapeOnly.hasEffect());
    shapeOnly.mix.shape = 0.01;
    EXPECT_TRUE(shapeOnly.hasEffect()) << "0.01 x 0.5 is 0.005, above the floor";
    shapeOnly.mix.shape = 0.0019;
    EXPECT_FALSE(shapeOnly.hasEffect()) << "0.00095 is below it";

    DavurodSettings lookOnly = DavurodSettings::makeAllOff();
    lookOnly.look.id = "builtin.clean.1";
    EXPECT_FALSE(lookOnly.hasEffect());
}

TEST(SettingsToolEdits, SetToggleAndReset) {
    DavurodSettings s;
    // An amount this close to 0 switches the tool off and leaves the stored 0.5 alone, so the
    // earlier strength is not lost.
    s.setToolAmount(DavurodTool::mattify, 0.004);
    EXPECT_FALSE(s.mattify.enabled);
    EXPECT_EQ(s.mattify.amount, 0.5);
    s.setToolAmount(DavurodTool::mattify, 1.4);
    EXPECT_TRUE(s.mattify.enabled);
    EXPECT_EQ(s.mattify.amount, 1);
    // NaN is ignored, neither stored nor taken as 0.
    s.setToolAmount(DavurodTool::mattify, nan);
    EXPECT_EQ(s.mattify.amount, 1);
    EXPECT_EQ(s.toolAmount(DavurodTool::mattify), 1);

    // Teeth are switched on here but too weak to be active. toggleTool goes by activity, not by
    // the switch, so it turns the tool on with a usable 0.5 instead of switching it off.
    s.teeth.amount = 0.003;
    EXPECT_FALSE(s.isToolActive(DavurodTool::teeth));
    s.toggleTool(DavurodTool::teeth);
    EXPECT_TRUE(s.teeth.enabled);
    EXPECT_EQ(s.teeth.amount, 0.5);

    s.volume.amount = 0.5;
    s.toggleTool(DavurodTool::volume);
    EXPECT_TRUE(s.volume.enabled);
    EXPECT_EQ(s.volume.amount, 0.5);

    // Switching off keeps 0.2 in the field for the next time, while toolAmount reports 0, so the
    // two are not interchangeable.
    s.fabric = {true, 0.2, 0.5, 0.6};
    s.toggleTool(DavurodTool::fabric);
    EXPECT_FALSE(s.fabric.enabled);
    EXPECT_EQ(s.fabric.amount, 0.2);
    EXPECT_EQ(s.toolAmount(DavurodTool::fabric), 0);

    s.heal = test::fullyNonDefault().heal;
    s.resetTool(DavurodTool::heal);
    EXPECT_EQ(s.heal, DavurodSettings::defaults().heal);
    EXPECT_TRUE(s.heal.spots.empty());
}

TEST(SettingsToolEdits, AllOffDiffersFromDefaultsOnlyInSwitches) {
    DavurodSettings off = DavurodSettings::makeAllOff();
    for (DavurodTool tool : allCases<DavurodTool>()) {
        EXPECT_FALSE(off.isToolActive(tool)) << rawValue(tool);
        // Resetting restores the tool's whole record, so the comparison after the loop turns on
        // what lies outside the tool records: master, mixes, look and faces.
        off.resetTool(tool);
    }
    EXPECT_EQ(off, DavurodSettings::defaults());
}

TEST(AmountBoost, InvertsToTheGivenValues) {
    struct Case {
        DavurodTool tool;
        double wanted;
        double amount;
    };
    // wanted is a boosted strength, amount the setting that leads to it. For dodgeBurn 0.8 boosts
    // to 1.737076902983889 and 1 boosts to 4; 5 is out of reach and also gives 1. Negative values
    // give 0.
    const Case cases[] = {
        {DavurodTool::dodgeBurn, 0.5, 0.5},
        {DavurodTool::dodgeBurn, 1.737076902983889, 0.8},
        {DavurodTool::dodgeBurn, 4, 1},
        {DavurodTool::dodgeBurn, 5, 1},
        {DavurodTool::volume, 0.5, 0.31963213288544845},
        {DavurodTool::fabric, 0.5, 0.48513016221554894},
        {DavurodTool::heal, 1.3, 1},
        {DavurodTool::skinTone, -0.2, 0},
        {DavurodTool::teeth, -0.2, 0},
    };
    for (const auto& c : cases) {
        DavurodSettings s;
        // withToolRecord hands the lambda a pointer to the tool's member, so one generic line
        // reaches amount in records of different types.
        DavurodSettings::withToolRecord(c.tool, [&](auto member) { (s.*member).amount = c.wanted; });
        s.invertAmountBoost();
        double amount = DavurodSettings::withToolRecord(c.tool, [&](auto member) { return (s.*member).amount; });
        EXPECT_DOUBLE_EQ(amount, c.amount) << rawValue(c.tool) << " " << c.wanted;
    }
    // The exact values the curve table gives.
    EXPECT_EQ(invertAmountBoost(DavurodTool::volume, 0.5), 0.31963213288544845);
    EXPECT_EQ(invertAmountBoost(DavurodTool::fabric, 0.5), 0.48513016221554894);
    EXPECT_EQ(amountBoost(DavurodTool::dodgeBurn, 0.8), 1.737076902983889);
    // The gain equals the largest factor minus one in double arithmetic: 1.2 - 1 gives
    // 0.19999999999999996, so the literal 0.2 would fail this exact comparison.
    EXPECT_EQ(boostCurve(DavurodTool::mattify).gain, 0.19999999999999996);
    EXPECT_EQ(boostCurve(DavurodTool::backdrop).gain, 1.2000000000000002);
}

TEST(AmountBoost, LargestFactorsAtFullStrength) {
    const std::pair<DavurodTool, double> factors[] = {
        {DavurodTool::heal, 1},      {DavurodTool::dodgeBurn, 4}, {DavurodTool::skinTone, 1},
        {DavurodTool::mattify, 1.2}, {DavurodTool::eyeWhites, 4}, {DavurodTool::eyeBrilliance, 6},
        {DavurodTool::teeth, 4},     {DavurodTool::volume, 4.5},  {DavurodTool::backdrop, 2.2},
        {DavurodTool::fabric, 3.5},
    };
    for (auto [tool, factor] : factors) {
        EXPECT_DOUBLE_EQ(amountBoost(tool, 1), factor) << rawValue(tool);
        // Above 1 the factor stops growing but the amount is not clamped: dodgeBurn at 2 gives 2 x
        // 4 = 8.
        EXPECT_DOUBLE_EQ(amountBoost(tool, 2), 2 * factor) << rawValue(tool);
    }
    // Below the threshold the strength stands; the inverse round-trips above it.
    EXPECT_EQ(amountBoost(DavurodTool::teeth, 0.6), 0.6);
    for (double amount : {0.3, 0.66, 0.9}) {
        EXPECT_NEAR(invertAmountBoost(DavurodTool::teeth, amountBoost(DavurodTool::teeth, amount)), amount, 1e-12);
    }
}

}  // namespace
}  // namespace zr::settings
