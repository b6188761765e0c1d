// The heal stage on the 6000 × 4000 portrait against the floor F measured in the same run: a cold
// stage (weights, bases, levels and field made, as the first build of a photograph does) and a
// stage on kept bases (sensitivity moved), each split into its sub-stages (detect, field,
// readback, plan, fill, map) as the stage's own timing lines report them. The heal stage is the
// largest share of the correction-build row of the budgets (4 F on 8 cores, 10 F on 2 for every
// build of a run). The analysis and the photograph are made before the timing.
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "AnalysedPortrait.h"
#include "Floor.h"
#include "FloorPortrait.h"
#include "analysis/FaceDetection.h"
#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "platform/SystemLog.h"
#include "support/TestKernelSource.h"

namespace {

using namespace zr::bench;

std::shared_ptr<zr::engine::DavurodEngine> engine;
zr::analysis::PhotoAnalysis analysis;
double floorSeconds = 0;

struct Split {
    double seconds = 0;
    std::map<std::string, double> stageMs;  // summed over the runs
    int runs = 0;
};
Split cold, warm;

// Runs the stage with its timing lines on and adds them up; the lines go to a temporary file
// in place of standard output while it runs.
void runCounted(zr::corrections::CorrectionBuilder& builder, const zr::settings::HealSettings& heal, Split& split) {
    std::fflush(stdout);
    FILE* sink = std::tmpfile();
    const int saved = dup(fileno(stdout));
    dup2(fileno(sink), fileno(stdout));
    const auto previous = zr::platform::overrideDiagnostics(true);
    const auto result = builder.buildHeal(heal, "bench", true);
    benchmark::DoNotOptimize(engine->materialize(result.delta, zr::imaging::PixelFormat::RGBA16F, true));
    zr::platform::overrideDiagnostics(previous);
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    std::rewind(sink);
    char line[512];
    while (std::fgets(line, sizeof line, sink)) {
        char name[64];
        double ms = 0;
        if (std::sscanf(line, "  heal.%63s %lf ms", name, &ms) == 2) split.stageMs[name] += ms;
    }
    std::fclose(sink);
    ++split.runs;
}

void BM_HealStageCold(benchmark::State& state) {
    cold = {};
    cold.seconds = timeIterations(state, [&] {
        zr::corrections::CorrectionBuilder builder(engine, analysis);
        runCounted(builder, zr::settings::HealSettings{}, cold);
    });
}

void BM_HealStageOnKeptBases(benchmark::State& state) {
    zr::corrections::CorrectionBuilder builder(engine, analysis);
    zr::settings::HealSettings heal;
    Split first;
    runCounted(builder, heal, first);
    warm = {};
    warm.seconds = timeIterations(state, [&] {
        heal.sensitivity = heal.sensitivity == 0.55 ? 0.6 : 0.55;
        runCounted(builder, heal, warm);
    });
}

BENCHMARK(BM_HealStageCold)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_HealStageOnKeptBases)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void report(const char* name, const Split& split) {
    if (split.runs == 0 || floorSeconds <= 0) return;
    std::ostringstream parts;
    for (const char* stage : {"detect", "field", "readback", "plan", "even", "fill", "map"}) {
        const auto found = split.stageMs.find(stage);
        if (found == split.stageMs.end()) continue;
        const double seconds = found->second / split.runs / 1000;
        char text[96];
        std::snprintf(text, sizeof text, " heal.%s %.3f s = %.2f F;", stage, seconds, seconds / floorSeconds);
        parts << text;
    }
    std::printf("heal stage %s: %.3f s = %.2f F;%s\n", name, split.seconds, split.seconds / floorSeconds,
                parts.str().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int cores = zr::bench::runBenchmarks(argc, argv, [] { analysePortrait(engine, analysis); });
    if (cores < 0) return 1;
    floorSeconds = sharedFloor().seconds;
    std::printf(
        "%d x %d portrait (work %.0f x %.0f, face scale %.0f), F = %.3f s; the correction-build row is 4 F "
        "on 8 cores, 10 F on 2; %d cores\n",
        kPortraitWidth, kPortraitHeight, analysis.workSize.width, analysis.workSize.height, analysis.faceScale,
        floorSeconds, cores);
    report("cold", cold);
    report("on kept bases", warm);
    removePortrait();
    return 0;
}
