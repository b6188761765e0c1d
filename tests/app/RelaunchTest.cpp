// The relaunch watch as a real detached shell: a stub executable stands for the program, a child
// process for the old instance, and the polls are shortened.
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/Relaunch.h"
#include "support/EventLoop.h"
#include "support/TempHome.h"

namespace zr::app {
namespace {

// Whether a process still runs (a zombie has ended).
bool running(qint64 id) {
    std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
    std::string pid, name, state;
    if (!(stat >> pid >> name >> state)) return false;
    return state != "Z" && state != "X";
}

struct RelaunchRig {
    zr::test::TempDir folder;
    // A path the script must take as data: spaces, quotes and a dollar sign.
    std::filesystem::path place = folder.path() / "my app's \"$HOME\" dir";
    std::filesystem::path stub = place / "zorvika-davurod";
    std::filesystem::path marker = folder.path() / "started";
    QProcess old;

    RelaunchRig() {
        std::filesystem::create_directories(place);
        std::ofstream(stub) << "#!/bin/sh\necho \"$$\" >> '" << marker.string() << "'\n";
        std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
        old.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        old.waitForStarted();
    }
    ~RelaunchRig() {
        old.kill();
        old.waitForFinished();
    }
    RelaunchWatch watch(int polls) {
        return {QString::fromStdString(stub.string()), old.processId(), polls, QStringLiteral("0.05")};
    }
    bool started() const { return std::filesystem::exists(marker); }
};

TEST(Relaunch, StartsTheProgramOnlyAfterTheOldProcessHasEnded) {
    RelaunchRig rig;
    qint64 shell = 0;
    ASSERT_TRUE(rig.watch(200).start(&shell));
    // A few polls while the old process lives start nothing.
    zr::test::processEventsUntil([&] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(rig.started());
    EXPECT_TRUE(running(shell));
    rig.old.kill();
    rig.old.waitForFinished();
    EXPECT_TRUE(zr::test::processEventsUntil([&] { return rig.started(); }, std::chrono::seconds(5)));
}

TEST(Relaunch, AQuitThatWasRefusedStartsNothingAndTheShellGivesUp) {
    RelaunchRig rig;
    qint64 shell = 0;
    ASSERT_TRUE(rig.watch(3).start(&shell));
    EXPECT_TRUE(zr::test::processEventsUntil([&] { return !running(shell); }, std::chrono::seconds(5)));
    EXPECT_FALSE(rig.started());
}

TEST(Relaunch, TheScriptHoldsNeitherPathNorProcessId) {
    const RelaunchWatch watch{QStringLiteral("/opt/x/zorvika-davurod"), 4242};
    EXPECT_FALSE(watch.script().contains(QStringLiteral("/opt/x")));
    EXPECT_FALSE(watch.script().contains(QStringLiteral("4242")));
    EXPECT_TRUE(watch.script().contains(QStringLiteral("exec \"$0\"")));
    EXPECT_TRUE(watch.script().contains(QStringLiteral("-lt 150")));
}

}  // namespace
}  // namespace zr::app
