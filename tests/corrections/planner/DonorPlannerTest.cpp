// What the planner decides for hand-built marks: heal from a donor, keep, veto, fill.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "PlannerMaps.h"
#include "PlannerScenes.h"
#include "corrections/planner/DonorPlanner.h"
#include "platform/imaging/PixelMemory.h"

namespace zr::corrections {
namespace {

using testing::PlannerMaps;
using testing::PlannerPixel;
using testing::recordAt;
using namespace testing;
using Kind = HealDecision::Kind;

// Two rows of skin 40 levels lighter just below a 20 × 20 scene's centre spot: a sixth of its
// ring.
void highlightAcrossRing(PlannerMaps& maps) {
    maps.paintRect(0, 14, 19, 15, [](PlannerPixel& p) { p.L = 190; });
}

// A 20 × 20 scene of skin at lightness byte `skinL` with a detected spot of byte `spotL` at its
// centre, as red as the skin.
void spotOnSkin(PlannerMaps& maps, std::uint8_t skinL, std::uint8_t spotL) {
    maps.paintRect(0, 0, 19, 19, [skinL](PlannerPixel& p) { p.L = skinL; });
    maps.paintDisc(10, 10, 3, [spotL](PlannerPixel& p) {
        p.heal = 200;
        p.L = spotL;
    });
}

enum class At { untouched, kept, vetoed, donor, fillOther, fillManual };

At classifyRecord(const testing::Record& r) {
    if (r.weight == -2 && r.code == 0) return At::kept;
    if (r.weight == -1 && r.code == 0) return At::vetoed;
    if (r.code == 1 && r.weight > 0) return At::donor;
    if (r.code == -0.45f && r.weight > 0) return At::fillOther;
    if (r.code == -1 && r.weight > 0) return At::fillManual;
    if (r.dx == 0 && r.negDy == 0 && r.code == 0 && r.weight == 0) return At::untouched;
    return At(-1);
}

struct Scenario {
    std::string name;
    int width, height;
    std::function<void(PlannerMaps&, DonorPlanner::Inputs&)> build;
    // Expected.
    int components, kept, vetoed, donors;
    std::vector<std::pair<Kind, bool>> decisions;  // kind, healed
    int atX, atY;
    At at;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class PlannerScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(PlannerScenario, DecidesAsExpected) {
    const Scenario& s = GetParam();
    PlannerMaps maps(s.width, s.height);
    DonorPlanner::Inputs inputs = maps.inputs();
    s.build(maps, inputs);
    inputs.data = maps.data;
    inputs.side = maps.side;
    inputs.extra = DonorPlanner::Bytes(maps.extra);
    const DonorPlan plan = DonorPlanner::plan(inputs);

    EXPECT_EQ(plan.components, s.components);
    EXPECT_EQ(plan.kept, s.kept);
    EXPECT_EQ(plan.vetoed, s.vetoed);
    EXPECT_EQ(plan.donors, s.donors);
    ASSERT_EQ(plan.decisions.size(), s.decisions.size());
    for (std::size_t i = 0; i < s.decisions.size(); ++i) {
        EXPECT_EQ(plan.decisions[i].kind, s.decisions[i].first) << "decision " << i;
        EXPECT_EQ(plan.decisions[i].healed, s.decisions[i].second) << "decision " << i;
        EXPECT_FALSE(plan.decisions[i].field);
    }
    EXPECT_EQ(classifyRecord(recordAt(plan, s.atX, s.atY)), s.at);
}

const Scenario scenarios[] = {
    {"IsolatedPimpleIsHealedFromADonor",
     64,
     64,
     [](PlannerMaps& m, auto&) { pimple(m, 32, 32); },
     1,
     0,
     0,
     1,
     {{Kind::redness, true}},
     32,
     32,
     At::donor},
    {"DarkSharpRoundMoleIsKept",
     64,
     64,
     [](PlannerMaps& m, DonorPlanner::Inputs& in) {
         mole(m, 32, 32);
         in.keepMoles = true;
         in.faceScale = 200;
     },
     0,
     1,
     0,
     0,
     {{Kind::mole, false}},
     32,
     32,
     At::kept},
    {"MoleIsHealedWhenMolesAreNotKept",
     64,
     64,
     [](PlannerMaps& m, DonorPlanner::Inputs& in) {
         mole(m, 32, 32);
         in.faceScale = 200;
     },
     1,
     0,
     0,
     1,
     {{Kind::mole, true}},
     32,
     32,
     At::donor},
    {"FreckleClusterIsKept",
     96,
     96,
     [](PlannerMaps& m, DonorPlanner::Inputs& in) {
         for (auto [x, y] : {std::pair{40, 40}, {48, 42}, {44, 50}, {54, 50}, {38, 56}}) freckle(m, float(x), float(y));
         in.keepFreckles = true;
         in.faceScale = 300;
         in.faces = {{48, 48, 60, 70, 0, 1}};
     },
     0,
     5,
     0,
     0,
     {{Kind::freckle, false},
      {Kind::freckle, false},
      {Kind::freckle, false},
      {Kind::freckle, false},
      {Kind::freckle, false}},
     44,
     50,
     At::kept},
    {"MarkWithARingBrokenByAFeatureEdgeIsVetoed",
     64,
     64,
     [](PlannerMaps& m, auto&) {
         pimple(m, 32, 32);
         featureEdgeFrom(m, 37);
     },
     0,
     0,
     1,
     0,
     {},
     32,
     32,
     At::vetoed},
    {"ManualSpotForcesHealingBesideAFeatureEdge",
     64,
     64,
     [](PlannerMaps& m, auto&) {
         pimple(m, 32, 32);
         featureEdgeFrom(m, 37);
         manualSpot(m, 32, 32, 1);
     },
     1,
     0,
     0,
     1,
     {{Kind::manual, true}},
     32,
     32,
     At::donor},
    {"ManualSpotBelow243IsNoSpot",
     64,
     64,
     [](PlannerMaps& m, auto&) {
         pimple(m, 32, 32);
         featureEdgeFrom(m, 37);
         manualSpot(m, 32, 32, 1, 242);
     },
     0,
     0,
     1,
     0,
     {},
     32,
     32,
     At::vetoed},
    {"ManualSpotForcesHealingOfAKeepableMole",
     64,
     64,
     [](PlannerMaps& m, DonorPlanner::Inputs& in) {
         mole(m, 32, 32);
         manualSpot(m, 32, 32, 0.5f, 243);
         in.keepMoles = true;
         in.faceScale = 200;
     },
     1,
     0,
     0,
     1,
     {{Kind::manual, true}},
     32,
     32,
     At::donor},
    {"WithoutRoomForADonorTheMarkIsFilled",
     20,
     20,
     [](PlannerMaps& m, auto&) { pimple(m, 10, 10); },
     1,
     0,
     0,
     0,
     {{Kind::redness, true}},
     10,
     10,
     At::fillOther},
    // Without room for a donor, on shading: the fill is about flat, so it may cross gentle
    // shading, but where the skin's lightness changes by more than 0.15 from the mark's middle to
    // the end of its reach (here 0.24, a pale bump on dark skin turning from the light) the fill
    // would meet the rim with a step, and the mark is left.
    {"WithoutRoomForADonorAMarkOnGentleShadingIsFilled",
     20,
     20,
     [](PlannerMaps& m, DonorPlanner::Inputs& in) {
         shadedSkin(m, 140, 2);
         pimple(m, 10, 10, 3, 250);
         in.bumps = true;
     },
     1,
     0,
     0,
     0,
     {{Kind::redness, true}},
     10,
     10,
     At::fillOther},
    {"WithoutRoomForADonorAMarkOnSteepShadingIsLeft",
     20,
     20,
     [](PlannerMaps& m, DonorPlanner::Inputs& in) {
         shadedSkin(m, 30, 7.6f);
         pimple(m, 10, 10, 3, 255);
         in.bumps = true;
     },
     0,
     0,
     1,
     0,
     {},
     10,
     10,
     At::vetoed},
    // A pimple of radius 8 searches from 2.1 × (8 + 4.3) × 0.92 + 2 = 25.8 px out: beyond the
    // largest donor distance of a 66-px face (24 px), within that of a 200-px face (72 px).
    {"DonorsBeyondTheLargestDistanceAreNotSearched",
     128,
     128,
     [](PlannerMaps& m, DonorPlanner::Inputs& in) {
         pimple(m, 64, 64, 8);
         in.faceScale = 66;
     },
     1,
     0,
     0,
     0,
     {{Kind::redness, true}},
     64,
     64,
     At::fillOther},
    {"DonorsWithinTheLargestDistanceAreSearched",
     128,
     128,
     [](PlannerMaps& m, DonorPlanner::Inputs& in) {
         pimple(m, 64, 64, 8);
         in.faceScale = 200;
     },
     1,
     0,
     0,
     1,
     {{Kind::redness, true}},
     64,
     64,
     At::donor},
    // With moles kept, a dark mark no donor heals is left rather than filled, in case it is a
    // mole the kind missed; a dark spot that red is an inflamed one and is filled.
    {"DarkInflamedSpotWithoutRoomForADonorIsFilledWhileMolesAreKept",
     20,
     20,
     [](PlannerMaps& m, DonorPlanner::Inputs& in) {
         darkSpotOfRedness(m, 10, 10, 190);
         in.keepMoles = true;
     },
     1,
     0,
     0,
     0,
     {{Kind::redness, true}},
     10,
     10,
     At::fillOther},
    {"DarkSpotThatIsNotRedWithoutRoomForADonorIsLeftWhileMolesAreKept",
     20,
     20,
     [](PlannerMaps& m, DonorPlanner::Inputs& in) {
         darkSpotOfRedness(m, 10, 10, 134);
         in.keepMoles = true;
     },
     0,
     0,
     1,
     0,
     {},
     10,
     10,
     At::vetoed},
    {"DarkSpotThatIsNotRedWithoutRoomForADonorIsFilledWhenMolesAreNotKept",
     20,
     20,
     [](PlannerMaps& m, auto&) { darkSpotOfRedness(m, 10, 10, 134); },
     1,
     0,
     0,
     0,
     {{Kind::pigment, true}},
     10,
     10,
     At::fillOther},
    // The same darkening (31 levels) is a dusky patch on lit skin, a fifth of its lightness, and
    // is filled; on darker skin it takes more than a quarter and may be a mole: it is left.
    {"DuskySpotOnLitSkinWithoutRoomForADonorIsFilledWhileMolesAreKept",
     20,
     20,
     [](PlannerMaps& m, DonorPlanner::Inputs& in) {
         spotOnSkin(m, 166, 135);
         in.keepMoles = true;
     },
     1,
     0,
     0,
     0,
     {{Kind::pigment, true}},
     10,
     10,
     At::fillOther},
    {"AsDarkASpotOnDarkerSkinWithoutRoomForADonorIsLeftWhileMolesAreKept",
     20,
     20,
     [](PlannerMaps& m, DonorPlanner::Inputs& in) {
         spotOnSkin(m, 115, 84);
         in.keepMoles = true;
     },
     0,
     0,
     1,
     0,
     {},
     10,
     10,
     At::vetoed},
    // A highlight crossing the ring makes it uneven on average though most of it is even skin:
    // an inflamed spot is judged by the median and filled, a plain dark one still left.
    {"InflamedSpotWhoseRingAHighlightCrossesIsFilled",
     20,
     20,
     [](PlannerMaps& m, auto&) {
         darkSpotOfRedness(m, 10, 10, 190);
         highlightAcrossRing(m);
     },
     1,
     0,
     0,
     0,
     {{Kind::redness, true}},
     10,
     10,
     At::fillOther},
    {"PlainDarkSpotWhoseRingAHighlightCrossesIsLeft",
     20,
     20,
     [](PlannerMaps& m, auto&) {
         darkSpotOfRedness(m, 10, 10, 134);
         highlightAcrossRing(m);
     },
     0,
     0,
     1,
     0,
     {},
     10,
     10,
     At::vetoed},
    {"ManualMarkWithoutRoomForADonorIsFilledAsManual",
     20,
     20,
     [](PlannerMaps& m, auto&) {
         pimple(m, 10, 10);
         manualSpot(m, 10, 10, 3);
     },
     1,
     0,
     0,
     0,
     {{Kind::manual, true}},
     10,
     10,
     At::fillManual},
    // A dark pimple found only at its core, on skin whose shading crosses it: the ring is the
    // mark's own tail on one side and shaded skin all round. Matching a donor against the tail,
    // or the shading's spread as uneven skin, would leave it vetoed as too dark to fill.
    {"DarkPimpleWithASoftTailOnShadedSkinIsHealedFromADonor",
     96,
     96,
     [](PlannerMaps& m, DonorPlanner::Inputs& in) {
         shadedSkin(m, 90, 1.5f);
         pimpleWithTail(m, 48, 48, 3.5f, 6);
         in.keepMoles = true;
     },
     1,
     0,
     0,
     1,
     {{Kind::redness, true}},
     48,
     48,
     At::donor},
    // A flat red mark larger than the fill's small-mark limit: filled as a large flat mark
    // before, now healed from a donor, which brings the skin's grain.
    {"LargeFlatMarkIsHealedFromADonorWhenOneMatches",
     96,
     96,
     [](PlannerMaps& m, auto&) {
         m.paintDisc(48, 48, 6, [](PlannerPixel& p) {
             p.heal = 200;
             p.L = 145;
             p.red = 138;
         });
     },
     1,
     0,
     0,
     1,
     {{Kind::redness, true}},
     48,
     48,
     At::donor},
    // Every near donor lies on skin the planner may not take (no skin weight): the search goes
    // farther out rather than leave the pimple to a fill.
    {"PimpleWhoseNearSkinIsNoDonorIsHealedFromFartherOut",
     96,
     96,
     [](PlannerMaps& m, auto&) {
         for (int y = 0; y < m.height(); ++y)
             for (int x = 0; x < m.width(); ++x) {
                 const float d = std::hypot(float(x) - 48, float(y) - 48);
                 if (d < 12 || d > 28) continue;
                 PlannerPixel p = m.at(x, y);
                 p.weight = 0;
                 m.set(x, y, p);
             }
         pimple(m, 48, 48);
     },
     1,
     0,
     0,
     1,
     {{Kind::redness, true}},
     48,
     48,
     At::donor},
};

INSTANTIATE_TEST_SUITE_P(Marks, PlannerScenario, ::testing::ValuesIn(scenarios),
                         [](const auto& info) { return info.param.name; });

// A pimple whose heal reaches to a row beside a band that is no skin (donor weight 0): a black
// collar below a lifted mark, or a pale band the lifted skin moves toward. Lifting the skin
// beside the collar would steepen its edge: the heal keeps two rows clear of it. Beside the
// pale band it is as it would be without the band.
struct BesideTheSkin {
    const char* name;
    std::uint8_t bandL;
    int clearRows;  // rows of skin just above the band the heal must leave alone
};

class HealBesideTheSkin : public ::testing::TestWithParam<BesideTheSkin> {};

TEST_P(HealBesideTheSkin, TheReachStaysOnTheSkin) {
    constexpr int size = 40, cx = 20, cy = 16, band = 22;
    PlannerMaps open(size, size);
    pimple(open, cx, cy);
    PlannerMaps banded = open;
    banded.paintRect(0, band, size - 1, size - 1, [&](PlannerPixel& p) {
        p.weight = 0;
        p.L = GetParam().bandL;
    });
    const DonorPlan without = DonorPlanner::plan(open.inputs());
    const DonorPlan with = DonorPlanner::plan(banded.inputs());
    ASSERT_GT(recordAt(without, cx, band - 1).weight, 0.05f) << "the heal reaches the row beside the band";
    EXPECT_GT(recordAt(with, cx, cy).weight, 0.9f);
    for (int y = cy; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float w = recordAt(with, x, y).weight;
            if (y >= band) {
                EXPECT_LE(w, 0.0f) << x << "," << y;
            } else if (y >= band - GetParam().clearRows) {
                EXPECT_LE(w, 0.01f) << x << "," << y;
            } else if (GetParam().clearRows == 0) {
                EXPECT_EQ(w, recordAt(without, x, y).weight) << x << "," << y;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Bands, HealBesideTheSkin,
                         ::testing::Values(BesideTheSkin{"DarkCollar", 30, 2}, BesideTheSkin{"PaleBand", 220, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DonorPlannerPool, LargeArraysGoBackToThePixelPool) {
    // 512 × 512 pixels: the offsets are 4 MiB, large enough to be pooled.
    const PlannerMaps maps(512, 512);
    auto pool = std::make_shared<PixelBlockPool>();
    DonorPlanner::Inputs inputs = maps.inputs();
    inputs.pixelBlocks = pool;
    {
        const DonorPlan plan = DonorPlanner::plan(inputs);
        EXPECT_EQ(plan.offsets.size(), std::size_t(4) * 512 * 512);
    }
    EXPECT_GE(imaging::pooledPixelBytes(), std::size_t(4) << 20);
    void* kept = pool->take(std::size_t(4) << 20);
    EXPECT_NE(kept, nullptr);
    pool->give(kept, std::size_t(4) << 20);
}

}  // namespace
}  // namespace zr::corrections
