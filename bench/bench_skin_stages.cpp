// The mattify, powder, and dodge-and-burn stages on the 6000 × 4000 portrait, against the floor
// F measured in the same run. Each stage runs on the analysis's working Lab image (no heal
// delta) and its delta is fixed into a texture as the builder does: mattify and powder on a
// new builder each time (skin weights made again, powder not cached), dodge and burn once with
// its band analysis made and once with the analysis kept (a slider moved).
// Budget: every correction build of a run within 4 F on 8 cores, 10 F on 2; these are shares.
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
double floorSeconds = 0, mattifySeconds = 0, powderSeconds = 0, dodgeSeconds = 0, dodgeKeptSeconds = 0;

void fix(const std::optional<zr::imaging::Image>& delta) {
    if (delta) benchmark::DoNotOptimize(engine->materialize(*delta, PixelFormat::RGBA16F, true));
}

void BM_Mattify(benchmark::State& state) {
    zr::settings::MattifySettings settings;
    settings.amount = 1;
    mattifySeconds = timeIterations(state, [&] {
        CorrectionBuilder builder(engine, analysis);
        fix(builder.buildMattify(analysis.lab, settings));
        if (builder.shine().read) builder.shine().read->wait();
    });
}

void BM_Powder(benchmark::State& state) {
    const auto clear = zr::engine::ImageOps::transparentImage(
        zr::imaging::Rect(0, 0, analysis.workSize.width, analysis.workSize.height));
    powderSeconds = timeIterations(state, [&] {
        CorrectionBuilder builder(engine, analysis);
        fix(builder.buildPowder(clear, "heal"));
    });
}

void BM_DodgeBurn(benchmark::State& state) {
    zr::settings::DodgeBurnSettings settings;
    settings.amount = 1;
    dodgeSeconds = timeIterations(state, [&] {
        CorrectionBuilder builder(engine, analysis);
        fix(builder.buildDodgeBurn(analysis.lab, settings));
    });
}

void BM_DodgeBurnAnalysisKept(benchmark::State& state) {
    zr::settings::DodgeBurnSettings settings;
    settings.amount = 1;
    CorrectionBuilder builder(engine, analysis);
    fix(builder.buildDodgeBurn(analysis.lab, settings));
    int i = 0;
    dodgeKeptSeconds = timeIterations(state, [&] {
        settings.mid = (++i % 2) ? 0.6 : 0.5;
        fix(builder.buildDodgeBurn(analysis.lab, settings));
    });
}

BENCHMARK(BM_Mattify)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Powder)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DodgeBurn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DodgeBurnAnalysisKept)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    const int cores = zr::bench::runBenchmarks(argc, argv, [] { analysePortrait(engine, analysis); });
    if (cores < 0) return 1;
    floorSeconds = sharedFloor().seconds;
    if (floorSeconds > 0) {
        std::printf("skin stages, %d x %d portrait (work %.0f x %.0f, %zu faces; F = %.3f s; %d cores):\n",
                    kPortraitWidth, kPortraitHeight, analysis.workSize.width, analysis.workSize.height,
                    analysis.faces.size(), floorSeconds, cores);
        std::printf("  mattify  %.4f s = %.3f F\n", mattifySeconds, mattifySeconds / floorSeconds);
        std::printf("  powder  %.4f s = %.3f F\n", powderSeconds, powderSeconds / floorSeconds);
        std::printf("  dodge and burn, analysis made  %.4f s = %.3f F\n", dodgeSeconds, dodgeSeconds / floorSeconds);
        std::printf("  dodge and burn, analysis kept  %.4f s = %.3f F\n", dodgeKeptSeconds,
                    dodgeKeptSeconds / floorSeconds);
    }
    removePortrait();
    return 0;
}
