// The real executable as the windowed application, drawn offscreen: photographs given at the
// start and by later starts reach its workspace, a bare later start leaves one instance, SIGTERM
// writes the archive; and without any display it says so and leaves nothing behind.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/InstanceLock.h"
#include "host/files/ApplicationInstance.h"
#include "platform/AppFolder.h"
#include "support/FileText.h"
#include "support/ProgramStarts.h"
#include "support/RunningApplication.h"
#include "support/TempHome.h"
#include "workspace/WorkspaceArchive.h"

namespace zr::app {
namespace {

namespace fs = std::filesystem;
using zr::test::waitForExit;
using zr::test::waitForInstance;

const fs::path executable = ZR_APP_EXECUTABLE;

class ShellProcess : public testing::Test {
protected:
    void SetUp() override {
        // The children's temporary folder is one of the test's own, apart from the photographs.
        temporary = home.root() / "tmp";
        fs::create_directories(temporary);
        if (const char* value = std::getenv("TMPDIR")) savedTmp = value;
        setenv("TMPDIR", temporary.c_str(), 1);
    }
    void TearDown() override {
        if (savedTmp)
            setenv("TMPDIR", savedTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    pid_t start(const std::vector<std::string>& arguments = {}) { return starts.start(arguments); }
    std::string outputOf(std::size_t start) { return starts.outputOf(start); }
    fs::path photo(const std::string& name) {
        const fs::path file = folder.path() / name;
        fs::copy_file(fs::path(ZR_TEST_FIXTURES) / "loading" / "size_16x16.png", file);
        return file;
    }
    fs::path archive() const { return platform::appSupportDirectory() / workspace::WorkspaceArchive::fileName; }
    // Waits until the archive, written every few seconds while the list changes, names the text.
    bool archiveNames(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + zr::test::processBound;
        while (std::chrono::steady_clock::now() < deadline) {
            if (fs::exists(archive()) && zr::test::readFileText(archive()).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    zr::test::TempHome home;
    zr::test::TempDir folder;
    fs::path temporary;
    std::optional<std::string> savedTmp;
    zr::test::ProgramStarts starts{executable, folder.path()};
};

TEST_F(ShellProcess, PhotographsOfTheStartAndOfLaterStartsReachTheWorkspaceAndSigtermKeepsThem) {
    ASSERT_NE(std::getenv("QT_QPA_PLATFORM"), nullptr);
    const fs::path first = photo("first.png");
    const fs::path second = photo("second.png");
    const pid_t instance = start({first.string()});
    ASSERT_GT(instance, 0);
    ASSERT_EQ(waitForInstance(executable, instance), instance);

    const pid_t handing = start({second.string()});
    EXPECT_EQ(waitForExit(handing), 0);
    const pid_t bare = start();
    EXPECT_EQ(waitForExit(bare), 0);
    EXPECT_EQ(host::runningApplicationPIDs(fs::canonical(executable)), std::set<std::int32_t>{instance});

    ASSERT_TRUE(archiveNames("second.png"));
    ::kill(instance, SIGTERM);
    EXPECT_EQ(waitForExit(instance), 0);
    const std::string written = zr::test::readFileText(archive());
    // Both opened for editing in place, the later one selected.
    EXPECT_NE(written.find("first.png"), std::string::npos) << written;
    EXPECT_NE(written.find("\"origin\":\"editInPlace\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"selectedIndex\":1"), std::string::npos) << written;
    EXPECT_FALSE(fs::exists(host::applicationPidFile()));
}

TEST_F(ShellProcess, WithoutADisplayItSaysSoAndLeavesNothingBehind) {
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
        unsetenv(name);
    }
    const pid_t instance = start();
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    ASSERT_GT(instance, 0);
    EXPECT_EQ(waitForExit(instance), 1);
    EXPECT_EQ(outputOf(0).rfind("ERROR no display", 0), 0u) << outputOf(0);
    EXPECT_FALSE(fs::exists(host::applicationPidFile()));
    EXPECT_FALSE(fs::exists(instanceSocketFile()));
}

}  // namespace
}  // namespace zr::app
