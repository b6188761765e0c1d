// Manual spots rendered over their windows alone: on a real portrait (astronaut.png, 512 × 512),
// a build after each change of the spots (after a build without spots, whose images, reads,
// strands and heal map the windows are set into) heals exactly as a builder that renders every
// image whole, and spots that cover much of the photo are rendered whole. A builder of small
// images windows any heal edit the later stages do not read, and builds as any other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "corrections/WorkCorrections.h"
#include "corrections/heal/HealCaches.h"
#include "corrections/heal/HealSpotWindow.h"
#include "corrections/stages/SkinCaches.h"
#include "corrections/heal/LesionFieldBuilder.h"
#include "corrections/heal/detail/HealDetection.h"
#include "corrections/planner/DonorPlan.h"
#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"
#include "platform/imaging/PixelFormat.h"
#include "engine/loading/LoadedImage.h"
#include "settings/DavurodSettings.h"
#include "support/AnalysedFixture.h"
#include "support/FixtureEngine.h"
#include "support/PlacedDecision.h"

namespace zr::corrections {
namespace {

using imaging::Rect;
using settings::HealSettings;
using settings::HealSpot;

const engine::test::AnalysedFixture& portrait() {
    static const auto p = engine::test::analyseFixture("astronaut.png");
    return p;
}

// Everything a heal result holds that a later stage reads.
struct HealPixels {
    std::vector<float> delta, map;
    std::vector<HealDecision> decisions;
    CorrectionStats stats;
    bool operator==(const HealPixels&) const = default;
};

HealPixels pixelsOf(const CorrectionBuilder::HealResult& r) {
    const auto& p = portrait();
    const Rect work(0, 0, p.analysis.workSize.width, p.analysis.workSize.height);
    const auto read = p.engine->readFloatRegions({{r.delta, work}, {r.map, work}});
    return {read.at(0), read.at(1), r.decisions, r.stats};
}

// The cheek below the left eye, in image fractions with y up.
constexpr double kCheekX = 0.43, kCheekY = 0.62;

// A heal spot over the portrait's most certain thin dark structure (hair), as a build without
// spots finds it: the spot takes that strand away within its disc alone.
HealSpot spotOnStrand() {
    const auto& p = portrait();
    CorrectionBuilder builder(p.engine, p.analysis);
    builder.buildHeal(HealSettings{}, "key", true);
    const auto& kept = builder.healCaches().strands;
    EXPECT_TRUE(kept.has_value());
    if (!kept) return {kCheekX, kCheekY, 0.02, false, std::nullopt};
    const Rect work(0, 0, p.analysis.workSize.width, p.analysis.workSize.height);
    const std::vector<float> m = p.engine->readFloatRegions({{kept->strands, work}}).at(0);
    const int w = int(work.width), h = int(work.height);
    std::size_t best = 0;
    for (std::size_t i = 0; i < m.size() / 4; ++i)
        if (m[4 * i] > m[4 * best]) best = i;
    EXPECT_GT(m[4 * best], 0.5f) << "the portrait holds a strand";
    const double x = (double(best % std::size_t(w)) + 0.5) / w, rowFromTop = double(best / std::size_t(w)) + 0.5;
    return {x, 1 - rowFromTop / h, 0.01, false, std::nullopt};
}

// A spot over the first mark a build without spots gave `outcome`: a heal spot over a kept mark,
// a protect spot over a healed one, so that the planner's verdict on that mark changes.
HealSpot spotOnMark(HealDecision::Outcome outcome) {
    const auto& p = portrait();
    CorrectionBuilder builder(p.engine, p.analysis);
    const auto decisions = builder.buildHeal(HealSettings{}, "key", true).decisions;
    const auto mark =
        std::find_if(decisions.begin(), decisions.end(), [&](const HealDecision& d) { return d.outcome == outcome; });
    EXPECT_NE(mark, decisions.end()) << "the portrait holds such a mark";
    const bool protect = outcome == HealDecision::Outcome::healed;
    if (mark == decisions.end()) return {kCheekX, kCheekY, 0.02, protect, std::nullopt};
    return {mark->x, mark->y, std::max(0.006, 1.5 * mark->radius), protect, std::nullopt};
}

TEST(HealSpotWindow, EveryChangeOfTheSpotsHealsAsWholeRendersDo) {
    const HealSpot cheek{kCheekX, kCheekY, 0.02, false, std::nullopt};
    const HealSpot forehead{0.5, 0.8, 0.015, false, std::nullopt};
    const HealSpot corner{0.995, 0.004, 0.02, false, std::nullopt};
    const HealSpot guard{0.58, 0.6, 0.025, true, std::nullopt};
    const HealSpot moved{kCheekX + 0.05, kCheekY - 0.03, 0.02, false, std::nullopt};
    // A dab over a mark the build already heals: its plan records and masks change over the mark.
    HealSpot healedMarkDabbed = spotOnMark(HealDecision::Outcome::healed);
    healedMarkDabbed.protect = false;
    struct Case {
        const char* name;
        std::vector<HealSpot> before, after;
        // Whether the even stage sets its images into the last ones; a healed mark taken back
        // changes its inputs over more tiles than it windows, and it renders them whole.
        bool evenWindowed = true;
    } cases[] = {
        {"a heal spot added on the cheek", {}, {cheek}},
        {"a spot added at the photo's corner", {}, {corner}},
        {"a spot moved", {cheek}, {moved}},
        {"a spot removed", {cheek, forehead}, {forehead}},
        {"a protect spot added", {cheek}, {cheek, guard}},
        {"two spots at once", {}, {cheek, forehead}},
        {"a heal spot over a strand", {}, {spotOnStrand()}},
        {"a spot on a strand removed", {spotOnStrand(), cheek}, {cheek}},
        {"a heal spot over a kept mark", {}, {spotOnMark(HealDecision::Outcome::kept)}},
        {"a protect spot over a healed mark", {cheek}, {cheek, spotOnMark(HealDecision::Outcome::healed)}, false},
        {"a heal spot over a healed mark", {}, {healedMarkDabbed}, false},
    };
    const auto& p = portrait();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CorrectionBuilder edited(p.engine, p.analysis), whole(p.engine, p.analysis);
        whole.healCaches().spotWindows = false;
        // The export's build, without spots, then the edits, as in the editor.
        HealSettings s;
        edited.buildHeal(s, "key", true);
        s.spots = c.before;
        if (!s.spots.empty()) edited.buildHeal(s, "key", true);
        s.spots = c.after;
        const auto windowed = edited.buildHeal(s, "key", true);
        EXPECT_TRUE(edited.healCaches().spotsWindowed);
        EXPECT_TRUE(edited.healCaches().mapWindowed);
        EXPECT_TRUE(edited.healCaches().masksWindowed);
        EXPECT_TRUE(edited.healCaches().fillsWindowed);
        EXPECT_EQ(edited.healCaches().evenWindowed, c.evenWindowed);
        const auto reference = whole.buildHeal(s, "key", true);
        EXPECT_FALSE(whole.healCaches().spotsWindowed);
        EXPECT_FALSE(whole.healCaches().mapWindowed);
        EXPECT_FALSE(whole.healCaches().masksWindowed);
        EXPECT_FALSE(whole.healCaches().fillsWindowed);
        EXPECT_TRUE(pixelsOf(windowed) == pixelsOf(reference));
    }
}

// The strands, their reach and their cut set into the kept ones over a spot's windows equal
// those made whole, wherever the spot sits on the portrait's strongest strand: over it, or with
// it at the disc's rim, where the reach and the cut change outside the disc.
TEST(HealSpotWindow, StrandsAndTheirReachOverSpotsMatchWholeRenders) {
    const auto& p = portrait();
    const Rect work(0, 0, p.analysis.workSize.width, p.analysis.workSize.height);
    const engine::ImageOps ops(*p.engine);
    // Wider than the spots' soft edge, so the reach changes past their windows.
    const double radius = 6;
    CorrectionBuilder windowed(p.engine, p.analysis), whole(p.engine, p.analysis);
    whole.healCaches().spotWindows = false;
    const HealSpot onStrand = spotOnStrand();
    // The heal stage's own low-pass, as a build without spots keeps it with its strands.
    windowed.buildHeal(HealSettings{}, "key", true);
    ASSERT_TRUE(windowed.healCaches().strands);
    const imaging::Image lowpass = windowed.healCaches().strands->lowpass;
    const double r = 0.01, w = work.width;
    for (const auto& [dx, dy] : std::vector<std::pair<double, double>>{
             {0, 0}, {0.6 * r, 0}, {-0.6 * r, 0}, {0, 0.6 * r}, {0.5 * r, -0.5 * r}, {r, 0}, {r + 1 / w, 0}}) {
        SCOPED_TRACE("offset " + std::to_string(dx * w) + ", " + std::to_string(dy * w));
        const std::vector<HealSpot> spots{{onStrand.x + dx, onStrand.y + dy, r, false, std::nullopt}};
        const auto drawn = drawSpotWindows(spots, work);
        ASSERT_TRUE(drawn);
        const imaging::Image heal = ops.channel(*drawn, 0);
        const SpotStrands a = makeSpotStrands(windowed, lowpass, heal, spots, radius);
        const SpotStrands b = makeSpotStrands(whole, lowpass, heal, spots, radius);
        ASSERT_TRUE(a.cut);
        EXPECT_FALSE(b.cut) << "a whole render leaves the cut to its reader";
        const imaging::Image wholeCut = detail::withoutLoneSpecks(*p.engine, ops.channel(b.strands, 0), work);
        const auto read = p.engine->readFloatRegions(
            {{a.strands, work}, {b.strands, work}, {a.reach, work}, {b.reach, work}, {*a.cut, work}, {wholeCut, work}});
        EXPECT_TRUE(read.at(0) == read.at(1));
        EXPECT_TRUE(read.at(2) == read.at(3));
        EXPECT_TRUE(read.at(4) == read.at(5));
        if (dx == 0 && dy == 0) {
            const auto& kept = *windowed.healCaches().strands;
            const auto before = p.engine->readFloatRegions({{*kept.reach, work}, {*kept.cut, work}});
            EXPECT_FALSE(read.at(2) == before.at(0)) << "the spot takes a strand away";
            EXPECT_FALSE(read.at(4) == before.at(1)) << "and its cut";
        }
    }
}

// Evenness keeps its skin weights between builds while the heal weight is the same image: a
// build after others (spots changed, the "body too" switch turned either way) heals as a
// builder's first build with the same settings.
TEST(HealSpotWindow, KeptSkinWeightsFollowTheHealWeight) {
    const auto& p = portrait();
    const HealSpot cheek{kCheekX, kCheekY, 0.02, false, std::nullopt};
    struct Case {
        const char* name;
        bool bodyTooBefore, bodyTooAfter;
        std::vector<HealSpot> spotsAfter;
    } cases[] = {
        {"a spot added, the same heal weight", true, true, {cheek}},
        {"the body switched off", true, false, {}},
        {"the body switched on, with a spot", false, true, {cheek}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CorrectionBuilder edited(p.engine, p.analysis), fresh(p.engine, p.analysis);
        HealSettings s;
        s.bodyToo = c.bodyTooBefore;
        edited.buildHeal(s, "key", true);
        ASSERT_TRUE(edited.healCaches().evenWeights);
        const imaging::Image keptSkin = edited.healCaches().evenWeights->skin;
        s.bodyToo = c.bodyTooAfter;
        s.spots = c.spotsAfter;
        const auto after = edited.buildHeal(s, "key", true);
        ASSERT_TRUE(edited.healCaches().evenWeights);
        EXPECT_EQ(edited.healCaches().evenWeights->skin == keptSkin, c.bodyTooBefore == c.bodyTooAfter);
        EXPECT_TRUE(pixelsOf(after) == pixelsOf(fresh.buildHeal(s, "key", true)));
    }
}

// The push-pull pyramid made level by level fills as the engine's one render does; made again
// on the last one's pyramid over the footprints of what changed, it equals one made afresh: for
// a hole added inside the photo and at its corner, and a weight taken away at its edge (the
// fill there reads the coarsest levels).
TEST(HealSpotWindow, PushPullPyramidsMadeLevelByLevelOrOverWhatChangedFillAsOneRender) {
    const auto& p = portrait();
    const Rect work(0, 0, p.analysis.workSize.width, p.analysis.workSize.height);
    const engine::ImageOps ops(*p.engine);
    auto stored = [&](const imaging::Image& image, imaging::PixelFormat format) {
        return p.engine->materialize(image, format, true);
    };
    const imaging::Image none = stored(engine::ImageOps::transparentImage(work), imaging::PixelFormat::R16F);
    auto withSquares = [&](const imaging::Image& base, const std::vector<Rect>& squares, double value) {
        return splicedMaterialize(*p.engine, base, engine::ImageOps::constantGray(value, work), squares,
                                  imaging::PixelFormat::R16F);
    };
    const imaging::Image lab = stored(p.analysis.lab, imaging::PixelFormat::RGBA16F);
    // No weight along the left edge; a few holes.
    const imaging::Image weight =
        withSquares(stored(engine::ImageOps::constantGray(0.9, work), imaging::PixelFormat::R16F),
                    {Rect(0, 0, 60, work.height)}, 0);
    const imaging::Image holes = withSquares(none, {Rect(200, 300, 24, 18), Rect(330, 120, 9, 40)}, 1);
    const PushPullPyramid before = pushPullPyramid(*p.engine, lab, weight, holes, 2, 3);
    auto pixels = [&](const imaging::Image& image) { return p.engine->readFloatRegions({{image, work}}).at(0); };
    EXPECT_EQ(pixels(stored(pushPullFinest(*p.engine, before, 3), imaging::PixelFormat::RGBA16F)),
              pixels(stored(ops.pushPullFill(lab, weight, holes, 2, 3), imaging::PixelFormat::RGBA16F)));
    struct Case {
        const char* name;
        std::vector<Rect> changed;
        bool weightChanged;
    } cases[] = {
        {"a hole added", {Rect(250, 250, 20, 20)}, false},
        {"a hole at the corner", {Rect(work.width - 11, work.height - 7, 11, 7)}, false},
        {"weight taken away at the edge", {Rect(60, 100, 30, 50)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const imaging::Image w = c.weightChanged ? withSquares(weight, c.changed, 0) : weight;
        const imaging::Image h = c.weightChanged ? holes : withSquares(holes, c.changed, 1);
        const PushPullPyramid again = pushPullPyramid(*p.engine, lab, w, h, 2, 3, &before, c.changed);
        const PushPullPyramid afresh = pushPullPyramid(*p.engine, lab, w, h, 2, 3);
        ASSERT_EQ(again.pushed.size(), afresh.pushed.size());
        for (std::size_t i = 0; i < again.pushed.size(); ++i) {
            const Rect level = afresh.pushed[i].extent();
            EXPECT_TRUE(p.engine->readFloatRegions({{again.pushed[i], level}}) ==
                        p.engine->readFloatRegions({{afresh.pushed[i], level}}))
                << "level " << i;
        }
        const auto whole = pixels(stored(ops.pushPullFill(lab, w, h, 2, 3), imaging::PixelFormat::RGBA16F));
        EXPECT_EQ(pixels(stored(pushPullFinest(*p.engine, again, 3), imaging::PixelFormat::RGBA16F)), whole);
        EXPECT_NE(pixels(stored(pushPullFinest(*p.engine, before, 3), imaging::PixelFormat::RGBA16F)), whole);
    }
}

TEST(HealSpotWindow, SpotsCoveringMuchOfThePhotoAreRenderedWhole) {
    const auto& p = portrait();
    CorrectionBuilder builder(p.engine, p.analysis);
    HealSettings s;
    s.spots = {{0.5, 0.5, 0.3, false, std::nullopt}};
    builder.buildHeal(s, "key", true);
    EXPECT_FALSE(builder.healCaches().spotsWindowed);
}

TEST(HealSpotWindow, WindowsHoldTheDrawnSpotsGrownByTheReachAndClippedToTheWork) {
    const Rect work(0, 0, 200, 100);
    // A spot of radius 0.01 × 200 = 2 px at (50, 30): the disc, 2 px of edge and 10 of reach.
    const auto one = spotWindows({{0.25, 0.3, 0.01, false, std::nullopt}}, work, 10);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], Rect(36, 16, 28, 28));
    // Overlapping windows merge; one at the corner is clipped.
    const auto two = spotWindows(
        {{0.25, 0.3, 0.01, false, std::nullopt}, {0.3, 0.3, 0.01, true, std::nullopt}, {0, 0, 0.01, false, {}}}, work,
        10);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], Rect(36, 16, 38, 28));
    EXPECT_EQ(two[1], Rect(0, 0, 14, 14));
    // Only the newest 600 spots are drawn.
    std::vector<HealSpot> many(601, HealSpot{0.9, 0.9, 0.01, false, std::nullopt});
    many[0] = {0.1, 0.1, 0.01, false, std::nullopt};
    const auto newest = spotWindows(many, work, 0);
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_GT(newest[0].x, 150);
}

TEST(HealSpotWindow, SpotsPaintedOverTheirWindowsMatchTheWholeCanvas) {
    const auto& p = portrait();
    CorrectionBuilder builder(p.engine, p.analysis);
    const Rect work(0, 0, p.analysis.workSize.width, p.analysis.workSize.height);
    std::vector<HealSpot> many;
    for (int i = 0; i < 700; ++i)
        many.push_back({0.013 * (i % 70) + 0.05, 0.011 * (i / 70) + 0.3, 0.004, i % 3 == 0, {}});
    std::vector<HealSpot> scattered;
    for (int i = 0; i < 12; ++i) scattered.push_back({0.07 * i + 0.1, 0.9 - 0.065 * i, 0.006, i % 4 == 1, {}});
    struct Case {
        const char* name;
        std::vector<HealSpot> spots;
    } cases[] = {
        {"one at the centre, off the pixel grid", {{0.5013, 0.4987, 0.0137, false, {}}}},
        {"at the photo's edges and corner, partly outside",
         {{0.998, 0.3, 0.03, false, {}}, {0.001, 0.002, 0.02, true, {}}}},
        {"a protect spot over a heal spot, and one overlapping both",
         {{0.4, 0.6, 0.03, false, {}}, {0.41, 0.61, 0.02, true, {}}, {0.43, 0.6, 0.025, false, {}}}},
        {"radius 0 still paints a small disc", {{0.3, 0.3, 0, false, {}}}},
        {"700 spots, the newest 600 painted", many},
        {"a dozen scattered spots, painted on one canvas round them", scattered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto whole = builder.drawHealSpots(c.spots);
        const auto windowed = drawSpotWindows(c.spots, work);
        ASSERT_TRUE(whole && windowed);
        const auto read = p.engine->readFloatRegions({{*whole, work}, {*windowed, work}});
        EXPECT_TRUE(read.at(0) == read.at(1));
    }
    EXPECT_FALSE(drawSpotWindows({}, work));
}

// A builder edited as in the editor (the export's build without spots, then one spot after
// another, then none again) gives every layer a new builder gives for the same settings.
// Every layer of the corrections, read back.
std::vector<std::vector<float>> layers(const WorkCorrections& c) {
    const auto& p = portrait();
    const Rect work(0, 0, p.analysis.workSize.width, p.analysis.workSize.height);
    std::vector<std::pair<imaging::Image, Rect>> regions;
    for (const imaging::Image* layer : {&c.heal, &c.healMap, &c.matte, &c.dodgeBurn, &c.skinTone, &c.volume, &c.fabric,
                                        &c.skin, &c.shine, &c.regions, &c.backdrop})
        regions.push_back({*layer, work});
    if (c.powder) regions.push_back({*c.powder, work});
    return p.engine->readFloatRegions(regions);
}

TEST(HealSpotWindow, EveryBuildAfterASpotEditEqualsANewBuildersBuild) {
    const auto& p = portrait();
    const HealSpot centre{0.5, 0.5, 0.012, false, std::nullopt};
    const HealSpot overlapping{0.51, 0.505, 0.012, false, std::nullopt};
    const HealSpot edge{0.999, 0.4, 0.015, false, std::nullopt};
    const HealSpot guard{0.5, 0.51, 0.01, true, std::nullopt};
    const std::vector<std::vector<HealSpot>> edits = {
        {centre}, {centre, overlapping}, {centre, overlapping, edge}, {centre, overlapping, edge, guard}, {edge}, {},
    };
    settings::DavurodSettings s;
    s.powder.enabled = true;
    CorrectionBuilder edited(p.engine, p.analysis);
    // The stages after healing are rebuilt over their windows however much of this small photo
    // those cover, so that every pixel a window sets is checked.
    edited.setRebuildWindowShare(1);
    edited.build(s, false);
    for (const auto& spots : edits) {
        SCOPED_TRACE(spots.size());
        s.heal.spots = spots;
        const WorkCorrections rebuilt = edited.build(s, false);
        const std::vector<std::string> windowedStages = edited.windowedStages();
        for (const char* stage : {"mattify", "dodge and burn", "skin tone", "powder"})
            EXPECT_TRUE(std::find(windowedStages.begin(), windowedStages.end(), stage) != windowedStages.end())
                << stage << " rebuilt whole";
        EXPECT_TRUE(edited.healCaches().evenWindowed) << "evenness rebuilt whole";
        CorrectionBuilder fresh(p.engine, p.analysis);
        const WorkCorrections expected = fresh.build(s, false);
        EXPECT_TRUE(layers(rebuilt) == layers(expected));
        EXPECT_EQ(rebuilt.decisions, expected.decisions);
    }
}

// The largest difference between two builds' layers, over every layer and pixel.
float largestDifference(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b) {
    EXPECT_EQ(a.size(), b.size());
    float largest = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        EXPECT_EQ(a[i].size(), b[i].size());
        for (std::size_t j = 0; j < std::min(a[i].size(), b[i].size()); ++j)
            largest = std::max(largest, std::abs(a[i][j] - b[i][j]));
    }
    return largest;
}

// What a builder of small images may differ by from a new builder after a heal edit, the noise
// thresholds it keeps having moved by under 2 %: about a level of 255.
constexpr float kSmallRebuildTolerance = 0.004f;

// A builder of small images rebuilds dodge and burn and powder over the windows of each spot
// edit, the noise thresholds a spot moves by a hair kept, and stays within a hair of a new
// builder's result. The spots are on skin and large enough for the thresholds to move.
TEST(HealSpotWindow, ASmallBuilderKeepsItsThresholdsThroughSpotEdits) {
    const auto& p = portrait();
    const HealSpot cheek{kCheekX, kCheekY, 0.025, false, std::nullopt};
    const HealSpot otherCheek{1 - kCheekX, kCheekY, 0.025, false, std::nullopt};
    const std::vector<std::vector<HealSpot>> edits = {{cheek}, {cheek, otherCheek}};
    settings::DavurodSettings s;
    s.powder.enabled = true;
    CorrectionBuilder small(p.engine, p.analysis);
    small.setSmallImages(true);
    small.setRebuildWindowShare(1);
    small.build(s, false);
    int moved = 0;
    for (const auto& spots : edits) {
        SCOPED_TRACE(spots.size());
        s.heal.spots = spots;
        const WorkCorrections rebuilt = small.build(s, false);
        const std::vector<std::string> stages = small.windowedStages();
        for (const char* stage : {"dodge and burn", "powder"})
            EXPECT_TRUE(std::find(stages.begin(), stages.end(), stage) != stages.end()) << stage << " rebuilt whole";
        CorrectionBuilder fresh(p.engine, p.analysis);
        const WorkCorrections expected = fresh.build(s, false);
        ASSERT_TRUE(small.skinCaches().dodge && fresh.skinCaches().dodge);
        if (small.skinCaches().dodge->tau != fresh.skinCaches().dodge->tau) ++moved;
        const float largest = largestDifference(layers(rebuilt), layers(expected));
        RecordProperty("largest_difference_" + std::to_string(spots.size()), std::to_string(largest));
        EXPECT_LE(largest, kSmallRebuildTolerance);
        EXPECT_EQ(rebuilt.decisions, expected.decisions);
    }
    // Else the thresholds were never kept, and the windows above show nothing.
    EXPECT_GT(moved, 0);
}

// A builder of small images makes the lesion field's basis beside the detection levels; its
// first build is the same as any builder's.
TEST(HealSpotWindow, ABuilderOfSmallImagesBuildsAsAnyOther) {
    const auto& p = portrait();
    settings::DavurodSettings s;
    s.powder.enabled = true;
    CorrectionBuilder small(p.engine, p.analysis);
    small.setSmallImages(true);
    const WorkCorrections built = small.build(s, false);
    ASSERT_TRUE(small.healCaches().field);
    EXPECT_TRUE(small.healCaches().field->hasBasis(s.heal.bodyToo));
    CorrectionBuilder plain(p.engine, p.analysis);
    const WorkCorrections expected = plain.build(s, false);
    EXPECT_TRUE(layers(built) == layers(expected));
    EXPECT_EQ(built.decisions, expected.decisions);
}

// With small images, a preset or slider that changes only how healing finds and
// heals marks (not what the later stages read of the heal settings) rebuilds those stages over
// what the heal delta changed; one that changes whether freckles are kept, which skin tone reads
// too, rebuilds them whole; without, only a spot edit is windowed. Every layer equals a new
// builder's (the small builder's within a hair: the thresholds it keeps).
TEST(HealSpotWindow, EveryBuildAfterAHealSettingsEditEqualsANewBuildersBuild) {
    const auto& p = portrait();
    struct Edit {
        const char* name;
        std::function<void(HealSettings&)> change;
        bool windowed;
    };
    const std::vector<Edit> edits = {
        {"less sensitive", [](HealSettings& h) { h.sensitivity = 0.4; }, true},
        {"more sensitive, redder", [](HealSettings& h) { h.sensitivity = 0.75, h.redness = 0.8; }, true},
        {"moles healed", [](HealSettings& h) { h.keepMoles = false; }, true},
        {"freckles healed", [](HealSettings& h) { h.keepFreckles = false; }, false},
        {"a spot besides", [](HealSettings& h) { h.spots = {{0.5, 0.5, 0.012, false, std::nullopt}}; }, true},
    };
    settings::DavurodSettings s;
    s.powder.enabled = true;
    // The same edits on a builder of small images and on one of full-size images.
    CorrectionBuilder small(p.engine, p.analysis), plain(p.engine, p.analysis);
    small.setSmallImages(true);
    for (CorrectionBuilder* edited : {&small, &plain}) {
        edited->setRebuildWindowShare(1);
        edited->build(s, false);
    }
    auto windowedSkinTone = [](const CorrectionBuilder& builder) {
        const std::vector<std::string> stages = builder.windowedStages();
        return std::find(stages.begin(), stages.end(), "skin tone") != stages.end();
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        edit.change(s.heal);
        const WorkCorrections rebuilt = small.build(s, false);
        const WorkCorrections rebuiltPlain = plain.build(s, false);
        EXPECT_EQ(windowedSkinTone(small), edit.windowed);
        EXPECT_EQ(windowedSkinTone(plain), std::string(edit.name) == "a spot besides");
        CorrectionBuilder fresh(p.engine, p.analysis);
        const WorkCorrections expected = fresh.build(s, false);
        const auto expectedLayers = layers(expected);
        EXPECT_LE(largestDifference(layers(rebuilt), expectedLayers), kSmallRebuildTolerance);
        EXPECT_TRUE(layers(rebuiltPlain) == expectedLayers);
        EXPECT_EQ(rebuilt.decisions, expected.decisions);
    }
}

// Evenness made again after one of the things it reads changed renders over what changed alone,
// set into its last build's images, and equals a builder's first render of the same inputs:
// when only the marks it spares change (the delta and the masks stay, as for a protect spot
// over plain skin), and when the delta changes within a patch; both where evenness acts on the
// portrait, above the eyes.
TEST(HealSpotWindow, EvennessMadeAgainAfterAnEditEqualsAWholeRender) {
    const auto& p = portrait();
    const Rect work(0, 0, p.analysis.workSize.width, p.analysis.workSize.height);
    auto stored = [&](const imaging::Image& image) {
        return p.engine->materialize(image, imaging::PixelFormat::RGBA16F, true);
    };
    const imaging::Image none = stored(engine::ImageOps::transparentImage(work));
    const imaging::Image patched = splicedMaterialize(*p.engine, none, engine::ImageOps::constantGray(0.02, work),
                                                      {Rect(256, 376, 16, 16)}, imaging::PixelFormat::RGBA16F);
    auto decision = [](double x, double y, HealDecision::Kind kind, HealDecision::Outcome outcome) {
        return test::placedDecision(x, y, 0.02, kind, outcome);
    };
    const std::vector<HealDecision> spared = {
        decision(0.52, 0.75, HealDecision::Kind::manual, HealDecision::Outcome::protected_),
        decision(0.5, 0.74, HealDecision::Kind::mole, HealDecision::Outcome::kept)};
    struct Case {
        const char* name;
        imaging::Image delta;
        std::vector<HealDecision> decisions;
    } cases[] = {
        {"spared marks added", none, spared},
        {"the delta changed in a patch", patched, {}},
        {"both", patched, {spared[1]}},
    };
    const settings::HealSettings heal;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CorrectionBuilder edited(p.engine, p.analysis), whole(p.engine, p.analysis);
        edited.setRebuildWindowShare(1);
        const imaging::Image weights = edited.makeHealWeights(false);
        const imaging::Image before = edited.evenSkin(none, heal, weights, none, {}, {none, none});
        EXPECT_FALSE(edited.healCaches().evenWindowed);
        const imaging::Image after = edited.evenSkin(c.delta, heal, weights, none, c.decisions, {c.delta, none});
        EXPECT_TRUE(edited.healCaches().evenWindowed);
        const imaging::Image reference = whole.evenSkin(c.delta, heal, whole.makeHealWeights(false), none, c.decisions);
        const auto read = p.engine->readFloatRegions({{before, work}, {after, work}, {reference, work}});
        EXPECT_NE(read.at(0), read.at(2)) << "the edit changes evenness";
        EXPECT_TRUE(read.at(1) == read.at(2));
    }
}

TEST(HealSpotWindow, PlanTilesThatDifferBecomeTheirRectanglesWithYUp) {
    // 100 × 70 pixels: 4 × 3 tiles of 32, the last column 4 wide and the last row 6 high.
    DonorPlan plan;
    plan.width = 100;
    plan.height = 70;
    plan.offsets.assign(4 * 100 * 70, 0.0f);
    const auto before = planTileHashes(plan);
    ASSERT_EQ(before.size(), 12u);
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> changed;  // (x, row from the top)
        std::vector<Rect> expected;
    } cases[] = {
        {"nothing changed", {}, {}},
        {"one pixel in the top row of tiles", {{40, 3}}, {Rect(32, 38, 32, 32)}},
        {"two neighbouring tiles make one run", {{40, 3}, {70, 31}}, {Rect(32, 38, 64, 32)}},
        {"the clipped corner tile at the bottom right", {{99, 69}}, {Rect(96, 0, 4, 6)}},
        {"a sign alone", {{0, 0}}, {Rect(0, 38, 32, 32)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DonorPlan after = plan;
        for (const auto& [x, row] : c.changed) after.offsets[4 * (std::size_t(row) * 100 + std::size_t(x)) + 3] = -0.0f;
        EXPECT_EQ(changedPlanTiles(before, planTileHashes(after), Rect(0, 0, 100, 70)), c.expected);
    }
    // Field records join the hash; lists of another size change everything.
    DonorPlan withField = plan;
    withField.fieldOffsets.assign(4 * 100 * 70, 0.0f);
    EXPECT_EQ(
        windowShare(changedPlanTiles(before, planTileHashes(withField), Rect(0, 0, 100, 70)), Rect(0, 0, 100, 70)),
        1.0);
    EXPECT_EQ(changedPlanTiles(before, {}, Rect(0, 0, 100, 70)), std::vector<Rect>{Rect(0, 0, 100, 70)});
}

}  // namespace
}  // namespace zr::corrections
