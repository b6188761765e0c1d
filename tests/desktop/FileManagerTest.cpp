// The file manager's programs are started without the main thread waiting for them: how one
// went is heard when it ends, and a failed xdg-open is told to whoever asked.
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "desktop/FreedesktopFileManager.h"
#include "support/EventLoop.h"
#include "support/TempHome.h"

namespace zr::desktop {
namespace {

using Outcome = std::optional<std::optional<std::string>>;

// The outer optional stays empty until the program's end is reported; the inner one is empty for
// success and holds the text of a failure. If the wait gives up first, the result is empty
// outside, which callers must check before dereferencing.
Outcome runToEnd(const QString& program, const QStringList& arguments) {
    Outcome outcome;
    FreedesktopFileManager::startProgram(program, arguments,
                                         [&outcome](std::optional<std::string> failure) { outcome = failure; });
    zr::test::processEventsUntil([&] { return outcome.has_value(); });
    return outcome;
}

TEST(FileManagerPrograms, TheEndOfAProgramSaysHowItWent) {
    struct Case {
        const char* script;
        std::optional<std::string> failure;
    };
    const Case cases[] = {
        {"exit 0", std::nullopt},
        {"exit 4", "it ended with status 4"},
        {"kill -9 $$", "it crashed"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.script);
        // The shell itself is the program started, so its exit status is the script's, and `$$`
        // makes it kill itself.
        const Outcome outcome = runToEnd("sh", {"-c", row.script});
        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, row.failure);
    }
    // A program that never starts is reported through the same callback as one that ended badly.
    const Outcome missing = runToEnd("/nonexistent/xdg-open", {});
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, std::optional<std::string>("it could not be started"));
}

TEST(FileManagerPrograms, AProgramThatHangsIsNotWaitedFor) {
    zr::test::TempDir folder;
    const std::filesystem::path go = folder.path() / "go";
    Outcome outcome;
    // It runs until the test lets it go: the start must have returned before that.
    FreedesktopFileManager::startProgram(
        "sh", {"-c", QString::fromStdString("while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done; exit 4")},
        [&outcome](std::optional<std::string> failure) { outcome = failure; });
    // The script cannot end before the file exists, so an outcome here is impossible unless the
    // callback came too early.
    EXPECT_FALSE(outcome);
    // Creating the file is the whole signal, as the script only tests that it exists. The
    // temporary stream closes at the end of this statement.
    std::ofstream(go) << "";
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return outcome.has_value(); }));
    // Status 4 comes from the script's last command, so it left the loop and ran to its end.
    EXPECT_EQ(*outcome, std::optional<std::string>("it ended with status 4"));
}

TEST(FileManagerPrograms, AFailedOpenIsToldAndASuccessfulOneIsNot) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "succeeding");
        std::vector<QStringList> launched;
        // This launcher starts nothing: it records the command line and reports the end at once,
        // inside open(), so no event loop is needed.
        FreedesktopFileManager manager(
            [&](const QString& program, const QStringList& arguments, const FreedesktopFileManager::Ended& ended) {
                launched.push_back(QStringList{program} + arguments);
                ended(fails ? std::optional<std::string>("it ended with status 4") : std::nullopt);
            });
        int told = 0;
        manager.setFailureHandler([&told] { ++told; });
        manager.open("/tmp/photos");
        ASSERT_EQ(launched.size(), 1u);
        EXPECT_EQ(launched[0], (QStringList{"xdg-open", "/tmp/photos"}));
        // The launch is the same in both rounds; only the reported end decides whether the handler
        // is called.
        EXPECT_EQ(told, fails ? 1 : 0);
    }
}

}  // namespace
}  // namespace zr::desktop
