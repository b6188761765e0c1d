// The application's start: from exec to its PID file (it runs its event loop by then), against
// a `version` run of the same executable measured in the same run. Budget: at most twice the
// version run, so nothing heavy happens before the event loop.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchMain.h"
#include "Floor.h"
#include "SpawnQuiet.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const executable = ZR_APP_EXECUTABLE;
fs::path runtimeFolder;
double bestVersion = std::numeric_limits<double>::infinity();
double bestStart = std::numeric_limits<double>::infinity();

pid_t spawn(std::vector<std::string> arguments) { return zr::bench::spawnQuiet(executable, std::move(arguments)); }

void versionRun(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        const pid_t pid = spawn({"version"});
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return state.SkipWithError("cannot run the executable");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        bestVersion = std::min(bestVersion, seconds);
    }
}

void startToPidFile(benchmark::State& state) {
    const fs::path pidFile = runtimeFolder / "zorvika-davurod.pid";
    for (auto _ : state) {
        fs::remove(pidFile);
        const auto start = Clock::now();
        const pid_t pid = spawn({});
        if (pid < 0) return state.SkipWithError("cannot start the executable");
        struct stat info;
        while (::stat(pidFile.c_str(), &info) != 0) {
            if (Clock::now() - start > std::chrono::seconds(60)) {
                ::kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                return state.SkipWithError("no PID file within 60 s");
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        bestStart = std::min(bestStart, seconds);
        ::kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

// Alternating, so both see the same machine.
BENCHMARK(versionRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(2);
BENCHMARK(startToPidFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(2);

}  // namespace

int main(int argc, char** argv) {
    // A home of its own: the instance and its files never meet the user's.
    std::string pattern = (fs::temp_directory_path() / "zr-bench-start-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path home = pattern;
    runtimeFolder = home / "run";
    fs::create_directories(runtimeFolder);
    setenv("HOME", home.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) unsetenv(name);
    setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
    // The application draws its window; without a display, offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    const int cores = zr::bench::runBenchmarks(argc, argv);
    if (bestVersion < std::numeric_limits<double>::infinity() && bestStart < std::numeric_limits<double>::infinity()) {
        const double ratio = bestStart / bestVersion;
        std::printf(
            "start to PID file %.1f ms, version run %.1f ms: %.2f of the version run (budget at most 2.00) %s\n",
            bestStart * 1e3, bestVersion * 1e3, ratio, ratio <= 2.0 ? "ok" : "MISSED");
        // The window is shown in the same turn of the event loop that writes the PID file; its
        // first paint follows in the next turns.
        const double floor = zr::bench::sharedFloor().seconds;
        std::printf("start to PID file and shown window: %.2f F (F = %.1f ms; budget at most 2 F) %s\n",
                    bestStart / floor, floor * 1e3, bestStart <= 2 * floor ? "ok" : "MISSED");
    }
    fs::remove_all(home);
    return cores < 0 ? 1 : 0;
}
