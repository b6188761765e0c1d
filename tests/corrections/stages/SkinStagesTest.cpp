// The rules of mattify, powder, and dodge and burn on a plain picture: when each runs, what
// each keeps and reuses, the robust band amplitudes, and the exact diagnostics lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "corrections/CorrectionBuilder.h"
#include "corrections/stages/SkinCaches.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/EngineFaults.h"
#include "support/FixtureEngine.h"
#include "support/ScopedDiagnostics.h"

namespace zr::corrections {
namespace {

using imaging::Image;
using imaging::Rect;

constexpr double kW = 32, kH = 24;
const Rect kRect(0, 0, kW, kH);

Image constant(float r, float g, float b, float a) { return Image::constant(r, g, b, a).cropped(kRect); }

// A plain 32 × 24 analysis: skin 0.75, face zone 0.5.
analysis::PhotoAnalysis plainAnalysis(bool withFace, bool hasPerson) {
    analysis::PhotoAnalysis a;
    a.fullSize = a.workSize = {kW, kH};
    a.workScale = 1;
    a.faceScale = 10;
    a.textureSigma = 0.8;
    if (withFace) a.workFaces.emplace_back(), a.faces.emplace_back();
    a.lab = constant(0.6f, 0.05f, 0.06f, 1);
    a.maps = constant(0.75f, 0.5f, 0, 1);
    a.zones = constant(0, 0, 0, 0.2f);
    a.eyes = constant(0, 0, 0, 0);
    a.hasPerson = hasPerson;
    return a;
}

float at(const engine::DavurodEngine& engine, const Image& image, int channel = 0) {
    return engine.readFloatRegions({{image, Rect(10, 10, 1, 1)}}).at(0).at(std::size_t(channel));
}

std::string captured(const std::function<void()>& body) {
    testing_support::ScopedDiagnostics on(true);
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

TEST(StoredSkin, TheFaceZoneNarrowsItOnlyForFacesWithoutTheBodyAndAFailureKeepsNothing) {
    auto faults = std::make_shared<engine::EngineFaults>();
    auto engine = engine::test::makeFixtureEngine({}, {}, faults);
    CorrectionBuilder faces(engine, plainAnalysis(true, false));
    CorrectionBuilder person(engine, plainAnalysis(false, true));
    EXPECT_FLOAT_EQ(at(*engine, faces.storedSkin(true)), 0.75f);
    EXPECT_FLOAT_EQ(at(*engine, faces.storedSkin(false)), 0.375f);
    EXPECT_FLOAT_EQ(at(*engine, person.storedSkin(false)), 0.75f);

    CorrectionBuilder failing(engine, plainAnalysis(true, false));
    faults->failRenders(1, 1);
    EXPECT_THROW(failing.storedSkin(false), engine::EngineError);
    EXPECT_FALSE(failing.skinCaches().storedSkins[0]);
    EXPECT_FLOAT_EQ(at(*engine, failing.storedSkin(false)), 0.375f);
    // Kept: a later render failure does not reach it.
    faults->failRenders(1, 1000);
    EXPECT_NO_THROW(failing.storedSkin(false));
    faults->clear();
}

TEST(MattifyStage, RunsOnFacesOrAPersonWithAnAmountAndOtherwiseClearsTheShine) {
    auto engine = engine::test::makeFixtureEngine();
    struct Case {
        const char* what;
        bool withFace, hasPerson, enabled;
        double amount;
        bool runs;
    };
    for (const Case& c : {Case{"face", true, false, true, 1, true}, Case{"person", false, true, true, 1, true},
                          Case{"neither", false, false, true, 1, false}, Case{"off", true, true, false, 1, false},
                          Case{"amount 0.001", true, true, true, 0.001, false}}) {
        SCOPED_TRACE(c.what);
        CorrectionBuilder builder(engine, plainAnalysis(c.withFace, c.hasPerson));
        builder.shine().coverage = 0.5f;
        builder.shine().map = constant(1, 1, 1, 1);
        settings::MattifySettings s;
        s.enabled = c.enabled;
        s.amount = c.amount;
        const auto delta = builder.buildMattify(builder.analysis().lab, s);
        EXPECT_EQ(bool(delta), c.runs);
        EXPECT_EQ(bool(builder.shine().map), c.runs);
        EXPECT_EQ(bool(builder.shine().read), c.runs);
        if (!c.runs) {
            EXPECT_EQ(builder.shine().coverage, 0.0f);
        }
        // A plain skin has no shine to take.
        if (delta) {
            EXPECT_NEAR(at(*engine, *delta), 0.0f, 1e-4f);
        }
    }
}

TEST(PowderStage, KeepsItsLayerUnderTheHealKeyAndSaysItsNoiseOnce) {
    auto faults = std::make_shared<engine::EngineFaults>();
    auto engine = engine::test::makeFixtureEngine({}, {}, faults);
    const Image none = constant(0, 0, 0, 0);

    CorrectionBuilder noFace(engine, plainAnalysis(false, true));
    EXPECT_FALSE(noFace.buildPowder(none, "a"));
    EXPECT_FALSE(noFace.skinCaches().powder);

    CorrectionBuilder builder(engine, plainAnalysis(true, false));
    std::optional<Image> first;
    // Face scale 10, texture sigma 0.8: fine = max(0.0435, 1.28), coarse = max(0.133, 3.2); a plain
    // picture has no noise, so tau is floored for the kernels and shown as measured.
    EXPECT_EQ(captured([&] { first = builder.buildPowder(none, "a"); }), "  powder tau=0.0000 fine=1.28 coarse=3.20\n");
    ASSERT_TRUE(first);
    faults->failRenders(1, 1000);
    std::optional<Image> again;
    EXPECT_EQ(captured([&] { again = builder.buildPowder(none, "a"); }), "");
    faults->clear();
    ASSERT_TRUE(again);
    EXPECT_FLOAT_EQ(at(*engine, *again), at(*engine, *first));
    // Another heal key makes it again; a failure leaves the kept layer as it was.
    faults->failRenders(1, 1000);
    EXPECT_THROW(builder.buildPowder(none, "b"), engine::EngineError);
    faults->clear();
    EXPECT_EQ(builder.skinCaches().powder->key, "a");
    EXPECT_TRUE(builder.buildPowder(none, "b"));
    EXPECT_EQ(builder.skinCaches().powder->key, "b");
}

// Skin that darkens toward a dark hat over a few pixels, with pores from the twelfth pixel on.
// The coarse blurs see only skin, so beside the hat their band holds the skin's own shading:
// taking it lifted the darkened skin by about 2 L* right at the hat, steepening the hat's
// outline, while the pores further in are to go as before.
TEST(PowderStage, TakesThePoresAndLeavesTheSkinsShadingBesideAHatAlone) {
    auto engine = engine::test::makeFixtureEngine();
    constexpr int w = 64, h = 24, hat = 16;
    analysis::PhotoAnalysis a = plainAnalysis(true, false);
    a.fullSize = a.workSize = {double(w), double(h)};
    std::vector<float> lab(std::size_t(w) * h * 4), maps(lab.size());
    auto lightness = [](int x) {
        if (x < hat) return 0.1f;
        const float shade = 0.12f * std::exp(-float(x - hat) / 3.0f);
        const float pores = x >= hat + 12 ? 0.012f * float((x / 4) % 2 * 2 - 1) : 0.0f;
        return 0.62f - shade + pores;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &lab[(std::size_t(y) * w + x) * 4];
            p[0] = lightness(x), p[1] = 0.05f, p[2] = 0.06f, p[3] = 1;
            float* m = &maps[(std::size_t(y) * w + x) * 4];
            m[0] = x < hat ? 0.0f : 0.75f, m[1] = 0.5f, m[2] = 0, m[3] = 1;
        }
    a.lab = Image::fromRGBAf(lab, w, h);
    a.maps = Image::fromRGBAf(maps, w, h);
    a.zones = Image::constant(0, 0, 0, 0.2f).cropped(Rect(0, 0, w, h));
    a.eyes = Image::constant(0, 0, 0, 0).cropped(Rect(0, 0, w, h));
    CorrectionBuilder builder(engine, a);
    const auto delta = builder.buildPowder(Image::constant(0, 0, 0, 0).cropped(Rect(0, 0, w, h)), "a");
    ASSERT_TRUE(delta);
    const std::vector<float> d = engine->readFloatRegions({{*delta, Rect(0, 0, w, h)}}).at(0);
    const int row = h / 2;
    for (int x = hat; x < hat + 4; ++x) EXPECT_LT(std::abs(d[(std::size_t(row) * w + x) * 4]), 0.005f) << x;
    // The pores' energy along the row, away from the hat and the picture's edge.
    double before = 0, after = 0;
    for (int x = hat + 16; x < w - 8; ++x) {
        const float pore = lightness(x) - (0.62f - 0.12f * std::exp(-float(x - hat) / 3.0f));
        before += pore * pore;
        after += (pore + d[(std::size_t(row) * w + x) * 4]) * (pore + d[(std::size_t(row) * w + x) * 4]);
    }
    EXPECT_LT(after, 0.5 * before);
}

TEST(DodgeBurnStage, KeepsItsAnalysisWhileOnlySlidersMoveAndSaysItsTausEveryRun) {
    auto engine = engine::test::makeFixtureEngine();
    CorrectionBuilder builder(engine, plainAnalysis(true, false));
    settings::DodgeBurnSettings s;
    s.amount = 1;
    s.bodyToo = false;
    const Image input = builder.analysis().lab;
    ASSERT_TRUE(builder.buildDodgeBurn(input, s));
    ASSERT_TRUE(builder.skinCaches().dodge);
    EXPECT_EQ(builder.skinCaches().dodge->key, std::string(1, '\0'));
    EXPECT_TRUE(builder.skinCaches().strictSkins[0]);
    EXPECT_FALSE(builder.skinCaches().strictSkins[1]);

    // Marked, so that a rebuilt analysis shows.
    builder.skinCaches().dodge->tau = {0.0123f, 0.0456f, 0.0789f};
    s.micro = 0.9, s.mid = 0.1, s.large = 1, s.underEyes = 0;
    std::optional<Image> moved;
    EXPECT_EQ(captured([&] { moved = builder.buildDodgeBurn(input, s); }),
              "  dodge tau micro=0.0123 mid=0.0456 large=0.0789\n");
    EXPECT_TRUE(moved);

    s.bodyToo = true;
    const std::string flipped = captured([&] { builder.buildDodgeBurn(input, s); });
    EXPECT_EQ(flipped.rfind("  dodge tau micro=", 0), 0u);
    EXPECT_EQ(flipped.find("0.0123"), std::string::npos);
    EXPECT_EQ(builder.skinCaches().dodge->key, std::string(1, '\1'));
    EXPECT_TRUE(builder.skinCaches().strictSkins[1]);
}

// Let go after its build, the analysis is not held past the stage's result, and builds with it
// analysed anew render what a builder keeping it renders.
TEST(DodgeBurnStage, AnAnalysisForOneUseIsNotKeptAndChangesNoPixel) {
    auto engine = engine::test::makeFixtureEngine();
    std::vector<float> values;
    for (int y = 0; y < int(kH); ++y)
        for (int x = 0; x < int(kW); ++x)
            values.insert(values.end(), {0.55f + 0.01f * float((x * 7 + y * 3) % 11), 0.05f + 0.002f * float(x % 5),
                                         0.06f - 0.002f * float(y % 4), 1});
    const Image input = engine->makeTextureImage(values, int(kW), int(kH));
    CorrectionBuilder keeping(engine, plainAnalysis(true, false));
    CorrectionBuilder once(engine, plainAnalysis(true, false));
    once.setDodgeAnalysisSingleUse(true);
    settings::DodgeBurnSettings s;
    s.amount = 1;
    for (const double micro : {0.5, 0.9}) {
        s.micro = micro;
        const auto kept = keeping.buildDodgeBurn(input, s);
        const auto single = once.buildDodgeBurn(input, s);
        ASSERT_TRUE(kept && single);
        EXPECT_TRUE(keeping.skinCaches().dodge);
        EXPECT_FALSE(once.skinCaches().dodge);
        const auto a = engine->readFloatRegions({{*kept, kRect}}).at(0);
        const auto b = engine->readFloatRegions({{*single, kRect}}).at(0);
        ASSERT_EQ(a.size(), std::size_t(kW * kH * 4));
        EXPECT_TRUE(a == b);
        // Something to compare: the stage moves the textured skin.
        EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](float v) { return std::abs(v) > 1e-5f; }));
    }
}

TEST(DodgeBurnStage, RunsOnlyWhenOnWithAnAmountOnFacesOrAPersonAndTouchesNothingOtherwise) {
    auto engine = engine::test::makeFixtureEngine();
    struct Case {
        const char* what;
        bool withFace, hasPerson, enabled;
        double amount;
    };
    for (const Case& c : {Case{"neither", false, false, true, 1}, Case{"off", true, true, false, 1},
                          Case{"amount 0.001", true, true, true, 0.001}}) {
        SCOPED_TRACE(c.what);
        CorrectionBuilder builder(engine, plainAnalysis(c.withFace, c.hasPerson));
        settings::DodgeBurnSettings s;
        s.enabled = c.enabled;
        s.amount = c.amount;
        EXPECT_FALSE(builder.buildDodgeBurn(builder.analysis().lab, s));
        EXPECT_FALSE(builder.skinCaches().dodge);
        EXPECT_FALSE(builder.skinCaches().strictSkins[0] || builder.skinCaches().strictSkins[1]);
    }
}

TEST(DodgeTaus, TheMedianOfWeightedSkinAndTheWeightedMeanWhenTooLittleCounts) {
    auto engine = engine::test::makeFixtureEngine();
    CorrectionBuilder builder(engine, plainAnalysis(true, false));
    // 32 × 24 pixels of full weight: the median amplitude, times 1.4826.
    const auto median = builder.dodgeTaus(constant(0.0004f, 0.0009f, 0.0016f, 1));
    EXPECT_NEAR(median[0], 0.02f * 1.4826f, 1e-4f);
    EXPECT_NEAR(median[1], 0.03f * 1.4826f, 1e-4f);
    EXPECT_NEAR(median[2], 0.04f * 1.4826f, 1e-4f);
    // Weights of 0.5 never count: the mean path, R/A under the root and no 1.4826.
    const auto mean = builder.dodgeTaus(constant(0.0002f, 0.00045f, 0.0008f, 0.5f));
    EXPECT_NEAR(mean[0], 0.02f, 1e-4f);
    EXPECT_NEAR(mean[1], 0.03f, 1e-4f);
    EXPECT_NEAR(mean[2], 0.04f, 1e-4f);
    // No energy at all: the floor of the median path.
    const auto quiet = builder.dodgeTaus(constant(0, 0, 0, 1));
    EXPECT_FLOAT_EQ(quiet[0], 0.00015f);
}

}  // namespace
}  // namespace zr::corrections
