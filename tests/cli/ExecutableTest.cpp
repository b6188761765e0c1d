// The program as a user runs it: its lines, its exit codes, and silence on standard error.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "host/files/EditSessionFiles.h"
#include "support/FileText.h"
#include "support/TempHome.h"

extern char** environ;

namespace zr::cli {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    std::string out;
    std::string err;
    int code = -1;
};

Outcome runProgram(const std::vector<std::string>& arguments, const fs::path& folder) {
    fs::path outFile = folder / "stdout", errFile = folder / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words = {ZR_CLI_EXECUTABLE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int failure = posix_spawn(&pid, ZR_CLI_EXECUTABLE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (failure != 0) return outcome;
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = test::readFileText(outFile);
    outcome.err = test::readFileText(errFile);
    return outcome;
}

class Executable : public testing::Test {
protected:
    void SetUp() override { unsetenv("ZR_DIAG"); }
    test::TempHome home;
    test::TempDir folder;
};

const std::string versionLine = "Zorvika Davurod AI " ZR_VERSION " (" ZR_BUILD ")\n";
const std::string windowedLine =
    "ERROR the windowed application is not part of this build; use the verbs process, edit or version\n";

TEST_F(Executable, LinesAndExitCodes) {
    test::writeFileText(folder.path() / "portrait.jpg", "jpeg");
    const std::string photo = (folder.path() / "portrait.jpg").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        int code;
    };
    const Case cases[] = {
        {{}, windowedLine, 1},
        {{"Process", photo}, windowedLine, 1},
        {{"--input", photo, "version"}, windowedLine, 1},
        {{"version"}, versionLine, 0},
        {{"version", "--bogus"}, versionLine, 0},
        {{"process", "--bogus", photo}, "ERROR usage: unknown option --bogus\n", 64},
        {{"process", "--bits", "12", "--format", "gif", photo}, "ERROR usage: --bits 12: use 8, 16 or auto\n", 64},
        {{"process", photo, "-o"}, "ERROR usage: -o needs a value\n", 64},
        {{"edit", "--bits", "12"}, "ERROR usage: --bits 12: use 8, 16 or auto\n", 64},
        {{"edit", "--input", photo}, "ERROR usage: edit --input <file> --output <file>\n", 64},
        {{"edit", "--input", "/no/such.jpg", "--output", "/tmp/x.jpg"}, "ERROR usage: edit --input <file> --output <file>\n", 64},
        // Without an image engine every other request of process ends the same way.
        {{"process", photo}, "ERROR engine\n", 4},
        {{"process", "/no/such.jpg"}, "ERROR engine\n", 4},
        {{"process", "--settings", "[1]", photo}, "ERROR engine\n", 4},
        {{"process", "--preset", "no such preset", photo}, "ERROR engine\n", 4},
    };
    for (const Case& c : cases) {
        Outcome outcome = runProgram(c.arguments, folder.path());
        std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(outcome.out, c.out) << label;
        EXPECT_EQ(outcome.code, c.code) << label;
        EXPECT_EQ(outcome.err, "") << label;
    }
    EXPECT_FALSE(fs::exists(host::EditSessionFiles::sessionsDirectory()));
}

TEST_F(Executable, EditReportsAnApplicationThatFailsToStart) {
    test::writeFileText(folder.path() / "portrait.jpg", "jpeg");
    // The program starts itself with the session's URL; this build's windowed path ends at once.
    Outcome outcome = runProgram({"edit", "-i", (folder.path() / "portrait.jpg").string(), "-o",
                                  (folder.path() / "edited.jpg").string()},
                                 folder.path());
    EXPECT_EQ(outcome.out, "ERROR the application exited with status 1\n");
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.err, "");
    std::vector<fs::path> sessions;
    for (const auto& entry : fs::directory_iterator(host::EditSessionFiles::sessionsDirectory())) sessions.push_back(entry.path());
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(fs::exists(sessions.front() / "request.json"));
    EXPECT_TRUE(fs::exists(sessions.front() / "waiter.json"));
}

}  // namespace
}  // namespace zr::cli
