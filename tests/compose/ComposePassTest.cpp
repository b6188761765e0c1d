// The compose pass on small made-up inputs: the strengths it derives from the settings, its
// region rule, what it gives back without effect, the powder mix's conditions and the kernel
// failures it passes on.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "compose/ComposeParameters.h"
#include "compose/ComposePass.h"
#include "corrections/EffectiveSettings.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/EngineFaults.h"
#include "engine/ImageOps.h"
#include "engine/KernelFaults.h"
#include "settings/AmountBoost.h"
#include "support/FixtureEngine.h"

namespace zr::compose {
namespace {

using imaging::Image;
using imaging::Rect;
using settings::DavurodSettings;

analysis::PhotoAnalysis smallAnalysis(bool faces, bool person) {
    analysis::PhotoAnalysis a;
    a.fullSize = {32, 24};
    a.workSize = {16, 12};
    a.workScale = 0.5;
    a.textureSigma = 0.8;
    if (faces) a.faces.emplace_back();
    a.hasPerson = person;
    a.lab = Image::constant(0.6f, 0.02f, 0.03f, 1).cropped(Rect(0, 0, 16, 12));
    a.skin.meanL = 0.68f, a.skin.meanA = 0.03f, a.skin.meanB = 0.04f;
    a.textureRMS = 0.01f;
    a.mouthLightness = 0.55f;
    return a;
}

corrections::WorkCorrections clearLayers() {
    const Image clear = engine::ImageOps::transparentImage(Rect(0, 0, 16, 12));
    corrections::WorkCorrections c;
    c.heal = c.healMap = c.matte = c.dodgeBurn = c.skinTone = c.volume = c.fabric = c.skin = c.shine = c.regions =
        c.backdrop = clear;
    return c;
}

Image source() { return Image::constant(0.3f, 0.25f, 0.2f, 1).cropped(Rect(0, 0, 32, 24)); }

// ---- Strengths

TEST(ComposeParameters, StrengthsFollowTheGroupsTheBoostAndTheConditions) {
    const auto faces = smallAnalysis(true, false), nobody = smallAnalysis(false, false);
    const corrections::WorkCorrections c = clearLayers();
    DavurodSettings s;
    s.master = 1.5, s.mix.skin = 1.5, s.mattify.amount = 1, s.dodgeBurn.amount = 1;
    ComposeParameters q = ComposeParameters::make(s, faces, c, 1);
    EXPECT_DOUBLE_EQ(q.mattify, appliedStrength(settings::DavurodTool::mattify, 1));         // capped at 1 first
    EXPECT_DOUBLE_EQ(q.dodgeBurn, appliedStrength(settings::DavurodTool::dodgeBurn, 2.25));  // bent, not 2.25 × 4
    EXPECT_DOUBLE_EQ(q.heal, 1);                                                             // capped, not boosted
    EXPECT_DOUBLE_EQ(q.skinTone, 1);

    // No faces and no person: heal only with spots; the skin and shape stages are 0; the
    // compose-only tools keep their strengths.
    s = DavurodSettings();
    s.volume.enabled = s.fabric.enabled = s.backdrop.enabled = true;
    q = ComposeParameters::make(s, nobody, c, 1);
    EXPECT_EQ(q.heal, 0);
    EXPECT_EQ(q.mattify + q.dodgeBurn + q.skinTone + q.volume + q.fabric, 0);
    EXPECT_FLOAT_EQ(q.eyeWhitesVector[0], 0.5f);
    EXPECT_FLOAT_EQ(q.teethVector[0], 0.5f);
    EXPECT_FLOAT_EQ(q.backdropVector[0], 0.7f);
    s.heal.spots.push_back({0.5, 0.5, 0.01, false, std::nullopt});
    EXPECT_DOUBLE_EQ(ComposeParameters::make(s, nobody, c, 1).heal, 0.9);

    // A person without faces: fabric acts, volume does not.
    q = ComposeParameters::make(s, smallAnalysis(false, true), c, 1);
    EXPECT_EQ(q.volume, 0);
    EXPECT_DOUBLE_EQ(q.fabric, appliedStrength(settings::DavurodTool::fabric, 0.5));
}

// Far past 1 a layer removes more than its band holds: the strong layers bend below a ceiling,
// while the strengths of the defaults and the gentle presets keep their boost.
TEST(ComposeParameters, StrongLayersBendBelowTheirCeilingAndKeepTheirGentleStrengths) {
    using settings::DavurodTool;
    struct Case {
        DavurodTool tool;
        double gentle;  // a default's or a preset's strength
    };
    for (const Case& c :
         {Case{DavurodTool::dodgeBurn, 0.6}, Case{DavurodTool::volume, 0.35}, Case{DavurodTool::fabric, 0.45},
          Case{DavurodTool::mattify, 0.5}, Case{DavurodTool::eyeWhites, 0.5}, Case{DavurodTool::teeth, 0.5}}) {
        SCOPED_TRACE(std::string(settings::rawValue(c.tool)));
        EXPECT_DOUBLE_EQ(appliedStrength(c.tool, c.gentle), settings::amountBoost(c.tool, c.gentle));
        double last = 0;
        for (double t = 0.05; t <= 2.25; t += 0.05) {
            const double applied = appliedStrength(c.tool, t);
            EXPECT_GT(applied, last) << t;  // still stronger with the slider
            EXPECT_LE(applied, 1.1) << t;
            EXPECT_LE(applied, settings::amountBoost(c.tool, t) + 1e-12) << t;
            last = applied;
        }
    }
    // The others keep the boost as it stands.
    for (const DavurodTool tool :
         {DavurodTool::backdrop, DavurodTool::heal, DavurodTool::skinTone, DavurodTool::eyeBrilliance})
        EXPECT_DOUBLE_EQ(appliedStrength(tool, 1), settings::amountBoost(tool, 1)) << settings::rawValue(tool);
}

TEST(ComposeParameters, PowderDustAndScaleEdges) {
    const auto a = smallAnalysis(true, true);
    corrections::WorkCorrections c = clearLayers();
    DavurodSettings s;
    s.powder.enabled = true;
    s.powder.amount = 0;
    EXPECT_EQ(ComposeParameters::make(s, a, c, 1).powder, 0);
    // Up to 0.6 the curve as it stands (the automatic settings' ordinary amounts among it);
    // beyond, bent below 0.8, where the layer's gain would take more than its band holds, and
    // still growing with the slider.
    for (const double amount : {0.5, 0.65}) {
        s.powder.amount = amount;
        EXPECT_DOUBLE_EQ(ComposeParameters::make(s, a, c, 1).powder, std::pow(amount, 1.35)) << amount;
    }
    double last = 0;
    for (int step = 14; step <= 20; ++step) {
        const double amount = step / 20.0;
        s.powder.amount = amount;
        const double powder = ComposeParameters::make(s, a, c, 1).powder;
        EXPECT_GT(powder, last) << amount;
        EXPECT_LT(powder, std::pow(amount, 1.35)) << amount;
        last = powder;
    }
    EXPECT_LT(last, 0.8);
    s.master = 1.5;  // the amount is capped at 1 before the curve
    EXPECT_DOUBLE_EQ(ComposeParameters::make(s, a, c, 1).powder, last);
    s.master = 1, s.powder.amount = 0.5;

    // Dust 0: (0, max(2, 0.004 × 16 / W), 0.045, 0); above 1 acts as 1.
    s.backdrop.dust = 0;
    ComposeParameters q = ComposeParameters::make(s, a, c, 0.05);  // W = 10
    EXPECT_FLOAT_EQ(q.dustVector[0], 0);
    EXPECT_FLOAT_EQ(q.dustVector[1], 2);
    EXPECT_FLOAT_EQ(q.dustVector[2], 0.045f);
    q = ComposeParameters::make(s, a, c, 1);  // W = 0.5: 0.004 × 16 / 0.5 = 0.128, still 2
    EXPECT_FLOAT_EQ(q.dustVector[1], 2);
    s.backdrop.dust = 3;
    q = ComposeParameters::make(s, a, c, 0.01);  // W = 50
    EXPECT_FLOAT_EQ(q.dustVector[0], 1);
    EXPECT_FLOAT_EQ(q.dustVector[2], 0.012f);
    EXPECT_EQ(q.dustReach, 0);  // backdrop off: the dust reaches nothing

    // Scale 0 or below counts as 1e-6.
    EXPECT_DOUBLE_EQ(ComposeParameters::make(s, a, c, 0).workToOutput, 0.5 / 1e-6);
    EXPECT_DOUBLE_EQ(ComposeParameters::make(s, a, c, -3).workToOutput, 0.5 / 1e-6);

    // The margin: the donor offset in output pixels, the dust reach or, with healing on, the skin
    // read round a healed place (16.8 work pixels), plus 3.
    c.maxDonor = 20;
    s.backdrop.enabled = true, s.backdrop.dust = 1;
    q = ComposeParameters::make(s, a, c, 1);  // W = 0.5: donors 40 px, dust max(2, 0.012 × 16 / 0.5) = 2
    EXPECT_DOUBLE_EQ(q.pad, 43);
    for (const double donor : {std::nan(""), -5.0}) {
        c.maxDonor = donor;
        EXPECT_DOUBLE_EQ(ComposeParameters::make(s, a, c, 1).pad, 16.8 / 0.5 + 3) << donor;
        s.heal.enabled = false;
        EXPECT_DOUBLE_EQ(ComposeParameters::make(s, a, c, 1).pad, 5) << donor;  // the dust reach 2, plus 3
        s.heal.enabled = true;
    }
    c.maxDonor = 20;
    EXPECT_FLOAT_EQ(q.backdropVector[2], float(c.backdropTau / std::sqrt(0.5)));
    EXPECT_FLOAT_EQ(q.backdropVector[3], std::hypot(0.03f, 0.04f));
    EXPECT_FLOAT_EQ(q.grain, 0);
}

TEST(ComposeParameters, EyeAndTeethVectorsCarryTheirBoostAndTheirFixedMembers) {
    const auto a = smallAnalysis(true, false);
    DavurodSettings s;
    s.master = 1.5, s.mix.face = 1;
    s.eyeWhites.amount = 1;
    const ComposeParameters q = ComposeParameters::make(s, a, clearLayers(), 1);
    const double gB = 1.5 * appliedFactor(settings::DavurodTool::eyeWhites, 1.5);
    EXPECT_FLOAT_EQ(q.eyeWhitesVector[0], float(gB));
    EXPECT_FLOAT_EQ(q.eyeWhitesVector[1], float(0.6 * gB));
    EXPECT_FLOAT_EQ(q.eyeWhitesVector[3], 0.6f);  // keepShading is not scaled
    EXPECT_FLOAT_EQ(q.eyeBrillianceVector[3], 0.68f);
    EXPECT_FLOAT_EQ(q.teethVector[2], 0.6f);
    EXPECT_FLOAT_EQ(q.teethVector[3], 0.55f);
    s.teeth.enabled = s.eyeBrilliance.enabled = false;
    const ComposeParameters off = ComposeParameters::make(s, a, clearLayers(), 1);
    EXPECT_FLOAT_EQ(off.teethVector[0] + off.teethVector[1], 0);
    EXPECT_FLOAT_EQ(off.teethVector[2], 0.6f);
    EXPECT_FLOAT_EQ(off.eyeBrillianceVector[3], 0.68f);
    s.eyeWhites.amount = 0;  // vessels follow the amount
    EXPECT_FLOAT_EQ(ComposeParameters::make(s, a, clearLayers(), 1).eyeWhitesVector[1], 0);
}

// ---- Region of interest

TEST(ComposeRegionOfInterest, OutputInputsGrowByThePadWorkInputsAreScaledGrownAndKept) {
    const Rect work(0, 0, 100, 80);
    struct Case {
        int index;
        Rect out;
        double pad, W;
        Rect expected;
    };
    const std::vector<Case> cases = {
        {0, Rect(10, 20, 30, 40), 5, 0.5, Rect(5, 15, 40, 50)},
        {1, Rect(10, 20, 30, 40), 1e6, 0.5, Rect(10 - 1e6, 20 - 1e6, 30 + 2e6, 40 + 2e6)},
        {2, Rect(10, 20, 30, 40), 5, 0.5, Rect(3, 8, 19, 24)},
        {6, Rect(10, 20, 30, 40), 1e6, 0.5, Rect(3, 8, 19, 24)},   // the pad never reaches work inputs
        {4, Rect(150, 100, 100, 100), 5, 1, Rect(148, 98, 0, 0)},  // outside the work rectangle
        {3, Rect(0, 0, 400, 400), 5, 2, Rect(-2, -2, 104, 84)},
        {3, Rect(10, 20, 30, 40), 5, 0.5, Rect(0.5, 5.5, 24, 29)},  // the heal map: donors lie within the pad
    };
    for (const Case& c : cases) {
        const Rect r = composeRegionOfInterest(c.index, c.out, c.pad, c.W, work);
        if (c.expected.width == 0) {
            EXPECT_TRUE(r.isEmpty()) << c.index;
        } else {
            EXPECT_EQ(r, c.expected) << c.index;
        }
    }
}

// The base is read only round the pixels whose maps switch a base-reading step on: their pad,
// kept within the rectangle's own.
TEST(ComposeRegionOfInterest, TheBaseIsReadOnlyWithinThePadOfItsReaders) {
    struct Case {
        const char* what;
        Rect out;
        std::vector<Rect> readers;
        Rect expected;  // empty: nothing read
    };
    const double pad = 4;
    const std::vector<Case> cases = {
        {"no reader", Rect(0, 0, 100, 100), {}, Rect()},
        {"a reader beside the rectangle", Rect(0, 0, 100, 100), {Rect(102, 10, 5, 5)}, Rect()},
        {"a reader inside", Rect(0, 0, 100, 100), {Rect(40, 50, 10, 6)}, Rect(36, 46, 18, 14)},
        {"a reader across the edge", Rect(0, 0, 100, 100), {Rect(90, 95, 30, 30)}, Rect(86, 91, 18, 13)},
        {"two readers", Rect(0, 0, 100, 100), {Rect(10, 10, 2, 2), Rect(60, 70, 2, 2)}, Rect(6, 6, 60, 70)},
        {"the infinite rectangle", Rect::infinite(), {Rect(10, 10, 2, 2)}, Rect(6, 6, 10, 10)},
    };
    for (const Case& c : cases) {
        const Rect r = composeBaseRegion(c.out, pad, c.readers);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(r.isEmpty()) << c.what;
        } else {
            EXPECT_EQ(r, c.expected) << c.what;
        }
    }
    // Work rectangles become output ones holding every pixel that samples them bilinearly.
    const std::vector<Rect> readers = baseReaders({{10, 20, 16, 16}, {0, 0, 0, 4}}, 0.5);
    ASSERT_EQ(readers.size(), 1u);
    EXPECT_EQ(readers[0], Rect(15, 35, 42, 42));
}

// ---- The pass

TEST(ComposePass, SettingsWithoutEffectGiveBackTheSourceItself) {
    auto engine = engine::test::makeFixtureEngine();
    const Image src = source();
    DavurodSettings off = DavurodSettings::makeAllOff();
    EXPECT_TRUE(composeCorrections(src, std::nullopt, smallAnalysis(true, true), clearLayers(), off, *engine, 1) ==
                src);
    // Powder is the only tool on, and the engine switched powder off.
    off.powder.enabled = true;
    EXPECT_FALSE(composeCorrections(src, std::nullopt, smallAnalysis(true, true), clearLayers(), off, *engine, 1) ==
                 src);
    engine->withRouteState([](engine::DavurodEngine::RouteState& s) {
        s.degradation.disabled.insert(engine::DegradableFeature::powder);
        return 0;
    });
    const DavurodSettings effective = corrections::effectiveSettings(off, engine->degradation());
    EXPECT_TRUE(
        composeCorrections(src, std::nullopt, smallAnalysis(true, true), clearLayers(), effective, *engine, 1) == src);
}

TEST(ComposePass, PowderIsMixedOnlyAboveItsThresholdAndWithALayer) {
    auto engine = engine::test::makeFixtureEngine();
    auto a = smallAnalysis(true, false);
    corrections::WorkCorrections c = clearLayers();
    DavurodSettings s = DavurodSettings::makeAllOff();
    s.powder.enabled = true;
    auto mixes = [&] {
        return composeCorrections(source(), std::nullopt, a, c, s, *engine, 1).usesNodeNamed({"zr_powder_mix"});
    };
    s.powder.amount = 1;
    EXPECT_FALSE(mixes());  // no powder layer: no mix, and no error
    c.powder = c.matte;
    EXPECT_TRUE(mixes());
    s.powder.amount = std::pow(0.001, 1 / 1.35);  // p = 0.001 is not mixed
    ASSERT_NEAR(ComposeParameters::make(s, a, c, 1).powder, 0.001, 1e-15);
    EXPECT_EQ(mixes(), ComposeParameters::make(s, a, c, 1).powder > 0.001);
    s.powder.amount = 0.01;
    EXPECT_TRUE(mixes());
    a.faces.clear();  // neither faces nor a skin frame
    EXPECT_FALSE(mixes());
    a.skinFrame = true;
    EXPECT_TRUE(mixes());
}

TEST(ComposePass, AGivenBaseIsUsedAsItIsAndTheResultKeepsTheSourcesExtent) {
    auto engine = engine::test::makeFixtureEngine();
    DavurodSettings s = DavurodSettings::makeAllOff();
    s.heal.enabled = true;
    const Image base = Image::constant(0.1f, 0.1f, 0.1f, 1).cropped(Rect(0, 0, 32, 24));
    const Image made =
        composeCorrections(source(), std::nullopt, smallAnalysis(true, false), clearLayers(), s, *engine, 1);
    const Image given = composeCorrections(source(), base, smallAnalysis(true, false), clearLayers(), s, *engine, 1);
    EXPECT_EQ(made.extent(), source().extent());
    EXPECT_EQ(given.extent(), source().extent());
    const std::set<std::string> blurs = {"gaussian blur (rows)", "gaussian blur (columns)", "gaussian blur (reduce)",
                                         "gaussian blur (narrow)"};
    EXPECT_TRUE(made.usesNodeNamed(blurs));
    EXPECT_FALSE(given.usesNodeNamed(blurs));
}

struct FailureCase {
    const char* kernel;
    bool failBuild;
};

TEST(ComposePass, AFailedKernelIsRecordedAndThrownByName) {
    for (const FailureCase& f :
         {FailureCase{"zr_combine", false}, FailureCase{"zr_powder_mix", false}, FailureCase{"zr_compose", false}}) {
        auto faults = std::make_shared<engine::EngineFaults>();
        faults->failApply(f.kernel);
        auto engine = engine::test::makeFixtureEngine({}, {}, faults);
        corrections::WorkCorrections c = clearLayers();
        c.powder = c.matte;
        DavurodSettings s = DavurodSettings::makeAllOff();
        s.powder.enabled = true;
        auto recorded = std::make_shared<engine::KernelFaults>();
        engine::KernelFaults::Scope scope(recorded);
        try {
            composeCorrections(source(), std::nullopt, smallAnalysis(true, false), c, s, *engine, 1);
            ADD_FAILURE() << f.kernel << " did not throw";
        } catch (const engine::EngineError& e) {
            EXPECT_EQ(e.kind(), engine::EngineError::Kind::kernelFailed) << f.kernel;
            EXPECT_EQ(e.kernel(), f.kernel);
        }
        EXPECT_EQ(recorded->firstName(), std::optional<std::string>(f.kernel));
    }
    // Without a bound record the failure is still thrown.
    auto faults = std::make_shared<engine::EngineFaults>();
    faults->failApply("zr_compose");
    auto engine = engine::test::makeFixtureEngine({}, {}, faults);
    DavurodSettings s;
    EXPECT_THROW(composeCorrections(source(), std::nullopt, smallAnalysis(true, false), clearLayers(), s, *engine, 1),
                 engine::EngineError);
}

}  // namespace
}  // namespace zr::compose
