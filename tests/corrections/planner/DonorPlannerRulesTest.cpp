// The planner's rules one by one: what counts as a mark, the empty plan, determinism, the
// donor choice, the claim rule, the open maps and the options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <vector>

#include "PlannerMaps.h"
#include "PlannerScenes.h"
#include "corrections/planner/DonorPlanner.h"
#include "corrections/planner/DonorPlannerSolver.h"

namespace zr::corrections {
namespace {

using namespace testing;
using Kind = HealDecision::Kind;
using DonorPlanner::Inputs;
using DonorPlanner::OpenMap;

int marksOf(const DonorPlan& plan) { return plan.components + plan.kept + plan.vetoed; }

template <class Values>
bool allZero(const Values& values) {
    for (float v : values) {
        if (v != 0) return false;
    }
    return true;
}

TEST(DonorPlannerMarks, StrengthAbove72MakesAMarkPixel) {
    for (int value : {72, 73}) {
        PlannerMaps heal(16, 16), keep(16, 16);
        heal.paintRect(8, 8, 8, 8, [value](PlannerPixel& p) { p.heal = std::uint8_t(value); });
        keep.paintRect(8, 8, 8, 8, [value](PlannerPixel& p) { p.keep = std::uint8_t(value); });
        for (const auto* maps : {&heal, &keep}) {
            const DonorPlan plan = DonorPlanner::plan(maps->inputs());
            EXPECT_EQ(marksOf(plan), value == 73 ? 1 : 0) << value;
            if (value == 72) {
                EXPECT_TRUE(allZero(plan.offsets));
                EXPECT_EQ(plan.coverage, 0);
                EXPECT_TRUE(plan.decisions.empty());
            }
        }
    }
}

TEST(DonorPlannerMarks, PixelsTouchingOnlyAtACornerAreTwoMarks) {
    PlannerMaps corner(32, 32), edge(32, 32);
    auto strong = [](PlannerPixel& p) { p.heal = 200; };
    corner.paintRect(10, 10, 10, 10, strong);
    corner.paintRect(11, 11, 11, 11, strong);
    edge.paintRect(10, 10, 10, 10, strong);
    edge.paintRect(11, 10, 11, 10, strong);
    EXPECT_EQ(marksOf(DonorPlanner::plan(corner.inputs())), 2);
    EXPECT_EQ(marksOf(DonorPlanner::plan(edge.inputs())), 1);
}

TEST(DonorPlannerEmptyPlan, MapsOfTheWrongSizeGiveZeroOffsetsOfTheFullSize) {
    PlannerMaps maps(24, 20);
    pimple(maps, 12, 10);
    const std::vector<std::uint8_t> lesion(24 * 20, 200);
    struct Case {
        const char* name;
        std::function<void(Inputs&)> spoil;
        std::size_t offsets;
    };
    std::vector<std::uint8_t> shortData(maps.data.begin(), maps.data.end() - 1);
    std::vector<std::uint8_t> longSide(maps.side);
    longSide.push_back(0);
    std::vector<std::uint8_t> shortExtra(maps.extra.begin(), maps.extra.end() - 2);
    const Case cases[] = {
        {"data one byte short", [&](Inputs& in) { in.data = shortData; }, 4 * 24 * 20},
        {"side one byte long", [&](Inputs& in) { in.side = longSide; }, 4 * 24 * 20},
        {"extra one pixel short", [&](Inputs& in) { in.extra = DonorPlanner::Bytes(shortExtra); }, 4 * 24 * 20},
        {"extra given empty", [&](Inputs& in) { in.extra = DonorPlanner::Bytes(); }, 4 * 24 * 20},
        {"no pixels", [&](Inputs& in) { in.width = 0; }, 0},
        {"negative width", [&](Inputs& in) { in.width = -24; }, 0},
    };
    for (const auto& c : cases) {
        Inputs in = maps.inputs();
        in.lesion = DonorPlanner::Bytes(lesion);
        c.spoil(in);
        const DonorPlan plan = DonorPlanner::plan(in);
        EXPECT_EQ(plan.offsets.size(), c.offsets) << c.name;
        EXPECT_TRUE(allZero(plan.offsets)) << c.name;
        EXPECT_EQ(plan.width, in.width) << c.name;
        EXPECT_EQ(plan.height, 20) << c.name;
        EXPECT_EQ(marksOf(plan), 0) << c.name;
        EXPECT_EQ(plan.donors + plan.fieldLesions + plan.fieldDonors, 0) << c.name;
        EXPECT_EQ(plan.coverage + plan.meanCost + plan.meanExtension + plan.maxDistance, 0) << c.name;
        EXPECT_TRUE(plan.decisions.empty() && plan.fieldOffsets.empty() && plan.fieldLog.empty()) << c.name;
    }
}

TEST(DonorPlannerInputs, AbsentExtraIsAllZero) {
    PlannerMaps maps(48, 48);
    pimple(maps, 24, 24);
    Inputs given = maps.inputs();
    Inputs absent = maps.inputs();
    std::vector<std::uint8_t> zeros(maps.extra.size(), 0);
    given.extra = DonorPlanner::Bytes(zeros);
    absent.extra.reset();
    const DonorPlan a = DonorPlanner::plan(given), b = DonorPlanner::plan(absent);
    EXPECT_EQ(a, b);
    EXPECT_EQ(marksOf(a), 1);
}

// A scene with a bit of everything: marks healed, kept and vetoed, and field lesions.
struct BusyScene {
    PlannerMaps maps{128, 96};
    std::vector<std::uint8_t> lesion = std::vector<std::uint8_t>(128 * 96, 0);
    Inputs inputs;
    BusyScene() {
        for (int y = 0; y < 96; ++y) {
            for (int x = 0; x < 128; ++x) {
                PlannerPixel p = maps.at(x, y);
                p.L = std::uint8_t(140 + (x * 7 + y * 13) % 21);
                p.texture = std::uint8_t(50 + (x * 11 + y * 5) % 30);
                maps.set(x, y, p);
            }
        }
        pimple(maps, 30, 30);
        pimple(maps, 44, 70, 2);
        mole(maps, 70, 40);
        for (auto [x, y] : {std::pair{95, 20}, {101, 24}, {97, 30}}) freckle(maps, float(x), float(y));
        pimple(maps, 100, 70);
        featureEdgeFrom(maps, 105);
        for (int y = 50; y < 56; ++y) {
            for (int x = 15; x < 21; ++x) lesion[std::size_t(y * 128 + x)] = 180;
        }
        inputs = maps.inputs();
        inputs.keepMoles = inputs.keepFreckles = true;
        inputs.faceScale = 200;
        inputs.faces = {{64, 48, 60, 45, 0.3f, 0.9f}};
        inputs.lesion = DonorPlanner::Bytes(lesion);
    }
};

TEST(DonorPlannerDeterminism, SameInputsGiveByteIdenticalPlans) {
    BusyScene scene;
    const DonorPlan first = DonorPlanner::plan(scene.inputs);
    const DonorPlan second = DonorPlanner::plan(scene.inputs);
    EXPECT_EQ(first, second);
    ASSERT_EQ(first.offsets.size(), second.offsets.size());
    EXPECT_EQ(std::memcmp(first.offsets.data(), second.offsets.data(), first.offsets.size() * sizeof(float)), 0);
    EXPECT_EQ(
        std::memcmp(first.fieldOffsets.data(), second.fieldOffsets.data(), first.fieldOffsets.size() * sizeof(float)),
        0);
    // The scene exercises every outcome.
    EXPECT_GE(first.donors, 2);
    EXPECT_GE(first.kept, 2);
    EXPECT_GE(first.vetoed, 1);
    EXPECT_GE(first.fieldLesions, 1);
}

// The donor of a mark at (cx, cy) as read from its centre record.
std::pair<int, int> donorAt(const DonorPlan& plan, int cx, int cy) {
    const Record r = recordAt(plan, cx, cy);
    EXPECT_EQ(r.code, 1);
    return {int(r.dx), int(-r.negDy)};
}

TEST(DonorPlannerDonor, ComesFromCleanSkinNearby) {
    PlannerMaps maps(64, 64);
    pimple(maps, 32, 32);
    const DonorPlan plan = DonorPlanner::plan(maps.inputs());
    ASSERT_EQ(plan.donors, 1);
    auto [dx, dy] = donorAt(plan, 32, 32);
    // The nearest multiplier: about 2.1 × (r + reach) + 2 pixels away.
    const float distance = std::hypot(float(dx), float(dy));
    EXPECT_GT(distance, 8);
    EXPECT_LT(distance, 20);
    EXPECT_FLOAT_EQ(plan.maxDistance, distance);
    EXPECT_LT(plan.meanCost, 0.2f);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (maps.at(x, y).heal == 0) continue;
            EXPECT_EQ(maps.at(x + dx, y + dy).heal, 0);
            EXPECT_EQ(maps.at(x + dx, y + dy).L, 150);
        }
    }
}

TEST(DonorPlannerDonor, CleanCandidateWinsOverAnEquallyGoodOneOverAnotherMark) {
    PlannerMaps maps(64, 64);
    pimple(maps, 32, 32);
    auto [dx, dy] = donorAt(DonorPlanner::plan(maps.inputs()), 32, 32);

    // A small mark right where the best donor was: every candidate is as good as that one
    // but for the 0.08 tie-breaker, so only the mark under it can move the choice.
    maps.paintRect(32 + dx, 32 + dy, 32 + dx, 32 + dy, [](PlannerPixel& p) { p.heal = 120; });
    const DonorPlan plan = DonorPlanner::plan(maps.inputs());
    auto [dx2, dy2] = donorAt(plan, 32, 32);
    EXPECT_NE(std::pair(dx2, dy2), std::pair(dx, dy));
    for (int y = 29; y <= 35; ++y) {
        for (int x = 29; x <= 35; ++x) {
            if (maps.at(x, y).heal != 200) continue;
            EXPECT_EQ(maps.at(x + dx2, y + dy2).heal, 0)
                << "donor over the other mark at " << x + dx2 << "," << y + dy2;
        }
    }
}

TEST(DonorPlannerStamp, WeightFallsToZeroAtTheStampReachAndNeverExceedsTheMarkStrength) {
    PlannerMaps maps(64, 64);
    pimple(maps, 32, 32);  // columns 29 to 35 on row 32; reach 2.56, g 9
    const DonorPlan plan = DonorPlanner::plan(maps.inputs());
    const Record centre = recordAt(plan, 32, 32);
    ASSERT_EQ(centre.code, 1);
    EXPECT_LE(centre.weight, 1.0f);
    const Record near = recordAt(plan, 37, 32);     // 2 px out
    const Record beyond = recordAt(plan, 40, 32);   // 5 px out: beyond the reach, within g
    const Record outside = recordAt(plan, 45, 32);  // 10 px out: beyond g
    EXPECT_GT(near.weight, 0);
    EXPECT_LT(near.weight, centre.weight);
    EXPECT_EQ(beyond.code, 1);
    EXPECT_EQ(beyond.weight, 0);
    EXPECT_EQ(beyond.dx, centre.dx);
    EXPECT_EQ(outside.code, 0);
    // Covered: the pixels whose weight is at least 0.25.
    int covered = 0;
    for (std::size_t p = 3; p < plan.offsets.size(); p += 4) covered += plan.offsets[p] >= 0.25f;
    EXPECT_GT(covered, 29);
    EXPECT_FLOAT_EQ(plan.coverage, float(covered) / (64 * 64));
}

TEST(DonorPlannerStamp, DonorWeightIsTheMarkStrengthRaisedTo095ForClearMarksInFaces) {
    // Peak 120: strength smoothstep((120 / 255 - 0.28) / 0.32) = 0.640.
    PlannerMaps maps(64, 64);
    pimple(maps, 32, 32);
    maps.paintDisc(32, 32, 3, [](PlannerPixel& p) { p.heal = 120; });
    Inputs in = maps.inputs();
    in.faceScale = 300;  // a small mark (size below 0.02)
    const float t = (120.0f / 255 - 0.28f) / 0.32000002f;
    EXPECT_FLOAT_EQ(recordAt(DonorPlanner::plan(in), 32, 32).weight, t * t * (3 - 2 * t));
    in.faces = {{32, 32, 20, 20, 0, 1}};
    EXPECT_FLOAT_EQ(recordAt(DonorPlanner::plan(in), 32, 32).weight, 0.95f);
}

TEST(DonorPlannerTotals, MeanExtensionIsPerReportedComponent) {
    // A pimple with a two-pixel shadow round it reaches two pixels into its ring. The shadow is
    // dark but paler than the skin, not the pimple's colour, so the pimple's footprint stops at
    // its edge.
    PlannerMaps maps(96, 64);
    maps.paintDisc(64, 32, 5, [](PlannerPixel& p) {
        p.L = 140;
        p.red = 80;
    });
    pimple(maps, 64, 32);
    const DonorPlan alone = DonorPlanner::plan(maps.inputs());
    ASSERT_EQ(alone.components, 1);
    EXPECT_FLOAT_EQ(alone.meanExtension, 2);
    // Within the extension the weight is the full strength.
    EXPECT_EQ(recordAt(alone, 69, 32).weight, recordAt(alone, 64, 32).weight);

    mole(maps, 20, 32);
    Inputs in = maps.inputs();
    in.keepMoles = true;
    in.faceScale = 200;
    const DonorPlan withMole = DonorPlanner::plan(in);
    ASSERT_EQ(withMole.kept, 1);
    ASSERT_EQ(withMole.components, 1);
    EXPECT_FLOAT_EQ(withMole.meanExtension, 2);
}

TEST(DonorPlannerVeto, VetoedMarkMarksEveryPixelItClaimsAndReportsNothing) {
    PlannerMaps maps(64, 64);
    pimple(maps, 32, 32);
    featureEdgeFrom(maps, 37);
    const DonorPlan plan = DonorPlanner::plan(maps.inputs());
    ASSERT_EQ(plan.vetoed, 1);
    EXPECT_TRUE(plan.decisions.empty());
    int claimed = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Record r = recordAt(plan, x, y);
            const float d = std::hypot(float(x - 32), float(y - 32));
            if (r.weight == -1) {
                ++claimed;
                EXPECT_EQ(r.dx + r.negDy + r.code, 0);
                EXPECT_LE(d, 3 + 9 + 1.5f);
            } else {
                EXPECT_EQ(r.weight, 0);
                EXPECT_GT(d, 3 + 9 - 1.5f);
            }
        }
    }
    EXPECT_GT(claimed, 29);
    EXPECT_EQ(plan.coverage, 0);
}

TEST(DonorPlannerClaims, KeptMoleKeepsItsRingUnlessAHealedMarkIsNearer) {
    PlannerMaps maps(64, 64);
    mole(maps, 20, 32);    // columns 16 to 24
    pimple(maps, 36, 32);  // columns 33 to 39
    Inputs in = maps.inputs();
    in.keepMoles = true;
    in.faceScale = 200;
    const DonorPlan plan = DonorPlanner::plan(in);
    ASSERT_EQ(plan.kept, 1);
    ASSERT_EQ(plan.donors, 1);
    EXPECT_EQ(recordAt(plan, 20, 32).weight, -2);
    EXPECT_EQ(recordAt(plan, 27, 32).weight, -2);  // 3 px from the mole, 6 from the pimple
    EXPECT_EQ(recordAt(plan, 29, 32).code, 1);     // 5 px from the mole, 4 from the pimple
    EXPECT_EQ(recordAt(plan, 33, 32).code, 1);     // the pimple's own pixel, within the mole's reach
}

TEST(DonorPlannerOptions, BumpsWidenTheReachOfMarksLighterThanTheirRing) {
    PlannerMaps maps(64, 64);
    pimple(maps, 32, 32, 3, 170);  // lighter than the skin (150)
    Inputs in = maps.inputs();
    const DonorPlan flat = DonorPlanner::plan(in);
    in.bumps = true;
    const DonorPlan bumps = DonorPlanner::plan(in);
    ASSERT_EQ(flat.donors, 1);
    ASSERT_EQ(bumps.donors, 1);
    // 4 px beyond the mark: past the plain reach (2.56), within the bump reach (5.08).
    EXPECT_EQ(recordAt(flat, 39, 32).weight, 0);
    EXPECT_GT(recordAt(bumps, 39, 32).weight, 0.1f);

    // A darker mark gets no bump.
    PlannerMaps dark(64, 64);
    pimple(dark, 32, 32);
    Inputs darkIn = dark.inputs();
    const DonorPlan plain = DonorPlanner::plan(darkIn);
    darkIn.bumps = true;
    EXPECT_EQ(DonorPlanner::plan(darkIn), plain);
}

TEST(DonorPlannerOptions, SpareKeepsABrownMarkWithoutFacesAsAMole) {
    PlannerMaps maps(64, 64);
    // Not compact enough (0.59) for the flat-nevus rule, which needs no spare.
    maps.paintDisc(32, 32, 3, [](PlannerPixel& p) {
        p.keep = 150;
        p.L = 130;
        p.warmth = 160;
    });
    Inputs in = maps.inputs();
    in.keepMoles = true;
    in.faceScale = 200;
    const DonorPlan plain = DonorPlanner::plan(in);
    in.spare = true;
    const DonorPlan spare = DonorPlanner::plan(in);
    ASSERT_EQ(plain.decisions.size(), 1u);
    EXPECT_EQ(plain.decisions[0].kind, Kind::pigment);
    EXPECT_TRUE(plain.decisions[0].healed);
    EXPECT_EQ(spare.kept, 1);
    EXPECT_EQ(recordAt(spare, 32, 32).weight, -2);
    // Kept, but not reported: a 29-pixel disc fills only 0.59 of its box (a report needs 0.6).
    EXPECT_TRUE(spare.decisions.empty());
}

// Hair, fabric or a pale label that the skin model half takes for skin (weight below the
// planner's skin byte) shows marks in its own grain: such a mark is neither healed nor vetoed and
// claims nothing, so no later pass takes it for a healed place; what keeping would keep stays
// kept. A mark whose own colour the model refused but that skin rings is still healed.
TEST(DonorPlannerSkin, OnlyAMarkRingedBySkinIsHealedOrKept) {
    auto brownMark = [](PlannerMaps& maps) {
        maps.paintDisc(32, 32, 3, [](PlannerPixel& p) {
            p.keep = 150;
            p.L = 130;
            p.warmth = 160;
        });
    };
    auto pimpleMark = [](PlannerMaps& maps) { pimple(maps, 32, 32); };
    auto moleMark = [](PlannerMaps& maps) { mole(maps, 32, 32); };
    auto offSkin = [](PlannerMaps& maps) { maps.paintRect(0, 0, 63, 63, [](PlannerPixel& p) { p.weight = 60; }); };
    auto holeInSkin = [](PlannerMaps& maps) { maps.paintDisc(32, 32, 4, [](PlannerPixel& p) { p.weight = 0; }); };
    // Not skin from column 38 on: a feature or the hairline at the rim of the mark's ring.
    auto edgeAtRim = [](PlannerMaps& maps) { maps.paintRect(38, 0, 63, 63, [](PlannerPixel& p) { p.weight = 40; }); };
    // Not skin on the left half: the mark sits on the hairline.
    auto onHairline = [](PlannerMaps& maps) { maps.paintRect(0, 0, 31, 63, [](PlannerPixel& p) { p.weight = 40; }); };
    struct Case {
        const char* what;
        std::function<void(PlannerMaps&)> mark, ground;
        bool healed, kept;
    };
    const std::vector<Case> cases = {
        {"a faint brown mark on skin", brownMark, [](PlannerMaps&) {}, true, false},
        {"a faint brown mark in hair", brownMark, offSkin, false, false},
        {"a pimple on skin", pimpleMark, [](PlannerMaps&) {}, true, false},
        {"a pimple on fabric", pimpleMark, offSkin, false, false},
        {"a pimple the skin model refused, ringed by skin", pimpleMark, holeInSkin, true, false},
        {"a mole on skin", moleMark, [](PlannerMaps&) {}, false, true},
        {"a mole in hair", moleMark, offSkin, false, false},
        {"a pimple with non-skin at the rim of its ring", pimpleMark, edgeAtRim, true, false},
        {"a pimple on the hairline, half its ring in hair", pimpleMark, onHairline, false, false},
    };
    for (const Case& c : cases) {
        PlannerMaps maps(64, 64);
        c.ground(maps);
        c.mark(maps);
        Inputs in = maps.inputs();
        in.keepMoles = true;
        in.faceScale = 200;
        const DonorPlan plan = DonorPlanner::plan(in);
        const Record centre = recordAt(plan, 32, 32);
        EXPECT_EQ(centre.weight > 0, c.healed) << c.what << ": weight " << centre.weight;
        EXPECT_EQ(plan.kept == 1 && centre.weight == -2, c.kept) << c.what;
        if (!c.healed && !c.kept) {
            EXPECT_EQ(plan.vetoed + plan.kept, 0) << c.what;
            EXPECT_TRUE(plan.decisions.empty()) << c.what;
            EXPECT_TRUE(allZero(plan.offsets)) << c.what;
        }
    }
}

TEST(DonorPlannerFreckles, ALoneFreckleInAFaceIsTakenForPigment) {
    for (int count : {2, 3}) {
        PlannerMaps maps(96, 96);
        const std::pair<int, int> places[] = {{40, 40}, {50, 42}, {44, 52}};
        for (int i = 0; i < count; ++i) freckle(maps, float(places[i].first), float(places[i].second));
        Inputs in = maps.inputs();
        in.keepFreckles = true;
        in.faceScale = 300;
        in.faces = {{48, 48, 60, 70, 0, 1}};
        const DonorPlan plan = DonorPlanner::plan(in);
        // One keepish neighbour is not a cluster: pigment, healed. Two are.
        EXPECT_EQ(plan.kept, count == 3 ? 3 : 0) << count;
        for (const auto& d : plan.decisions) EXPECT_EQ(d.kind, count == 3 ? Kind::freckle : Kind::pigment) << count;
    }
}

// Freckles too small or faint for detection still make a found freckle one of a cluster: dark
// dots that no mark holds count, two for one neighbour, when they are dark enough to be freckles
// and lie within the cluster's reach (0.15 of the face scale, 45 pixels here).
TEST(DonorPlannerFreckles, FrecklesDetectionMissedStillMakeACluster) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> dots;
        std::uint8_t L;  // of the dots; the skin is 150, the found freckle 140
        bool marks;      // the dots are marks of their own, found by the heal detection
        bool kept;
    };
    const std::vector<Case> cases = {
        {"alone", {}, 140, false, false},
        {"three dots beside it", {{76, 66}, {56, 76}, {60, 50}}, 140, false, false},
        {"four dots beside it", {{76, 66}, {56, 76}, {60, 50}, {80, 54}}, 140, false, true},
        {"four dots within the skin's grain", {{76, 66}, {56, 76}, {60, 50}, {80, 54}}, 147, false, false},
        {"four dots past the cluster's reach", {{14, 64}, {114, 64}, {64, 14}, {64, 114}}, 140, false, false},
        {"four pimples beside it", {{76, 66}, {56, 76}, {60, 50}, {80, 54}}, 140, true, false},
    };
    for (const auto& c : cases) {
        PlannerMaps maps(128, 128);
        freckle(maps, 64, 64);
        for (auto [x, y] : c.dots) {
            maps.paintDisc(float(x), float(y), 1, [&c](PlannerPixel& p) {
                p.L = c.L;
                if (c.marks) {
                    p.heal = 200;
                    p.red = 168;
                }
            });
        }
        Inputs in = maps.inputs();
        in.keepFreckles = true;
        in.faceScale = 300;
        in.faces = {{64, 64, 80, 90, 0, 1}};
        const DonorPlan plan = DonorPlanner::plan(in);
        const Record centre = recordAt(plan, 64, 64);
        EXPECT_EQ(centre.weight == -2, c.kept) << c.what << ": weight " << centre.weight;
        EXPECT_EQ(centre.weight > 0, !c.kept) << c.what << ": weight " << centre.weight;
        const bool reported = std::any_of(plan.decisions.begin(), plan.decisions.end(),
                                          [](const auto& d) { return std::hypot(d.x - 64, d.y - 64) < 2; });
        EXPECT_TRUE(reported) << c.what;
        for (const auto& d : plan.decisions) {
            if (std::hypot(d.x - 64, d.y - 64) >= 2) continue;
            EXPECT_EQ(d.kind, c.kept ? Kind::freckle : Kind::pigment) << c.what;
        }
    }
}

// A pimple whose ring opens on one side, with two small marks near enough to make it a strand.
struct StrandScene {
    PlannerMaps maps{64, 64};
    StrandScene() {
        pimple(maps, 32, 32);
        featureEdgeFrom(maps, 37);
        auto strong = [](PlannerPixel& p) { p.heal = 200; };
        maps.paintRect(18, 32, 18, 32, strong);
        maps.paintRect(32, 16, 32, 16, strong);
    }
};

TEST(DonorPlannerOpenMaps, OnlyAValidClosedMapBelow06LetsAStrandHeal) {
    StrandScene scene;
    const OpenMap open{PixelVector<std::uint8_t>(16 * 16, 0), 16, 16};
    const OpenMap closedSkin{PixelVector<std::uint8_t>(16 * 16, 255), 16, 16};
    const OpenMap wrongSize{PixelVector<std::uint8_t>(16 * 16 - 1, 0), 16, 16};
    const OpenMap noWidth{PixelVector<std::uint8_t>(), 0, 16};
    struct Case {
        const char* name;
        const OpenMap* closed;
        bool healed;
    };
    const Case cases[] = {{"open skin", &open, true},
                          {"closed skin", &closedSkin, false},
                          {"wrong size", &wrongSize, false},
                          {"no width", &noWidth, false},
                          {"absent", nullptr, false}};
    for (const auto& c : cases) {
        Inputs in = scene.maps.inputs();
        in.closed = c.closed;
        const DonorPlan plan = DonorPlanner::plan(in);
        const Record r = recordAt(plan, 32, 32);
        if (c.healed) {
            EXPECT_GT(r.weight, 0) << c.name;
        } else {
            EXPECT_EQ(r.weight, -1) << c.name;
        }
    }
}

// A pimple on skin whose lightness rises steeply from left to right: the sectors on the
// dark side look like the mark until the gradient is taken out, which needs faces and a
// crest value below 0.45.
struct GradientScene {
    PlannerMaps maps{64, 64};
    GradientScene() {
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                PlannerPixel p = maps.at(x, y);
                p.L = std::uint8_t(std::clamp(150 + 7 * (x - 32), 0, 255));
                maps.set(x, y, p);
            }
        }
        pimple(maps, 32, 32);
    }
};

TEST(DonorPlannerOpenMaps, OnlyAValidCrestMapBelow045LetsTheGradientCloseTheRing) {
    GradientScene scene;
    const OpenMap flat{PixelVector<std::uint8_t>(8 * 8, 0), 8, 8};
    const OpenMap wrongSize{PixelVector<std::uint8_t>(8 * 8 + 1, 0), 8, 8};
    Inputs in = scene.maps.inputs();
    in.faces = {{32, 32, 30, 30, 0, 1}};
    const DonorPlan absent = DonorPlanner::plan(in);
    in.crest = &flat;
    const DonorPlan valid = DonorPlanner::plan(in);
    in.crest = &wrongSize;
    const DonorPlan malformed = DonorPlanner::plan(in);
    EXPECT_GT(recordAt(valid, 32, 32).weight, 0);
    EXPECT_EQ(recordAt(absent, 32, 32).weight, -1);
    EXPECT_EQ(malformed, absent);
}

TEST(DonorPlannerSectors, ARingWithFewerThan10ValidSectorsCountsAsClosed) {
    // Ring pixels as dark as the mark, three to a sector, in the first 9 or 10 sectors.
    for (int sectors : {9, 10}) {
        PlannerMaps maps(64, 64);
        Inputs in = maps.inputs();
        DonorPlanner::Solver solver(in, maps.extra, {}, {}, OpenMap{{255}, 1, 1}, OpenMap{{255}, 1, 1});
        for (int i = 0; i < sectors; ++i) {
            const float theta = (float(i) + 0.5f) / 16 * DonorPlanner::twoPi - DonorPlanner::pi;
            const int x = 32 + int(std::lround(10 * std::cos(theta))), y = 32 + int(std::lround(10 * std::sin(theta)));
            maps.paintRect(x, y, x, y, [](PlannerPixel& p) { p.L = 130; });
            for (int k = 0; k < 3; ++k) {
                solver.ring.push_back(y * 64 + x);
                solver.ringDistance.push_back(3);
            }
        }
        const float compL = 130.0f / 255, gL = (130.0f - 150.0f) / 255;
        EXPECT_EQ(solver.ringSectors(32, 32, 1, 5, compL, 0, gL, 0).closed, sectors == 9) << sectors;
    }
}

TEST(DonorPlannerPasses, AMarkTheHealPassFindsKeepableIsLeftAloneButCounted) {
    // The keep pass would keep this mole; handed to the heal pass alone, it must come out
    // with no claim, record or decision and still count as a component.
    PlannerMaps maps(64, 64);
    mole(maps, 32, 32);
    Inputs in = maps.inputs();
    in.keepMoles = true;
    in.faceScale = 200;
    DonorPlanner::Solver solver(in, maps.extra, {}, {}, OpenMap{{255}, 1, 1}, OpenMap{{255}, 1, 1});
    solver.out.assign(4 * 64 * 64, 0.0f);
    solver.labelComponents();
    ASSERT_EQ(solver.components.size(), 1u);
    solver.settled.assign(1, false);
    solver.componentCentres();
    solver.keepishFlags();
    DonorPlanner::Summary summary;
    solver.solveComponent(solver.components[0], 1, DonorPlanner::Pass::heal, summary);
    solver.finishTotals(summary);
    EXPECT_EQ(summary.components, 1);
    EXPECT_EQ(summary.kept + summary.vetoed + summary.donors, 0);
    EXPECT_TRUE(summary.decisions.empty());
    EXPECT_EQ(summary.extensionSum, 0);
    EXPECT_TRUE(allZero(solver.out));
    EXPECT_TRUE(std::all_of(solver.claim.begin(), solver.claim.end(), [](std::uint16_t c) { return c == 65535; }));
    EXPECT_FALSE(solver.settled[0]);
}

// A highlight's edge across a face: lightness rising a column, a and b falling as it lightens
// (the highlight pales the skin). A faint brown mark on it is no darker than the skin beside it, so
// neither the lightness of its ring nor its warmth, each falling across it, says anything of it; its b
// above what its lightness predicts is the mark, and stands above the ring on every side. A flat
// nevus on the same edge is darker and kept; the highlight alone is no mark.
TEST(DonorPlannerHighlights, AFaintBrownMarkOnAHighlightIsJudgedByItsBAboveWhatItsLightnessPredicts) {
    struct Case {
        const char* what;
        int darker, warmer;  // bytes of lightness below, and of warmth above, the skin beside it
        std::uint8_t heal, keep;  // what detection answered there
        int healed, kept;
    };
    const std::vector<Case> cases = {
        {"faint pigment on a highlight's edge", 0, 12, 200, 0, 1, 0},
        {"a flat nevus on a highlight's edge", 26, 14, 0, 200, 0, 1},
        {"the highlight alone", 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        PlannerMaps maps(96, 96);
        // L rises 2.2 bytes a column (0.9 L*); the highlight pales the skin in a and b alike:
        // a falls 1.2 bytes a column, warmth (a + 0.8 b) 2.4.
        for (int y = 0; y < maps.height(); ++y)
            for (int x = 0; x < maps.width(); ++x) {
                PlannerPixel p = maps.at(x, y);
                p.L = std::uint8_t(std::lround(40.0f + 2.2f * float(x)));
                p.red = std::uint8_t(std::lround(176.0f - 1.2f * float(x)));
                p.warmth = std::uint8_t(std::lround(232.0f - 2.4f * float(x)));
                maps.set(x, y, p);
            }
        maps.paintDisc(48, 48, 4, [&](PlannerPixel& p) {
            p.heal = c.heal;
            p.keep = c.keep;
            p.L = std::uint8_t(int(p.L) - c.darker);
            p.warmth = std::uint8_t(int(p.warmth) + c.warmer);
        });
        Inputs in = maps.inputs();
        in.keepMoles = in.keepFreckles = true;
        in.faceScale = 300;
        in.faces = {{48, 48, 60, 70, 0, 1}};
        const DonorPlan plan = DonorPlanner::plan(in);
        int healed = 0;
        for (const auto& d : plan.decisions) healed += d.healed;
        EXPECT_EQ(healed, c.healed) << c.what;
        EXPECT_EQ(plan.kept, c.kept) << c.what;
        EXPECT_EQ(plan.vetoed, 0) << c.what;
        if (c.healed) {
            EXPECT_GT(recordAt(plan, 48, 48).weight, 0) << c.what;
        }
    }
}

}  // namespace
}  // namespace zr::corrections
