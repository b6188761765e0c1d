// Automatic settings of the 6000 × 4000 portrait, against the floor F measured in the same run.
// On the photograph's own analysis (what a photograph smaller than twice the first look gets):
// the cold measurement build on a new builder, the measurement's own reads with the derivation,
// and the export's build of the derived settings on the builder the measurement left (only the
// stages whose keys changed are rebuilt). On the first look's grid (what this portrait gets):
// the whole run through its session (decoded again reduced, analysed, built and read), and the
// first look's own run on its 1600-px session.
// Budgets: the two builds together within 4 F on 8 cores, 10 F on 2 (the correction-build row);
// the reads and the derivation within 0.5 F on 8 cores, 1.5 F on 2.
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "AnalysedPortrait.h"
#include "Floor.h"
#include "FloorPortrait.h"
#include "analysis/FaceDetection.h"
#include "analysis/PhotoAnalysis.h"
#include "auto/AutoSettings.h"
#include "corrections/CorrectionBuilder.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "looks/LookLibrary.h"
#include "session/DavurodSession.h"
#include "session/FirstLook.h"
#include "support/TestKernelSource.h"

namespace {

using namespace zr::bench;
using zr::corrections::CorrectionBuilder;
using zr::settings::DavurodSettings;

std::shared_ptr<zr::engine::DavurodEngine> engine;
zr::analysis::PhotoAnalysis analysis;
double floorSeconds = 0, coldSeconds = 0, readSeconds = 0, exportSeconds = 0, gridSeconds = 0, firstLookSeconds = 0;

DavurodSettings measurementSettings() {
    DavurodSettings s = DavurodSettings::defaults();
    s.heal.keepFreckles = true;
    return s;
}

double secondsOf(const auto& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ColdMeasurementBuild(benchmark::State& state) {
    coldSeconds = timeIterations(state, [&] {
        CorrectionBuilder builder(engine, analysis);
        benchmark::DoNotOptimize(builder.build(measurementSettings(), true));
    });
}

void BM_MeasurementReadsAndDerivation(benchmark::State& state) {
    CorrectionBuilder builder(engine, analysis);
    const auto corrections = builder.build(measurementSettings(), true);
    readSeconds = timeIterations(state, [&] {
        const auto metrics = zr::analysis::measureCorrections(corrections, analysis, *engine);
        benchmark::DoNotOptimize(zr::analysis::automaticSettings(metrics, DavurodSettings::defaults()));
    });
}

void BM_ExportRebuild(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CorrectionBuilder builder(engine, analysis);
        const auto corrections = builder.build(measurementSettings(), true);
        const DavurodSettings chosen = zr::analysis::automaticSettings(
            zr::analysis::measureCorrections(corrections, analysis, *engine), DavurodSettings::defaults());
        state.ResumeTiming();
        total += secondsOf([&] { benchmark::DoNotOptimize(builder.build(chosen, false)); });
    }
    exportSeconds = total / double(state.iterations());
}

// The photograph's session asked for its settings, as `process` and the editor's full-size open ask.
void BM_SessionOnTheFirstLooksGrid(benchmark::State& state) {
    zr::session::DavurodSession session(zr::engine::LoadedImage::load(portrait()), engine,
                                        zr::looks::LookLibrary::shared());
    gridSeconds = timeIterations(state, [&] { benchmark::DoNotOptimize(session.autoSettings()); });
}

// The first look's session (the portrait decoded reduced and analysed outside the timing),
// measured on itself.
void BM_FirstLookSession(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int side = zr::session::kFirstLookLongSide;
        zr::session::DavurodSession session(
            zr::session::reducedSource(
                zr::engine::LoadedImage::loadReduced(portrait(), zr::session::firstLookDecodeSide(side)), side,
                *engine),
            engine, zr::looks::LookLibrary::shared());
        session.state().builder->setSmallImages(true);
        state.ResumeTiming();
        total += secondsOf([&] { benchmark::DoNotOptimize(session.autoSettings()); });
    }
    firstLookSeconds = total / double(state.iterations());
}

BENCHMARK(BM_ColdMeasurementBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_MeasurementReadsAndDerivation)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ExportRebuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_SessionOnTheFirstLooksGrid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FirstLookSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    const int cores = zr::bench::runBenchmarks(argc, argv, [] { analysePortrait(engine, analysis); });
    if (cores < 0) return 1;
    floorSeconds = sharedFloor().seconds;
    if (floorSeconds > 0) {
        std::printf("automatic settings, %d x %d portrait (work %.0f x %.0f, %zu faces; F = %.3f s; %d cores):\n",
                    kPortraitWidth, kPortraitHeight, analysis.workSize.width, analysis.workSize.height,
                    analysis.faces.size(), floorSeconds, cores);
        std::printf("  cold measurement build  %.3f s = %.2f F\n", coldSeconds, coldSeconds / floorSeconds);
        std::printf("  measurement reads and derivation  %.4f s = %.3f F\n", readSeconds, readSeconds / floorSeconds);
        std::printf("  export's rebuild after the measurement  %.3f s = %.2f F\n", exportSeconds,
                    exportSeconds / floorSeconds);
        std::printf("  both builds  %.3f s = %.2f F\n", coldSeconds + exportSeconds,
                    (coldSeconds + exportSeconds) / floorSeconds);
        std::printf(
            "  on the first look's grid, through the session (decode, analysis, build, reads)  %.3f s = %.2f F\n",
            gridSeconds, gridSeconds / floorSeconds);
        std::printf("  the first look's own (its %d-px session: build and reads)  %.3f s = %.2f F\n",
                    zr::session::kFirstLookLongSide, firstLookSeconds, firstLookSeconds / floorSeconds);
    }
    removePortrait();
    return 0;
}
