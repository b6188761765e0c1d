// The application's start, measured against F of the same run: from exec to the first paint of
// the main window over an empty workspace (budget at most 2 F), and from exec with the 6000 × 4000
// bench portrait on the command line to the first paint of its first look (retouched small before
// its full-size work) and to the first paint of it retouched at full size, whole (reported). The
// started program says when it painted through its first-paint diagnostic (ZR_DIAG_FIRST_PAINT:
// a line on standard error with the monotonic clock's seconds, the clock this program reads).
// The second is also read against a `process` run of the same file in the same run. Beside them,
// as before: exec to the PID file against a `version` run of the same executable
// (at most twice the version run, so nothing heavy happens before the event loop).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchMain.h"
#include "Floor.h"
#include "FloorPortrait.h"
#include "SpawnQuiet.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const executable = ZR_APP_EXECUTABLE;
constexpr double unmeasured = std::numeric_limits<double>::infinity();
fs::path home;
fs::path runtimeFolder;
fs::path photo;
double bestVersion = unmeasured;
double bestStart = unmeasured;
double bestWindow = unmeasured;
double bestFirstLook = unmeasured;
double bestRetouched = unmeasured;
double bestProcess = unmeasured;

double secondsOf(Clock::time_point moment) { return std::chrono::duration<double>(moment.time_since_epoch()).count(); }

pid_t spawn(std::vector<std::string> arguments) { return zr::bench::spawnQuiet(executable, std::move(arguments)); }

// The application's settings, caches and archive gone: every start finds a first start's home.
void clearHome() {
    for (const char* folder : {".config", ".local", ".cache"}) fs::remove_all(home / folder);
}

// A start with the first-paint diagnostic on: its error stream comes back on a pipe, its output
// is thrown away.
struct WatchedStart {
    pid_t pid = -1;
    int errors = -1;
    std::string pending;
    // The seconds of every line read so far, by what was painted.
    std::map<std::string, double> painted;

    explicit WatchedStart(std::vector<std::string> arguments) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        arguments.insert(arguments.begin(), executable);
        std::vector<char*> argv;
        for (auto& word : arguments) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
        variables.emplace_back("ZR_DIAG_FIRST_PAINT=1");
        std::vector<char*> envp;
        for (auto& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
        if (posix_spawn(&pid, executable, &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        errors = ends[0];
    }
    ~WatchedStart() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            // Never a stuck bench: a start that will not end goes down hard.
            const auto deadline = Clock::now() + std::chrono::seconds(60);
            while (::waitpid(pid, nullptr, WNOHANG) == 0) {
                if (Clock::now() > deadline) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        if (errors >= 0) ::close(errors);
    }
    WatchedStart(const WatchedStart&) = delete;
    WatchedStart& operator=(const WatchedStart&) = delete;

    // The monotonic seconds of the line "first paint: <what> <seconds>"; none when the program
    // ends or the bound passes first. Lines of other paints read meanwhile are kept.
    std::optional<double> waitForPaint(const std::string& what, std::chrono::seconds bound) {
        static const std::string prefix = "first paint: ";
        const auto deadline = Clock::now() + bound;
        for (;;) {
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                const std::size_t last = line.rfind(' ');
                if (line.rfind(prefix, 0) != 0 || last == std::string::npos || last < prefix.size()) continue;
                painted[line.substr(prefix.size(), last - prefix.size())] = std::strtod(line.c_str() + last, nullptr);
            }
            if (const auto seen = painted.find(what); seen != painted.end()) return seen->second;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd watched{errors, POLLIN, 0};
            if (::poll(&watched, 1, int(left.count())) < 0 && errno != EINTR) return std::nullopt;
            char buffer[4096];
            const ssize_t got = ::read(errors, buffer, sizeof buffer);
            if (got == 0) return std::nullopt;
            if (got > 0) pending.append(buffer, std::size_t(got));
        }
    }
};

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

// Exec to the end of the main window's first paint, the workspace empty.
void startToFirstWindowPaint(benchmark::State& state) {
    for (auto _ : state) {
        clearHome();
        const double start = secondsOf(Clock::now());
        WatchedStart program({});
        if (program.pid < 0) return state.SkipWithError("cannot start the executable");
        const auto painted = program.waitForPaint("window", std::chrono::seconds(60));
        if (!painted) return state.SkipWithError("no first paint of the window within 60 s");
        const double seconds = *painted - start;
        state.SetIterationTime(seconds);
        bestWindow = std::min(bestWindow, seconds);
    }
}

// Exec with the portrait to the end of the first paint that shows it retouched and whole: load,
// analysis, automatic settings, the correction build and the canvas's tiles, from a first
// start's home each time (nothing cached). Each iteration also runs `process` on the same file,
// alternately, so the two figures see the same machine.
void startToFirstRetouchedPaint(benchmark::State& state) {
    const fs::path output = home / "processed";
    for (auto _ : state) {
        clearHome();
        const double start = secondsOf(Clock::now());
        {
            WatchedStart program({photo.string()});
            if (program.pid < 0) return state.SkipWithError("cannot start the executable");
            const auto painted = program.waitForPaint("retouched photo", std::chrono::seconds(600));
            if (!painted) return state.SkipWithError("no retouched photograph painted within 600 s");
            const double seconds = *painted - start;
            state.SetIterationTime(seconds);
            bestRetouched = std::min(bestRetouched, seconds);
            if (const auto firstLook = program.painted.find("first look"); firstLook != program.painted.end())
                bestFirstLook = std::min(bestFirstLook, firstLook->second - start);
        }
        clearHome();
        fs::remove_all(output);
        fs::create_directories(output);
        const auto processStart = Clock::now();
        const pid_t pid = spawn({"process", photo.string(), "-o", output.string()});
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return state.SkipWithError("`process` failed on the portrait");
        bestProcess = std::min(bestProcess, std::chrono::duration<double>(Clock::now() - processStart).count());
    }
}

// Alternating, so all see the same machine.
BENCHMARK(versionRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(2);
BENCHMARK(startToPidFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(2);
BENCHMARK(startToFirstWindowPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(2);
BENCHMARK(startToFirstRetouchedPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // A home of its own: the instance and its files never meet the user's.
    std::string pattern = (fs::temp_directory_path() / "zr-bench-start-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    home = pattern;
    runtimeFolder = home / "run";
    fs::create_directories(runtimeFolder);
    setenv("HOME", home.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) unsetenv(name);
    setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
    // The application draws its window; without a display, offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    const int cores = zr::bench::runBenchmarks(argc, argv, [] {
        // Made before anything is timed, in a folder of the home.
        fs::create_directories(home / "photos");
        photo = home / "photos" / "portrait.jpg";
        fs::copy_file(zr::bench::portrait(), photo, fs::copy_options::overwrite_existing);
    });
    if (cores >= 0) {
        const double floor = zr::bench::sharedFloor().seconds;
        if (bestVersion < unmeasured && bestStart < unmeasured) {
            const double ratio = bestStart / bestVersion;
            std::printf(
                "start to PID file %.1f ms, version run %.1f ms: %.2f of the version run (budget at most 2.00) %s\n",
                bestStart * 1e3, bestVersion * 1e3, ratio, ratio <= 2.0 ? "ok" : "MISSED");
        }
        if (bestWindow < unmeasured)
            std::printf(
                "start to the first painted window, empty workspace: %.1f ms = %.2f F (F = %.1f ms; budget at "
                "most 2 F) %s\n",
                bestWindow * 1e3, bestWindow / floor, floor * 1e3, bestWindow <= 2 * floor ? "ok" : "MISSED");
        if (bestFirstLook < unmeasured)
            std::printf("start with the %d x %d portrait to its first painted first look: %.2f s = %.1f F (reported)\n",
                        zr::bench::kPortraitWidth, zr::bench::kPortraitHeight, bestFirstLook, bestFirstLook / floor);
        if (bestRetouched < unmeasured && bestProcess < unmeasured)
            std::printf(
                "start with the %d x %d portrait to its first painted retouched frame: %.2f s = %.1f F, %.2f of "
                "a `process` run on the same file (%.2f s = %.1f F; its budget 11 F on 8 cores, 24 F on 2) "
                "(reported)\n",
                zr::bench::kPortraitWidth, zr::bench::kPortraitHeight, bestRetouched, bestRetouched / floor,
                bestRetouched / bestProcess, bestProcess, bestProcess / floor);
    }
    zr::bench::removePortrait();
    fs::remove_all(home);
    return cores < 0 ? 1 : 0;
}
