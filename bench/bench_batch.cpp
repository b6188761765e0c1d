// A batch run over a folder of 6000 × 4000 portraits against the process verb on the same
// folder with the same (automatic) settings, in one run: the batch may cost at most 1.1 times
// the verb, and its peak resident memory must stay within the memory budget its plan counts
// on. Prints the core count, the plan (workers and the budget) and both times as ratios to the
// floor F measured in the same run. The batch runs first, so the peak read after it is its own.
#include "BenchMain.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "Floor.h"
#include "FloorPortrait.h"
#include "batch/BatchController.h"
#include "batch/BatchEngine.h"
#include "batch/BatchPortRelay.h"
#include "cli/ProcessRun.h"
#include "desktop/Clock.h"
#include "engine/DavurodEngine.h"
#include "platform/UserDefaults.h"
#include "session/BatchWeight.h"
#include "session/Runtime.h"
#include "session/cache/SessionCache.h"
#include "workspace/WorkspaceModel.h"

namespace {

using namespace zr;
using Clock = std::chrono::steady_clock;

// How many copies of the portrait main writes to the input folder. The batch must report this many
// completed, and the time per photograph is divided by it.
constexpr int kPhotographs = 3;

// The benchmarks leave their results here for main to print after the run. A time still at zero
// means its row did not run, for instance because a filter left it out.
double floorSeconds = 0;
double batchSeconds = 0;
double processSeconds = 0;
double batchPeakBytes = 0;
int batchWorkers = 0;
double budgetBytes = 0;

std::filesystem::path scratch() { return std::filesystem::temp_directory_path() / "zr-bench-batch"; }
std::filesystem::path inputs() { return scratch() / "in"; }

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The highest resident size the process has reached so far. Linux gives ru_maxrss in units of 1024
// bytes, so a reading of 2,000,000 becomes 2.048e9 bytes. The figure never falls when memory is
// freed.
double peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024;
}

// Waits on the main thread while still delivering Qt events, because the model and the controller
// are watched from this thread and a plain blocking wait would hold up whatever is queued to it.
template <class Condition>
void spinUntil(Condition condition) {
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending, so without this pause the loop
        // would take a core from the work being timed.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void BM_Batch(benchmark::State& state) {
    for (auto _ : state) {
        // Declared first and so destroyed last: the lanes, the cache, the model and the controller
        // below all use parts of it.
        session::Runtime runtime;
        const auto output = scratch() / "batch";
        std::filesystem::remove_all(output);
        std::filesystem::create_directories(output);
        platform::UserDefaults defaults(scratch() / "defaults.json");
        desktop::QtClock clock;
        work::WorkQueue probeQueue("net.zorvika.davurod.bench-probe", work::WorkQueue::Priority::userInitiated);
        desktop::WorkQueueLane probeLane(probeQueue);
        desktop::WorkQueueLane interactiveLane(runtime.interactiveLane());
        batch::BatchPortRelay relay;

        workspace::WorkspaceServices services;
        services.defaults = &defaults;
        services.presets = &runtime.presets();
        services.appFolder = scratch() / "app";
        services.engine = runtime.engine();
        services.sessionCache = std::make_shared<session::SessionCache>(
            session::SessionCache::Limits::recommended(runtime.engine()->physicalMemory()), nullptr,
            &runtime.memoryGate());
        services.interactiveLane = &interactiveLane;
        services.probeLane = &probeLane;
        services.clock = &clock;
        services.batch = &relay;
        services.gate = &runtime.memoryGate();
        services.registerRelief = false;
        services.isWritable = [](const std::filesystem::path&) { return true; };
        // The services are moved away here, which is why the batch gets a set of its own further
        // down.
        workspace::WorkspaceModel model(std::move(services));
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(inputs())) files.push_back(entry.path());
        model.addPhotos(files, workspace::PhotoItem::Origin::added, false);
        // The photographs must all be in the model before the batch starts, and this wait stays
        // outside the timed part.
        spinUntil([&] { return model.photos().size() == files.size(); });

        batch::DavurodBatchEngine core(runtime.engine(), "");
        batch::BatchServices batchServices;
        batchServices.defaults = &defaults;
        batchServices.clock = &clock;
        batchServices.engine = &core;
        batchServices.gate = &runtime.memoryGate();
        batch::BatchController controller(&model, batchServices);
        // The model needs the relay when it is made, and the controller needs the model, so the
        // relay can only be given its controller now.
        relay.setController(&controller);
        batch::BatchOptions options;
        options.destination = batch::BatchDestination::folder;
        options.folderPath = output.string();
        options.source = settings::BatchDavurodSource::automatic();
        controller.setOptions(options);

        // Only the span from here to the finished phase counts as the batch's time. The
        // benchmark's own row also includes the setup above.
        const auto started = Clock::now();
        controller.start();
        batchWorkers = controller.activeWorkers();
        spinUntil([&] { return controller.phase() == batch::BatchController::Phase::finished; });
        batchSeconds = seconds(started);
        batchPeakBytes = peakResidentBytes();
        const auto& device = runtime.engine()->device();
        budgetBytes = session::memoryBudget(device.recommendedMaxWorkingSetSize, runtime.engine()->physicalMemory());
        if (controller.completed() != kPhotographs) state.SkipWithError("the batch did not write every photograph");
        // The controller is destroyed before the model and the relay, so the relay must let go of
        // it first.
        relay.setController(nullptr);
    }
}

// Uses a new runtime, made before the clock starts as in the batch, so neither time includes
// making one.
void BM_ProcessVerb(benchmark::State& state) {
    for (auto _ : state) {
        session::Runtime runtime;
        const auto output = scratch() / "process";
        std::filesystem::remove_all(output);
        std::filesystem::create_directories(output);
        cli::CommandLineRequest request;
        request.verb = cli::CommandLineRequest::Verb::process;
        // The verb gets the folder itself, while the batch is handed a list of files gathered
        // before its clock starts.
        request.inputs = {inputs()};
        request.output = output;
        request.suffix = " Zorvika";
        const auto started = Clock::now();
        const int code = cli::runImages(
            request, [](const std::string&) {}, runtime);
        processSeconds = seconds(started);
        if (code != 0) state.SkipWithError("the process verb failed");
    }
}

// Benchmarks run in the order they are registered. With these two lines swapped, the verb's memory
// would count towards the batch's peak.
BENCHMARK(BM_Batch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProcessVerb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the benchmarks run, since spinUntil depends on its event handling.
    QCoreApplication application(argc, argv);
    std::filesystem::remove_all(scratch());
    std::filesystem::create_directories(inputs());
    for (int i = 0; i < kPhotographs; ++i)
        std::filesystem::copy_file(bench::portrait(), inputs() / ("portrait" + std::to_string(i) + ".jpg"));
    const int cores = bench::runBenchmarks(argc, argv);
    if (cores < 0) return 1;
    floorSeconds = bench::sharedFloor().seconds;
    // All three times are divisors or dividends below, so a run that skipped either row prints no
    // summary.
    if (floorSeconds > 0 && batchSeconds > 0 && processSeconds > 0) {
        std::printf("batch of %d %d x %d portraits, %d cores, F = %.3f s; plan: %d workers, budget %.2f GB\n",
                    kPhotographs, bench::kPortraitWidth, bench::kPortraitHeight, cores, floorSeconds, batchWorkers,
                    budgetBytes / 1e9);
        std::printf("  process verb %8.3f s = %6.2f F\n", processSeconds, processSeconds / floorSeconds);
        std::printf("  batch        %8.3f s = %6.2f F, %.2f x the verb (at most 1.1)\n", batchSeconds,
                    batchSeconds / floorSeconds, batchSeconds / processSeconds);
        // What one worker spends on a photograph: the batch's time shared by its photographs,
        // times the workers running side by side.
        const double perWorker = batchSeconds / kPhotographs * std::max(batchWorkers, 1);
        // For example, 3 photographs in 30 s with 2 workers give 30 / 3 * 2 = 20 s each. A worker
        // count of zero is taken as one.
        std::printf("  a photograph per worker %8.3f s = %6.2f F\n", perWorker, perWorker / floorSeconds);
        std::printf("  batch peak resident memory %.2f GB, %.2f of the budget (at most 1)\n", batchPeakBytes / 1e9,
                    batchPeakBytes / budgetBytes);
    }
    std::filesystem::remove_all(scratch());
    bench::removePortrait();
    return 0;
}
