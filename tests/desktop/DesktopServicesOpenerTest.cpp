#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>

#include <gtest/gtest.h>

#include "desktop/DesktopServicesOpener.h"
#include "support/FileText.h"
#include "support/TempHome.h"

namespace zr::desktop {
namespace {

// The command line and the tests run without a GUI application: nothing may be handed to the
// desktop then, and nothing may crash.
TEST(DesktopServicesOpener, OpensNothingWithoutAGuiApplication) {
    DesktopServicesOpener opener;
    EXPECT_FALSE(opener.open(QUrl("https://zorvika.example/")));
    EXPECT_FALSE(opener.open(QUrl::fromLocalFile("/tmp/zorvika-davurod-1.deb")));
}

// What the opener's exit says is what the caller hears: xdg-open's 2 (no such file), 3 (no
// handler) and 4 (the handler failed) are failures, not successes.
TEST(DesktopServicesOpener, ReportsWhatTheHandlersExitStatusSays) {
    zr::test::TempDir folder;
    const std::filesystem::path seen = folder.path() / "seen";
    struct Case {
        const char* script;
        bool taken;
        int patienceMs = 5000;
    };
    const Case cases[] = {
        {"exit 0", true},
        {"exit 2", false},
        {"exit 3", false},
        {"exit 4", false},
        {"kill -9 $$", false},
        // A handler that stays in the foreground has taken the address.
        {"sleep 1", true, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::filesystem::path program = folder.path() / "opener";
        zr::test::writeFileText(program, std::string("#!/bin/sh\necho \"$1\" > '") + seen.string() + "'\n" +
                                             c.script + "\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        EXPECT_EQ(runOpenCommand(QString::fromStdString(program.string()), "https://zorvika.example/?a=1",
                                 std::chrono::milliseconds(c.patienceMs)),
                  c.taken);
        EXPECT_EQ(zr::test::readFileText(seen), "https://zorvika.example/?a=1\n");
    }
    // The one left running goes once it ends.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(runOpenCommand(QString::fromStdString((folder.path() / "absent").string()), "x",
                                std::chrono::milliseconds(500)));
}

}  // namespace
}  // namespace zr::desktop
