// The lesion field of the 6000 × 4000 portrait against the floor F measured in the same run:
// a cold field (basis and field, as the first build of a photograph makes it) and a field on a
// kept basis (sensitivity or redness moved). The field is part of the correction-build row of
// the budgets (4 F on 8 cores, 10 F on 2 for every build of a run); its share is printed. The
// analysis and the photograph are made before the timing. Heal weight and low-pass are the
// analysis's skin channel and its Lab blurred by the texture sigma. With ZR_BENCH_GRID_TOLERANCE
// set, the whole correction build with reduced grids is compared with the same at working size
// (colour difference over skin, heal decisions) after the timing.
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "AnalysedPortrait.h"
#include "Floor.h"
#include "FloorPortrait.h"
#include "analysis/FaceDetection.h"
#include "analysis/PhotoAnalysis.h"
#include "corrections/heal/LesionFieldBuilder.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "platform/imaging/Filters.h"
#include "support/ReducedGrids.h"
#include "support/TestKernelSource.h"

namespace {

using namespace zr::bench;

std::shared_ptr<zr::engine::DavurodEngine> engine;
zr::analysis::PhotoAnalysis analysis;
zr::imaging::Image lowpass;
double floorSeconds = 0, coldSeconds = 0, warmSeconds = 0, fullGridSeconds = 0;

// Waits for every pixel of the field, as the heal stage's read-back does.
void finish(const zr::corrections::LesionField& field) {
    benchmark::DoNotOptimize(engine->materialize(field.probability, zr::imaging::PixelFormat::RGBA16F, true));
}

void BM_LesionFieldCold(benchmark::State& state) {
    coldSeconds = timeIterations(state, [&] {
        zr::corrections::LesionFieldBuilder builder(*engine, analysis, {});
        finish(builder.lesionField(zr::settings::HealSettings{}, analysis.maps, lowpass));
    });
}

// The same field with every scale at working size, the reference the reduced grids are held to.
void BM_LesionFieldColdAtWorkingSize(benchmark::State& state) {
    fullGridSeconds = timeIterations(state, [&] {
        zr::corrections::LesionFieldBuilder builder(*engine, analysis, {}, false);
        finish(builder.lesionField(zr::settings::HealSettings{}, analysis.maps, lowpass));
    });
}

void BM_LesionFieldOnKeptBasis(benchmark::State& state) {
    zr::corrections::LesionFieldBuilder builder(*engine, analysis, {});
    zr::settings::HealSettings heal;
    builder.lesionField(heal, analysis.maps, lowpass);
    warmSeconds = timeIterations(state, [&] {
        heal.sensitivity = heal.sensitivity == 0.55 ? 0.6 : 0.55;
        finish(builder.lesionField(heal, analysis.maps, lowpass));
    });
}

BENCHMARK(BM_LesionFieldCold)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_LesionFieldColdAtWorkingSize)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_LesionFieldOnKeptBasis)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    const int cores = zr::bench::runBenchmarks(argc, argv, [] {
        analysePortrait(engine, analysis);
        const zr::imaging::Rect W(0, 0, analysis.workSize.width, analysis.workSize.height);
        lowpass = engine->materialize(
            zr::imaging::gaussianBlur(analysis.lab.clampedToExtent(), analysis.textureSigma).cropped(W),
            zr::imaging::PixelFormat::RGBA16F, true);
    });
    if (cores < 0) return 1;
    floorSeconds = sharedFloor().seconds;
    if (floorSeconds > 0 && coldSeconds > 0) {
        std::printf(
            "lesion field, %d x %d portrait (work %.0f x %.0f, face scale %.0f): cold %.3f s = %.2f F, "
            "on a kept basis %.3f s = %.2f F (F = %.3f s; the correction-build row is 4 F on 8 cores, "
            "10 F on 2; %d cores)\n",
            kPortraitWidth, kPortraitHeight, analysis.workSize.width, analysis.workSize.height, analysis.faceScale,
            coldSeconds, coldSeconds / floorSeconds, warmSeconds, warmSeconds / floorSeconds, floorSeconds, cores);
    }
    if (floorSeconds > 0 && fullGridSeconds > 0)
        std::printf("lesion field cold with every scale at working size %.3f s = %.2f F\n", fullGridSeconds,
                    fullGridSeconds / floorSeconds);
    if (std::getenv("ZR_BENCH_GRID_TOLERANCE")) {
        // The whole correction build, reduced grids against working size, composed at working size.
        const auto loaded = zr::engine::LoadedImage::load(portrait());
        const auto c = zr::testing_support::compareReducedGrids(engine, loaded.image, analysis,
                                                                zr::settings::DavurodSettings::defaults());
        std::printf(
            "reduced grids against working size: %zu skin pixels, mean dE %.4f, 99.9%% %.4f, %zu decisions %s\n",
            c.skinPixels, c.meanDeltaE, c.deltaE999, c.decisions, c.decisionsSame ? "the same" : c.difference.c_str());
    }
    removePortrait();
    return 0;
}
