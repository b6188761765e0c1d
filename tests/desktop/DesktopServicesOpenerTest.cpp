#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "desktop/DesktopServicesOpener.h"
#include "support/FileText.h"
#include "support/TempHome.h"

namespace zr::desktop {
namespace {

// Runs the event loop until the answer comes, or for `limit` at most.
std::optional<bool> awaitAnswer(const std::optional<bool>& answer, int limitMs = 10000) {
    QElapsedTimer waited;
    waited.start();
    while (!answer && waited.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return answer;
}

// The command line and the tests run without a GUI application: nothing may be handed to the
// desktop then, and nothing may crash.
TEST(DesktopServicesOpener, OpensNothingWithoutAGuiApplication) {
    DesktopServicesOpener opener;
    for (const QUrl& address : {QUrl("https://zorvika.example/"), QUrl::fromLocalFile("/tmp/zorvika-davurod-1.deb")}) {
        std::optional<bool> answer;
        opener.open(address, [&answer](bool taken) { answer = taken; });
        EXPECT_EQ(answer, std::optional<bool>(false));
    }
}

// What the opener's exit says is what the caller hears, later and never by waiting on the
// calling thread: xdg-open's 2 (no such file), 3 (no handler) and 4 (the handler failed) are
// failures; a handler that hangs in the foreground has taken the address once the patience ends.
TEST(DesktopServicesOpener, AnswersWhatTheHandlerSaysWithoutWaitingForIt) {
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
        {"sleep 1; touch \"$0.ended\"", true, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::filesystem::remove(seen);
        const std::filesystem::path program = folder.path() / "opener";
        zr::test::writeFileText(program, std::string("#!/bin/sh\necho \"$1\" > '") + seen.string() + "'\n" +
                                             c.script + "\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        std::optional<bool> answer;
        runOpenCommand(QString::fromStdString(program.string()), "https://zorvika.example/?a=1",
                       std::chrono::milliseconds(c.patienceMs), [&answer](bool taken) { answer = taken; });
        // The call returned before the handler could be heard: nothing waited for it.
        EXPECT_FALSE(answer);
        EXPECT_EQ(awaitAnswer(answer), std::optional<bool>(c.taken));
        EXPECT_EQ(zr::test::readFileText(seen), "https://zorvika.example/?a=1\n");
    }
    // The handler that outlived its patience ends too, and its process object with it: nothing
    // is left running or allocated when the test ends.
    QElapsedTimer waited;
    waited.start();
    while (!std::filesystem::exists(folder.path() / "opener.ended") && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (waited.restart(); waited.elapsed() < 1000;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::optional<bool> absent;
    runOpenCommand(QString::fromStdString((folder.path() / "absent").string()), "x", std::chrono::milliseconds(5000),
                   [&absent](bool taken) { absent = taken; });
    EXPECT_EQ(awaitAnswer(absent), std::optional<bool>(false));
}

}  // namespace
}  // namespace zr::desktop
