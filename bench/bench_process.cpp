// The steps of `process` on the 6000 × 4000 grained portrait, run in-process in the order the
// command runs them, each printed as a ratio to the floor F measured in the same run (Floor.h:
// djpeg then cjpeg -quality 95 of the same JPEG, beside libjpeg-turbo's calls), against the rows
// of the budgets: load 2.5 F, start-up not hidden by the load 0.5 F, analysis 2 F, correction
// builds 4 F, automatic settings 0.5 F, compose with look and export 2.5 F, end to end 11 F (8
// cores; 3, 1.5, 5, 10, 1.5, 5.5 and 24 F on 2); then the three one-stage rebuilds an editor makes
// on a slider release (skin tone warmth, dodge and burn amount, a heal spot added off skin, then
// one on the cheek), 1 F each on 8 cores.
// bench/process_end_to_end.sh times the executable itself, a process per photo.
#include "BenchMain.h"
#include "BestOfRuns.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "Floor.h"
#include "FloorPortrait.h"
#include "analysis/FaceDetection.h"
#include "analysis/FaceFrame.h"
#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "looks/LookLibrary.h"
#include "platform/imaging/PixelMemory.h"
#include "session/DavurodSession.h"
#include "support/TestKernelSource.h"

namespace {

using namespace zr::bench;
using Clock = std::chrono::steady_clock;

std::shared_ptr<zr::engine::DavurodEngine> engine;
double floorSeconds = 0;

struct Step {
    const char* name;
    double budget8, budget2;
    double seconds = 0;
};
Step load{"load into the working space", 2.5, 3};
Step analysis{"analysis, faces and person matte", 2, 5};
Step builds{"correction builds (the export's; the measurement's is below)", 4, 10};
Step automatic{"automatic settings on the first look's grid, build included", 0.5, 1.5};
Step exporting{"compose, look, export rendering, encoding and writing", 2.5, 5.5};
Step endToEnd{"end to end in one process (models already loaded)", 11, 24};
// What the editor does on every slider release, after the export's build: one stage rebuilt.
// Budgeted on 8 cores only.
Step warmthRebuild{"one-stage rebuild: skin tone warmth changed", 1, 0};
Step dodgeRebuild{"one-stage rebuild: dodge and burn amount changed", 1, 0};
Step spotRebuild{"one-stage rebuild: a heal spot added", 1, 0};
// A dab on the cheek, where the stages after healing act: the row above's spot lies off skin.
Step cheekSpotRebuild{"one-stage rebuild: a heal spot added on the cheek", 1, 0};

// With ZR_PERF the engine logs its passes on standard error: a mark there brackets a step.
// With ZR_PERF_CONTROL naming the control FIFO of `perf record --control fifo:<path> -D -1`,
// the profile is switched on for the spot rebuild alone (call graphs of the whole run are too
// big), or for the step ZR_PERF_STEP names ("export build", "warmth rebuild", ...).
void markPasses(const char* what) {
    static const bool perf = std::getenv("ZR_PERF") != nullptr;
    if (perf)
        std::fprintf(stderr, "MARK %s at %.6f s\n", what,
                     std::chrono::duration<double>(Clock::now().time_since_epoch()).count());
    const char* step = std::getenv("ZR_PERF_STEP");
    if (!std::string_view(what).starts_with(step ? step : "spot rebuild")) return;
    if (const char* control = std::getenv("ZR_PERF_CONTROL")) {
        if (std::FILE* fifo = std::fopen(control, "w")) {
            std::fputs(std::string_view(what).ends_with("begins") ? "enable\n" : "disable\n", fifo);
            std::fclose(fifo);
        }
    }
}

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Memory a step faults in: the process's minor page faults (a huge page counts once) and the
// pixel buffers mapped afresh rather than taken from the pool. Figures of the last run.
// With the processor time the step took on every core (user and system), which a loaded
// machine inflates less than the wall clock.
struct Faults {
    long minor = 0;
    double freshMB = 0;
    double cpuSeconds = 0;
};
struct FaultMark {
    long minor;
    std::size_t fresh;
    double cpu;
};
FaultMark faultMark() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {usage.ru_minflt, zr::imaging::freshPixelBytes(), seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}
Faults faultsSince(const FaultMark& mark) {
    const FaultMark now = faultMark();
    return {now.minor - mark.minor, double(now.fresh - mark.fresh) / 1e6, now.cpu - mark.cpu};
}
Faults measurementFaults, exportBuildFaults, exportFaults, warmthFaults, dodgeFaults, spotFaults, cheekSpotFaults;

// A small heal spot on the widest face's cheek, beside and below its centre (image fractions,
// y up); the photo's centre when no face is found.
zr::settings::HealSpot cheekSpot(const zr::analysis::PhotoAnalysis& analysis) {
    const double w = analysis.workSize.width, h = analysis.workSize.height;
    const auto faces = zr::analysis::faceEllipses(analysis.workFaces);
    if (faces.empty() || !(w > 0) || !(h > 0)) return {0.5, 0.5, 0.003, false, std::nullopt};
    const auto& face = faces.front();
    const double c = std::cos(face.angle), s = std::sin(face.angle);
    // 0.4 of the width across, 0.3 of the height down from the centre.
    const double across = 0.4 * face.rx, down = -0.3 * face.ry;
    const double x = face.center.x + across * c - down * s, y = face.center.y + across * s + down * c;
    return {x / w, y / h, 0.003, false, std::nullopt};
}

// One run of the command's steps, timed step by step; each figure is the best of the runs.
void BM_ProcessSteps(benchmark::State& state) {
    const std::filesystem::path target = std::filesystem::temp_directory_path() / "zr-bench-process.jpg";
    auto best = [](Step& step, double value) {
        step.seconds = step.seconds > 0 ? std::min(step.seconds, value) : value;
    };
    for (auto _ : state) {
        const auto started = Clock::now();
        auto t = Clock::now();
        zr::engine::LoadedImage loaded = zr::engine::LoadedImage::load(portrait());
        best(load, seconds(t));

        t = Clock::now();
        auto session =
            std::make_shared<zr::session::DavurodSession>(std::move(loaded), engine, zr::looks::LookLibrary::shared());
        best(analysis, seconds(t));

        // Automatic settings, measured on the first look's grid: the portrait decoded again
        // reduced, analysed there, its measurement build, then the reads and the derivation.
        const auto current = session->state();
        t = Clock::now();
        markPasses("measurement build begins");
        FaultMark mark = faultMark();
        zr::settings::DavurodSettings settings = session->autoSettings();
        best(automatic, seconds(t));
        measurementFaults = faultsSince(mark);
        markPasses("measurement build ends");

        t = Clock::now();
        markPasses("export build begins");
        mark = faultMark();
        session->buildCorrections(settings, false);
        best(builds, seconds(t));
        exportBuildFaults = faultsSince(mark);
        markPasses("export build ends");

        t = Clock::now();
        markPasses("export rendering begins");
        mark = faultMark();
        session->exportTo(settings, target, {});
        best(exporting, seconds(t));
        exportFaults = faultsSince(mark);
        markPasses("export rendering ends");
        best(endToEnd, seconds(started));

        // Each change on top of the one before, as a person moves one slider after another.
        settings.skinTone.warmth += settings.skinTone.warmth > 0.5 ? -0.2 : 0.2;
        t = Clock::now();
        markPasses("warmth rebuild begins");
        mark = faultMark();
        session->buildCorrections(settings, false);
        best(warmthRebuild, seconds(t));
        warmthFaults = faultsSince(mark);
        markPasses("warmth rebuild ends");
        settings.dodgeBurn.amount += settings.dodgeBurn.amount > 0.5 ? -0.2 : 0.2;
        t = Clock::now();
        mark = faultMark();
        session->buildCorrections(settings, false);
        best(dodgeRebuild, seconds(t));
        dodgeFaults = faultsSince(mark);
        settings.heal.spots.push_back({0.5, 0.4, 0.004, false, std::nullopt});
        markPasses("spot rebuild begins");
        t = Clock::now();
        mark = faultMark();
        session->buildCorrections(settings, false);
        best(spotRebuild, seconds(t));
        spotFaults = faultsSince(mark);
        markPasses("spot rebuild ends");
        settings.heal.spots.push_back(cheekSpot(current.builder->analysis()));
        markPasses("cheek spot rebuild begins");
        t = Clock::now();
        mark = faultMark();
        session->buildCorrections(settings, false);
        best(cheekSpotRebuild, seconds(t));
        cheekSpotFaults = faultsSince(mark);
        markPasses("cheek spot rebuild ends");
        std::filesystem::remove(target);
        engine->clearCaches();
    }
}

BENCHMARK(BM_ProcessSteps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // The end-to-end script asks for the portrait alone.
    if (argc == 3 && std::string_view(argv[1]) == "--make-portrait") {
        std::filesystem::copy_file(portrait(), argv[2], std::filesystem::copy_options::overwrite_existing);
        removePortrait();
        return 0;
    }
    // For the scripts beside this program, so that every ratio they print has the same floor as
    // this program's: F of a given JPEG (then the programs' and the library's figures it is
    // taken from), and the parallel memcpy rate the pass list compares with.
    if (argc == 3 && std::string_view(argv[1]) == "--floor") {
        const Floor floor = measureFloor(argv[2]);
        std::printf("%.4f %.4f %.4f\n", floor.seconds, floor.programs, floor.library);
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--memcpy-rate") {
        std::printf("%.4e\n", parallelMemcpyRate(std::size_t(512) << 20));
        return 0;
    }
    const int cores = zr::bench::runBenchmarks(argc, argv, [] {
        engine = std::make_shared<zr::engine::DavurodEngine>(
            zr::engine::test::makeTestKernelSource({}, zr::engine::test::builtInBodies()));
        // The face models load once, before the timing; their start-up is a new process's.
        zr::analysis::prepareFaceDetection();
        zr::analysis::PhotoAnalysis::init(zr::engine::LoadedImage::load(portrait()), *engine, 1);
    });
    if (cores < 0) return 1;
    floorSeconds = sharedFloor().seconds;
    if (floorSeconds > 0 && endToEnd.seconds > 0) {
        std::printf("process steps, %d x %d portrait, %d cores, F = %.3f s:\n", kPortraitWidth, kPortraitHeight, cores,
                    floorSeconds);
        for (const Step* step : {&load, &analysis, &builds, &automatic, &exporting, &endToEnd}) {
            std::printf("  %-58s %7.3f s = %5.2f F (budget %.1f F on 8 cores, %.1f F on 2)\n", step->name,
                        step->seconds, step->seconds / floorSeconds, step->budget8, step->budget2);
        }
        for (const Step* step : {&warmthRebuild, &dodgeRebuild, &spotRebuild, &cheekSpotRebuild}) {
            std::printf("  %-58s %7.3f s = %5.2f F (budget %.1f F on 8 cores)\n", step->name, step->seconds,
                        step->seconds / floorSeconds, step->budget8);
        }
        std::printf("memory faulted in (last run): minor page faults, pixel buffers mapped afresh, processor time\n");
        const std::pair<const char*, const Faults*> faulted[] = {
            {"automatic settings on the first look's grid", &measurementFaults},
            {"the export's build (the first at full size)", &exportBuildFaults},
            {"export rendering", &exportFaults},
            {"rebuild: skin tone warmth", &warmthFaults},
            {"rebuild: dodge and burn amount", &dodgeFaults},
            {"rebuild: a heal spot added", &spotFaults},
            {"rebuild: a heal spot added on the cheek", &cheekSpotFaults}};
        for (const auto& [name, f] : faulted)
            std::printf("  %-58s %8ld faults %8.1f MB fresh %7.3f s CPU\n", name, f->minor, f->freshMB, f->cpuSeconds);
        std::printf("  start-up not hidden by the load: measured by bench/process_end_to_end.sh (a new process)\n");
    }
    removePortrait();
    return 0;
}
