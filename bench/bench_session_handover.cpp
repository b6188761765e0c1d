// A later start that carries a session URL to the running instance: from exec until it has
// handed the URL over and ended, against a `version` run of the same executable measured in the
// same run. Budget: at most 1.5 times the version run (the hand-over adds a lock attempt and
// one local socket round trip, nothing of the application's start).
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
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchMain.h"
#include "SpawnQuiet.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const executable = ZR_APP_EXECUTABLE;
const std::string sessionURL = "zorvika-retouch://session/0F8E2A44-1B7C-4D2E-9A55-7C3B1E9D0A12";
double bestVersion = std::numeric_limits<double>::infinity();
double bestHandover = std::numeric_limits<double>::infinity();

pid_t spawn(std::vector<std::string> arguments) { return zr::bench::spawnQuiet(executable, std::move(arguments)); }

// One run to its end; its seconds, or a negative number when it failed.
double timedRun(const std::vector<std::string>& arguments) {
    const auto start = Clock::now();
    const pid_t pid = spawn(arguments);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void versionRun(benchmark::State& state) {
    for (auto _ : state) {
        const double seconds = timedRun({"version"});
        if (seconds < 0) return state.SkipWithError("cannot run the executable");
        state.SetIterationTime(seconds);
        bestVersion = std::min(bestVersion, seconds);
    }
}

void handOverSessionURL(benchmark::State& state) {
    for (auto _ : state) {
        const double seconds = timedRun({sessionURL});
        if (seconds < 0) return state.SkipWithError("the hand-over failed");
        state.SetIterationTime(seconds);
        bestHandover = std::min(bestHandover, seconds);
    }
}

// Alternating, so both see the same machine.
BENCHMARK(versionRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(2);
BENCHMARK(handOverSessionURL)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(2);

}  // namespace

int main(int argc, char** argv) {
    // A home of its own: the instance and its files never meet the user's.
    std::string pattern = (fs::temp_directory_path() / "zr-bench-handover-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path home = pattern;
    const fs::path runtimeFolder = home / "run";
    fs::create_directories(runtimeFolder);
    setenv("HOME", home.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) unsetenv(name);
    setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
    // The application draws its window; without a display, offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    // The session each hand-over names: the instance takes it up once and brings it forward after.
    const fs::path photo = home / "portrait.jpg";
    std::ofstream(photo) << "jpeg";
    const fs::path session = home / ".local/share/Zorvika Davurod AI/Sessions/0F8E2A44-1B7C-4D2E-9A55-7C3B1E9D0A12";
    fs::create_directories(session);
    std::ofstream(session / "request.json")
        << "{\"id\":\"0F8E2A44-1B7C-4D2E-9A55-7C3B1E9D0A12\",\"input\":\"" << photo.string() << "\",\"output\":\""
        << (home / "edited.jpg").string() << "\",\"createdAt\":1797000000}";

    // Started only when the cases run: a listing must not leave an instance holding the bridge's port.
    pid_t instance = -1;
    const fs::path pidFile = runtimeFolder / "zorvika-davurod.pid";
    const int cores = zr::bench::runBenchmarks(argc, argv, [&] {
        instance = spawn({});
        const auto started = Clock::now();
        struct stat info;
        while (instance > 0 && ::stat(pidFile.c_str(), &info) != 0 &&
               Clock::now() - started < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    if (bestVersion < std::numeric_limits<double>::infinity() &&
        bestHandover < std::numeric_limits<double>::infinity()) {
        const double ratio = bestHandover / bestVersion;
        std::printf(
            "session URL handed over in %.1f ms, version run %.1f ms: %.2f of the version run (budget at most "
            "1.50) %s\n",
            bestHandover * 1e3, bestVersion * 1e3, ratio, ratio <= 1.5 ? "ok" : "MISSED");
    }
    if (instance > 0) {
        ::kill(instance, SIGTERM);
        waitpid(instance, nullptr, 0);
    }
    fs::remove_all(home);
    return cores < 0 ? 1 : 0;
}
