// The volume, fabric and backdrop stages on the 6000 × 4000 portrait, each against the floor F
// measured in the same run: volume on a new builder (its masks made) and again with its masks
// kept (a volume slider moved), fabric, and the backdrop, each with its result rendered as the
// builder fixes it. Their share of the correction-build budget (every build of a run within
// 4 F on 8 cores, 10 F on 2).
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
using zr::imaging::PixelFormat;

std::shared_ptr<zr::engine::DavurodEngine> engine;
zr::analysis::PhotoAnalysis analysis;
zr::settings::VolumeSettings volume;
zr::settings::BackdropSettings backdrop;
double floorSeconds = 0, volumeFirstSeconds = 0, volumeSeconds = 0, fabricSeconds = 0, backdropSeconds = 0;

void fix(const std::optional<zr::imaging::Image>& delta) {
    if (delta) benchmark::DoNotOptimize(engine->materialize(*delta, PixelFormat::RGBA16F, true));
}

void BM_VolumeFirst(benchmark::State& state) {
    volumeFirstSeconds = timeIterations(state, [&] {
        CorrectionBuilder builder(engine, analysis);
        fix(builder.buildVolume(analysis.lab, volume));
    });
}

void BM_VolumeMasksKept(benchmark::State& state) {
    CorrectionBuilder builder(engine, analysis);
    fix(builder.buildVolume(analysis.lab, volume));
    volumeSeconds = timeIterations(state, [&] { fix(builder.buildVolume(analysis.lab, volume)); });
}

void BM_Fabric(benchmark::State& state) {
    CorrectionBuilder builder(engine, analysis);
    fabricSeconds = timeIterations(state, [&] { fix(builder.buildFabric(analysis.lab, true, 1, 0.5, 0.6)); });
}

void BM_Backdrop(benchmark::State& state) {
    CorrectionBuilder builder(engine, analysis);
    backdropSeconds = timeIterations(state, [&] { benchmark::DoNotOptimize(builder.buildBackdrop(backdrop, "key")); });
}

BENCHMARK(BM_VolumeFirst)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_VolumeMasksKept)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Fabric)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Backdrop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    const int cores = zr::bench::runBenchmarks(argc, argv, [] {
        analysePortrait(engine, analysis);
        volume.enabled = true;
        volume.amount = 1;
        backdrop.enabled = true;
    });
    if (cores < 0) return 1;
    floorSeconds = sharedFloor().seconds;
    if (floorSeconds > 0) {
        std::printf("shape stages, %d x %d portrait (work %.0f x %.0f, %zu faces, person %d; F = %.3f s; %d cores):\n",
                    kPortraitWidth, kPortraitHeight, analysis.workSize.width, analysis.workSize.height,
                    analysis.faces.size(), int(analysis.hasPerson), floorSeconds, cores);
        std::printf("  volume, masks made  %.4f s = %.3f F\n", volumeFirstSeconds, volumeFirstSeconds / floorSeconds);
        std::printf("  volume, masks kept  %.4f s = %.3f F\n", volumeSeconds, volumeSeconds / floorSeconds);
        std::printf("  fabric  %.4f s = %.3f F\n", fabricSeconds, fabricSeconds / floorSeconds);
        std::printf("  backdrop  %.4f s = %.3f F\n", backdropSeconds, backdropSeconds / floorSeconds);
    }
    removePortrait();
    return 0;
}
