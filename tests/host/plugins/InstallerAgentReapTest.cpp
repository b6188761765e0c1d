// An installer agent that ignores SIGTERM and is still there right after its SIGKILL is reaped
// once it ends, and leaves no zombie behind.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "PluginTestRoots.h"
#include "host/plugins/PluginInstaller.h"

namespace zr::host::plugins {
namespace {

namespace fs = std::filesystem;

// "gone", "zombie" or "running", from /proc.
std::string processState(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string id, name, state;
    if (!(stat >> id >> name >> state)) return "gone";
    return state == "Z" ? "zombie" : "running";
}

TEST(InstallerAgent, AnAgentKilledAfterIgnoringTerminationLeavesNoZombie) {
    test::PluginTestRoots world;
    // No time to see the kill land: the agent is still there when the installer gives up on it.
    auto installer = world.installer(
        "1.0.0", {std::chrono::milliseconds(100), std::chrono::milliseconds(100), std::chrono::milliseconds(0)});
    const fs::path pidFile = world.roots().installerAgent.parent_path() / "agent.pid";
    test::writeFileText(world.roots().installerAgent,
                        "#!/bin/sh\necho $$ > '" + pidFile.string() + "'\ntrap '' TERM\nwhile :; do :; done\n");
    fs::permissions(world.roots().installerAgent, fs::perms::owner_all);

    EXPECT_EQ(installer.runInstallerAgent({}), std::nullopt);
    std::string pid;
    std::ifstream(pidFile) >> pid;
    ASSERT_FALSE(pid.empty());
    std::string state = processState(pid);
    for (int i = 0; i < 200 && state != "gone"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state = processState(pid);
    }
    EXPECT_EQ(state, "gone");
}

}  // namespace
}  // namespace zr::host::plugins
