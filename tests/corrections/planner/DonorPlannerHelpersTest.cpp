// The pure pieces of the per-mark decision: ring sector tests, profile crossings, kinds.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>

#include "corrections/planner/DonorPlanner.h"

namespace zr::corrections {
namespace {

using namespace DonorPlanner;
using Kind = HealDecision::Kind;
using Sectors = std::array<std::optional<float>, 16>;

Sectors ringWithLows(std::initializer_list<int> lows, int present = 16) {
    Sectors s{};
    for (int i = 0; i < present; ++i) s[std::size_t(i)] = 1.0f;
    for (int i : lows) s[std::size_t(i)] = 0.1f;
    return s;
}

TEST(DonorPlannerSectors, OneSidedNeedsFewLowSectorsWithNoneOpposite) {
    EXPECT_TRUE(isOneSided(ringWithLows({0, 1})));            // two low neighbours
    EXPECT_FALSE(isOneSided(ringWithLows({0, 8})));           // exactly opposite
    EXPECT_FALSE(isOneSided(ringWithLows({3, 10})));          // 7 apart
    EXPECT_TRUE(isOneSided(ringWithLows({3, 9})));            // 6 apart
    EXPECT_TRUE(isOneSided(ringWithLows({4, 5, 6, 7})));      // four
    EXPECT_FALSE(isOneSided(ringWithLows({4, 5, 6, 7, 8})));  // five
    EXPECT_FALSE(isOneSided(ringWithLows({0, 1}, 7)));        // fewer than 8 present
    EXPECT_TRUE(isOneSided(ringWithLows({0, 1}, 8)));
    Sectors edge = ringWithLows({});
    edge[2] = 0.15f;  // exactly 0.15 is low
    edge[10] = 0.15f;
    EXPECT_FALSE(isOneSided(edge));
}

TEST(DonorPlannerSectors, SecondLowest) {
    EXPECT_EQ(secondLowest(Sectors{}), -1);
    Sectors one{};
    one[4] = 0.5f;
    EXPECT_EQ(secondLowest(one), -1);
    Sectors three{};
    three[0] = 0.9f;
    three[5] = 0.1f;
    three[9] = 0.4f;
    EXPECT_FLOAT_EQ(secondLowest(three), 0.4f);
}

// Sector means of a ring whose lightness follows a linear gradient across it.
struct GradientRing {
    std::array<double, 16> sums{};
    std::array<int, 16> counts{};
    GradientRing(float mean, float amplitude, int sectors = 16) {
        for (int i = 0; i < sectors; ++i) {
            const float theta = (float(i) + 0.5f) / 16 * twoPi - pi;
            counts[std::size_t(i)] = 10;
            sums[std::size_t(i)] = double(255 * (mean + amplitude * std::cos(theta))) * 10;
        }
    }
};

TEST(DonorPlannerSectors, ClosesAfterGradientOnlyForALinearRingAroundADistinctMark) {
    const GradientRing ring(0.6f, 0.08f);
    EXPECT_TRUE(closesAfterGradient(ring.sums, ring.counts, 0.5f, -0.1f));
    EXPECT_FALSE(closesAfterGradient(ring.sums, ring.counts, 0.5f, 0));  // no lightness difference
    EXPECT_FALSE(
        closesAfterGradient(ring.sums, ring.counts, 0.5f, 0.1f));  // the mark is darker, the gradient says lighter
    EXPECT_FALSE(closesAfterGradient(ring.sums, ring.counts, 0.58f, -0.1f));  // too close to the ring mean
    const GradientRing nine(0.6f, 0.08f, 9);
    EXPECT_FALSE(closesAfterGradient(nine.sums, nine.counts, 0.5f, -0.1f));  // fewer than 10 sectors
    GradientRing bump(0.6f, 0.08f);
    bump.sums[3] += 255 * 0.1 * 10;  // one sector off the gradient
    EXPECT_FALSE(closesAfterGradient(bump.sums, bump.counts, 0.5f, -0.1f));
}

TEST(DonorPlannerProfile, CrossingInterpolatesBelowTheLevel) {
    const std::array<float, 4> p{1.0f, 0.9f, 0.5f, 0.1f};
    EXPECT_FLOAT_EQ(profileCrossing(p, 1.0f, 0, 0.8f), 1.25f);
    EXPECT_FLOAT_EQ(profileCrossing(p, 1.0f, 0, 0.5f), 1.0f + 0.4f / 0.4f);
    EXPECT_FLOAT_EQ(profileCrossing(p, 1.0f, 0, 0.05f), 4.0f);  // never below: the length
    EXPECT_FLOAT_EQ(profileCrossing(p, 1.0f, 3, 0.5f), 4.0f);
}

Traits traits(float dark, float red, float brown, float size, float keepShare) {
    Traits t;
    t.dark = dark;
    t.red = red;
    t.brown = brown;
    t.size = size;
    t.keepShare = keepShare;
    t.edge = 1;
    t.skin = 1;
    t.compactness = 0.7f;
    t.aspect = 1;
    t.isolated = true;
    return t;
}

TEST(DonorPlannerClassify, Kinds) {
    struct Case {
        const char* name;
        Traits t;
        Kind kind;
    };
    Traits raisedMole = traits(0.1f, 0.01f, 0.02f, 0.03f, 0);
    raisedMole.relief = 0.07f;
    raisedMole.highlight = 0.05f;
    raisedMole.shadow = -0.05f;
    // Measured on a dusky patch across forehead folds: shaded across itself as much as a raised
    // mark, but darker than the skin round it on every side.
    Traits foldedDusky = traits(0.123f, -0.023f, -0.021f, 0.0166f, 0);
    foldedDusky.relief = 0.219f;
    foldedDusky.highlight = -0.020f;
    foldedDusky.shadow = -0.189f;
    Traits notIsolated = raisedMole;
    notIsolated.isolated = false;
    Traits largeSoft = traits(0.08f, 0, 0.03f, 0.04f, 0.8f);
    largeSoft.edge = 0.5f;
    const Case cases[] = {
        {"raised, dark, round and isolated", raisedMole, Kind::mole},
        {"the same mark not isolated", notIsolated, Kind::pigment},
        {"a dusky patch that folds shade", foldedDusky, Kind::pigment},
        {"kept, red", traits(0.05f, 0.03f, 0, 0.01f, 0.8f), Kind::redness},
        {"kept, hardly darker", traits(0.004f, 0, 0.01f, 0.01f, 0.8f), Kind::freckle},
        {"kept, large and soft", largeSoft, Kind::pigment},
        {"kept, small, light", traits(0.05f, 0.01f, 0.01f, 0.011f, 0.8f), Kind::freckle},
        {"kept, brown", traits(0.08f, 0, 0.02f, 0.02f, 0.8f), Kind::pigment},
        {"kept, grey", traits(0.08f, 0, 0.005f, 0.02f, 0.8f), Kind::mole},
        {"kept, very dark", traits(0.2f, 0, 0.05f, 0.02f, 0.8f), Kind::mole},
        // Measured on the portraits: a papule on brown skin darkens far more than it reddens,
        // while a mole of light skin is as red at most and browner.
        {"kept, a papule on darker skin", traits(0.135f, 0.0203f, 0.0077f, 0.0103f, 1), Kind::redness},
        {"kept, a red-brown mole", traits(0.16f, 0.0172f, 0.0193f, 0.0174f, 1), Kind::mole},
        {"kept, a dark mole a little red", traits(0.098f, 0.0126f, 0.008f, 0.015f, 1), Kind::mole},
        {"kept, a near-black mole", traits(0.25f, -0.023f, -0.027f, 0.012f, 1), Kind::mole},
        {"kept, a raised mole of light skin, red round it", traits(0.17f, 0.0287f, 0.0132f, 0.0096f, 1), Kind::mole},
        {"healed, red", traits(0.02f, 0.01f, 0, 0.01f, 0), Kind::redness},
        {"healed, dark", traits(0.04f, 0, 0, 0.01f, 0), Kind::pigment},
        // Measured on a papule of light skin that detection did not keep: a fifth darker than its
        // skin, a little red and not brown. A pigment spot as red is browner; a mole far darker.
        {"healed, a papule dark and a little red", traits(0.181f, 0.026f, -0.002f, 0.0095f, 0), Kind::redness},
        {"healed, dark, as red as brown", traits(0.12f, 0.013f, 0.014f, 0.01f, 0), Kind::redness},
        {"healed, dark, browner than red", traits(0.12f, 0.013f, 0.02f, 0.01f, 0), Kind::pigment},
        {"healed, dark and hardly red", traits(0.181f, 0.011f, 0, 0.01f, 0), Kind::pigment},
        {"healed, very dark, a little red", traits(0.3f, 0.03f, 0, 0.01f, 0), Kind::pigment},
        {"healed, brown", traits(0.01f, 0, 0.009f, 0.01f, 0), Kind::pigment},
        {"healed, plain", traits(0.01f, 0, 0.001f, 0.01f, 0), Kind::blemish},
    };
    for (const auto& c : cases) EXPECT_EQ(classify(c.t), c.kind) << c.name;
}

TEST(DonorPlannerClassify, FlatNevusSizeBoundsAreInclusive) {
    for (float size : {0.002f, 0.03f}) EXPECT_TRUE(isFlatNevus(traits(0.08f, 0.01f, 0.02f, size, 0))) << size;
    for (float size : {0.0019f, 0.031f}) EXPECT_FALSE(isFlatNevus(traits(0.08f, 0.01f, 0.02f, size, 0))) << size;
    EXPECT_FALSE(isFlatNevus(traits(0.059f, 0.01f, 0.02f, 0.01f, 0)));  // not dark enough
}

}  // namespace
}  // namespace zr::corrections
