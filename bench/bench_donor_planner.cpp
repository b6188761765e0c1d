// Planning the donors of a 4.5-megapixel planner map with 500 marks, against the floor F
// measured in the same run: libjpeg-turbo's decode and re-encode at quality 95 of a
// 6000 × 4000 portrait. Budget: 0.5 F. The planner is single-threaded by design, so the
// figure does not depend on the core count; the core count is printed for the floor.
// The maps are synthetic: textured skin, a face, dark feature borders, pimples, moles,
// freckle clusters and manual spots; a second run adds a lesion map for the field pass.
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "Floor.h"
#include "FloorPortrait.h"
#include "corrections/planner/DonorPlanner.h"

namespace {

using namespace zr::bench;
using namespace zr::corrections;

constexpr int kWidth = 2600;
// 2600 × 1730 is 4,498,000 pixels; neither this nor the width is tied to the portrait's size,
// which matters only for the floor.
constexpr int kHeight = 1730;  // 4.5 megapixels
constexpr int kMarks = 500;

// Owns the synthetic input of both runs. The constructor paints skin first, then borders, marks
// and lesion patches, so a later layer overwrites the bytes it shares with an earlier one. The
// object must outlive any Inputs made from it, because inputs() hands out the addresses of closed
// and crest.
struct Maps {
    std::vector<std::uint8_t> data, side, extra, lesion, firmness;
    DonorPlanner::OpenMap closed, crest;
    int marks = 0;

    Maps() {
        const auto n = std::size_t(kWidth) * kHeight;
        data.resize(4 * n);
        // The maps are interleaved: data and side take four bytes a pixel, extra two, lesion and
        // firmness one. resize() zeroes them, so a channel that is not written below stays 0.
        side.resize(4 * n);
        extra.resize(2 * n);
        lesion.assign(n, 0);
        firmness.assign(n, 0);
        // The fixed seed repeats the same scene on every run with the same standard library, which
        // keeps timings comparable. Adding or removing a draw shifts everything placed after it.
        std::mt19937 random(20261212);
        std::uniform_int_distribution<int> grain(-6, 6);
        for (std::size_t p = 0; p < n; ++p) {
            data[4 * p + 1] = 230;
            data[4 * p + 2] = std::uint8_t(145 + grain(random));
            // Integer division truncates toward zero, so grain of -6 to 6 becomes -2 to 2 here and
            // the channel stays within 138 to 142. The line below doubles the grain instead,
            // giving 52 to 76.
            side[4 * p] = std::uint8_t(140 + grain(random) / 3);
            side[4 * p + 2] = std::uint8_t(64 + grain(random) * 2);
            extra[2 * p + 1] = 128;
        }
        // Feature borders: dark, skin-weighted bands (eyes and lips), and a non-skin backdrop strip.
        auto rect = [&](int x0, int y0, int x1, int y1, auto&& change) {
            // Both ends are inclusive and nothing is clipped, unlike in disc, so callers must stay
            // inside the map; hence kHeight - 1 for the strip.
            for (int y = y0; y <= y1; ++y) {
                for (int x = x0; x <= x1; ++x) change(std::size_t(y) * kWidth + std::size_t(x));
            }
        };
        rect(900, 600, 1150, 640, [&](std::size_t p) { data[4 * p + 2] = 90; });
        rect(1450, 600, 1700, 640, [&](std::size_t p) { data[4 * p + 2] = 90; });
        rect(1100, 1150, 1500, 1200, [&](std::size_t p) { data[4 * p + 2] = 100; });
        rect(0, 0, 300, kHeight - 1, [&](std::size_t p) { data[4 * p + 1] = 20; });

        auto disc = [&](int cx, int cy, int radius, auto&& change) {
            for (int y = cy - radius; y <= cy + radius; ++y) {
                for (int x = cx - radius; x <= cx + radius; ++x) {
                    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius) continue;
                    change(std::size_t(y) * kWidth + std::size_t(x));
                }
            }
        };
        // The margins keep marks off the strip and the edges: the largest disc drawn has radius 7,
        // so it reaches x = 333 at the least, while the strip ends at 300.
        std::uniform_int_distribution<int> px(340, kWidth - 40), py(40, kHeight - 40), pr(2, 5);
        // Centres are not checked against each other, so discs may overlap; kMarks counts marks
        // drawn, not separate components the planner will find.
        while (marks < kMarks) {
            const int cx = px(random), cy = py(random), r = pr(random);
            const int kind = marks % 10;
            if (kind < 6) {  // pimple, some beside a feature border, some painted over by a heal spot
                if (marks % 50 == 0) {
                    disc(cx, 645, r, [&](std::size_t p) {
                        data[4 * p] = 210;
                        data[4 * p + 2] = 120;
                        extra[2 * p + 1] = 165;
                    });
                } else {
                    disc(cx, cy, r, [&](std::size_t p) {
                        // Radii 2 to 5 give 190 to 220, so larger pimples are also stronger and
                        // the value still fits a byte.
                        data[4 * p] = std::uint8_t(170 + 10 * r);
                        data[4 * p + 2] = 125;
                        extra[2 * p + 1] = 165;
                        if (marks % 25 == 1) side[4 * p + 1] = 255;
                    });
                }
                ++marks;
            } else if (kind < 8) {  // mole
                disc(cx, cy, r + 1, [&](std::size_t p) {
                    extra[2 * p] = 220;
                    data[4 * p + 2] = 60;
                });
                ++marks;
            } else {  // a cluster of four freckles
                // Each freckle counts as a mark, so the cap is tested inside the cluster too: one
                // begun at 498 draws two freckles and stops at exactly 500.
                for (int k = 0; k < 4 && marks < kMarks; ++k, ++marks) {
                    // Radius 1 covers five pixels in a plus shape; steps of 9 across and 5 up or
                    // down keep the four freckles apart.
                    disc(cx + 9 * k, cy + 5 * (k % 2), 1, [&](std::size_t p) {
                        extra[2 * p] = 150;
                        data[4 * p + 2] = 135;
                        side[4 * p] = 147;
                    });
                }
            }
        }
        // Field lesions for the second run: 100 soft patches.
        for (int i = 0; i < 100; ++i) {
            disc(px(random), py(random), pr(random) + 2, [&](std::size_t p) {
                lesion[p] = 150;
                firmness[p] = 200;
            });
        }
        // Quarter-size maps, 650 × 432 after truncation, each filled with one constant value.
        const int qw = kWidth / 4, qh = kHeight / 4;
        closed = {PixelVector<std::uint8_t>(std::size_t(qw) * qh, 100), qw, qh};
        crest = {PixelVector<std::uint8_t>(std::size_t(qw) * qh, 40), qw, qh};
    }

    DonorPlanner::Inputs inputs(bool withLesions) const {
        DonorPlanner::Inputs in;
        in.data = data;
        in.side = side;
        in.extra = DonorPlanner::Bytes(extra);
        in.width = kWidth;
        in.height = kHeight;
        in.faces = {{1300, 860, 520, 680, 0.05f, 0.95f}};
        in.faceScale = 600;
        in.blur = 0.8f;
        in.keepMoles = true;
        in.keepFreckles = true;
        in.closed = &closed;
        in.crest = &crest;
        in.bumps = true;
        in.spare = true;
        // Without this the lesion and firmness inputs keep their defaults, though the buffers are
        // always filled; this is all that separates the two runs.
        if (withLesions) {
            in.lesion = DonorPlanner::Bytes(lesion);
            in.firmness = DonorPlanner::Bytes(firmness);
        }
        return in;
    }
};

const Maps& maps() {
    // Built on the first call and kept until exit, which also keeps the pointers in Inputs valid.
    static const Maps built;
    return built;
}

double floorSeconds = 0;
double planSeconds = 0;
double fieldSeconds = 0;
DonorPlan lastPlan;

// Stores the time through seconds for main to print. The inputs are assembled before the timed
// lambda, so only planning falls inside it, and the counters describe the plan of the last
// iteration.
void planOnce(benchmark::State& state, bool withLesions, double& seconds) {
    const DonorPlanner::Inputs in = maps().inputs(withLesions);
    seconds = timeIterations(state, [&] {
        lastPlan = DonorPlanner::plan(in);
        benchmark::DoNotOptimize(lastPlan.offsets.data());
    });
    state.counters["components"] = lastPlan.components;
    state.counters["kept"] = lastPlan.kept;
    state.counters["vetoed"] = lastPlan.vetoed;
    state.counters["donors"] = lastPlan.donors;
    state.counters["field"] = lastPlan.fieldLesions;
}

void BM_PlanDonors(benchmark::State& state) { planOnce(state, false, planSeconds); }
void BM_PlanDonorsWithFieldLesions(benchmark::State& state) { planOnce(state, true, fieldSeconds); }

BENCHMARK(BM_PlanDonors)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlanDonorsWithFieldLesions)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    const int cores = zr::bench::runBenchmarks(argc, argv, [] {
        portrait();
        // Called for its side effect: the maps are built during preparation rather than by
        // whichever benchmark comes first.
        maps();
    });
    if (cores < 0) return 1;
    floorSeconds = sharedFloor().seconds;
    // planSeconds stays 0 if its benchmark did not run, for example when filtered out, and the
    // floor is a divisor, so both must be positive. The field figure is checked separately because
    // either benchmark can run alone.
    if (floorSeconds > 0 && planSeconds > 0) {
        std::printf(
            "donor planning, %d x %d map, %d marks: %.3f s = %.2f F (F = %.3f s; budget 0.5 F; one thread, %d cores)\n",
            kWidth, kHeight, kMarks, planSeconds, planSeconds / floorSeconds, floorSeconds, cores);
    }
    if (floorSeconds > 0 && fieldSeconds > 0) {
        std::printf("donor planning with the field pass: %.3f s = %.2f F\n", fieldSeconds, fieldSeconds / floorSeconds);
    }
    removePortrait();
    return 0;
}
