// The heal stage's plumbing on a small plain picture with a person and no face: which detection
// levels run, what is cached and reused, how plans of the wrong size and empty plans end, the
// lesion field path with a hand-made field, the diagnostics lines, and the plain helpers
// (decisions from a plan, face regions, manual spots, levels, block maximum). The planner is
// the real one unless a test puts its own in the caches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "corrections/CorrectionBuilder.h"
#include "corrections/heal/HealCaches.h"
#include "corrections/heal/HealStage.h"
#include "corrections/heal/detail/HealDetection.h"
#include "corrections/planner/PixelAllocator.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/EngineFaults.h"
#include "engine/KernelFaults.h"
#include "platform/imaging/PixelMemory.h"
#include "support/FixtureEngine.h"
#include "support/LogCapture.h"
#include "support/ScopedDiagnostics.h"

namespace zr::corrections {
namespace {

using imaging::Image;
using imaging::Rect;
using settings::HealSettings;
using settings::HealSpot;

constexpr int kW = 64, kH = 48;
const Rect kRect(0, 0, kW, kH);

Image constant(float r, float g, float b, float a) { return Image::constant(r, g, b, a).cropped(kRect); }

// A plain 64 × 48 picture of skin with a person and no face. A face scale of 400 spreads the
// detection sigmas over all three reductions: 1.08, 1.48, 2.22 (×1), 3.33, 5.0 (×2), 7.4 (×4).
analysis::PhotoAnalysis plainSkin(double textureSigma = 0.8) {
    analysis::PhotoAnalysis a;
    a.fullSize = a.workSize = {kW, kH};
    a.faceScale = 400;
    a.textureSigma = textureSigma;
    a.lab = constant(0.6f, 0.03f, 0.05f, 1);
    a.maps = constant(1, 1, 0, 1);
    a.zones = constant(0, 0, 1, 0.1f);
    a.eyes = constant(0, 0, 0, 0);
    a.hasPerson = true;
    return a;
}

struct Stage {
    std::shared_ptr<engine::DavurodEngine> engine;
    std::unique_ptr<CorrectionBuilder> builder;
    explicit Stage(analysis::PhotoAnalysis a, std::set<std::string> leaveOut = {},
                   std::map<std::string, kernels::KernelEntry> replace = {},
                   std::shared_ptr<engine::EngineFaults> faults = nullptr)
        : engine(engine::test::makeFixtureEngine(leaveOut, std::move(replace), std::move(faults))),
          builder(std::make_unique<CorrectionBuilder>(engine, std::move(a))) {}
    CorrectionBuilder::HealResult heal(const HealSettings& s) { return builder->buildHeal(s, "key", true); }
    CorrectionBuilder::HealCaches& caches() { return builder->healCaches(); }
};

// The stage's standard output with diagnostics on.
template <class F>
std::string diagnosticsOf(F&& f) {
    testing_support::ScopedDiagnostics on(true);
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// "heal[i] xF" of every level line, in order.
std::vector<std::string> levelsRun(const std::string& text) {
    std::vector<std::string> out;
    const std::regex level(R"(^  heal\[(\d)\] (x\d) sigma=)");
    for (const auto& line : linesStarting(text, "  heal[")) {
        std::smatch m;
        if (std::regex_search(line, m, level)) out.push_back(m[1].str() + " " + m[2].str());
    }
    return out;
}

TEST(HealStage, DetectionRunsTheLevelsTheSizesAskForWhileTheirSigmaGrows) {
    struct Case {
        double smallest, largest, textureSigma;
        std::vector<std::string> levels;
    } cases[] = {
        {0, 0, 0.8, {"0 x1"}},
        {0.3, 0.75, 0.8, {"1 x1", "2 x1", "3 x2", "4 x2"}},
        {0.75, 0.3, 0.8, {"1 x1", "2 x1", "3 x2", "4 x2"}},
        // No faces: the list stops at 5.
        {0, 1, 0.8, {"0 x1", "1 x1", "2 x1", "3 x2", "4 x2", "5 x4"}},
        // Every sigma is 1.35 × 10: only the first level grows past the last.
        {0, 1, 10, {"0 x8"}},
    };
    for (const auto& c : cases) {
        Stage stage(plainSkin(c.textureSigma));
        HealSettings s;
        s.smallest = c.smallest, s.largest = c.largest;
        const std::string out = diagnosticsOf([&] { stage.heal(s); });
        EXPECT_EQ(levelsRun(out), c.levels) << c.smallest << " … " << c.largest << " ts " << c.textureSigma;
        // Every level ran once and left its scale in the basis.
        EXPECT_EQ(stage.caches().healBases.at(true).scales.size(), c.levels.size());
    }
}

TEST(HealStage, DiagnosticLinesComeInTheirOrderAndOnlyWithDiagnostics) {
    Stage stage(plainSkin());
    HealSettings s;
    const std::string out = diagnosticsOf([&] { stage.heal(s); });
    std::vector<std::string> timing;
    for (const auto& line : linesStarting(out, "  heal.")) timing.push_back(line.substr(0, line.find(' ', 7)));
    EXPECT_EQ(timing, (std::vector<std::string>{"  heal.detect", "  heal.field", "  heal.readback", "  heal.plan",
                                                "  heal.masks", "  heal.fieldfill", "  heal.fills", "  heal.delta",
                                                "  heal.halo", "  heal.fill", "  heal.map"}));
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\n  heal\.detect \d+\.\d ms\n)")));
    EXPECT_TRUE(std::regex_search(
        out, std::regex(
                 R"(  heal\[0\] x1 sigma=1\.08 tauL=\d\.\d{4} tauA=\d\.\d{4} meanP=-?\d\.\d{5} meanScore=-?\d\.\d{3} )"
                 R"(meanShape=-?\d\.\d{3} skin=\d\.\d{3} coverage=-?\d\.\d{5}\n)")));
    EXPECT_TRUE(std::regex_search(
        out,
        std::regex(R"(  heal plan components=\d+ donors=\d+ vetoed=\d+ meanCost=\d+\.\d{3} meanExtension=\d+\.\d{2} )"
                   R"(maxDistance=\d+\.\d\n)")));
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(  heal field lesions=0 donors=0 coverage=0\.00000\n)")));
    EXPECT_TRUE(
        std::regex_search(out, std::regex(R"(  bumps tau=\d\.\d{5} threshold=\d\.\d{5} textureSigma=0\.80\n)")));

    // bumps 0.01 skips the bump pass, 0.011 runs it.
    s.bumps = 0.01;
    EXPECT_TRUE(linesStarting(diagnosticsOf([&] { stage.heal(s); }), "  bumps").empty());
    s.bumps = 0.011;
    EXPECT_EQ(linesStarting(diagnosticsOf([&] { stage.heal(s); }), "  bumps").size(), 1u);

    testing_support::ScopedDiagnostics off(false);
    testing::internal::CaptureStdout();
    stage.heal(s);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(HealStage, BasesAreKeptPerBodyTooAndReusedAcrossSettings) {
    Stage stage(plainSkin());
    HealSettings s;
    s.smallest = 0.3, s.largest = 0.75;
    stage.heal(s);
    auto& caches = stage.caches();
    ASSERT_EQ(caches.healBases.count(true), 1u);
    const auto& basis = caches.healBases.at(true);
    EXPECT_EQ(basis.scales.size(), 4u);
    EXPECT_EQ(basis.levels.size(), 1u);  // factor 2 only
    ASSERT_EQ(basis.primes.count(1), 1u);
    const auto& prime = basis.primes.at(1);
    EXPECT_EQ(prime.levelMods.size(), 2u);  // factors 1 and 2
    ASSERT_TRUE(prime.side);
    EXPECT_EQ(prime.side->size(), std::size_t(4 * kW * kH));
    ASSERT_TRUE(basis.closed && basis.crest);
    EXPECT_EQ(basis.closed->width, 16);
    EXPECT_EQ(basis.closed->height, 12);
    EXPECT_EQ(basis.closed->bytes.size(), 16u * 12u);
    EXPECT_EQ(basis.crest->bytes.size(), 16u * 12u);
    EXPECT_TRUE(basis.bumps);
    const Image lowpass = basis.lowpass, g1 = basis.scales.at(1).g1;
    const Image weights = caches.healWeights.at(true);
    const auto side = prime.side;

    // Another sensitivity and redness with the same bodyToo reuses every image.
    s.sensitivity = 0.9, s.redness = 0.1;
    stage.heal(s);
    const auto& again = caches.healBases.at(true);
    EXPECT_EQ(again.lowpass, lowpass);
    EXPECT_EQ(again.scales.at(1).g1, g1);
    EXPECT_EQ(caches.healWeights.at(true), weights);
    // The side map the build read is the cached one itself, not a copy, and stays for the next.
    EXPECT_EQ(again.primes.at(1).side, side);

    // bodyToo off makes its own weights and basis; switching back finds the first again.
    s.bodyToo = false;
    stage.heal(s);
    EXPECT_EQ(caches.healBases.size(), 2u);
    EXPECT_EQ(caches.healWeights.size(), 2u);
    s.bodyToo = true;
    stage.heal(s);
    EXPECT_EQ(caches.healBases.at(true).lowpass, lowpass);
}

TEST(HealStage, TheSideMapIsCachedOnlyByBuildsWithoutManualSpots) {
    Stage stage(plainSkin());
    HealSettings s;
    s.spots = {HealSpot{0.5, 0.5, 0.05, false, std::nullopt}};
    stage.heal(s);
    EXPECT_FALSE(stage.caches().healBases.at(true).primes.at(0).side);
    s.spots.clear();
    stage.heal(s);
    EXPECT_TRUE(stage.caches().healBases.at(true).primes.at(0).side);
}

// Plain skin with two small red, darker discs for detection to find.
analysis::PhotoAnalysis spottedSkin() {
    analysis::PhotoAnalysis a = plainSkin();
    std::vector<float> v;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool mark = std::hypot(x - 20.5, y - 15.5) < 3 || std::hypot(x - 44.5, y - 30.5) < 2.5;
            v.insert(v.end(), {mark ? 0.52f : 0.6f, mark ? 0.08f : 0.03f, 0.05f, 1});
        }
    a.lab = Image::fromRGBAf(std::move(v), kW, kH);
    return a;
}

// Everything a heal result holds that a later stage reads.
struct HealPixels {
    std::vector<float> delta, map;
    std::vector<HealDecision> decisions;
    CorrectionStats stats;
    bool operator==(const HealPixels&) const = default;
};

HealPixels pixelsOf(const Stage& stage, const CorrectionBuilder::HealResult& r) {
    const auto read = stage.engine->readFloatRegions({{r.delta, kRect}, {r.map, kRect}});
    return {read.at(0), read.at(1), r.decisions, r.stats};
}

TEST(HealStage, DetectionRunsOnceWhileTheSettingsItReadsStay) {
    struct Case {
        const char* name;
        std::function<void(HealSettings&)> change;
        bool spare;
        bool detects;
    } cases[] = {
        // The export's build after the measurement build: only the planner's rules differ.
        {"the export's build", [](HealSettings&) {}, true, false},
        {"a heal spot added",
         [](HealSettings& s) {
             s.spots.push_back({0.3, 0.4, 0.05, false, std::nullopt});
         },
         false, false},
        {"a protect spot added",
         [](HealSettings& s) {
             s.spots.push_back({0.7, 0.6, 0.04, true, std::nullopt});
         },
         false, false},
        {"bumps", [](HealSettings& s) { s.bumps = 0.9; }, false, false},
        {"sensitivity", [](HealSettings& s) { s.sensitivity = 0.9; }, false, true},
        {"keep freckles", [](HealSettings& s) { s.keepFreckles = false; }, false, true},
        {"the largest size", [](HealSettings& s) { s.largest = 0.5; }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage reused(spottedSkin()), fresh(spottedSkin());
        HealSettings s;
        EXPECT_FALSE(levelsRun(diagnosticsOf([&] { reused.builder->buildHeal(s, "key", false); })).empty());
        c.change(s);
        CorrectionBuilder::HealResult again, direct;
        const std::string out = diagnosticsOf([&] { again = reused.builder->buildHeal(s, "key", c.spare); });
        EXPECT_EQ(levelsRun(out).empty(), !c.detects);
        direct = fresh.builder->buildHeal(s, "key", c.spare);
        EXPECT_GT(direct.stats.blemishCount, 0);
        EXPECT_TRUE(pixelsOf(reused, again) == pixelsOf(fresh, direct));
    }
}

// Caches let go after one use cost only time: the build that let them go and the builds after it
// equal a new builder's, whether detection is reused or runs again.
TEST(HealStage, SingleUseCachesAreLetGoAndTheBuildsStayTheSame) {
    for (const bool detects : {false, true}) {
        SCOPED_TRACE(detects ? "detection runs again" : "detection reused");
        Stage single(spottedSkin());
        HealSettings s;
        single.builder->buildHeal(s, "key", false);
        single.builder->setHealCachesSingleUse(true);
        for (const double sensitivity : {detects ? 0.9 : s.sensitivity, 0.3}) {
            s.sensitivity = sensitivity;
            const CorrectionBuilder::HealResult once = single.builder->buildHeal(s, "key", true);
            Stage fresh(spottedSkin());
            const CorrectionBuilder::HealResult direct = fresh.builder->buildHeal(s, "key", true);
            EXPECT_GT(direct.stats.blemishCount, 0);
            EXPECT_TRUE(pixelsOf(single, once) == pixelsOf(fresh, direct));
            for (const auto& [bodyToo, basis] : single.caches().healBases) {
                EXPECT_TRUE(basis.scales.empty());
                EXPECT_TRUE(basis.levels.empty());
                EXPECT_FALSE(basis.primes.empty());
            }
            EXPECT_FALSE(single.caches().unspotted);
            EXPECT_FALSE(single.caches().detection);
            EXPECT_FALSE(fresh.caches().healBases.at(s.bodyToo).scales.empty());
        }
    }
}

// Detection blurs let go after each build's levels cost only time: a measurement build and an
// export build after it equal a new builder's, the blurs are gone after each, and every other
// cache (weights, primes, the field) stays for the next build.
TEST(HealStage, DetectionBlursLetGoAfterTheLevelsLeaveTheBuildsTheSame) {
    Stage single(spottedSkin());
    single.builder->setDetectionBlursSingleUse(true);
    HealSettings s;
    for (const auto& [sensitivity, spare] : {std::pair{s.sensitivity, false}, std::pair{0.9, true}}) {
        s.sensitivity = sensitivity;
        CorrectionBuilder::HealResult once;
        const std::string out = diagnosticsOf([&] { once = single.builder->buildHeal(s, "key", spare); });
        EXPECT_FALSE(levelsRun(out).empty());
        Stage fresh(spottedSkin());
        const CorrectionBuilder::HealResult direct = fresh.builder->buildHeal(s, "key", spare);
        EXPECT_GT(direct.stats.blemishCount, 0);
        EXPECT_TRUE(pixelsOf(single, once) == pixelsOf(fresh, direct));
        const auto& basis = single.caches().healBases.at(s.bodyToo);
        // The blurs of the working grid and of the grid halved go; the coarser grids' stay, and
        // every scale's noise.
        for (const auto& [index, scale] : basis.scales) EXPECT_LT(3 * scale.g1.extent().width, kW) << index;
        EXPECT_LT(basis.scales.size(), fresh.caches().healBases.at(s.bodyToo).scales.size());
        EXPECT_EQ(basis.noises.size(), fresh.caches().healBases.at(s.bodyToo).scales.size());
        EXPECT_FALSE(basis.primes.empty());
        EXPECT_EQ(single.caches().healWeights.count(s.bodyToo), 1u);
    }
}

// The bump pass reads only the coarse lightness, which the cache keeps as one channel: builds
// from the four-channel coarse Lab it is taken from heal the same, the first and the rebuilds.
TEST(HealStage, TheCoarseLightnessKeptForBumpsHealsAsTheWholeCoarseLab) {
    Stage stage(spottedSkin());
    HealSettings s;
    s.bumps = 0;
    const HealPixels without = pixelsOf(stage, stage.heal(s));
    for (const double bumps : {0.9, 0.4}) {
        SCOPED_TRACE(bumps);
        s.bumps = bumps;
        const HealPixels narrow = pixelsOf(stage, stage.heal(s));
        EXPECT_FALSE(narrow == without);
        auto& basis = stage.caches().healBases.at(s.bodyToo);
        ASSERT_TRUE(basis.bumps);
        const auto kept = *basis.bumps;
        const engine::ImageOps ops(*stage.engine);
        basis.bumps->first = stage.engine->materialize(
            ops.weightedBlur(basis.lowpass, stage.caches().healWeights.at(s.bodyToo), 2.6 * 0.8),
            imaging::PixelFormat::RGBA16F, true);
        EXPECT_TRUE(pixelsOf(stage, stage.heal(s)) == narrow);
        stage.caches().healBases.at(s.bodyToo).bumps = kept;
    }
}

TEST(HealStage, AFeatureTheEngineSwitchesOffRunsDetectionAgain) {
    Stage stage(spottedSkin());
    stage.heal(HealSettings{});
    stage.engine->withRouteState([](engine::DavurodEngine::RouteState& state) {
        state.degradation.disabled.insert(engine::DegradableFeature::volume);
        return 0;
    });
    EXPECT_FALSE(levelsRun(diagnosticsOf([&] { stage.heal(HealSettings{}); })).empty());
}

TEST(HealStage, APlanOfAnotherSizeEndsTheStageAndKeepsTheBasis) {
    struct Case {
        const char* name;
        int dw, dh, dOffsets;
    } cases[] = {{"narrower", -1, 0, 0}, {"taller", 0, 1, 0}, {"offsets short", 0, 0, -4}};
    for (const auto& c : cases) {
        Stage stage(plainSkin());
        stage.caches().planner = [&](const DonorPlanner::Inputs& in) {
            DonorPlan plan;
            plan.width = in.width + c.dw;
            plan.height = in.height + c.dh;
            plan.offsets.assign(std::size_t(4 * in.width * in.height + c.dOffsets), 0.0f);
            return plan;
        };
        try {
            stage.heal(HealSettings{});
            ADD_FAILURE() << c.name << ": no error";
        } catch (const engine::EngineError& e) {
            EXPECT_EQ(e.kind(), engine::EngineError::Kind::renderFailed) << c.name;
        }
        // What detection made before the failure stays cached.
        ASSERT_EQ(stage.caches().healBases.count(true), 1u) << c.name;
        EXPECT_FALSE(stage.caches().healBases.at(true).scales.empty()) << c.name;
    }
}

TEST(HealStage, AnEmptyPlanOfTheWorkSizeHealsNothingAndSaysSo) {
    Stage stage(plainSkin());
    HealSettings s;
    stage.heal(s);  // caches the side map
    // A side map of the wrong size: the planner's maps disagree and it gives the empty plan.
    stage.caches().healBases.at(true).primes.at(0).side = std::make_shared<const PixelVector<std::uint8_t>>(3, 0);
    engine::test::LogCapture log;
    const auto result = stage.heal(s);
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "heal plan empty 64x48"), lines.end());
    const auto pixels = stage.engine->readFloatRegions({{result.delta, kRect}, {result.map, kRect}});
    EXPECT_TRUE(std::all_of(pixels[0].begin(), pixels[0].end(), [](float v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(pixels[1].begin(), pixels[1].end(), [](float v) { return v == 0; }));
    EXPECT_TRUE(result.decisions.empty());
    EXPECT_EQ(result.stats, CorrectionStats{});
}

// ---- The field path with a hand-made lesion field.

// Lesions: two 6 × 6 squares; firmness 1 on the first only.
Image handMadeProbability() {
    std::vector<float> v(std::size_t(4 * kW * kH), 0.0f);
    auto square = [&](int x0, int y0, float firm) {
        for (int y = y0; y < y0 + 6; ++y)
            for (int x = x0; x < x0 + 6; ++x) {
                float* p = &v[(std::size_t(y) * kW + std::size_t(x)) * 4];  // rows from the top
                p[0] = 1, p[2] = firm, p[3] = 1;
            }
    };
    square(10, 10, 1);
    square(40, 30, 0);
    return Image::fromRGBAf(std::move(v), kW, kH);
}

// zr_field_mask passing the probability through, so the coverage is the lesions' share.
kernels::KernelEntry probabilityAsFieldMask() {
    return {"zr_field_mask",
            imaging::KernelKind::Color,
            "iiii",
            [](const imaging::ColorRow& row) { imaging::forEachPixel<1>(row, [](imaging::float4 p) { return p; }); },
            {}};
}

struct FieldStage : Stage {
    std::vector<DonorPlanner::Inputs> seen;
    std::vector<std::vector<std::uint8_t>> lesions, firms;
    explicit FieldStage(std::set<std::string> leaveOut = {})
        : Stage(withSkinFrame(), std::move(leaveOut), {{"zr_field_mask", probabilityAsFieldMask()}}) {
        auto& caches = this->caches();
        caches.field =
            std::make_unique<LesionFieldBuilder>(*engine, builder->analysis(), [] { return constant(0, 0, 0, 1); });
        const HealSettings s;
        caches.field->fieldResult() =
            FieldResult{s.bodyToo,    s.sensitivity,
                        s.redness,    LesionField{handMadeProbability(), builder->analysis().lab, constant(0, 0, 0, 1)},
                        std::nullopt, std::nullopt};
        caches.planner = [this](const DonorPlanner::Inputs& in) {
            lesions.push_back(in.lesion ? std::vector<std::uint8_t>(in.lesion->begin(), in.lesion->end())
                                        : std::vector<std::uint8_t>{});
            firms.push_back(in.firmness ? std::vector<std::uint8_t>(in.firmness->begin(), in.firmness->end())
                                        : std::vector<std::uint8_t>{});
            return DonorPlanner::plan(in);
        };
    }
    static analysis::PhotoAnalysis withSkinFrame() {
        auto a = plainSkin();
        a.skinFrame = true;
        return a;
    }
};

TEST(HealStage, TheLesionFieldReachesThePlannerAndItsMapsAreReadOnce) {
    FieldStage stage;
    const std::string out = diagnosticsOf([&] { stage.heal(HealSettings{}); });
    ASSERT_EQ(stage.lesions.size(), 1u);
    ASSERT_EQ(stage.lesions[0].size(), std::size_t(kW * kH));
    EXPECT_EQ(stage.lesions[0][std::size_t(12 * kW + 12)], 255);
    EXPECT_EQ(stage.lesions[0][std::size_t(32 * kW + 42)], 255);
    EXPECT_EQ(stage.lesions[0][std::size_t(30 * kW + 20)], 0);
    EXPECT_EQ(stage.firms[0][std::size_t(12 * kW + 12)], 255);
    EXPECT_EQ(stage.firms[0][std::size_t(32 * kW + 42)], 0);
    // Two squares of 36 pixels on 64 × 48 of skin.
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\n  heal field lesions=\d+ donors=\d+ coverage=0\.02344\n)")))
        << out;

    // The maps are kept with the field: a second build hands the kept bytes over unread.
    auto& kept = *stage.caches().field->fieldResult();
    ASSERT_TRUE(kept.lesion && kept.firm);
    kept.lesion->assign(std::size_t(kW * kH), 7);
    stage.heal(HealSettings{});
    ASSERT_EQ(stage.lesions.size(), 2u);
    EXPECT_EQ(stage.lesions[1], std::vector<std::uint8_t>(std::size_t(kW * kH), 7));
}

TEST(HealStage, AnEngineWithoutTheFieldFeatureSkipsTheField) {
    FieldStage stage({"zr_field_prob"});
    ASSERT_TRUE(stage.engine->degradation().disabled.count(engine::DegradableFeature::field));
    const std::string out = diagnosticsOf([&] { stage.heal(HealSettings{}); });
    ASSERT_EQ(stage.lesions.size(), 1u);
    EXPECT_TRUE(stage.lesions[0].empty());
    EXPECT_NE(out.find("  heal field lesions=0 donors=0 coverage=0.00000\n"), std::string::npos);
}

// Detection levels are made beside one another on other threads: what fails there reaches
// the caller as it would on the build's own thread, and the stage is whole again once it stops
// failing. The kernels: a later level's band (made while the level before is scored) and a
// level's spread (beside its explained marks).
TEST(HealStage, FailuresOfWorkMadeBesideOtherWorkReachTheCaller) {
    analysis::PhotoAnalysis a = plainSkin();
    a.skinFrame = true;
    for (const char* kernel : {"zr_band_sq", "zr_heal_spread"}) {
        {
            // A kernel that yields nothing is recorded where the caller looks.
            auto faults = std::make_shared<engine::EngineFaults>();
            faults->failApply(kernel);
            Stage stage(a, {}, {}, faults);
            auto kernelFaults = std::make_shared<engine::KernelFaults>();
            const engine::KernelFaults::Scope scope(kernelFaults);
            stage.heal(HealSettings{});
            EXPECT_EQ(kernelFaults->names(), (std::vector<std::string>{kernel})) << kernel;
        }
        {
            // A render that throws ends the build with the engine's error.
            auto faults = std::make_shared<engine::EngineFaults>();
            for (const auto path : {engine::RenderPath::previewTexture, engine::RenderPath::previewNarrow,
                                    engine::RenderPath::previewBitmap, engine::RenderPath::previewTexture8})
                faults->failOnPath(kernel, path);
            Stage stage(a, {}, {}, faults);
            EXPECT_THROW(stage.heal(HealSettings{}), engine::EngineError) << kernel;
            faults->clear();
            const auto healed = stage.heal(HealSettings{});
            EXPECT_FALSE(healed.delta.isEmpty()) << kernel;
            EXPECT_TRUE(stage.caches().field->fieldResult()) << kernel;
        }
    }
}

// ---- Plain helpers.

DonorPlan planOf(int w, int h, std::vector<DonorPlanner::Decision> decisions = {}) {
    DonorPlan p;
    p.width = w, p.height = h;
    p.decisions = std::move(decisions);
    return p;
}

HealSpot spot(double x, double y, double r, bool protect = true) { return {x, y, r, protect, std::nullopt}; }

TEST(HealDecisions, PlanDecisionsTurnIntoImageFractionsWithYUp) {
    DonorPlanner::Decision d;
    d.kind = HealDecision::Kind::mole;
    d.radius = 10;
    const auto out = decisionsFromPlan(planOf(1000, 800, {d}), {});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_DOUBLE_EQ(out[0].x, 0.0005);
    EXPECT_DOUBLE_EQ(out[0].y, 1 - 0.000625);
    EXPECT_DOUBLE_EQ(out[0].radius, 0.01);
    EXPECT_EQ(out[0].kind, HealDecision::Kind::mole);
    EXPECT_EQ(out[0].outcome, HealDecision::Outcome::kept);
    EXPECT_TRUE(decisionsFromPlan(planOf(0, 800, {d}), {spot(0.5, 0.5, 0.1)}).empty());
}

// A field lesion under a protect spot is not healed (its hole is closed there), so it is not
// reported; marks of the main pass, kept marks and lesions beside the spot stay.
TEST(HealDecisions, FieldLesionsUnderProtectSpotsAreNotReported) {
    struct Case {
        const char* name;
        bool field, healed;
        float x, y;  // planner pixels, rows downward, in a 100 × 100 plan
        bool reported;
    } cases[] = {
        {"field lesion under the spot", true, true, 49.5f, 49.5f, false},
        {"field lesion beside the spot", true, true, 80, 49.5f, true},
        {"main-pass mark under the spot", false, true, 49.5f, 49.5f, true},
        {"kept mark under the spot", true, false, 49.5f, 49.5f, true},
    };
    for (const auto& c : cases) {
        DonorPlanner::Decision d;
        d.kind = HealDecision::Kind::redness;
        d.field = c.field;
        d.healed = c.healed;
        d.x = c.x, d.y = c.y, d.radius = 3;
        const DonorPlan plan = planOf(100, 100, {d});
        const auto out = decisionsFromPlan(plan, {spot(0.5, 0.5, 0.1)});
        EXPECT_EQ(out.size(), c.reported ? 2u : 1u) << c.name;
        EXPECT_EQ(isFieldLesionUnderProtectSpot(d, plan, {spot(0.5, 0.5, 0.1)}), !c.reported) << c.name;
        // A heal spot protects nothing.
        EXPECT_FALSE(isFieldLesionUnderProtectSpot(d, plan, {spot(0.5, 0.5, 0.1, false)})) << c.name;
    }
}

TEST(HealDecisions, OverlappingProtectSpotsMakeOneProtectedArea) {
    struct Case {
        const char* name;
        std::vector<HealSpot> spots;
        std::vector<std::array<double, 3>> areas;  // x, y, radius before the 0.62
    } cases[] = {
        {"apart, in first-met order",
         {spot(0.2, 0.5, 0.05), spot(0.8, 0.5, 0.05)},
         {{0.2, 0.5, 0.05}, {0.8, 0.5, 0.05}}},
        {"overlapping: the enclosing circle", {spot(0.4, 0.5, 0.15), spot(0.6, 0.5, 0.15)}, {{0.5, 0.5, 0.25}}},
        {"one inside the other: the larger", {spot(0.5, 0.5, 0.2), spot(0.52, 0.5, 0.05)}, {{0.5, 0.5, 0.2}}},
        {"a chain", {spot(0.2, 0.5, 0.12), spot(0.6, 0.5, 0.12), spot(0.4, 0.5, 0.12)}, {{0.4, 0.5, 0.32}}},
        {"heal spots give nothing", {spot(0.5, 0.5, 0.1, false)}, {}},
        {"touching only is apart",
         {spot(0.25, 0.5, 0.125), spot(0.5, 0.5, 0.125)},
         {{0.25, 0.5, 0.125}, {0.5, 0.5, 0.125}}},
    };
    for (const auto& c : cases) {
        const auto out = decisionsFromPlan(planOf(100, 100), c.spots);
        ASSERT_EQ(out.size(), c.areas.size()) << c.name;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i].x, c.areas[i][0], 1e-9) << c.name;
            EXPECT_NEAR(out[i].y, c.areas[i][1], 1e-9) << c.name;
            EXPECT_NEAR(out[i].radius, 0.62 * c.areas[i][2], 1e-9) << c.name;
            EXPECT_EQ(out[i].kind, HealDecision::Kind::manual);
            EXPECT_EQ(out[i].outcome, HealDecision::Outcome::protected_);
        }
    }
    // Only the newest 600 spots count.
    std::vector<HealSpot> many(601, spot(0.1, 0.1, 0.001, false));
    many[0] = spot(0.9, 0.9, 0.01);
    EXPECT_TRUE(decisionsFromPlan(planOf(100, 100), many).empty());
    many[1] = spot(0.9, 0.9, 0.01);
    EXPECT_EQ(decisionsFromPlan(planOf(100, 100), many).size(), 1u);
}

TEST(HealDecisions, FaceRegionsAreFlippedIntoPlannerRows) {
    analysis::FaceEllipse e;
    e.center = {30, 10};
    e.rx = 8, e.ry = 12, e.angle = 0.25, e.shrink = 0.3;
    const auto out = makeFaceRegions({e}, Rect(0, 0, 64, 48));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (DonorPlanner::FaceRegion{30, 38, 8, 12, -0.25f, 0.7f}));
    EXPECT_TRUE(makeFaceRegions({}, kRect).empty());
}

TEST(HealHelpers, ManualSpotsAreDrawnAsDiscsOfHealAndProtect) {
    Stage stage(plainSkin());
    auto& b = *stage.builder;
    EXPECT_FALSE(b.drawHealSpots({}));
    auto at = [&](const Image& image, int x, int y) {  // y up
        return stage.engine->readFloatRegions({{image, Rect(x, y, 1, 1)}}).at(0);
    };
    // A heal spot of radius 10 px at (32, 24) with a protect spot over its right half; a spot of
    // radius 0 at (5, 5) still draws 1.5 px.
    const auto image = b.drawHealSpots(
        {spot(0.5, 0.5, 10.0 / 64, false), spot(40.0 / 64, 0.5, 6.0 / 64), spot(5.0 / 64, 5.0 / 48, 0, false)});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->extent(), kRect);
    const auto centre = at(*image, 32, 24), both = at(*image, 39, 24), outside = at(*image, 50, 40),
               tiny = at(*image, 4, 4);
    EXPECT_NEAR(centre[0], 1, 0.01);
    EXPECT_NEAR(centre[1], 0, 0.01);
    EXPECT_GT(both[0], 0.3);
    EXPECT_NEAR(both[1], 1, 0.01);
    EXPECT_EQ(outside[0], 0);
    EXPECT_EQ(outside[1], 0);
    EXPECT_GT(tiny[0], 0.2);

    // Of 700 spots only the last 600 are drawn.
    std::vector<HealSpot> many(700, spot(0.1, 0.1, 0.02, false));
    many[0] = spot(0.8, 0.8, 0.02, false);
    EXPECT_EQ(at(*b.drawHealSpots(many), int(0.8 * 64), int(0.8 * 48))[0], 0);
    many[100] = spot(0.8, 0.8, 0.02, false);
    EXPECT_GT(at(*b.drawHealSpots(many), int(0.8 * 64), int(0.8 * 48))[0], 0.9);
}

TEST(HealHelpers, LevelsAreReducedOnceAndFactorOneIsTheImagesThemselves) {
    Stage stage(plainSkin());
    auto& b = *stage.builder;
    CorrectionBuilder::HealBasis basis;
    const Image lowpass = constant(0.5f, 0, 0, 1), weight = constant(1, 1, 1, 1), shrink = constant(0, 0, 0, 1);
    const auto same = b.healLevel(1, lowpass, weight, shrink, basis, kRect);
    EXPECT_EQ(same.lowpass, lowpass);
    EXPECT_EQ(same.extent, kRect);
    EXPECT_EQ(same.ratio, 1);
    EXPECT_TRUE(basis.levels.empty());
    const auto small = b.healLevel(8, lowpass, weight, shrink, basis, Rect(0, 0, 20, 20));
    EXPECT_EQ(small.extent, Rect(0, 0, 16, 16));
    EXPECT_DOUBLE_EQ(small.ratio, 16.0 / 20);
    EXPECT_EQ(basis.levels.count(8), 1u);
    EXPECT_EQ(b.healLevel(8, lowpass, weight, shrink, basis, Rect(0, 0, 20, 20)).lowpass, small.lowpass);
}

TEST(HealHelpers, MaxDownsampleReducesByBlockMaximaAndDilates) {
    Stage stage(plainSkin());
    auto& b = *stage.builder;
    std::vector<float> v(std::size_t(4 * kW * kH), 0.0f);
    v[(std::size_t(20) * kW + 30) * 4] = 1;  // one pixel, rows from the top
    const Image dot = Image::fromRGBAf(v, kW, kH);
    auto read = [&](const Image& image, const Rect& r) { return stage.engine->readFloatRegions({{image, r}}).at(0); };

    // Factor 1 only dilates, by at least one pixel.
    const auto one = read(b.maxDownsample(dot, 1, kRect, 0.2), kRect);
    int lit = 0;
    for (std::size_t i = 0; i < one.size(); i += 4) lit += one[i] > 0.5f;
    EXPECT_EQ(lit, 5);
    EXPECT_GT(one[(std::size_t(21) * kW + 30) * 4], 0.5f);
}

// A hole wider than the finest fill scale reaches (here 9 px round a 3.6 px sigma) takes its
// colour from the ring round it, not from skin twice as far: a pimple's paler surroundings, not
// the redder cheek beyond. Both rings' colours are set apart so the centre tells which one spoke.
TEST(HealHelpers, AHoleWiderThanTheFinestScaleIsFilledFromTheRingRoundIt) {
    Stage stage(plainSkin());  // face scale 400
    std::vector<float> picture(std::size_t(4 * kW * kH)), hole(picture.size(), 0.0f);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double d = std::hypot(x + 0.5 - 32, y + 0.5 - 24);
            const float v = d <= 16 ? 0.2f : 1.0f;  // the ring round the hole, then the far skin
            const std::size_t i = (std::size_t(y) * kW + std::size_t(x)) * 4;
            picture[i] = picture[i + 1] = picture[i + 2] = v;
            picture[i + 3] = 1;
            hole[i] = d <= 9 ? 1.0f : 0.0f;
            hole[i + 3] = 1;
        }
    const Image fill = stage.builder->multiScaleFill(Image::fromRGBAf(picture, kW, kH), constant(1, 1, 1, 1),
                                                     Image::fromRGBAf(hole, kW, kH));
    const auto centre = stage.engine->readFloatRegions({{fill, Rect(32, 24, 1, 1)}}).at(0);
    EXPECT_LT(centre[0], 0.32f) << "the far skin spoke for the hole: " << centre[0];
    EXPECT_GE(centre[0], 0.2f);
}

// Only a strand that runs on may cut a heal: a lone speck of the strand search (on a mark's slope)
// and the stronger pixel of a pair go, lines across, along and diagonal stay, a faint one and
// their ends too.
TEST(HealHelpers, ALoneStrandSpeckCutsNoHealWhileLinesDo) {
    const auto engine = engine::test::makeFixtureEngine();
    std::vector<float> v(std::size_t(4 * kW * kH), 0.0f);
    auto put = [&](int x, int y, float m) { v[(std::size_t(y) * kW + std::size_t(x)) * 4] = m; };  // rows from the top
    put(10, 10, 0.94f);
    put(20, 10, 0.88f), put(21, 10, 0.22f);
    for (int x = 30; x <= 45; ++x) put(x, 10, 0.9f), put(x, 20, 0.35f);
    for (int y = 24; y <= 40; ++y) put(8, y, 0.9f);
    for (int i = 0; i <= 10; ++i) put(20 + i, 30 + i, 0.9f);
    const Image cut = detail::withoutLoneSpecks(*engine, Image::fromRGBAf(v, kW, kH), kRect);
    const auto out = engine->readFloatRegions({{cut, kRect}}).at(0);
    auto at = [&](int x, int y) { return out[(std::size_t(y) * kW + std::size_t(x)) * 4]; };
    struct Case {
        int x, y;
        float low, high;  // bounds of what is left
    };
    for (const Case c : {Case{10, 10, 0, 0.02f}, Case{20, 10, 0, 0.05f}, Case{37, 10, 0.88f, 0.92f},
                         Case{30, 10, 0.85f, 0.92f}, Case{37, 20, 0.33f, 0.37f}, Case{8, 32, 0.88f, 0.92f},
                         Case{8, 24, 0.85f, 0.92f}, Case{25, 35, 0.85f, 0.92f}, Case{5, 5, 0, 0}})
        EXPECT_TRUE(at(c.x, c.y) >= c.low && at(c.x, c.y) <= c.high) << c.x << "," << c.y << ": " << at(c.x, c.y);
}

// A plan's arrays come from the pool once faulted in beforehand: the pool then holds what a
// plan of that size asks for, and holds it still when it already did.
TEST(HealHelpers, APlansArraysAreFaultedInToThePoolOnceAndTakenFromIt) {
    const std::size_t pixels = (imaging::pooledPixelBytes() + (std::size_t(32) << 20)) / 24 + 1;
    const std::size_t needed = planArrayBytes(pixels, false);
    faultInPlanArrays(pixels, false);
    const std::size_t pooled = imaging::pooledPixelBytes();
    EXPECT_GE(pooled, needed);
    faultInPlanArrays(pixels, false);
    EXPECT_EQ(imaging::pooledPixelBytes(), pooled) << "a pool holding enough is left as it is";
    {
        // The records the planner writes first: taken from the pool, not mapped afresh.
        PixelVector<float> records(4 * pixels, 0.0f);
        EXPECT_LE(imaging::pooledPixelBytes(), pooled - records.size() * sizeof(float));
    }
    EXPECT_EQ(imaging::pooledPixelBytes(), pooled);
}

}  // namespace
// The reach of a red mark from its ring profile (a* per one-pixel ring out to 40 pixels, the
// rings from 25 out being the skin beyond). On a highlight the skin round a mark is paler than
// the far skin, and the inflamed ring round a pimple there rises above the dip inside it yet not
// above the far skin: the reach still runs to that ring's outer edge.
TEST(HealHelpers, TheRednessReachRunsToTheEdgeOfAnInflamedRing) {
    constexpr int kHalf = 40;
    struct Case {
        const char* what;
        std::function<double(int)> aStar;  // a* over the far skin at that ring
        double reach;
    };
    const Case cases[] = {
        {"a pimple on even skin", [](int q) { return 12 * std::exp(-q * q / 18.0); }, 7},
        {"an inflamed ring round it on even skin",
         [](int q) { return 12 * std::exp(-q * q / 18.0) + (q >= 6 && q <= 14 ? 4.0 : 0.0); }, 15},
        {"an inflamed ring on a highlight, no redder than the far skin",
         [](int q) {
             const double pale = q < 25 ? -2.5 * (1 - q / 25.0) - 2.0 * (q > 0 && q < 25) : 0;
             return 12 * std::exp(-q * q / 18.0) + pale + (q >= 7 && q <= 14 ? 3.5 : 0.0);
         },
         15},
        {"a pimple on skin growing redder all the way out",
         [](int q) { return 12 * std::exp(-q * q / 18.0) + (q < 25 ? -3.0 * (1 - q / 25.0) : 0.0); }, 5},
        {"a red neighbour well past the mark",
         [](int q) { return 12 * std::exp(-q * q / 18.0) + (q >= 18 && q <= 21 ? 3.0 : 0.0); }, 7},
    };
    for (const auto& c : cases) {
        std::vector<double> sums(kHalf + 1), counts(kHalf + 1);
        for (int q = 0; q <= kHalf; ++q) {
            counts[std::size_t(q)] = std::max(1.0, std::round(2 * 3.14159 * q));
            sums[std::size_t(q)] = counts[std::size_t(q)] * (0.1 + c.aStar(q) / 255);
        }
        EXPECT_EQ(rednessReach(sums, counts), c.reach) << c.what;
    }
    EXPECT_EQ(rednessReach({}, {}), 0);
    EXPECT_EQ(rednessReach(std::vector<double>(kHalf + 1, 0.2), std::vector<double>(kHalf + 1, 1)), 0) << "no peak";
}

}  // namespace zr::corrections
