/*
 * Starts the application as a detached child process and later reports how it ended. Launching
 * prepares the child's session, signals and descriptors, then spawns it; the ticket returned is
 * the process id. The status query polls with that ticket without blocking and remembers a status
 * once collected.
 */
#include "cli/ApplicationLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace zr::cli {
namespace {

// Owns the spawn attributes and file actions for the length of one launch.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    // A copy would destroy the same attributes and file actions twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
};

}  // namespace

ApplicationLauncher::Ticket DetachedLauncher::launch(const std::string& url) {
    SpawnSetup setup;
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    // The flags make the spawn use the signal mask and default set stored next. From here on the
    // first error number is kept and skips the remaining steps.
    int failure = posix_spawnattr_setflags(&setup.attributes,
                                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (failure == 0) failure = posix_spawnattr_setsigmask(&setup.attributes, &none);
    if (failure == 0) failure = posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    if (failure == 0) failure = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    if (failure == 0) failure = posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    if (failure == 0) failure = posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    // File actions run in the order they were added, so the three standard streams are open before
    // everything from 3 upwards is closed.
    if (failure == 0) failure = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    pid_t pid = -1;
    if (failure == 0) {
        std::string program = executable_.string();
        char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
        // posix_spawn returns the error number instead of setting errno, so it joins the same
        // chain.
        failure = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv, environ);
    }
    if (failure != 0) throw LaunchError("cannot start " + executable_.string() + ": " + std::strerror(failure));
    return pid;
}

std::optional<int> DetachedLauncher::exitStatus(Ticket ticket) {
    pid_t pid = static_cast<pid_t>(ticket);
    // A child can be reaped once; asking the system again would find no such child, so later calls
    // are answered from here.
    if (auto known = ended_.find(pid); known != ended_.end()) return known->second;
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(pid, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    // 0 means the child still runs; a failed wait also reads as no status.
    if (reaped != pid) return std::nullopt;
    // An ordinary exit keeps its code; an end by signal 9 gives 137.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
    ended_[pid] = code;
    return code;
}

}  // namespace zr::cli
