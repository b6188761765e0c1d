/*
 * Checks the launcher that starts the application as a detached process, using small shell scripts
 * in place of the application. Each test makes a temporary home first, builds a launcher for one
 * path and calls launch(), whose ticket is then used to poll for the exit status. A start that
 * fails throws at once, while a process that starts and ends badly shows up later through its
 * status.
 */
#include "cli/ApplicationLauncher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/FileText.h"
#include "support/TempHome.h"

namespace zr::cli {
namespace {

namespace fs = std::filesystem;

// Polls every 10 ms for up to 500 rounds, about five seconds. An empty result means the process
// had not ended by then.
std::optional<int> waitForExit(DetachedLauncher& launcher, ApplicationLauncher::Ticket ticket) {
    for (int i = 0; i < 500; ++i) {
        if (auto status = launcher.exitStatus(ticket)) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

TEST(DetachedLauncher, StartsTheExecutableWithTheURLInASessionOfItsOwn) {
    test::TempHome home;
    test::TempDir folder;
    fs::path script = folder.path() / "app";
    fs::path record = folder.path() / "record";
    // Records its argument and whether it leads a session of its own, then fails.
    test::writeFileText(script, "#!/bin/sh\nprintf '%s %s' \"$1\" \"$(cut -d' ' -f6 /proc/$$/stat)\" > '" +
                                    record.string() + "'\necho noise\necho noise >&2\nexit 3\n");
    // The script is executed directly, so it needs the execute permission besides its #! line.
    fs::permissions(script, fs::perms::owner_all);
    DetachedLauncher launcher(script);
    auto ticket = launcher.launch("zorvika-retouch://session/ABC");
    EXPECT_EQ(waitForExit(launcher, ticket), 3);
    EXPECT_EQ(launcher.exitStatus(ticket), 3) << "the status is kept once the process is reaped";
    // The sixth field of /proc/<pid>/stat is the session id. It equals the ticket, so the ticket
    // is the process id and the process leads its own session.
    EXPECT_EQ(test::readFileText(record), "zorvika-retouch://session/ABC " + std::to_string(ticket));
}

TEST(DetachedLauncher, AMissingExecutableCannotStart) {
    test::TempHome home;
    DetachedLauncher launcher("/no/such/zorvika-davurod");
    try {
        launcher.launch("zorvika-retouch://session/ABC");
        FAIL() << "no error";
    } catch (const LaunchError& error) {
        EXPECT_STREQ(error.what(), "cannot start /no/such/zorvika-davurod: No such file or directory");
    }
}

TEST(DetachedLauncher, ASignalEndingTheProcessCountsAsAFailure) {
    test::TempHome home;
    test::TempDir folder;
    fs::path script = folder.path() / "app";
    test::writeFileText(script, "#!/bin/sh\nkill -TERM $$\n");
    fs::permissions(script, fs::perms::owner_all);
    DetachedLauncher launcher(script);
    // Follows the shell's convention for a process ended by a signal: 128 plus the number, here 15
    // for SIGTERM, giving 143.
    EXPECT_EQ(waitForExit(launcher, launcher.launch("x")), 128 + 15);
}

}  // namespace
}  // namespace zr::cli
