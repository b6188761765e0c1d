// The planner's scans run across the cores while its decisions stay serial: the plan must not
// depend on how many threads there are, and the scans must find every row a seed can lie in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <tbb/task_arena.h>

#include "PlannerMaps.h"
#include "corrections/planner/DonorPlanner.h"
#include "corrections/planner/DonorPlannerSolver.h"

namespace zr::corrections {
namespace {

using namespace testing;
using DonorPlanner::Bytes;
using DonorPlanner::OpenMap;

// Grainy skin crowded with marks of every sort, some on the map's first and last rows and
// columns, with a lesion map whose lesions also touch the borders.
struct CrowdedMaps {
    PlannerMaps maps{160, 120};
    std::vector<std::uint8_t> lesion, firmness;

    CrowdedMaps() {
        std::mt19937 random(1215);
        std::uniform_int_distribution<int> grain(-3, 3);
        for (int y = 0; y < maps.height(); ++y)
            for (int x = 0; x < maps.width(); ++x) {
                PlannerPixel p = maps.at(x, y);
                p.L = std::uint8_t(int(p.L) + grain(random));
                maps.set(x, y, p);
            }
        auto mark = [&](float x, float y, float r, auto&& change) { maps.paintDisc(x, y, r, change); };
        std::uniform_real_distribution<float> radius(1, 3.5f);
        std::uniform_int_distribution<int> sort(0, 4);
        for (int i = 0; i < 70; ++i) {
            const float x = std::uniform_real_distribution<float>(3, 157)(random);
            const float y = std::uniform_real_distribution<float>(3, 117)(random);
            const float r = radius(random);
            switch (sort(random)) {
                case 0:  // a red pimple with a soft tail
                    mark(x, y, r + 2, [](PlannerPixel& p) { p.red = 160, p.L = std::uint8_t(p.L - 8); });
                    mark(x, y, r, [](PlannerPixel& p) { p.heal = 200, p.red = 185, p.L = std::uint8_t(p.L - 15); });
                    break;
                case 1:  // a dark mole, kept
                    mark(x, y, r, [](PlannerPixel& p) { p.keep = 220, p.L = 80, p.warmth = 160; });
                    break;
                case 2:  // a faint blemish
                    mark(x, y, r, [](PlannerPixel& p) { p.heal = 110, p.L = std::uint8_t(p.L - 6); });
                    break;
                case 3:  // a drawn spot
                    mark(x, y, r + 1, [](PlannerPixel& p) { p.heal = 255, p.manual = 250; });
                    break;
                default:  // a freckle
                    mark(x, y, r, [](PlannerPixel& p) { p.keep = 120, p.heal = 90, p.L = std::uint8_t(p.L - 12); });
            }
        }
        // Marks cut by the borders: the first and last rows and columns.
        const auto blemish = [](PlannerPixel& p) { p.heal = 200, p.red = 180, p.L = std::uint8_t(p.L - 14); };
        mark(0, 0, 3, blemish);
        mark(159, 119, 3, blemish);
        mark(80, 0, 2, blemish);
        mark(80, 119, 2, blemish);
        mark(0, 60, 2, blemish);
        mark(159, 60, 2, blemish);
        // A band off skin, so that some marks have no donor near.
        maps.paintRect(100, 40, 110, 90, [](PlannerPixel& p) { p.weight = 10; });

        const auto n = std::size_t(maps.width() * maps.height());
        lesion.assign(n, 0);
        firmness.assign(n, 60);
        for (int y = 0; y < maps.height(); ++y)
            for (int x = 0; x < maps.width(); ++x) {
                const auto p = std::size_t(y * maps.width() + x);
                const bool patch = (x - 40) * (x - 40) + (y - 30) * (y - 30) < 36 ||
                                   (x - 120) * (x - 120) + (y - 95) * (y - 95) < 20 || (y == 119 && x > 20 && x < 30) ||
                                   (y < 2 && x > 140 && x < 150) || (x % 23 == 5 && y % 17 == 3);
                if (patch) lesion[p] = 200;
            }
    }

    DonorPlanner::Inputs inputs(bool withLesion) const {
        DonorPlanner::Inputs in = maps.inputs();
        in.faceScale = 300;
        in.keepMoles = true;
        in.keepFreckles = true;
        if (withLesion) {
            in.lesion = Bytes(lesion);
            in.firmness = Bytes(firmness);
        }
        return in;
    }
};

DonorPlan planOn(int threads, const DonorPlanner::Inputs& inputs) {
    tbb::task_arena arena(threads);
    return arena.execute([&] { return DonorPlanner::plan(inputs); });
}

bool sameBits(const PixelVector<float>& a, const PixelVector<float>& b) {
    // Empty vectors may hold no storage at all, and memcmp must not see a null pointer.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

TEST(DonorPlannerThreads, PlanIsTheSameOnAnyNumberOfThreads) {
    const CrowdedMaps crowded;
    for (const bool withLesion : {false, true}) {
        const DonorPlanner::Inputs inputs = crowded.inputs(withLesion);
        const DonorPlan serial = planOn(1, inputs);
        // The scene must exercise what it is meant to: many marks, healed, kept and field ones.
        ASSERT_GE(serial.decisions.size(), 40u);
        EXPECT_GT(serial.donors, 5);
        EXPECT_GT(serial.kept, 0);
        if (withLesion) {
            EXPECT_FALSE(serial.fieldLog.empty());
        }
        for (const int threads : {2, 3, 8}) {
            SCOPED_TRACE("lesion map " + std::to_string(withLesion) + ", threads " + std::to_string(threads));
            const DonorPlan parallel = planOn(threads, inputs);
            EXPECT_EQ(parallel.decisions, serial.decisions);  // every field, in order
            EXPECT_EQ(parallel.fieldLog, serial.fieldLog);
            EXPECT_TRUE(sameBits(parallel.offsets, serial.offsets));
            EXPECT_TRUE(sameBits(parallel.fieldOffsets, serial.fieldOffsets));
            EXPECT_TRUE(parallel == serial);  // the totals too
        }
    }
}

// Each mark's label is its rank in scan order, whichever rows the scan skips.
TEST(DonorPlannerThreads, LabelsFollowScanOrder) {
    const CrowdedMaps crowded;
    const DonorPlanner::Inputs inputs = crowded.inputs(false);
    DonorPlanner::Solver solver(inputs, crowded.maps.extra, Bytes{}, Bytes{}, OpenMap{{255}, 1, 1},
                                OpenMap{{255}, 1, 1});
    tbb::task_arena(3).execute([&] { solver.labelComponents(); });
    std::int32_t seen = 0;
    for (std::size_t p = 0; p < solver.labels.size(); ++p) {
        const std::int32_t label = solver.labels[p];
        if (label == 0 || label <= seen) continue;
        ASSERT_EQ(label, seen + 1) << "pixel " << p;  // first met in label order
        seen = label;
    }
    EXPECT_EQ(std::size_t(seen), solver.components.size());
    EXPECT_GT(seen, 40);
}

// Growth flags the pixels it takes in the donor-use map, which the verdicts read afterwards.
TEST(DonorPlannerThreads, GrowthLeavesTheDonorUseMapClear) {
    const CrowdedMaps crowded;
    const DonorPlanner::Inputs inputs = crowded.inputs(false);
    DonorPlanner::Solver solver(inputs, crowded.maps.extra, Bytes{}, Bytes{}, OpenMap{{255}, 1, 1},
                                OpenMap{{255}, 1, 1});
    solver.labelComponents();
    solver.componentCentres();
    solver.keepishFlags();
    solver.growFootprints();
    int grew = 0;
    for (std::size_t k = 0; k < solver.components.size(); ++k)
        if (solver.footprints[k].count > solver.components[k].count) ++grew;
    EXPECT_GT(grew, 3);
    EXPECT_EQ(std::count(solver.used.begin(), solver.used.end(), 0), std::ptrdiff_t(solver.used.size()));
}

TEST(DonorPlannerThreads, RowsWithFindsExactlyTheRowsHoldingAHit) {
    struct Case {
        std::string name;
        int width, height;
        std::vector<int> hits;  // pixel indexes
    };
    const std::vector<Case> cases{{"none", 7, 5, {}},
                                  {"first pixel", 7, 5, {0}},
                                  {"last pixel", 7, 5, {34}},
                                  {"row ends", 7, 5, {6, 7, 20}},
                                  {"every row", 3, 4, {1, 3, 8, 9}},
                                  {"one column", 1, 6, {2, 5}},
                                  {"one row", 9, 1, {8}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlannerMaps maps(c.width, c.height);
        const DonorPlanner::Solver solver(maps.inputs(), maps.extra, Bytes{}, Bytes{}, OpenMap{{255}, 1, 1},
                                          OpenMap{{255}, 1, 1});
        std::vector<bool> hit(std::size_t(c.width * c.height), false);
        std::vector<int> expected;
        for (const int p : c.hits) {
            hit[std::size_t(p)] = true;
            if (expected.empty() || expected.back() != p / c.width) expected.push_back(p / c.width);
        }
        EXPECT_EQ(solver.rowsWith([&](int p) { return bool(hit[std::size_t(p)]); }), expected);
    }
}

// The planner's arrays are set across the cores: every element, whatever the array held before.
TEST(DonorPlannerThreads, AssignAcrossCoresSetsEveryElement) {
    PixelVector<std::uint16_t> vector;
    const std::uint16_t values[] = {7, 65535, 0, 300, 12};
    const std::size_t counts[] = {(std::size_t(1) << 20) + 3, 1, 0, (std::size_t(1) << 18) + 1, std::size_t(3) << 20};
    for (std::size_t i = 0; i < std::size(counts); ++i) {
        SCOPED_TRACE("count " + std::to_string(counts[i]));
        assignAcrossCores(vector, counts[i], values[i]);
        ASSERT_EQ(vector.size(), counts[i]);
        EXPECT_EQ(std::count(vector.begin(), vector.end(), values[i]), std::ptrdiff_t(counts[i]));
    }
}

}  // namespace
}  // namespace zr::corrections
