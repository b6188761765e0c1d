// The correction builder's own work on the 6000 × 4000 portrait, against the floor F measured
// in the same run: the keys of a build with 600 heal spots, a build that finds every stage
// cached (keys, lookups, the regions pack, the skin layer), a first build on a new builder,
// and the three face-part masks rendered at the working size. The stages themselves are
// measured with their own benchmarks; builds here run the builder's stages as they stand.
// Budget: every correction build of a run within 4 F on 8 cores, 10 F on 2.
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "AnalysedPortrait.h"
#include "Floor.h"
#include "FloorPortrait.h"
#include "analysis/FaceDetection.h"
#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "support/TestKernelSource.h"

namespace {

using namespace zr::bench;
using zr::corrections::CorrectionBuilder;

std::shared_ptr<zr::engine::DavurodEngine> engine;
zr::analysis::PhotoAnalysis analysis;
zr::settings::DavurodSettings settings;
double floorSeconds = 0, keySeconds = 0, warmSeconds = 0, coldSeconds = 0, maskSeconds = 0;

void BM_Keys600Spots(benchmark::State& state) {
    keySeconds = timeIterations(state, [&] {
        const auto working = settings.sanitize().makeCorrectionsKey();
        auto heal = zr::corrections::keys::healKey(working, "", false);
        auto stages = zr::corrections::keys::stageKeys(working);
        benchmark::DoNotOptimize(heal);
        benchmark::DoNotOptimize(stages);
    });
}

void BM_BuildAllCached(benchmark::State& state) {
    CorrectionBuilder builder(engine, analysis);
    builder.build(settings, false);
    warmSeconds = timeIterations(state, [&] { benchmark::DoNotOptimize(builder.build(settings, false)); });
}

void BM_BuildFirst(benchmark::State& state) {
    coldSeconds = timeIterations(state, [&] {
        CorrectionBuilder builder(engine, analysis);
        benchmark::DoNotOptimize(builder.build(settings, false));
    });
}

void BM_RegionMasks(benchmark::State& state) {
    CorrectionBuilder builder(engine, analysis);
    maskSeconds = timeIterations(state, [&] {
        for (const auto& mask : {builder.makeEyeMask(), builder.makeGuardMask(), builder.makeFormMask()})
            benchmark::DoNotOptimize(engine->materialize(mask, zr::imaging::PixelFormat::R16F, true));
    });
}

BENCHMARK(BM_Keys600Spots)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BuildAllCached)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BuildFirst)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RegionMasks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    const int cores = zr::bench::runBenchmarks(argc, argv, [] {
        analysePortrait(engine, analysis);
        settings = zr::settings::DavurodSettings::defaults();
        settings.volume.enabled = settings.fabric.enabled = settings.backdrop.enabled = settings.powder.enabled = true;
        for (int i = 0; i < 600; ++i)
            settings.heal.spots.push_back({(i % 30) / 30.0, (i / 30) / 20.0, 0.004, i % 7 == 0, std::nullopt});
    });
    if (cores < 0) return 1;
    floorSeconds = sharedFloor().seconds;
    if (floorSeconds > 0) {
        std::printf("correction builder, %d x %d portrait (work %.0f x %.0f, %zu faces; F = %.3f s; %d cores):\n",
                    kPortraitWidth, kPortraitHeight, analysis.workSize.width, analysis.workSize.height,
                    analysis.faces.size(), floorSeconds, cores);
        std::printf("  keys, 600 spots  %.5f s = %.4f F\n", keySeconds, keySeconds / floorSeconds);
        std::printf("  build, all cached  %.4f s = %.3f F\n", warmSeconds, warmSeconds / floorSeconds);
        std::printf("  first build  %.4f s = %.3f F\n", coldSeconds, coldSeconds / floorSeconds);
        std::printf("  eye, guard and form masks  %.4f s = %.3f F\n", maskSeconds, maskSeconds / floorSeconds);
    }
    removePortrait();
    return 0;
}
