#pragma once
// Starts the real executable as the application and watches it: the process, its PID file and
// its end. Polls are short and their bounds generous; nothing here measures time.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/files/ApplicationInstance.h"

extern char** environ;

namespace zr::test {

inline constexpr std::chrono::seconds processBound{60};

// A child running `executable` with the arguments; its standard output and error go to
// `<folder>/<name>.out` and `<folder>/<name>.err`. -1 when it could not start.
inline pid_t spawnProgram(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                          const std::filesystem::path& folder, const std::string& name) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::filesystem::path out = folder / (name + ".out"), err = folder / (name + ".err");
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words = {executable.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failure = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failure == 0 ? pid : -1;
}

// The exit status of a child (128 + the signal when a signal ended it), or none when it is still
// running after `bound`.
inline std::optional<int> waitForExit(pid_t child, std::chrono::milliseconds bound = processBound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        int status = 0;
        pid_t reaped = ::waitpid(child, &status, WNOHANG);
        if (reaped == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (reaped < 0 && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The process the PID file names once the instance of `executable` runs (and, when `expected`
// is given, once it is that process); none when none shows up within the bound.
inline std::optional<pid_t> waitForInstance(const std::filesystem::path& executable, pid_t expected = 0,
                                            std::chrono::milliseconds bound = processBound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const auto canonical = std::filesystem::canonical(executable);
    for (;;) {
        std::set<std::int32_t> running = host::runningApplicationPIDs(canonical);
        if (!running.empty() && (expected == 0 || running.count(expected) == 1)) return *running.begin();
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Ends an instance that is not this process's child (a detached start) and waits until it no
// longer runs; false when it outlives the bound.
inline bool stopDetachedInstance(pid_t instance, std::chrono::milliseconds bound = processBound) {
    ::kill(instance, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const std::string exe = "/proc/" + std::to_string(instance) + "/exe";
    for (;;) {
        std::error_code error;
        // Unreadable once it has ended (a zombie too).
        [[maybe_unused]] auto running = std::filesystem::read_symlink(exe, error);
        if (error) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace zr::test
