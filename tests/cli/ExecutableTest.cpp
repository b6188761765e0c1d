// The program as a user runs it: its lines, its exit codes, and silence on standard error.

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/files/EditSessionFiles.h"
#include "ProgramRun.h"
#include "cli/PrintLine.h"
#include "support/FileText.h"
#include "support/RunningApplication.h"
#include "support/TempHome.h"

namespace zr::cli {
namespace {

namespace fs = std::filesystem;

using test::Outcome;
using test::runProgram;

// Every case of this program that starts the application (here and beside it) draws its window
// offscreen: the tests run without a display.
[[maybe_unused]] const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;

class Executable : public testing::Test {
protected:
    void SetUp() override { unsetenv("ZR_DIAG"); }
    // An instance a test started and did not end (an assertion stopped it) ends here.
    void TearDown() override {
        if (instance > 0 && !zr::test::waitForExit(instance, std::chrono::milliseconds(0))) {
            ::kill(instance, SIGKILL);
            zr::test::waitForExit(instance);
        }
    }
    pid_t instance = -1;
    zr::test::TempHome home;
    zr::test::TempDir folder;
};

const std::string versionLine = "Zorvika Davurod AI " ZR_VERSION " (" ZR_BUILD ")\n";

// The lines a degraded engine adds at the end of a run; what they say is the engine's.
std::string withoutEngineHealth(const std::string& out) {
    std::string kept, line;
    for (std::size_t start = 0; start < out.size();) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size() - 1;
        line = out.substr(start, end - start + 1);
        if (line.rfind("DEGRADED ", 0) != 0 && line.rfind("NOTICE ", 0) != 0 && line.rfind("HEALTH ", 0) != 0)
            kept += line;
        start = end + 1;
    }
    return kept;
}

TEST_F(Executable, LinesAndExitCodes) {
    zr::test::writeFileText(folder.path() / "portrait.jpg", "jpeg");
    const std::string photo = (folder.path() / "portrait.jpg").string();
    // Arguments without a verb go to the application; with one running, a start hands them
    // over and ends at once.
    instance = zr::test::spawnProgram(ZR_CLI_EXECUTABLE, {}, folder.path(), "instance");
    ASSERT_GT(instance, 0);
    ASSERT_TRUE(zr::test::waitForInstance(ZR_CLI_EXECUTABLE, instance));
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        int code;
    };
    const Case cases[] = {
        {{}, "", 0},
        {{"Process", photo}, "", 0},
        {{"--input", photo, "version"}, "", 0},
        {{"version"}, versionLine, 0},
        {{"version", "--bogus"}, versionLine, 0},
        {{"process", "--bogus", photo}, "ERROR usage: unknown option --bogus\n", 64},
        {{"process", "--bits", "12", "--format", "gif", photo}, "ERROR usage: --bits 12: use 8, 16 or auto\n", 64},
        {{"process", photo, "-o"}, "ERROR usage: -o needs a value\n", 64},
        {{"edit", "--bits", "12"}, "ERROR usage: --bits 12: use 8, 16 or auto\n", 64},
        {{"edit", "--input", photo}, "ERROR usage: edit --input <file> --output <file>\n", 64},
        {{"edit", "--input", "/no/such.jpg", "--output", "/tmp/x.jpg"},
         "ERROR usage: edit --input <file> --output <file>\n",
         64},
        {{"process", "/no/such.jpg"},
         "ERROR /no/such.jpg is missing or is not a supported image\nERROR no supported images\n",
         66},
        {{"process", "--settings", "[1]", photo},
         "ERROR usage: --settings must be a JSON object with retouch settings\n",
         64},
        {{"process", "--preset", "no such preset", "--settings", "{}", "/no/such.jpg"},
         "ERROR /no/such.jpg is missing or is not a supported image\nERROR no supported images\n",
         66},
        {{"process", "--preset", "no such preset", photo}, "ERROR usage: unknown preset no such preset\n", 64},
    };
    for (const Case& c : cases) {
        Outcome outcome = runProgram(c.arguments, folder.path());
        std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(withoutEngineHealth(outcome.out), c.out) << label;
        EXPECT_EQ(outcome.code, c.code) << label;
        EXPECT_EQ(outcome.err, "") << label;
    }
    ::kill(instance, SIGTERM);
    EXPECT_EQ(zr::test::waitForExit(instance), 0);
    EXPECT_FALSE(fs::exists(host::EditSessionFiles::sessionsDirectory()));

    // A file that is not the picture its name says fails with its own line and exit code 1.
    const Outcome broken = runProgram({"process", photo}, folder.path());
    EXPECT_EQ(withoutEngineHealth(broken.out).rfind("ERROR 1/1 " + photo + " ", 0), 0u) << broken.out;
    EXPECT_EQ(broken.code, 1);
    EXPECT_EQ(broken.err, "");
}

// An empty argument would name the working folder: it is a usage error, and nothing in the
// working folder is read or written.
TEST_F(Executable, EmptyPathsAreUsageErrors) {
    zr::test::writeFileText(folder.path() / "portrait.jpg", "jpeg");
    const std::string photo = (folder.path() / "portrait.jpg").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    const Case cases[] = {
        {{"process", "--overwrite", ""}, "ERROR usage: an input path is an empty argument\n"},
        {{"process", "-i", "", "--overwrite"}, "ERROR usage: -i needs a path, not an empty argument\n"},
        {{"process", photo, "-o", ""}, "ERROR usage: -o needs a path, not an empty argument\n"},
        {{"process", photo, "--output", ""}, "ERROR usage: --output needs a path, not an empty argument\n"},
        {{"edit", "-i", photo, "-o", ""}, "ERROR usage: -o needs a path, not an empty argument\n"},
    };
    const fs::path working = fs::current_path();
    fs::current_path(folder.path());
    for (const Case& c : cases) {
        Outcome outcome = runProgram(c.arguments, folder.path());
        EXPECT_EQ(outcome.out, c.out) << c.arguments.back();
        EXPECT_EQ(outcome.code, 64) << c.arguments.back();
    }
    fs::current_path(working);
    EXPECT_EQ(zr::test::readFileText(folder.path() / "portrait.jpg"), "jpeg");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"portrait.jpg", "stderr", "stdout"}));
}

// Help is usage on standard output and success, for every verb and without one, with no display
// and whatever else the arguments hold.
TEST_F(Executable, HelpPrintsTheUsageAndSucceedsWithoutADisplay) {
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
        unsetenv(name);
    }
    const std::vector<std::vector<std::string>> cases = {
        {"--help"},
        {"-h"},
        {"process", "--help"},
        {"process", "-h", "/no/such.jpg", "--bits", "12"},
        {"edit", "--help"},
    };
    for (const auto& arguments : cases) {
        const Outcome outcome = runProgram(arguments, folder.path());
        const std::string label = arguments.front() + " " + arguments[std::min<std::size_t>(1, arguments.size() - 1)];
        EXPECT_EQ(outcome.out.rfind("usage: zorvika-davurod", 0), 0u) << label << ": " << outcome.out;
        EXPECT_NE(outcome.out.find("--output"), std::string::npos) << label;
        EXPECT_EQ(outcome.code, 0) << label;
        EXPECT_EQ(outcome.err, "") << label;
    }
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
}

// A file name with a line break or other control characters cannot forge a second result line:
// every result is one line, its controls escaped.
TEST_F(Executable, OneResultIsOneLine) {
    const std::string forged = "a\nDONE 1/1 0.10s faces=1 work=16x16 forged\r\t\x01\x7f.jpg";
    zr::test::writeFileText(folder.path() / forged, "jpeg");
    const Outcome outcome = runProgram({"process", (folder.path() / forged).string()}, folder.path());
    const std::string out = withoutEngineHealth(outcome.out);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(
        out.rfind("ERROR 1/1 " +
                      (folder.path() / "a\\nDONE 1/1 0.10s faces=1 work=16x16 forged\\r\\t\\x01\\x7f.jpg ").string(),
                  0),
        0u)
        << out;
    EXPECT_EQ(outcome.code, 1);

    struct Row {
        std::string text;
        std::string escaped;
    };
    const Row rows[] = {
        {"plain «имя».jpg", "plain «имя».jpg"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"line\nbreak\r\tand\x1b[31m", "line\\nbreak\\r\\tand\\x1b[31m"},
    };
    for (const Row& row : rows) EXPECT_EQ(escapedControls(row.text), row.escaped);
}

// Under a file-size limit the result cannot be written: the run reports it for the photograph
// and exits 1, instead of dying of SIGXFSZ; nothing is left beside the output.
TEST_F(Executable, AWritePastTheFileSizeLimitIsReportedNotFatal) {
    const fs::path photo = folder.path() / "portrait.png";
    fs::copy_file(zr::test::fixturePath("loading/png8_alpha.png"), photo);
    const fs::path out = folder.path() / "out";
    fs::create_directories(out);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    // Inherited by the program; this process writes nothing until it is lifted.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Outcome outcome =
        runProgram({"process", "--format", "tiff", "--bits", "16", "-o", out.string(), photo.string()}, folder.path());
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_EQ(outcome.code, 1) << outcome.out;
    EXPECT_EQ(withoutEngineHealth(outcome.out).rfind("ERROR 1/1 " + photo.string() + " ", 0), 0u) << outcome.out;
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(Executable, EditWaitsForTheApplicationItStartedUntilItsTimeout) {
    fs::copy_file(zr::test::fixturePath("loading/size_16x16.png"), folder.path() / "portrait.png");
    // The program starts itself with the session's URL; the application takes it up and opens
    // the photograph, but nobody saves it.
    Outcome outcome = runProgram({"edit", "-i", (folder.path() / "portrait.png").string(), "-o",
                                  (folder.path() / "edited.png").string(), "--timeout", "2"},
                                 folder.path());
    EXPECT_EQ(outcome.out, "ERROR timeout\n");
    EXPECT_EQ(outcome.code, 5);
    EXPECT_EQ(outcome.err, "");
    const auto started = zr::test::waitForInstance(ZR_CLI_EXECUTABLE);
    ASSERT_TRUE(started);
    EXPECT_TRUE(zr::test::stopDetachedInstance(*started));
    std::vector<fs::path> sessions;
    for (const auto& entry : fs::directory_iterator(host::EditSessionFiles::sessionsDirectory()))
        sessions.push_back(entry.path());
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(fs::exists(sessions.front() / "request.json"));
    EXPECT_TRUE(fs::exists(sessions.front() / "waiter.json"));
}

}  // namespace
}  // namespace zr::cli
