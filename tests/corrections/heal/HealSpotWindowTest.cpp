// Manual spots rendered over their windows alone: on a real portrait (astronaut.png, 512 × 512),
// a build after each change of the spots (after a build without spots, whose images and reads
// the windows are set into) heals exactly as a builder that renders every image whole, and spots
// that cover much of the photo are rendered whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "corrections/heal/HealCaches.h"
#include "corrections/heal/HealSpotWindow.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "support/FixtureEngine.h"

namespace zr::corrections {
namespace {

using imaging::Rect;
using settings::HealSettings;
using settings::HealSpot;

const std::filesystem::path kPortraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";

struct Portrait {
    std::shared_ptr<engine::DavurodEngine> engine = engine::test::makeFixtureEngine();
    analysis::PhotoAnalysis analysis;
};

const Portrait& portrait() {
    static const Portrait p = [] {
        Portrait q;
        q.analysis =
            analysis::PhotoAnalysis::init(engine::LoadedImage::load(kPortraits / "astronaut.png"), *q.engine, 1);
        return q;
    }();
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

TEST(HealSpotWindow, EveryChangeOfTheSpotsHealsAsWholeRendersDo) {
    const HealSpot cheek{kCheekX, kCheekY, 0.02, false, std::nullopt};
    const HealSpot forehead{0.5, 0.8, 0.015, false, std::nullopt};
    const HealSpot corner{0.995, 0.004, 0.02, false, std::nullopt};
    const HealSpot guard{0.58, 0.6, 0.025, true, std::nullopt};
    const HealSpot moved{kCheekX + 0.05, kCheekY - 0.03, 0.02, false, std::nullopt};
    struct Case {
        const char* name;
        std::vector<HealSpot> before, after;
    } cases[] = {
        {"a heal spot added on the cheek", {}, {cheek}},
        {"a spot added at the photo's corner", {}, {corner}},
        {"a spot moved", {cheek}, {moved}},
        {"a spot removed", {cheek, forehead}, {forehead}},
        {"a protect spot added", {cheek}, {cheek, guard}},
        {"two spots at once", {}, {cheek, forehead}},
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
        const auto reference = whole.buildHeal(s, "key", true);
        EXPECT_FALSE(whole.healCaches().spotsWindowed);
        EXPECT_TRUE(pixelsOf(windowed) == pixelsOf(reference));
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

}  // namespace
}  // namespace zr::corrections
