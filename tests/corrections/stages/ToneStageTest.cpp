// The skin-tone stage on small synthetic analyses: when it runs, when its field is kept and
// rebuilt, the decision masks of its shield, and the statistics of its reference colours.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "corrections/CorrectionBuilder.h"
#include "corrections/stages/ToneCaches.h"
#include "corrections/stages/ToneReferences.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineFaults.h"
#include "engine/KernelFaults.h"
#include "support/FixtureEngine.h"
#include "support/ScopedDiagnostics.h"
#include "support/PlacedDecision.h"

namespace zr::corrections {
namespace {

using imaging::Image;
using imaging::Rect;
using settings::DavurodSettings;

// Drives the tone stage on uniform 48 × 40 pictures, where expected values can be worked out by
// hand. A Builder joins a fixture engine to a CorrectionBuilder; tests call buildSkinTone() or a
// whole build(), then look at the returned layer and at the caches the builder keeps between
// calls. Failures are injected by kernel name through a faults object that must be filled in and
// handed over when the engine is made. The ToneReferences tests need no engine: they feed small
// hand-made grids to the functions that size, score and spread the reference colours.
constexpr double kW = 48, kH = 40;
const Rect kRect(0, 0, kW, kH);

// Cropping gives the constant colour the 48 × 40 extent of the analysis.
Image constant(float r, float g, float b, float a) { return Image::constant(r, g, b, a).cropped(kRect); }

// A plain picture of skin with a person and no face.
analysis::PhotoAnalysis plainSkin(bool hasPerson = true) {
    analysis::PhotoAnalysis a;
    // Full and working size are equal, so no scaling comes between the two.
    a.fullSize = a.workSize = {kW, kH};
    a.faceScale = 30;
    a.lab = constant(0.6f, 0.05f, 0.06f, 1);
    a.maps = constant(0.75f, 0, 0, 1);
    a.zones = constant(0, 0, 0, 0);
    a.eyes = constant(0, 0, 0, 1);
    a.hasPerson = hasPerson;
    // The skin model's mean differs from the picture's own 0.05 and 0.06, which lets a test tell
    // which of the two a reference came from.
    a.skin.meanA = 0.04f;
    a.skin.meanB = 0.045f;
    return a;
}

settings::SkinToneSettings toneOn() {
    settings::SkinToneSettings s;
    s.amount = 1;
    return s;
}

std::vector<float> read(const engine::DavurodEngine& engine, const Image& image, const Rect& rect) {
    return engine.readFloatRegions({{image, rect}}).at(0);
}

// The engine is declared before the builder because the builder's initializer uses it. Without
// operations of its own a test gets the program's stages.
struct Builder {
    std::shared_ptr<engine::DavurodEngine> engine;
    std::unique_ptr<CorrectionBuilder> builder;
    explicit Builder(analysis::PhotoAnalysis a = plainSkin(), std::shared_ptr<engine::EngineFaults> faults = nullptr,
                     std::optional<CorrectionBuilder::StageOperations> ops = std::nullopt)
        : engine(engine::test::makeFixtureEngine({}, {}, std::move(faults))),
          builder(std::make_unique<CorrectionBuilder>(engine, std::move(a),
                                                      ops.value_or(CorrectionBuilder::StageOperations::program()))) {}
};

TEST(ToneStage, NoLayerAndNoFieldWhenOffWithoutAmountOrWithoutAnyone) {
    struct Case {
        const char* what;
        bool enabled;
        double amount;
        bool person;
    };
    // Each case breaks one condition and keeps the others, so each must be enough by itself to
    // stop the stage. An amount of 0.001 already counts as none.
    for (const Case& c : {Case{"switched off", false, 1, true}, Case{"amount 0.001", true, 0.001, true},
                          Case{"no face and no person", true, 1, false}}) {
        Builder b(plainSkin(c.person));
        settings::SkinToneSettings s = toneOn();
        s.enabled = c.enabled;
        s.amount = c.amount;
        EXPECT_FALSE(b.builder->buildSkinTone(b.builder->analysis().lab, s, false)) << c.what;
        // The stage has to stop before it makes its field, not just drop the result.
        EXPECT_FALSE(b.builder->toneCaches().field) << c.what;
    }
}

// The field depends on bodyToo but not on the sliders, so it is kept under a key of one byte that
// holds bodyToo. Moving a slider reuses it; switching bodyToo makes a new one.
TEST(ToneStage, SlidersKeepTheFieldAndBodyTooRebuildsIt) {
    Builder b;
    const testing_support::ScopedDiagnostics diagnostics(true);
    const Image input = b.builder->analysis().lab;
    settings::SkinToneSettings s = toneOn();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(b.builder->buildSkinTone(input, s, false));
    // A copy, so that the first field can still be compared after the cache has replaced it.
    const ToneField first = *b.builder->toneCaches().field;
    EXPECT_EQ(first.key, std::string(1, '\1'));
    for (double v : {-1.0, 0.0, 1.0}) {
        s.warmth = s.saturation = v;
        // Evenness and redness run from 0 to 1 while warmth and saturation also go negative, hence
        // the absolute value.
        s.evenness = s.redness = std::abs(v);
        ASSERT_TRUE(b.builder->buildSkinTone(input, s, true));
        EXPECT_TRUE(b.builder->toneCaches().field->fine == first.fine);
    }
    s.bodyToo = false;
    ASSERT_TRUE(b.builder->buildSkinTone(input, s, false));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(b.builder->toneCaches().field->key, std::string(1, '\0'));
    EXPECT_FALSE(b.builder->toneCaches().field->fine == first.fine);
    const std::regex timing("  tone field [0-9]+\\.[0-9] ms\n");
    // Five calls in all, one first, three with moved sliders and one with bodyToo off, but only
    // the first and the last make a field and print its time.
    EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), timing), std::sregex_iterator()), 2) << out;
    EXPECT_EQ(out.find("tone reference"), std::string::npos) << "no faces, no sources";
    // The analysis-only ingredients are made once; the references once per bodyToo.
    EXPECT_EQ(b.builder->toneCaches().weights.size(), 2u);
    EXPECT_FALSE(b.builder->toneCaches().references->first);
}

TEST(ToneStage, WarmthWarmsPlainSkinAndZeroSlidersGiveNothing) {
    Builder b;
    settings::SkinToneSettings s = toneOn();
    s.evenness = s.redness = s.saturation = 0;
    s.warmth = 1;
    const auto warm = b.builder->buildSkinTone(b.builder->analysis().lab, s, false);
    ASSERT_TRUE(warm);
    // One pixel away from the borders is enough, as the picture is uniform.
    const auto p = read(*b.engine, *warm, Rect(20, 20, 1, 1));
    // 0.014 in the b channel is about 3.6 b*.
    EXPECT_NEAR(p[2], 0.014f, 1e-5f);
    s.warmth = 0;
    const auto none = read(*b.engine, *b.builder->buildSkinTone(b.builder->analysis().lab, s, false), kRect);
    // Zero must be exact over the whole picture, not just small.
    for (float v : none) ASSERT_EQ(v, 0.0f);
}

// With no face there is no local source, so the grid is filled with one value measured over the
// picture's skin. This test pins its four parts: a, b, the redness across the hue and the shading.
TEST(ToneStage, WithoutFacesEveryReferenceCellHoldsTheGlobalValue) {
    Builder b;
    ASSERT_TRUE(b.builder->buildSkinTone(b.builder->analysis().lab, toneOn(), false));
    const Image refs = b.builder->toneCaches().field->references;
    // Quarter of 48 × 40 is 12 × 10: a grid of 12 × 10 cells.
    ASSERT_EQ(refs.extent(), Rect(0, 0, 12, 10));
    const auto cells = read(*b.engine, refs, refs.extent());
    // The redness is the part of the colour at right angles to the hue direction, which is taken
    // after adding 0.003 to a and b. Here it is (0.05 × 0.063 - 0.06 × 0.053) / 0.0823, about
    // -0.00036, which the tolerance of 1e-4 can still tell from zero.
    const float ua = 0.05f + 0.003f, ub = 0.06f + 0.003f, red = (0.05f * ub - 0.06f * ua) / std::hypot(ua, ub);
    for (std::size_t i = 0; i < cells.size(); i += 4) {
        ASSERT_NEAR(cells[i], 0.05f, 1e-4f);
        ASSERT_NEAR(cells[i + 1], 0.06f, 1e-4f);
        ASSERT_NEAR(cells[i + 2], red, 1e-4f);
        ASSERT_NEAR(cells[i + 3], 0.0f, 1e-6f);
    }
}

TEST(ToneStage, AFailedReferencePackFallsBackToTheSkinModelsMean) {
    auto faults = std::make_shared<engine::EngineFaults>();
    // Set before the Builder is made, since the engine receives the faults in its constructor.
    faults->failApply("zr_pack4");
    Builder b(plainSkin(), faults);
    // The stage still gives a layer; only the source of its references changes.
    ASSERT_TRUE(b.builder->buildSkinTone(b.builder->analysis().lab, toneOn(), false));
    const Image refs = b.builder->toneCaches().field->references;
    const auto cells = read(*b.engine, refs, refs.extent());
    // Without this an empty read-back would pass, as the loop would check nothing.
    ASSERT_FALSE(cells.empty());
    for (std::size_t i = 0; i < cells.size(); i += 4) {
        // The skin model's mean, not the picture's 0.05 and 0.06, and with it neither redness nor
        // shading.
        ASSERT_NEAR(cells[i], 0.04f, 1e-4f);
        ASSERT_NEAR(cells[i + 1], 0.045f, 1e-4f);
        ASSERT_EQ(cells[i + 2], 0.0f);
        ASSERT_EQ(cells[i + 3], 0.0f);
    }
}

TEST(ToneStage, AFailedToneKernelIsRecordedAndGivesAClearLayerInABuildThatGoesOn) {
    auto faults = std::make_shared<engine::EngineFaults>();
    faults->failApply("zr_tone");
    Builder b(plainSkin(), faults);
    auto kernelFaults = std::make_shared<engine::KernelFaults>();
    // Failed kernels are collected while this scope lives, so it has to be open before the build.
    const engine::KernelFaults::Scope scope(kernelFaults);
    DavurodSettings s = DavurodSettings::defaults();
    s.heal.enabled = s.mattify.enabled = s.dodgeBurn.enabled = s.volume.enabled = s.fabric.enabled = false;
    s.backdrop.enabled = s.powder.enabled = false;
    // Full warmth would give a delta that is not zero, so the zeros below can only come from the
    // failed kernel.
    s.skinTone.warmth = 1;
    const WorkCorrections out = b.builder->build(s, false);
    EXPECT_EQ(kernelFaults->names(), (std::vector<std::string>{"zr_tone"}));
    ASSERT_EQ(b.builder->stages().size(), 5u);
    // The failed stage still has a delta, a clear one, so the build goes on to its end with five
    // stages.
    EXPECT_TRUE(b.builder->stages()[2].delta);
    for (float v : read(*b.engine, out.skinTone, kRect)) ASSERT_EQ(v, 0.0f);
}

TEST(ToneStage, NarrowWorkImagesKeepTheHalfAndQuarterSidesAtEight) {
    struct Case {
        double w, h;
        Rect half, quarter;
    };
    // Sides are rounded to the nearest pixel and then held at 8 or more. For 33 × 17 the halves
    // 16.5 and 8.5 become 17 and 9; the quarters are 8.25, which gives 8, and 4.25, which is
    // raised to 8.
    for (const Case& c :
         {Case{16, 40, Rect(0, 0, 8, 20), Rect(0, 0, 8, 10)}, Case{33, 17, Rect(0, 0, 17, 9), Rect(0, 0, 8, 8)},
          Case{16, 16, Rect(0, 0, 8, 8), Rect(0, 0, 8, 8)}}) {
        analysis::PhotoAnalysis a = plainSkin();
        a.fullSize = a.workSize = {c.w, c.h};
        // The images from plainSkin() are 48 × 40, so each has to be made again at the size of the
        // case.
        const Rect r(0, 0, c.w, c.h);
        a.lab = Image::constant(0.6f, 0.05f, 0.06f, 1).cropped(r);
        a.maps = Image::constant(0.75f, 0, 0, 1).cropped(r);
        a.zones = Image::constant(0, 0, 0, 0).cropped(r);
        a.eyes = Image::constant(0, 0, 0, 1).cropped(r);
        Builder b(a);
        ASSERT_TRUE(b.builder->buildSkinTone(b.builder->analysis().lab, toneOn(), false));
        const ToneField& f = *b.builder->toneCaches().field;
        // The fine map keeps the working size, while the others are held at half or a quarter of
        // it.
        EXPECT_EQ(f.fine.extent(), r);
        for (const Image& half : {f.target, f.cluster, f.spots, f.shield})
            EXPECT_EQ(half.extent(), c.half) << c.w << " × " << c.h;
        for (const Image& quarter : {f.region, f.clusters})
            EXPECT_EQ(quarter.extent(), c.quarter) << c.w << " × " << c.h;
    }
}

TEST(ToneStage, DecisionMasksHoldProtectedMarksAndKeptMolesAndFrecklesOnly) {
    using Kind = HealDecision::Kind;
    using Outcome = HealDecision::Outcome;
    // The program's stages with only heal replaced, so the decisions are known exactly and do not
    // depend on what a detector finds in a plain picture.
    auto ops = CorrectionBuilder::StageOperations::program();
    auto decision = [](double x, double y, Kind kind, Outcome outcome) {
        return test::placedDecision(x, y, 0.02, kind, outcome);
    };
    ops.heal = [&](StageContext&, const settings::HealSettings&, const CorrectionBuilder::Key& key, bool) {
        const Image clear = engine::ImageOps::transparentImage(kRect);
        CorrectionBuilder::HealResult r{key, clear, clear, 0, {}, {}};
        // One decision for each way in or out of the masks: a kept freckle, a protected blemish, a
        // healed mole and a kept blemish. They lie far enough apart to be read one by one.
        r.decisions = {
            decision(0.2, 0.25, Kind::freckle, Outcome::kept), decision(0.5, 0.5, Kind::blemish, Outcome::protected_),
            decision(0.8, 0.75, Kind::mole, Outcome::healed), decision(0.8, 0.25, Kind::blemish, Outcome::kept)};
        return r;
    };
    Builder b(plainSkin(), nullptr, ops);
    DavurodSettings s = DavurodSettings::defaults();
    s.mattify.enabled = s.dodgeBurn.enabled = s.skinTone.enabled = s.volume.enabled = s.fabric.enabled = false;
    s.backdrop.enabled = s.powder.enabled = false;
    // The masks are drawn from the heal result the builder holds, so the build must come first.
    // Even the tone stage is off, as only heal has to run.
    b.builder->build(s, false);
    const auto withKept = read(*b.engine, b.builder->drawDecisionMask(true), kRect);
    const auto protectedOnly = read(*b.engine, b.builder->drawDecisionMask(false), kRect);
    auto at = [&](const std::vector<float>& p, double fx, double fy) {
        // Turns a position in fractions, y up, into an index of the read-back: (0.2, 0.25) is
        // column 9 and y 10, which is row 29 from the top.
        const int x = int(fx * kW), y = int(fy * kH);
        return p[(std::size_t(kH - 1 - y) * std::size_t(kW) + std::size_t(x)) * 4];
    };
    // The kept freckle shows only when kept marks are asked for; the protected blemish shows in
    // both masks.
    EXPECT_GT(at(withKept, 0.2, 0.25), 0.5f);
    EXPECT_LT(at(protectedOnly, 0.2, 0.25), 0.05f);
    EXPECT_GT(at(withKept, 0.5, 0.5), 0.5f);
    EXPECT_GT(at(protectedOnly, 0.5, 0.5), 0.5f);
    // Being healed leaves a mole out, and being kept is not enough for a blemish; neither may show
    // in either mask.
    for (const auto& p : {withKept, protectedOnly}) {
        EXPECT_LT(at(p, 0.8, 0.75), 0.05f) << "a healed mole";
        EXPECT_LT(at(p, 0.8, 0.25), 0.05f) << "a kept blemish";
    }
    // Without a heal result both masks are clear.
    Builder fresh;
    for (bool kept : {true, false})
        for (float v : read(*fresh.engine, fresh.builder->drawDecisionMask(kept), kRect)) ASSERT_EQ(v, 0.0f);
}

// ---- Reference statistics.

TEST(ToneReferences, GridKeepsAtMost160CellsAlongTheLongerSideAndAtLeast8) {
    struct Case {
        double pw, ph;
        int gw, gh;
    };
    // Larger sides are divided by a whole step and rounded: 408 gives 204, and 333 × 200 gives 167
    // × 100. 160 × 100 stays as it is, and a short side of 5 is raised to 8.
    for (const Case& c : {Case{408, 408, 204, 204}, Case{160, 100, 160, 100}, Case{333, 200, 167, 100},
                          Case{20, 5, 20, 8}, Case{8, 8, 8, 8}}) {
        const ToneGrid g = toneGridFor(c.pw, c.ph);
        EXPECT_EQ(g.width, c.gw) << c.pw << " × " << c.ph;
        EXPECT_EQ(g.height, c.gh) << c.pw << " × " << c.ph;
    }
}

TEST(ToneReferences, ShadingSlopeIsRobustAndLimitedToMinus008ToZero) {
    struct Case {
        const char* what;
        float slope;
        float expected;
    };
    for (const Case& c :
         {Case{"a gentle slope", -0.05f, -0.05f}, Case{"steep", -0.3f, -0.08f}, Case{"rising", 0.04f, 0.0f}}) {
        std::vector<float> x, y;
        // Sixty points from -0.8 to about -0.21 on a line through (-0.5, 0.01). Six of them, at i
        // = 3, 13 and so on, are raised by 0.05 and must not tilt the fitted slope.
        for (int i = 0; i < 60; ++i) {
            x.push_back(-0.8f + 0.01f * float(i));
            y.push_back(0.01f + c.slope * (x.back() + 0.5f) + ((i % 10 == 3) ? 0.05f : 0.0f));  // a few outliers
        }
        // The gentle slope comes back as it is, -0.3 is held at -0.08, and a rising one is held at
        // 0.
        EXPECT_NEAR(robustShadingSlope(x, y, -0.5f), c.expected, 0.004f) << c.what;
    }
    // With one lightness the points have no spread to fit a slope to, so the answer is a plain 0,
    // as it is for no points at all.
    EXPECT_EQ(robustShadingSlope(std::vector<float>(30, -0.4f), std::vector<float>(30, 0.01f), -0.4f), 0.0f)
        << "one lightness only";
    EXPECT_EQ(robustShadingSlope({}, {}, 0), 0.0f);
}

// An 8 × 8 grid of cells (L, a, b, w), rows from the top.
std::vector<float> grid(float L, float a, float b, float w) {
    std::vector<float> g;
    for (int i = 0; i < 64; ++i) g.insert(g.end(), {L, a, b, w});
    return g;
}

TEST(ToneReferences, ScoringNeeds24HeavyCellsAndAWholeGrid) {
    const auto all = [](int, int) { return true; };
    // The first argument chooses which cells count, by column and by row with y up; here all 64
    // do.
    const auto value = CorrectionBuilder::scoreToneReference(all, 8, 8, grid(0.6f, 0.045f, 0.05f, 0.9f));
    ASSERT_TRUE(value);
    EXPECT_NEAR((*value)[0], 0.045f, 1e-7f);
    EXPECT_NEAR((*value)[1], 0.05f, 1e-7f);
    EXPECT_NEAR((*value)[2], (0.045f * 0.053f - 0.05f * 0.048f) / std::hypot(0.048f, 0.053f), 1e-6f);
    // The cells share one lightness, so no shading can be measured.
    EXPECT_EQ((*value)[3], 0.0f);
    EXPECT_FALSE(CorrectionBuilder::scoreToneReference(all, 8, 8, grid(0.6f, 0.045f, 0.05f, 0.7f)))
        << "w must exceed 0.7";
    EXPECT_FALSE(CorrectionBuilder::scoreToneReference(all, 8, 8, {})) << "an empty read-back has no cells";
    // An 8 × 8 grid needs 64 × 4 = 256 values; 100 are refused, although their weights are high
    // enough.
    EXPECT_FALSE(CorrectionBuilder::scoreToneReference(all, 8, 8, std::vector<float>(100, 1.0f)));
    // Three bottom rows (y up) are 24 cells: enough; two are not. Row 0 is the last of the array.
    EXPECT_TRUE(
        CorrectionBuilder::scoreToneReference([](int, int y) { return y < 3; }, 8, 8, grid(0.6f, 0.04f, 0.05f, 1)));
    // Two rows are 16 cells, short of the 24 needed.
    EXPECT_FALSE(
        CorrectionBuilder::scoreToneReference([](int, int y) { return y < 2; }, 8, 8, grid(0.6f, 0.04f, 0.05f, 1)));
    std::vector<float> g = grid(0.6f, 0.04f, 0.05f, 1);
    // The first three rows of the array are y 5 to 7, so a choice of y >= 5 finds only weightless
    // cells, while y < 3 finds 24 full ones. If the rows were read the wrong way up, both results
    // would swap.
    for (std::size_t i = 0; i < 24 * 4; i += 4) g[i + 3] = 0;  // the top three rows weigh nothing
    EXPECT_FALSE(CorrectionBuilder::scoreToneReference([](int, int y) { return y >= 5; }, 8, 8, g));
    EXPECT_TRUE(CorrectionBuilder::scoreToneReference([](int, int y) { return y < 3; }, 8, 8, g));
}

TEST(ToneReferences, RedIsTheFortiethPercentileAcrossTheHue) {
    // 30 of the 64 cells 0.02 redder than the rest: the median hue is the plain cells', and the
    // 40th percentile of the cross-hue chroma lies among them.
    std::vector<float> g = grid(0.6f, 0.04f, 0.05f, 1);
    // 34 plain cells remain. In order of redness they come first, so the median of a and the 40th
    // percentile, near the 26th cell, both fall among them. A mean would have moved a from 0.04 to
    // about 0.049.
    for (std::size_t c = 0; c < 30; ++c) g[c * 4 + 1] += 0.02f;
    const auto value = CorrectionBuilder::scoreToneReference([](int, int) { return true; }, 8, 8, g);
    ASSERT_TRUE(value);
    const float ua = (*value)[0] + 0.003f, ub = (*value)[1] + 0.003f;
    EXPECT_NEAR((*value)[2], (0.04f * ub - 0.05f * ua) / std::hypot(ua, ub), 1e-6f);
}

TEST(ToneReferences, SourcesSpreadByGaussianWeightsAndTheGlobalValueOnlyWithoutThem) {
    const std::array<float, 4> global{1, 2, 3, 4};
    for (float v : spreadToneReferences(8, 8, {}, global)) EXPECT_TRUE(v >= 1 && v <= 4);
    // With no sources each value is the global one, not a blend.
    const auto plain = spreadToneReferences(8, 8, {}, global);
    EXPECT_EQ((std::vector<float>(plain.begin(), plain.begin() + 4)), (std::vector<float>{1, 2, 3, 4}));

    // Two sources at the centres of opposite corner cells, one all zeros and one all ones, so a
    // result shows directly how much weight each had. Neither holds a global value, which must not
    // show through.
    const ToneSource a{0.5, 0.5, 1, {0, 0, 0, 0}}, b{7.5, 7.5, 1, {1, 1, 1, 1}};
    const auto two = spreadToneReferences(8, 8, {a, b}, global);
    // Cell (0, 0), y up, is the last row of the array: a's own value there.
    EXPECT_NEAR(two[(7 * 8 + 0) * 4], 0.0f, 1e-5f);
    // Cell (7, 7), y up, is the last of the array's first row and takes the value of b.
    EXPECT_NEAR(two[(0 * 8 + 7) * 4], 1.0f, 1e-5f);
    // Far from both, the weights underflow and the small floor leaves the plain mean.
    EXPECT_NEAR(two[(7 * 8 + 7) * 4], 0.5f, 1e-5f);
}

TEST(ToneReferences, EllipseHoldsTheCellsWhoseCentresLieInside) {
    // Centre (4, 4), half-axes 2 and 1. Cell (5, 3) has its centre at (5.5, 3.5), and 0.75² + 0.5²
    // = 0.81 is inside; measured at its corner it would give 0.25 + 1 and fall outside. Cell (6,
    // 3) gives 1.25² + 0.5² = 1.81 and is out.
    const ToneEllipse e{4, 4, 2, 1};
    EXPECT_TRUE(e.contains(3, 3));
    EXPECT_TRUE(e.contains(5, 3));
    EXPECT_TRUE(e.contains(3, 4));
    EXPECT_FALSE(e.contains(3, 5));
    EXPECT_FALSE(e.contains(6, 3));
}

}  // namespace
}  // namespace zr::corrections
