// Loading a 6000 × 4000 JPEG portrait into the working space (decoded, converted and rendered
// to float RGBA), against the floor F measured in the same run: libjpeg-turbo's decode and
// re-encode at quality 95 of the same file. Budget: 2.5 F on 8 cores, 3 F on 2 cores.
// The portrait is made at start-up from astronaut_2048.jpg, scaled up, with fine grain.
#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <tbb/info.h>

#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "Floor.h"
#include "FloorPortrait.h"
#include "engine/loading/LoadedImage.h"
#include "platform/imaging/Context.h"

namespace {

namespace fs = std::filesystem;
using namespace zr::bench;

constexpr int kWidth = kPortraitWidth;
constexpr int kHeight = kPortraitHeight;

// Mean seconds per iteration of each benchmark, for the ratio printed at the end.
double floorSeconds = 0;
double loadSeconds = 0;

void BM_LoadIntoWorkingSpace(benchmark::State& state) {
    const fs::path& path = portrait();
    std::vector<float> pixels(std::size_t(kWidth) * kHeight * 4);
    zr::imaging::Context context({"bench", zr::imaging::WorkingFormat::RGBAf, "", true});
    loadSeconds = timeIterations(state, [&] {
        zr::engine::LoadedImage loaded = zr::engine::LoadedImage::load(path);
        context.render(loaded.image, zr::imaging::Rect(0, 0, kWidth, kHeight), zr::imaging::PixelFormat::RGBAf,
                       std::size_t(kWidth) * 16, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    });
}

BENCHMARK(BM_LoadIntoWorkingSpace)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // The workers oneTBB may use (a CPU affinity mask counts) decide the budget.
    const int cores = zr::bench::runBenchmarks(argc, argv, [] { portrait(); });
    if (cores < 0) return 1;
    floorSeconds = sharedFloor().seconds;
    if (floorSeconds > 0 && loadSeconds > 0) {
        double budget = cores >= 8 ? 2.5 : 3.0;
        std::printf("load into the working space: %.3f s = %.2f F (F = %.3f s; budget %.1f F on %d cores)\n",
                    loadSeconds, loadSeconds / floorSeconds, floorSeconds, budget, cores);
    }
    removePortrait();
    return 0;
}
