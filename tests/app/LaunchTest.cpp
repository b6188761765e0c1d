// The order of the application's start and quit on fake services, the quit the person asks for
// while a batch runs, and the launcher's token riding along with a later start's arguments.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/ApplicationInstance.h"
#include "app/ApplicationLaunch.h"
#include "app/ArgumentHandover.h"
#include "app/QuitRequest.h"
#include "host/files/ApplicationInstance.h"
#include "support/FakeDesktop.h"
#include "support/SteppedClock.h"
#include "support/TempHome.h"

namespace zr::app {
namespace {

// Records every call in one log; the router's arguments reach it through the fake session centre.
class RecordingSteps final : public LaunchSteps {
public:
    // The log is held by reference and shared with LoggingSessions, so steps and routed links fall
    // into one sequence whose order can be compared. It must outlive both.
    explicit RecordingSteps(std::vector<std::string>& log) : log_(log) {}
    // Set to false before launch() to play a start whose workspace couldn't be made; the attempt
    // is still logged.
    bool workspace = true;
    void makeUpdates() override { log_.push_back("updates"); }
    bool makeWorkspace() override {
        log_.push_back("workspace");
        return workspace;
    }
    void attachEditSessions() override { log_.push_back("edit sessions on the workspace"); }
    void showMainWindow() override { log_.push_back("window shown"); }
    void removeStaleSessions() override { log_.push_back("stale sessions removed"); }
    void startBridge() override { log_.push_back("bridge listens"); }
    void refreshPlugins() override { log_.push_back("plug-ins refreshed"); }
    void startPerformance() override { log_.push_back("performance"); }
    void attachFeedback() override { log_.push_back("feedback"); }
    void writeArchive() override { log_.push_back("archive written"); }
    void cancelBatch() override { log_.push_back("batch cancelled"); }
    void cancelEditSessions() override { log_.push_back("edit sessions cancelled"); }
    void stopBridge() override { log_.push_back("bridge stopped"); }

private:
    std::vector<std::string>& log_;
};

class LoggingSessions final : public desktop::EditSessionCentre {
public:
    explicit LoggingSessions(std::vector<std::string>& log) : log_(log) {}
    void accept(const std::string& id) override { log_.push_back("session " + id); }
    // Logs nothing, so "edit sessions cancelled" in a log can only come from the steps, not from
    // the session centre.
    void cancelAll() override {}
    bool hasOpenSessions() const override { return false; }

private:
    std::vector<std::string>& log_;
};

using Log = std::vector<std::string>;

// Links taken before launch() wait in the router and are let out right after "bridge listens", in
// the order they came. Were they routed sooner, a session would be accepted before its bridge was
// listening.
TEST(ApplicationLaunch, StartsAndQuitsInOrderAndRoutesWhatWaitedOnceTheBridgeListens) {
    Log log;
    RecordingSteps steps(log);
    LoggingSessions sessions(log);
    zr::test::FakeWindow window;
    OpeningRouter router(sessions, window);
    QuitSteps quit;
    // The start's own arguments and a later start's, both before the services are up.
    router.take({"zorvika-retouch://session/first"});
    router.take({"zorvika-retouch://session/second"});
    launch(steps, quit, router);
    // After the launch nothing waits any more: the third link reaches the sessions at once and
    // lands at the end of the log.
    router.take({"zorvika-retouch://session/third"});
    EXPECT_EQ(log, (Log{"updates", "workspace", "edit sessions on the workspace", "window shown",
                        "stale sessions removed", "bridge listens", "session first", "session second",
                        "plug-ins refreshed", "performance", "feedback", "session third"}));

    // Cleared so that the comparison below sees only what quitting adds.
    log.clear();
    quit.run();
    // The second run must add nothing; the log below holds each quit step once.
    quit.run();
    EXPECT_EQ(log, (Log{"archive written", "batch cancelled", "edit sessions cancelled", "bridge stopped"}));
}

// When makeWorkspace() returns false, attaching edit sessions and starting the bridge are skipped.
// Quitting mirrors this: no archive, no batch to cancel and no bridge to stop, while the edit
// sessions are still cancelled.
TEST(ApplicationLaunch, WithoutAWorkspaceOnlyTheStepsThatNeedNoneRun) {
    Log log;
    RecordingSteps steps(log);
    steps.workspace = false;
    LoggingSessions sessions(log);
    zr::test::FakeWindow window;
    OpeningRouter router(sessions, window);
    QuitSteps quit;
    launch(steps, quit, router);
    quit.run();
    EXPECT_EQ(log, (Log{"updates", "workspace", "window shown", "stale sessions removed", "plug-ins refreshed",
                        "performance", "feedback", "edit sessions cancelled"}));
}

// The batch question, answered by the test.
class FakeQuitQuestion final : public QuitQuestion {
public:
    // The callbacks are kept instead of being called, so the question stays open until the test
    // answers it, and the size of the list tells how often it was asked.
    std::vector<std::function<void(bool)>> asked;
    void askDuringBatch(std::function<void(bool)> answer) override { asked.push_back(std::move(answer)); }
};

TEST(QuitRequest, AsksOnlyDuringABatchAndQuitsOnlyWhenTold) {
    struct Case {
        const char* name;
        bool busy;
        // True means stop the batch and quit, false means keep processing.
        std::optional<bool> answer;  // none: no question expected
        int quits;
    };
    const Case cases[] = {
        {"no batch: quits at once", false, std::nullopt, 1},
        {"keep processing", true, false, 0},
        {"stop and quit", true, true, 1},
    };
    for (const Case& c : cases) {
        FakeQuitQuestion question;
        zr::test::FakeWindow window;
        int quits = 0;
        // Busy state and quitting are passed in as functions, so the request asks for the state
        // when it needs it and the test merely counts the quits.
        QuitRequest request([&] { return c.busy; }, question, window, [&] { ++quits; });
        request.request();
        // A second request while the question is open asks nothing more.
        if (c.answer) request.request();
        // Two requests were made in the busy cases, yet one question is expected. This also guards
        // the front() call below against an empty list.
        ASSERT_EQ(question.asked.size(), c.answer ? 1u : 0u) << c.name;
        // The window is brought up together with the question, once; a quit without a question
        // leaves it alone.
        EXPECT_EQ(window.shown, c.answer ? 1 : 0) << c.name;
        if (c.answer) {
            EXPECT_TRUE(request.isAsking());
            question.asked.front()(*c.answer);
            // The answer closes the question whichever way it goes, so a person who chose to keep
            // processing can ask to quit again later.
            EXPECT_FALSE(request.isAsking());
        }
        EXPECT_EQ(quits, c.quits) << c.name;
    }
}

// Joins the real QuitRequest to the real QuitSteps, so the order is checked through the whole path
// from the question to the last step.
TEST(QuitRequest, StopAndQuitCancelsTheBatchBeforeTheBridgeStops) {
    Log log;
    RecordingSteps steps(log);
    zr::test::FakeEditSessionCentre sessions;
    zr::test::FakeWindow window;
    OpeningRouter router(sessions, window);
    QuitSteps quit;
    // The launch has to come first: it hands the steps to quit, which would otherwise have nothing
    // to run.
    launch(steps, quit, router);
    FakeQuitQuestion question;
    // Stays true to the end, so the expected log also shows that quitting doesn't wait for the
    // batch to report itself idle.
    bool busy = true;
    QuitRequest request([&] { return busy; }, question, window, [&] { quit.run(); });
    log.clear();
    request.request();
    // While the question is open, not one quit step may have run.
    EXPECT_TRUE(log.empty());
    question.asked.front()(true);
    EXPECT_EQ(log, (Log{"archive written", "batch cancelled", "edit sessions cancelled", "bridge stopped"}));
}

TEST(Handover, TheLaunchersTokenRidesFirstAndIsTakenOutBeforeRouting) {
    const std::vector<std::string> words = {"/a/b.jpg", "zorvika-retouch://x"};
    // Without a token the arguments go out unchanged, with no empty option in front.
    EXPECT_EQ(withActivationToken(words, std::nullopt), words);
    std::vector<std::string> sent = withActivationToken(words, "launcher-42");
    EXPECT_EQ(sent.front(), "--activation-token=launcher-42");
    // Taking the token also removes its argument from the list, which is why sent equals words
    // again on the next line and the router never meets the option.
    EXPECT_EQ(takeActivationToken(sent), std::optional<std::string>("launcher-42"));
    EXPECT_EQ(sent, words);
    std::vector<std::string> none = words;
    EXPECT_EQ(takeActivationToken(none), std::nullopt);

    // The instance: a bare later start with a token shows the window and routes nothing.
    zr::test::TempHome home;
    zr::test::SteppedClock clock;
    zr::test::FakeWindow window;
    // Socket and pid file share a folder, and the path is asked for only after the temporary home
    // has been set up.
    ApplicationInstance instance(window, clock, host::applicationPidFile().parent_path() / "zorvika-davurod.socket",
                                 host::applicationPidFile());
    // Both signals are connected before start(), because the results are checked straight after it
    // with no event processing in between.
    std::vector<QByteArray> tokens;
    std::vector<std::vector<std::string>> arguments;
    QObject::connect(&instance, &ApplicationInstance::activationTokenReceived,
                     [&](const QByteArray& token) { tokens.push_back(token); });
    QObject::connect(&instance, &ApplicationInstance::argumentsReceived,
                     [&](const std::vector<std::string>& list) { arguments.push_back(list); });
    // An empty string from start() means success; otherwise it would be the text of the problem,
    // which the assertion prints.
    ASSERT_EQ(instance.start({std::string("--activation-token=t1")}), "");
    EXPECT_EQ(tokens, std::vector<QByteArray>{"t1"});
    // The token was the only argument, so nothing is left once it is taken out. No arguments are
    // announced, and showing the window is all that remains to do.
    EXPECT_TRUE(arguments.empty());
    EXPECT_EQ(window.shown, 1);
    instance.quit();
}

}  // namespace
}  // namespace zr::app
