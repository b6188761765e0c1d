// The skin-tone stage on the 6000 × 4000 portrait, against the floor F measured in the same
// run: a first build on a new builder (the field with every cached ingredient: weights, the
// regions image, the shield and the reference grid), a field rebuilt when an earlier stage's
// change gives the stage a new input (only the estimates that follow the image), and a slider
// change that reuses the field (the tone kernel alone). The delta is fixed into a texture as
// the builder does. Budget: every correction build of a run within 4 F on 8 cores, 10 F on 2;
// this stage's share is printed against F.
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
#include "corrections/stages/ToneCaches.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "support/TestKernelSource.h"

namespace {

using namespace zr::bench;
using zr::corrections::CorrectionBuilder;
using zr::imaging::PixelFormat;

std::shared_ptr<zr::engine::DavurodEngine> engine;
zr::analysis::PhotoAnalysis analysis;
double floorSeconds = 0, firstSeconds = 0, rebuildSeconds = 0, sliderSeconds = 0;

zr::settings::SkinToneSettings toneSettings() {
    zr::settings::SkinToneSettings s;
    s.amount = 1;
    return s;
}

void BM_ToneFirstBuild(benchmark::State& state) {
    firstSeconds = timeIterations(state, [&] {
        CorrectionBuilder builder(engine, analysis);
        const auto delta = builder.buildSkinTone(analysis.lab, toneSettings(), false);
        benchmark::DoNotOptimize(engine->materialize(*delta, PixelFormat::RGBA16F, true));
    });
}

void BM_ToneFieldRebuilt(benchmark::State& state) {
    CorrectionBuilder builder(engine, analysis);
    builder.buildSkinTone(analysis.lab, toneSettings(), false);
    rebuildSeconds = timeIterations(state, [&] {
        // As a changed earlier stage does: the field goes, the cached ingredients stay.
        builder.toneCaches().field.reset();
        const auto delta = builder.buildSkinTone(analysis.lab, toneSettings(), false);
        benchmark::DoNotOptimize(engine->materialize(*delta, PixelFormat::RGBA16F, true));
    });
}

void BM_ToneSliderChange(benchmark::State& state) {
    CorrectionBuilder builder(engine, analysis);
    auto s = toneSettings();
    builder.buildSkinTone(analysis.lab, s, false);
    int round = 0;
    sliderSeconds = timeIterations(state, [&] {
        s.warmth = (++round % 2) ? 0.3 : -0.3;
        const auto delta = builder.buildSkinTone(analysis.lab, s, false);
        benchmark::DoNotOptimize(engine->materialize(*delta, PixelFormat::RGBA16F, true));
    });
}

BENCHMARK(BM_ToneFirstBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ToneFieldRebuilt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ToneSliderChange)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    const int cores = zr::bench::runBenchmarks(argc, argv, [] { analysePortrait(engine, analysis); });
    if (cores < 0) return 1;
    floorSeconds = sharedFloor().seconds;
    if (floorSeconds > 0) {
        std::printf("skin tone, %d x %d portrait (work %.0f x %.0f, %zu faces; F = %.3f s; %d cores):\n",
                    kPortraitWidth, kPortraitHeight, analysis.workSize.width, analysis.workSize.height,
                    analysis.faces.size(), floorSeconds, cores);
        std::printf("  first build (field, caches, delta)  %.4f s = %.3f F\n", firstSeconds,
                    firstSeconds / floorSeconds);
        std::printf("  field rebuilt for a new input  %.4f s = %.3f F\n", rebuildSeconds,
                    rebuildSeconds / floorSeconds);
        std::printf("  slider change (delta only)  %.4f s = %.3f F\n", sliderSeconds, sliderSeconds / floorSeconds);
    }
    removePortrait();
    return 0;
}
