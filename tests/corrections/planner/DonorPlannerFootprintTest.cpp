// How far a mark reaches: detection holds only a soft mark's core; its footprint must cover
// the mark out to where its contrast falls to a fifth of its peak, and stop at its neighbours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "PlannerMaps.h"
#include "corrections/planner/DonorPlanner.h"
#include "corrections/planner/DonorPlannerSolver.h"

namespace zr::corrections {
namespace {

using namespace testing;
using DonorPlanner::Bytes;
using DonorPlanner::OpenMap;
using Weight = std::function<float(float)>;  // the mark's share of its full colour at distance d

// The skin's grain: a fixed pattern of ±2 in lightness.
std::uint8_t grain(int x, int y, std::uint8_t L) {
    const unsigned h = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u);
    return std::uint8_t(int(L) + int(h % 5) - 2);
}

PlannerMaps grainySkin(int size) {
    PlannerMaps maps(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            PlannerPixel p = maps.at(x, y);
            p.L = grain(x, y, p.L);
            maps.set(x, y, p);
        }
    return maps;
}

// A red, dark mark of the given profile; detection holds only where the mark is at `core` of
// its full colour or more.
void paintMark(PlannerMaps& maps, float cx, float cy, const Weight& weight, float core = 0.7f) {
    for (int y = 0; y < maps.height(); ++y)
        for (int x = 0; x < maps.width(); ++x) {
            const float w = weight(std::hypot(float(x) - cx, float(y) - cy));
            if (w <= 0.001f) continue;
            PlannerPixel p = maps.at(x, y);
            p.L = std::uint8_t(std::lround(float(p.L) - 30 * w));
            p.red = std::uint8_t(std::lround(float(p.red) + 50 * w));
            p.warmth = std::uint8_t(std::lround(float(p.warmth) + 20 * w));
            if (w >= core) p.heal = 200;
            maps.set(x, y, p);
        }
}

// A brown mark (darker by `dL`, warmer by `dWarmth` at its middle) of the given profile, found
// only where it is at nine tenths of its colour or more.
void paintBrownSpot(PlannerMaps& maps, float cx, float cy, const Weight& weight, int dL, int dWarmth) {
    for (int y = 0; y < maps.height(); ++y)
        for (int x = 0; x < maps.width(); ++x) {
            const float w = weight(std::hypot(float(x) - cx, float(y) - cy));
            if (w <= 0.001f) continue;
            PlannerPixel p = maps.at(x, y);
            p.L = std::uint8_t(std::lround(float(p.L) + float(dL) * w));
            p.warmth = std::uint8_t(std::lround(float(p.warmth) + float(dWarmth) * w));
            if (w >= 0.9f) p.heal = 200;
            maps.set(x, y, p);
        }
}

Weight gaussian(float r) {
    return [r](float d) { return std::exp(-2 * (d / r) * (d / r)); };  // sigma r / 2
}
Weight flatDisc(float r) {
    return [r](float d) {
        const float t = std::clamp((d - r) / 2, 0.0f, 1.0f);
        return 1 - t * t * (3 - 2 * t);
    };
}
// Where a profile falls to a fifth of its peak.
float fifthRadius(const Weight& weight) {
    float d = 0;
    while (weight(d) > 0.2f * weight(0)) d += 0.01f;
    return d;
}

// The solver after labelling and growing, with every footprint as a pixel mask.
struct Grown {
    DonorPlanner::Inputs inputs;
    std::unique_ptr<DonorPlanner::Solver> solver;
    explicit Grown(const PlannerMaps& maps) : inputs(maps.inputs()) {
        inputs.faceScale = 300;  // the largest blemish: 10.5 pixels
        solver = std::make_unique<DonorPlanner::Solver>(inputs, maps.extra, Bytes{}, Bytes{}, OpenMap{{255}, 1, 1},
                                                        OpenMap{{255}, 1, 1});
        solver->labelComponents();
        solver->componentCentres();
        solver->keepishFlags();
        solver->growFootprints();
    }
    // The footprint of the mark whose component holds (x, y).
    std::vector<bool> footprintAt(int x, int y) const {
        const auto& s = *solver;
        std::vector<bool> mask(std::size_t(s.width * s.height), false);
        const int label = s.labels[std::size_t(y * s.width + x)];
        if (label < 1) return mask;
        const auto& f = s.footprints[std::size_t(label - 1)];
        for (int i = f.start; i < f.start + f.count; ++i) mask[std::size_t(s.pixels[std::size_t(i)])] = true;
        return mask;
    }
};

struct ProfileCase {
    std::string name;
    Weight weight;
    bool soft;  // detection holds well short of the fifth
};

TEST(DonorPlannerFootprint, ReachesWhereTheMarkFallsToAFifthOfItsPeak) {
    const std::vector<ProfileCase> cases{{"gaussian r 3", gaussian(3), true},
                                         {"gaussian r 5", gaussian(5), true},
                                         {"gaussian r 8", gaussian(8), true},
                                         {"flat disc r 6", flatDisc(6), false}};
    for (const auto& c : cases) {
        PlannerMaps maps = grainySkin(64);
        paintMark(maps, 32, 32, c.weight);
        const Grown grown(maps);
        ASSERT_EQ(grown.solver->components.size(), 1u) << c.name;
        const auto mask = grown.footprintAt(32, 32);
        const float reach = fifthRadius(c.weight);
        // The core alone stops well short of it.
        if (c.soft) {
            EXPECT_LT(std::sqrt(float(grown.solver->components[0].count) / DonorPlanner::pi), reach - 1) << c.name;
        }
        int missing = 0, beyond = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const float d = std::hypot(float(x) - 32, float(y) - 32);
                const bool in = mask[std::size_t(y * 64 + x)];
                if (d <= reach - 1 && !in) ++missing;
                if (d > reach + 1 && in) ++beyond;
            }
        EXPECT_EQ(missing, 0) << c.name << ", reach " << reach;
        EXPECT_EQ(beyond, 0) << c.name << ", reach " << reach;
    }
}

TEST(DonorPlannerFootprint, ACoreOfAPixelOrTwoStillGrows) {
    // Found faintly, a mark's core may be one pixel or two with its centre between pixels, so no
    // pixel lies within half a pixel of it: its tail is still its own.
    struct TinyCore {
        std::string name;
        float cx, cy, core;
    };
    const std::vector<TinyCore> cases{{"two pixels across", 32.5f, 32.0f, 0.95f},
                                      {"four pixels, centred between", 32.5f, 32.5f, 0.93f},
                                      {"one pixel", 32.0f, 32.0f, 0.97f}};
    for (const auto& c : cases) {
        PlannerMaps maps = grainySkin(64);
        paintMark(maps, c.cx, c.cy, gaussian(6), c.core);
        const Grown grown(maps);
        ASSERT_EQ(grown.solver->components.size(), 1u) << c.name;
        ASSERT_LE(grown.solver->components[0].count, 4) << c.name;
        const auto mask = grown.footprintAt(32, 32);
        const float reach = fifthRadius(gaussian(6));
        int missing = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (std::hypot(float(x) - c.cx, float(y) - c.cy) <= reach - 1 && !mask[std::size_t(y * 64 + x)])
                    ++missing;
        EXPECT_EQ(missing, 0) << c.name << ", reach " << reach;
    }
}

TEST(DonorPlannerFootprint, AFlatDuskyMarkFoundAtItsMiddleGrowsToItsEdge) {
    // A flat mark of radius 6 found only within 1.5 pixels of its middle is as strong just past
    // its core as at it. Dusky (darker and cooler), it is a mark whose edge lies where it falls
    // away: healed short of that, it left a ring. Warmer or redder, it is taken for a spot on a
    // flushed patch, and the patch is left.
    struct Colour {
        std::string name;
        int dL, dWarmth, dRed;
        bool grows;
    };
    const std::vector<Colour> cases{{"dusky", -25, -8, -6, true},
                                    {"warm", -25, 20, 0, false},
                                    {"red", -25, 0, 40, false}};
    const Weight disc = flatDisc(6);
    for (const auto& c : cases) {
        PlannerMaps maps = grainySkin(64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const float d = std::hypot(float(x) - 32, float(y) - 32);
                const float w = disc(d);
                if (w <= 0.001f) continue;
                PlannerPixel p = maps.at(x, y);
                p.L = std::uint8_t(std::lround(float(p.L) + float(c.dL) * w));
                p.warmth = std::uint8_t(std::lround(float(p.warmth) + float(c.dWarmth) * w));
                p.red = std::uint8_t(std::lround(float(p.red) + float(c.dRed) * w));
                if (d <= 1.5f) p.heal = 200;
                maps.set(x, y, p);
            }
        const Grown grown(maps);
        ASSERT_EQ(grown.solver->components.size(), 1u) << c.name;
        const auto mask = grown.footprintAt(32, 32);
        const float reach = fifthRadius(disc);
        int inside = 0, missing = 0, beyond = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const float d = std::hypot(float(x) - 32, float(y) - 32);
                const bool in = mask[std::size_t(y * 64 + x)];
                inside += in ? 1 : 0;
                if (d <= reach - 1 && !in) ++missing;
                if (d > reach + 1 && in) ++beyond;
            }
        if (c.grows) {
            EXPECT_EQ(missing, 0) << c.name << ", reach " << reach;
            EXPECT_EQ(beyond, 0) << c.name << ", reach " << reach;
        } else {
            EXPECT_EQ(inside, grown.solver->components[0].count) << c.name;
        }
    }
}

TEST(DonorPlannerFootprint, StopsAtANeighbour) {
    struct Scene {
        std::string name;
        std::function<void(PlannerMaps&)> paintNeighbour;
        float nx, ny, nr;  // the neighbour's centre and the radius it covers
    };
    const std::vector<Scene> scenes{
        {"kept mole",
         [](PlannerMaps& m) {
             m.paintDisc(42, 32, 4, [](PlannerPixel& p) {
                 p.keep = 220;
                 p.L = 60;
             });
         },
         42, 32, 4},
        {"second pimple", [](PlannerMaps& m) { paintMark(m, 43, 32, gaussian(6)); }, 43, 32, 5.4f}};
    for (const auto& scene : scenes) {
        PlannerMaps maps = grainySkin(72);
        paintMark(maps, 32, 32, gaussian(6));
        scene.paintNeighbour(maps);
        const Grown grown(maps);
        ASSERT_EQ(grown.solver->components.size(), 2u) << scene.name;
        const auto mask = grown.footprintAt(32, 32);
        const float reach = fifthRadius(gaussian(6));
        int crossing = 0, missingAway = 0;
        for (int y = 0; y < 72; ++y)
            for (int x = 0; x < 72; ++x) {
                const bool in = mask[std::size_t(y * 72 + x)];
                const float own = std::hypot(float(x) - 32, float(y) - 32);
                const float other = std::hypot(float(x) - scene.nx, float(y) - scene.ny);
                // Nothing of the neighbour, nothing nearer to it than to this mark.
                if (in && (other <= scene.nr || other + 1 < own)) ++crossing;
                // Away from the neighbour the mark still reaches its fifth.
                if (!in && own <= reach - 1 && x <= 32) ++missingAway;
            }
        EXPECT_EQ(crossing, 0) << scene.name;
        EXPECT_EQ(missingAway, 0) << scene.name;
    }
}

TEST(DonorPlannerFootprint, FeaturesAndOtherSkinBoundTheGrowth) {
    // Off skin (no donor weight) and under a feature the tail is no mark's to heal.
    for (const bool feature : {false, true}) {
        PlannerMaps maps = grainySkin(64);
        paintMark(maps, 32, 32, gaussian(8));
        maps.paintRect(36, 0, 63, 63, [feature](PlannerPixel& p) {
            if (feature) {
                p.manual = 229;
            } else {
                p.weight = 40;
            }
        });
        const Grown grown(maps);
        const auto mask = grown.footprintAt(32, 32);
        int across = 0, left = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                if (!mask[std::size_t(y * 64 + x)]) continue;
                if (x >= 36) ++across;
                if (x <= 28) ++left;
            }
        EXPECT_EQ(across, 0) << (feature ? "feature" : "off skin");
        EXPECT_GT(left, 0) << (feature ? "feature" : "off skin");
    }
}

TEST(DonorPlannerFootprint, AnInflamedRingRoundAPimpleIsNoPartOfIt) {
    // A pimple (sigma r / 2) in a ring of redness from one to two radii out: the footprint takes
    // the pimple, the ring is left to the halo pass.
    PlannerMaps maps = grainySkin(96);
    const float r = 7.4f;
    auto step = [](float a, float b, float v) {
        const float t = std::clamp((v - a) / (b - a), 0.0f, 1.0f);
        return t * t * (3 - 2 * t);
    };
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            const float d = std::hypot(float(x) - 48, float(y) - 48) / r;
            const float w = d < 1.6f ? std::exp(-2 * d * d) : 0;
            const float ring = step(0.85f, 1.15f, d) * (1 - step(1.85f, 2.15f, d));
            PlannerPixel p = maps.at(x, y);
            p.L = std::uint8_t(std::lround(float(p.L) - 15 * w));
            p.red = std::uint8_t(std::min(255L, std::lround(128 + 122 * w + 41 * ring)));
            p.warmth = std::uint8_t(std::min(255L, std::lround(float(p.warmth) + 92 * w + 31 * ring)));
            if (w >= 0.9f) p.heal = 200;
            maps.set(x, y, p);
        }
    const Grown grown(maps);
    ASSERT_EQ(grown.solver->components.size(), 1u);
    const auto mask = grown.footprintAt(48, 48);
    int inRing = 0, missing = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            const float d = std::hypot(float(x) - 48, float(y) - 48) / r;
            const bool in = mask[std::size_t(y * 96 + x)];
            if (in && d >= 1.15f) ++inRing;
            if (!in && d <= 0.5f) ++missing;
        }
    EXPECT_EQ(inRing, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_GT(std::count(mask.begin(), mask.end(), true), 3 * grown.solver->components[0].count);
}

TEST(DonorPlannerFootprint, AHealedMarkIsHealedOutToItsFifth) {
    // Through the plan: the heal weight is full over the whole footprint, not only the core.
    PlannerMaps maps = grainySkin(96);
    paintMark(maps, 48, 48, gaussian(7));
    DonorPlanner::Inputs in = maps.inputs();
    in.faceScale = 300;
    const DonorPlan plan = DonorPlanner::plan(in);
    ASSERT_EQ(plan.decisions.size(), 1u);
    ASSERT_TRUE(plan.decisions[0].healed);
    const float reach = fifthRadius(gaussian(7));
    const float full = recordAt(plan, 48, 48).weight;
    ASSERT_GT(full, 0.5f);
    for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int d = int(reach) - 1;
        EXPECT_FLOAT_EQ(recordAt(plan, 48 + dx * d, 48 + dy * d).weight, full) << dx << "," << dy;
    }
}

TEST(DonorPlannerFootprint, AMoleHealedWithKeepingOffIsHealedOutToItsFifth) {
    // A flat nevus found only at its middle, moles not kept: healed from a donor over all of it,
    // not over its core and the stamp's fade, which leaves its rim.
    struct SpotColour {
        const char* what;
        int dL, dWarmth;
    };
    for (const SpotColour colour : {SpotColour{"brown", -30, 25}, SpotColour{"dark brown", -45, 35}}) {
        // Found only where it is at nine tenths of its colour: the core's stamp, reaching a few
        // pixels past it, falls short of the fifth.
        PlannerMaps maps = grainySkin(96);
        const Weight weight = gaussian(10);
        paintBrownSpot(maps, 48, 48, weight, colour.dL, colour.dWarmth);
        DonorPlanner::Inputs in = maps.inputs();
        in.faceScale = 300;
        in.keepMoles = false;
        const DonorPlan plan = DonorPlanner::plan(in);
        ASSERT_EQ(plan.decisions.size(), 1u) << colour.what;
        EXPECT_TRUE(plan.decisions[0].healed) << colour.what;
        EXPECT_EQ(plan.decisions[0].kind, HealDecision::Kind::mole) << colour.what;
        const Record centre = recordAt(plan, 48, 48);
        EXPECT_FLOAT_EQ(centre.code, 1.0f) << colour.what;
        ASSERT_GT(centre.weight, 0.5f) << colour.what;
        const int d = int(fifthRadius(weight)) - 1;
        for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
            EXPECT_FLOAT_EQ(recordAt(plan, 48 + dx * d, 48 + dy * d).weight, centre.weight)
                << colour.what << " " << dx << "," << dy;
    }
}

TEST(DonorPlannerFootprint, AFaintBrownSpotIsHealedOutToItsFifthADarkOneAsDetected) {
    // A brown spot found only at its middle: a faint one's pale rim is its own and is healed from
    // the donor with it; a darker one's footprint would take in the shading round it, so it is
    // healed over its core and the stamp's fade alone.
    struct Spot {
        const char* what;
        int dL, dWarmth;
        bool whole;
    };
    const std::vector<Spot> spots{{"faint brown", -6, 12, true},
                                  {"faint, barely darker", -3, 12, true},
                                  {"dark brown", -20, 20, false}};
    for (const Spot& spot : spots) {
        PlannerMaps maps = grainySkin(96);
        const Weight weight = gaussian(8);
        paintBrownSpot(maps, 48, 48, weight, spot.dL, spot.dWarmth);
        DonorPlanner::Inputs in = maps.inputs();
        in.faceScale = 300;
        const DonorPlan plan = DonorPlanner::plan(in);
        ASSERT_EQ(plan.decisions.size(), 1u) << spot.what;
        EXPECT_TRUE(plan.decisions[0].healed) << spot.what;
        EXPECT_EQ(plan.decisions[0].kind, HealDecision::Kind::pigment) << spot.what;
        const Record centre = recordAt(plan, 48, 48);
        EXPECT_FLOAT_EQ(centre.code, 1.0f) << spot.what;
        ASSERT_GT(centre.weight, 0.5f) << spot.what;
        const int d = int(fifthRadius(weight)) - 1;
        for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const float rim = recordAt(plan, 48 + dx * d, 48 + dy * d).weight;
            if (spot.whole) {
                EXPECT_FLOAT_EQ(rim, centre.weight) << spot.what << " " << dx << "," << dy;
            } else {
                EXPECT_LT(rim, centre.weight) << spot.what << " " << dx << "," << dy;
            }
        }
    }
}

TEST(DonorPlannerFootprint, AFaintBrownSpotFoundWideHealsFromADonorMatchedToItsCore) {
    // A faint brown spot whose detected extent spreads far past it (weakly), with skin only so
    // far round it: no donor lies within reach of the whole extent, one lies within reach of the
    // spot's strong core, which heals from it rather than being filled. A darker spot is not
    // healed so.
    struct Spot {
        const char* what;
        int dL, dWarmth;
        float code;
    };
    for (const Spot& spot : {Spot{"faint brown", -6, 12, 1.0f}, Spot{"dark brown", -20, 20, -0.45f}}) {
        PlannerMaps maps = grainySkin(128);
        const Weight weight = gaussian(5);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const float d = std::hypot(float(x) - 64, float(y) - 64);
                PlannerPixel p = maps.at(x, y);
                const float w = weight(d);
                p.L = std::uint8_t(std::lround(float(p.L) + float(spot.dL) * w));
                p.warmth = std::uint8_t(std::lround(float(p.warmth) + float(spot.dWarmth) * w));
                p.heal = w >= 0.5f ? 200 : d <= 9 ? 100 : 0;
                if (d > 24) p.weight = 40;
                maps.set(x, y, p);
            }
        DonorPlanner::Inputs in = maps.inputs();
        in.faceScale = 300;
        const DonorPlan plan = DonorPlanner::plan(in);
        ASSERT_EQ(plan.decisions.size(), 1u) << spot.what;
        EXPECT_TRUE(plan.decisions[0].healed) << spot.what;
        EXPECT_EQ(plan.decisions[0].kind, HealDecision::Kind::pigment) << spot.what;
        EXPECT_FLOAT_EQ(recordAt(plan, 64, 64).code, spot.code) << spot.what;
    }
}

TEST(DonorPlannerFootprint, WithoutADonorTheMarkIsHealedAsDetected) {
    // Skin only round the mark and its ring: no donor within reach. A fill over the whole
    // footprint would lay the ring's mean over more skin than the mark covers, so the mark is
    // filled as detected; with skin all round, the same mark heals from a donor out to its fifth.
    int fullArea[2] = {0, 0};
    for (const bool donorRoom : {true, false}) {
        PlannerMaps maps = grainySkin(96);
        paintMark(maps, 48, 48, gaussian(7));
        if (!donorRoom)
            for (int y = 0; y < 96; ++y)
                for (int x = 0; x < 96; ++x) {
                    if (std::hypot(float(x) - 48, float(y) - 48) <= 16) continue;
                    PlannerPixel p = maps.at(x, y);
                    p.weight = 40;
                    maps.set(x, y, p);
                }
        DonorPlanner::Inputs in = maps.inputs();
        in.faceScale = 300;
        const DonorPlan plan = DonorPlanner::plan(in);
        const char* scene = donorRoom ? "donor room" : "no donor room";
        ASSERT_EQ(plan.decisions.size(), 1u) << scene;
        EXPECT_TRUE(plan.decisions[0].healed) << scene;
        const Record centre = recordAt(plan, 48, 48);
        EXPECT_FLOAT_EQ(centre.code, donorRoom ? 1.0f : -0.45f) << scene;
        ASSERT_GT(centre.weight, 0.5f) << scene;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x) fullArea[donorRoom ? 0 : 1] += recordAt(plan, x, y).weight >= centre.weight;
    }
    // The donor heals the footprint (radius about 6.3 here), the fill the core and its stamp.
    EXPECT_LT(fullArea[1], 0.85 * fullArea[0]) << fullArea[1] << " against " << fullArea[0];
}

// A dusky patch (darker and cooler, flat to 6 pixels and gone by 8) that detection holds only
// at its darkest middle, with no donor within reach: its ring, read at the core's own reach,
// lies on the patch's slope, so the fill stopped inside it and left its rim as a dark circle.
// Read twice as far out, the fill covers the patch to its edge.
TEST(DonorPlannerFootprint, ADarkCoreOfALargerPatchIsFilledToThePatchsEdge) {
    PlannerMaps maps = grainySkin(96);
    const Weight patch = flatDisc(6);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            const float d = std::hypot(float(x) - 48, float(y) - 48), w = patch(d);
            PlannerPixel p = maps.at(x, y);
            if (w > 0.001f) {
                p.L = std::uint8_t(std::lround(float(p.L) - 14 * w - (d <= 1.5f ? 4 : 0)));
                p.warmth = std::uint8_t(std::lround(float(p.warmth) - 6 * w));
            }
            if (d <= 1.5f) p.heal = 200;
            if (d > 16) p.weight = 40;  // no donor within reach
            maps.set(x, y, p);
        }
    DonorPlanner::Inputs in = maps.inputs();
    in.faceScale = 300;
    const DonorPlan plan = DonorPlanner::plan(in);
    ASSERT_EQ(plan.decisions.size(), 1u);
    EXPECT_TRUE(plan.decisions[0].healed);
    const Record centre = recordAt(plan, 48, 48);
    ASSERT_GT(centre.weight, 0.5f);
    // Where the patch is still at its full depth, the fill is at its full weight.
    for (const auto& [x, y] : {std::pair{54, 48}, {42, 48}, {48, 54}, {48, 42}})
        EXPECT_FLOAT_EQ(recordAt(plan, x, y).weight, centre.weight) << x << "," << y;
}

}  // namespace
}  // namespace zr::corrections
