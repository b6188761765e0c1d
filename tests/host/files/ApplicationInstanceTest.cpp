/*
 * Checks how a running application is found through its PID file. The file's place depends on
 * XDG_RUNTIME_DIR, and the id in it counts while that process lives and runs the given executable.
 * The test process plays the application by writing its own id into the file.
 */
#include "host/files/ApplicationInstance.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/FileText.h"
#include "support/TempHome.h"

namespace zr::host {
namespace {

namespace fs = std::filesystem;

TEST(ApplicationInstance, ThePidFileLivesInTheRuntimeFolderElseInTheCache) {
    test::TempHome home;
    EXPECT_EQ(applicationPidFile(), home.root() / "run" / "zorvika-davurod.pid");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(applicationPidFile(), home.root() / ".cache" / "zorvika-davurod.pid");
}

TEST(ApplicationInstance, OnlyALiveProcessOfOurExecutableCounts) {
    test::TempHome home;
    const fs::path self = currentExecutable();
    ASSERT_FALSE(self.empty());
    const std::int32_t pid = static_cast<std::int32_t>(getpid());

    EXPECT_TRUE(runningApplicationPIDs(self).empty()) << "no PID file";
    test::writeFileText(applicationPidFile(), std::to_string(pid) + "\n");
    EXPECT_EQ(runningApplicationPIDs(self), std::set<std::int32_t>{pid});
    EXPECT_TRUE(runningApplicationPIDs("/usr/bin/some-other-program").empty());

    // An id has to be the whole text, positive and within 32 bits: 12 34 and 99999999999 both
    // fail.
    for (const char* text : {"", "abc", "-1", "0", "99999999999", "12 34"}) {
        test::writeFileText(applicationPidFile(), text);
        EXPECT_TRUE(runningApplicationPIDs(self).empty()) << text;
    }

    // A process that has ended, its id not yet reused.
    pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    // Reaping comes first, since an unreaped child would still hold its id.
    waitpid(child, &status, 0);
    test::writeFileText(applicationPidFile(), std::to_string(child));
    EXPECT_TRUE(runningApplicationPIDs(self).empty());
}

}  // namespace
}  // namespace zr::host
