// The field-lesion pass on hand-built lesion and firmness maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "PlannerMaps.h"
#include "PlannerScenes.h"
#include "corrections/planner/DonorPlanner.h"
#include "platform/imaging/PixelMemory.h"
#include "platform/imaging/detail/AlignedMemory.h"

namespace zr::corrections {
namespace {

using namespace testing;
using DonorPlanner::Bytes;
using DonorPlanner::Inputs;
using Verdict = DonorPlanner::FieldEntry::Verdict;

struct FieldScene {
    PlannerMaps maps;
    std::vector<std::uint8_t> lesion, firmness;
    FieldScene(int width = 64, int height = 64)
        : maps(width, height), lesion(std::size_t(width * height), 0), firmness(std::size_t(width * height), 0) {}

    void paintLesion(float cx, float cy, float radius, std::uint8_t strength, std::uint8_t firm = 255) {
        for (int y = 0; y < maps.height(); ++y) {
            for (int x = 0; x < maps.width(); ++x) {
                if (std::hypot(float(x) - cx, float(y) - cy) > radius) continue;
                lesion[std::size_t(y * maps.width() + x)] = strength;
                firmness[std::size_t(y * maps.width() + x)] = firm;
            }
        }
    }
    Inputs inputs() const {
        Inputs in = maps.inputs();
        in.lesion = Bytes(lesion);
        in.firmness = Bytes(firmness);
        return in;
    }
};

TEST(DonorPlannerField, AFirmLesionOnCleanSkinIsHealedFromADonorAndReported) {
    FieldScene scene;
    scene.paintLesion(32, 32, 3, 200);
    const DonorPlan plan = DonorPlanner::plan(scene.inputs());
    EXPECT_EQ(plan.components, 0);
    ASSERT_EQ(plan.fieldLog.size(), 1u);
    EXPECT_EQ(plan.fieldLog[0].verdict, Verdict::healed);
    EXPECT_EQ(plan.fieldLog[0].pixels, 29);
    EXPECT_FLOAT_EQ(plan.fieldLog[0].firm, 1.0f);
    EXPECT_EQ(plan.fieldLesions, 1);
    EXPECT_EQ(plan.fieldDonors, 1);
    const Record centre = fieldRecordAt(plan, 32, 32);
    EXPECT_EQ(centre.code, 1);
    EXPECT_EQ(centre.weight, 1);
    EXPECT_NE(centre.dx * centre.dx + centre.negDy * centre.negDy, 0);
    EXPECT_FLOAT_EQ(plan.maxDistance, std::hypot(centre.dx, centre.negDy));
    // The component records are untouched.
    EXPECT_TRUE(std::all_of(plan.offsets.begin(), plan.offsets.end(), [](float v) { return v == 0; }));
    // Reported as a field redness decision.
    ASSERT_EQ(plan.decisions.size(), 1u);
    EXPECT_TRUE(plan.decisions[0].field);
    EXPECT_TRUE(plan.decisions[0].healed);
    EXPECT_EQ(plan.decisions[0].kind, HealDecision::Kind::redness);
}

TEST(DonorPlannerField, LesionStrengthAbove101IsEligible) {
    for (int strength : {101, 102}) {
        FieldScene scene;
        scene.paintLesion(32, 32, 3, std::uint8_t(strength));
        const DonorPlan plan = DonorPlanner::plan(scene.inputs());
        EXPECT_EQ(plan.fieldLog.size(), strength == 102 ? 1u : 0u) << strength;
        EXPECT_EQ(plan.fieldOffsets.size(), 4u * 64 * 64);
    }
}

TEST(DonorPlannerField, SinglePixelLesionsAreIgnored) {
    FieldScene scene;
    scene.paintLesion(20, 20, 0.5f, 200);
    const DonorPlan plan = DonorPlanner::plan(scene.inputs());
    EXPECT_TRUE(plan.fieldLog.empty());
    EXPECT_TRUE(std::all_of(plan.fieldOffsets.begin(), plan.fieldOffsets.end(), [](float v) { return v == 0; }));
}

TEST(DonorPlannerField, MapsOfTheWrongSize) {
    FieldScene scene;
    scene.paintLesion(32, 32, 3, 200, 40);
    std::vector<std::uint8_t> shortLesion(scene.lesion.begin(), scene.lesion.end() - 1);
    std::vector<std::uint8_t> shortFirmness(scene.firmness.begin(), scene.firmness.end() - 1);

    // A lesion map of the wrong size: no field pass.
    Inputs in = scene.inputs();
    in.lesion = Bytes(shortLesion);
    DonorPlan plan = DonorPlanner::plan(in);
    EXPECT_TRUE(plan.fieldOffsets.empty());
    EXPECT_TRUE(plan.fieldLog.empty());

    // A firmness map of the wrong size: the lesion map stands in for it (200, not 40).
    in = scene.inputs();
    in.firmness = Bytes(shortFirmness);
    plan = DonorPlanner::plan(in);
    ASSERT_EQ(plan.fieldLog.size(), 1u);
    EXPECT_FLOAT_EQ(plan.fieldLog[0].firm, 200.0f / 255);
    in.firmness.reset();
    EXPECT_EQ(DonorPlanner::plan(in), plan);

    in = scene.inputs();
    plan = DonorPlanner::plan(in);
    ASSERT_EQ(plan.fieldLog.size(), 1u);
    EXPECT_FLOAT_EQ(plan.fieldLog[0].firm, 40.0f / 255);
}

TEST(DonorPlannerField, ALesionWithoutARingIsFilledWithoutADonor) {
    FieldScene scene;
    // Everything around is lesion-tinted (above 59), so no ring pixel qualifies.
    scene.paintLesion(32, 32, 20, 80);
    scene.paintLesion(32, 32, 2, 200);
    const DonorPlan plan = DonorPlanner::plan(scene.inputs());
    ASSERT_EQ(plan.fieldLog.size(), 1u);
    EXPECT_EQ(plan.fieldLog[0].verdict, Verdict::healed);
    EXPECT_EQ(plan.fieldDonors, 0);
    const Record centre = fieldRecordAt(plan, 32, 32);
    EXPECT_EQ(centre.code, 0);
    EXPECT_EQ(centre.dx, 0);
    EXPECT_EQ(centre.weight, 1);
}

TEST(DonorPlannerField, LesionsBesideAKeptMoleAreTheMolesOwn) {
    // Mole inner radius 5.5 + max(1.5 × 3.95 + 5, 200 / 25) = 16.4 px, falloff width 5.5 px.
    FieldScene inside;
    mole(inside.maps, 32, 32);
    inside.paintLesion(32, 32, 15, 200);  // falloff 0 everywhere: never labelled
    Inputs in = inside.inputs();
    in.keepMoles = true;
    in.faceScale = 200;
    DonorPlan plan = DonorPlanner::plan(in);
    ASSERT_EQ(plan.kept, 1);
    EXPECT_TRUE(plan.fieldLog.empty());

    FieldScene around;
    mole(around.maps, 32, 32);
    around.paintLesion(32, 32, 20, 200);  // a ring of 17 to 20 px: labelled, centred on the mole
    in = around.inputs();
    in.keepMoles = true;
    in.faceScale = 200;
    plan = DonorPlanner::plan(in);
    ASSERT_EQ(plan.fieldLog.size(), 1u);
    EXPECT_EQ(plan.fieldLog[0].verdict, Verdict::mole);
    EXPECT_EQ(plan.fieldLesions, 0);
}

// A red papule the field is certain of, hardly darker than the far part of its ring, lies on
// skin lighter than that ring (a cheek's light, a crease beside it): its fill's hole stays a
// pixel past it, so the fill comes from the skin close round it. Any other lesion's hole
// reaches as far as before.
TEST(DonorPlannerField, ACertainRedLesionOnSkinLighterThanItsRingKeepsItsHoleClose) {
    struct Case {
        const char* name;
        std::uint8_t strength, red, L;
        bool close;
    };
    for (const Case& c : {Case{"certain, red, hardly darker", 250, 170, 150, true},
                          Case{"middle not certain", 200, 170, 150, false}, Case{"not red", 250, 128, 150, false},
                          Case{"darker than its ring", 250, 170, 120, false}}) {
        FieldScene scene;
        scene.maps.paintDisc(32, 32, 3, [&](PlannerPixel& p) {
            p.red = c.red;
            p.L = c.L;
        });
        scene.paintLesion(32, 32, 3, c.strength);
        const DonorPlan plan = DonorPlanner::plan(scene.inputs());
        ASSERT_EQ(plan.fieldLog.size(), 1u) << c.name;
        ASSERT_EQ(plan.fieldLog[0].verdict, Verdict::healed) << c.name;
        // The lesion ends at x = 35.
        EXPECT_EQ(fieldRecordAt(plan, 32, 32).weight, 1) << c.name;
        EXPECT_EQ(fieldRecordAt(plan, 36, 32).weight, 1) << c.name;
        if (c.close) {
            EXPECT_LT(fieldRecordAt(plan, 37, 32).weight, 0.8f) << c.name;
            EXPECT_EQ(fieldRecordAt(plan, 39, 32).weight, 0) << c.name;
        } else {
            EXPECT_EQ(fieldRecordAt(plan, 37, 32).weight, 1) << c.name;
            EXPECT_GT(fieldRecordAt(plan, 39, 32).weight, 0.2f) << c.name;
        }
    }
}

TEST(DonorPlannerField, ASoftDarkLesionBesideAKeptFreckleIsAnotherDotOfItsCluster) {
    // A freckle kept at (32, 32) and a small, slightly dark lesion 9 px off it: a soft one that
    // darkens without warming is a faint dot of the same cluster and is kept with it; a firm one,
    // a warm one (a papule among the freckles), or any when freckles are not kept, heals.
    struct Case {
        std::uint8_t firm, warmth;
        bool keepFreckles;
        Verdict verdict;
    };
    for (const Case& c : {Case{150, 140, true, Verdict::mole}, Case{255, 140, true, Verdict::healed},
                          Case{150, 160, true, Verdict::healed}, Case{150, 140, false, Verdict::healed}}) {
        FieldScene scene;
        freckle(scene.maps, 32, 32);
        scene.maps.paintDisc(41, 32, 2, [&](PlannerPixel& p) {
            p.L = 140;
            p.warmth = c.warmth;
        });
        scene.paintLesion(41, 32, 2, 200, c.firm);
        Inputs in = scene.inputs();
        in.keepFreckles = c.keepFreckles;
        in.faceScale = 200;
        const DonorPlan plan = DonorPlanner::plan(in);
        const std::string label = "firm " + std::to_string(c.firm) + " warmth " + std::to_string(c.warmth) +
                                  (c.keepFreckles ? " kept" : " not kept");
        EXPECT_EQ(plan.kept, c.keepFreckles ? 1 : 0) << label;
        ASSERT_EQ(plan.fieldLog.size(), 1u) << label;
        EXPECT_EQ(plan.fieldLog[0].verdict, c.verdict) << label;
        EXPECT_EQ(plan.fieldLesions, c.verdict == Verdict::healed ? 1 : 0) << label;
        EXPECT_EQ(fieldRecordAt(plan, 41, 32).weight, c.verdict == Verdict::healed ? 1 : 0) << label;
    }
}

TEST(DonorPlannerField, HealedMarksAreNotFieldLesions) {
    FieldScene scene;
    pimple(scene.maps, 32, 32);
    scene.paintLesion(32, 32, 3, 200);
    const DonorPlan plan = DonorPlanner::plan(scene.inputs());
    ASSERT_EQ(plan.donors, 1);
    EXPECT_TRUE(plan.fieldLog.empty());
}

TEST(DonorPlannerField, OverlappingLesionsMergeWeightsByMaximumAndOffsetsByNearness) {
    FieldScene a, b, both;
    a.paintLesion(26, 32, 2, 200);
    b.paintLesion(36, 32, 2, 200);
    both.paintLesion(26, 32, 2, 200);
    both.paintLesion(36, 32, 2, 200);
    const DonorPlan planA = DonorPlanner::plan(a.inputs());
    const DonorPlan planB = DonorPlanner::plan(b.inputs());
    const DonorPlan planBoth = DonorPlanner::plan(both.inputs());
    ASSERT_EQ(planBoth.fieldLesions, 2);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            EXPECT_EQ(fieldRecordAt(planBoth, x, y).weight,
                      std::max(fieldRecordAt(planA, x, y).weight, fieldRecordAt(planB, x, y).weight))
                << x << "," << y;
        }
    }
    // Column 30 is 2 px from the first lesion and 4 from the second: the first one's offset.
    const Record first = fieldRecordAt(planBoth, 26, 32), second = fieldRecordAt(planBoth, 36, 32);
    const Record between = fieldRecordAt(planBoth, 30, 32);
    EXPECT_EQ(between.dx, first.dx);
    EXPECT_EQ(between.negDy, first.negDy);
    const Record nearSecond = fieldRecordAt(planBoth, 33, 32);
    EXPECT_EQ(nearSecond.dx, second.dx);
    EXPECT_EQ(nearSecond.negDy, second.negDy);
}

TEST(DonorPlannerField, LowSkinRingsMakeSurfaces) {
    FieldScene scene;
    scene.paintLesion(32, 32, 3, 200);
    scene.maps.paintRect(0, 0, 63, 31, [](PlannerPixel& p) { p.weight = 40; });  // half the ring is not skin
    const DonorPlan plan = DonorPlanner::plan(scene.inputs());
    ASSERT_EQ(plan.fieldLog.size(), 1u);
    EXPECT_EQ(plan.fieldLog[0].verdict, Verdict::surface);
    EXPECT_LT(plan.fieldLog[0].skin, 0.75f);
    EXPECT_EQ(plan.fieldLesions, 0);
    EXPECT_TRUE(std::all_of(plan.fieldOffsets.begin(), plan.fieldOffsets.end(), [](float v) { return v == 0; }));
}

TEST(DonorPlannerField, VerdictRawValues) {
    EXPECT_EQ(settings::rawValue(Verdict::contour), "contour");
    EXPECT_EQ(settings::fromRawValue<Verdict>("strand"), Verdict::strand);
    EXPECT_FALSE(settings::fromRawValue<Verdict>("Healed"));
}

// The planner's arrays start at zero whatever the pool hands it: pages other arrays left written
// (whole or gathered with fresh ones) give the plan that fresh pages give.
TEST(DonorPlannerPool, ThePlanIsTheSameFromWrittenPooledPagesAsFromFreshOnes) {
    constexpr std::size_t MiB = std::size_t(1) << 20;
    // 1024 × 1024: offsets of 16 MiB, labels of 4 MiB, all of them pooled sizes.
    FieldScene scene(1024, 1024);
    pimple(scene.maps, 300, 310);
    pimple(scene.maps, 700, 640, 4);
    scene.paintLesion(520, 200, 3, 200);
    const Inputs inputs = scene.inputs();
    imaging::detail::releasePooledMemory();
    const DonorPlan fresh = DonorPlanner::plan(inputs);
    ASSERT_EQ(fresh.fieldLog.size(), 1u);
    ASSERT_GE(fresh.decisions.size(), 3u);
    struct Case {
        const char* what;
        std::vector<std::size_t> written;  // MiB of written blocks pooled before the plan
    };
    const Case cases[] = {
        {"blocks larger than any array", {96, 64}},
        {"pieces gathered with fresh pages", {2, 6}},
        {"one array's worth", {16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        imaging::detail::releasePooledMemory();
        std::vector<void*> blocks;
        for (const std::size_t size : c.written) {
            blocks.push_back(imaging::allocatePixelBlock(size * MiB, false));
            std::memset(blocks.back(), 0xE7, size * MiB);
        }
        for (std::size_t k = 0; k < blocks.size(); ++k) imaging::freePixelBlock(blocks[k], c.written[k] * MiB);
        EXPECT_TRUE(DonorPlanner::plan(inputs) == fresh);
    }
    imaging::detail::releasePooledMemory();
}

}  // namespace
}  // namespace zr::corrections
