// The photo analysis of the 6000 × 4000 portrait, faces and person matte included, against
// the floor F measured in the same run (libjpeg-turbo's decode and re-encode at quality 95 of
// the same portrait). Budget: 2 F on 8 cores, 5 F on 2 (`taskset -c 0,1`). The face models
// load before the timing (their start-up has a row of its own), and so does the photograph. The kernels are the
// program's bodies, test doubles where none exists yet.
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "Floor.h"
#include "FloorPortrait.h"
#include "analysis/FaceDetection.h"
#include "analysis/PhotoAnalysis.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "support/TestKernelSource.h"

namespace {

using namespace zr::bench;

std::shared_ptr<zr::engine::DavurodEngine> engine;
std::unique_ptr<zr::engine::LoadedImage> loaded;
zr::analysis::PhotoAnalysis lastAnalysis;
double floorSeconds = 0;
double analysisSeconds = 0;

void BM_PhotoAnalysis(benchmark::State& state) {
    analysisSeconds = timeIterations(state, [&] {
        lastAnalysis = zr::analysis::PhotoAnalysis::init(*loaded, *engine, 1);
        benchmark::DoNotOptimize(&lastAnalysis);
    });
    state.counters["faces"] = double(lastAnalysis.faces.size());
    state.counters["workMP"] = lastAnalysis.workSize.width * lastAnalysis.workSize.height / 1e6;
}

BENCHMARK(BM_PhotoAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

}  // namespace

int main(int argc, char** argv) {
    const int cores = zr::bench::runBenchmarks(argc, argv, [] {
        engine = std::make_shared<zr::engine::DavurodEngine>(
            zr::engine::test::makeTestKernelSource({}, zr::engine::test::builtInBodies()));
        loaded = std::make_unique<zr::engine::LoadedImage>(zr::engine::LoadedImage::load(portrait()));
        // The face models load once, outside the timing.
        zr::analysis::prepareFaceDetection();
        lastAnalysis = zr::analysis::PhotoAnalysis::init(*loaded, *engine, 1);
    });
    if (cores < 0) return 1;
    floorSeconds = sharedFloor().seconds;
    if (floorSeconds > 0 && analysisSeconds > 0) {
        std::printf(
            "photo analysis, %d x %d portrait (work %.0f x %.0f, %zu faces): %.3f s = %.2f F "
            "(F = %.3f s; budget 2 F on 8 cores, 5 F on 2; %d cores)\n",
            kPortraitWidth, kPortraitHeight, lastAnalysis.workSize.width, lastAnalysis.workSize.height,
            lastAnalysis.faces.size(), analysisSeconds, analysisSeconds / floorSeconds, floorSeconds, cores);
    }
    removePortrait();
    return 0;
}
