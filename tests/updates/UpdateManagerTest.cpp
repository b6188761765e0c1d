/*
 * Checks the update manager from outside by playing framework callbacks and user commands on a
 * test rig, then looking at the resulting phase, the answers given back and the stored values. The
 * rig joins a manager to a fake framework, a hand-driven clock, a defaults store and counters, and
 * nearly every scenario builds its own rig so that counts and stored builds start clean. Timers
 * move when a test advances the clock, and replies that are put off to the event loop arrive when
 * pending events are processed, so the order of those calls is part of each scenario. A large
 * table covers single phase changes; the later tests cover replies, waiting, start-up, remembered
 * builds, messages and the reading of offers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/EventLoop.h"
#include "updates/UpdateRig.h"

namespace zr::updates {
namespace {

using namespace std::chrono_literals;
using test::UpdateRig;
using Stage = UpdateStage;

// These texts are compared as part of the phase, so a wording changed in the manager fails the
// rows that expect it until it is changed here too.
const QString notStarted = QStringLiteral("Модуль обновлений не запустился. Перезапустите Zorvika Davurod AI");
const QString systemUpdates =
    QStringLiteral("Обновления этой сборки приходят с системой: новые версии ставит её менеджер пакетов");
const QString noAnswer = QStringLiteral("Сервер обновлений не ответил. Проверьте интернет и повторите");
const QString downloadFailedText = QStringLiteral("Не удалось скачать обновление. Проверьте интернет и повторите");
const QString latestText = QStringLiteral("Zorvika Davurod AI 1.5 — это последняя версия");

// The text "x" stands out on purpose: errors with a known code must be shown in the manager's own
// words, so a phase that carried "x" would not equal the expected one.
UpdateError frameworkError(int code) { return UpdateError(UpdateError::Domain::updater, code, QStringLiteral("x")); }

// Each row starts from a fresh manager on the fake framework (build 100, offers of build 200 of
// 5000 bytes), brings it to the row's starting state, plays the event and compares the phase.
struct TransitionRow {
    const char* name;
    std::function<void(UpdateRig&)> arrange;
    std::function<void(UpdateRig&)> event;
    // The whole value is compared, not just the kind of phase. In Downloading the numbers are the
    // bytes received and the total, and the flag is true for a download run through the driver,
    // false for one that the delegate alone announced.
    UpdatePhase expected;
};

// For rows whose starting state is the fresh rig itself.
void nothing(UpdateRig&) {}
void offered(UpdateRig& rig) { rig.offer(); }
// The framework downloads on its own while the manager waits to check.
void backgroundDownload(UpdateRig& rig) {
    // With canCheck off the check command waits in Checking, and from there the delegate's
    // announcement moves to Downloading{0, 5000, false}. Without the waiting check the same
    // announcement leaves the phase Idle, as the idle row of the table expects.
    rig.framework->canCheck = false;
    rig.manager->checkForUpdates();
    rig.delegate().willDownloadUpdate(test::releaseItem("200"), QUrl());
}
// Installing answers the open offer, which gives Downloading{0, 5000, true} even before the driver
// reports that the download began.
void liveDownload(UpdateRig& rig) {
    rig.offer();
    rig.manager->install();
}
// The false flag matters: after a stall, install() then uses the retry action given here. With
// true it falls back to the install-now action, as the replies test shows.
void installing(UpdateRig& rig) { rig.driver().showInstallingUpdate(false, rig.counter(rig.retries)); }
// A failed server answer has the same text during a check and outside one, so this state can be
// reached from different phases with one expected message.
void failedState(UpdateRig& rig) {
    rig.driver().showUpdaterError(frameworkError(UpdateError::serverAnswerFailed), rig.counter(rig.acknowledgements));
}
void upToDateState(UpdateRig& rig) {
    rig.driver().showUpdateNotFound(frameworkError(UpdateError::noUpdateFound), rig.counter(rig.acknowledgements));
}

TEST(UpdateManagerTransitions, FollowTheTable) {
    const std::vector<TransitionRow> rows = {
        {"user-initiated check began", offered,
         [](UpdateRig& rig) { rig.driver().showUserInitiatedUpdateCheck(rig.counter(rig.cancels)); },
         phase::Checking{}},
        {"check command, framework can check", nothing, [](UpdateRig& rig) { rig.manager->checkForUpdates(); },
         phase::Checking{}},
        {"check command, framework busy", [](UpdateRig& rig) { rig.framework->canCheck = false; },
         [](UpdateRig& rig) { rig.manager->checkForUpdates(); }, phase::Checking{}},
        {"check command, busy with a background download",
         [](UpdateRig& rig) {
             // The download goes on after later(), so the check command has to bring it back with
             // its 0 of 5000 bytes instead of going to Checking.
             backgroundDownload(rig);
             rig.manager->later();
         },
         [](UpdateRig& rig) { rig.manager->checkForUpdates(); }, phase::Downloading{0, 5000, false}},
        {"90 s without being able to check", [](UpdateRig& rig) { rig.framework->canCheck = false; },
         [](UpdateRig& rig) {
             // Together with the next row this pins the waiting limit: at 89.5 s the manager still
             // waits, at 90 s it gives up with the no-answer text.
             rig.manager->checkForUpdates();
             rig.clock.advance(90s);
         },
         phase::Failed{noAnswer}},
        {"89.5 s without being able to check", [](UpdateRig& rig) { rig.framework->canCheck = false; },
         [](UpdateRig& rig) {
             rig.manager->checkForUpdates();
             rig.clock.advance(89500ms);
         },
         phase::Checking{}},
        {"check while the framework is not started",
         [](UpdateRig& rig) {
             // The error must be set before make(), because building the manager is what starts
             // the framework. The rig has already built one manager that started without an error,
             // so a second one is needed to see the failure.
             rig.framework->startError = frameworkError(1);
             rig.make({});
         },
         [](UpdateRig& rig) { rig.manager->checkForUpdates(); }, phase::Failed{notStarted}},
        {"check without a framework",
         [](UpdateRig& rig) { rig.make({.withFramework = false, .build = "100", .builtInFeed = {}}); },
         [](UpdateRig& rig) { rig.manager->checkForUpdates(); }, phase::Failed{systemUpdates}},
        {"update found: information only", liveDownload,
         [](UpdateRig& rig) { rig.found(test::informationItem("300"), true); }, phase::Idle{}},
        {"update found in the background, build put off",
         [](UpdateRig& rig) {
             // later() puts build 200 off, so the background offer of the same build that follows
             // must not leave Idle.
             rig.offer();
             rig.manager->later();
         },
         [](UpdateRig& rig) { rig.offer(false); }, phase::Idle{}},
        {"update found, stage 0", nothing, [](UpdateRig& rig) { rig.offer(false); }, phase::Available{}},
        {"update found, stage 1", nothing, [](UpdateRig& rig) { rig.offer(false, Stage::downloaded); }, phase::Ready{}},
        {"check command with a pending offer, idle",
         [](UpdateRig& rig) {
             // Reaches Idle with the offer still unanswered: the no-update message replaces the
             // offer on screen and closes by itself after 4 s. Calling later() would also give
             // Idle, but it would answer the offer and leave nothing pending.
             rig.offer();
             rig.driver().showUpdateNotFound(frameworkError(UpdateError::noUpdateFound), nullptr);
             rig.clock.advance(4s);
         },
         [](UpdateRig& rig) { rig.manager->checkForUpdates(); }, phase::Available{}},
        {"check command with a pending ready reply, idle",
         [](UpdateRig& rig) {
             // Same idea for a ready reply: a new check and its error cover the Ready phase, and
             // closing the message gives Idle while the reply is still held. The check command
             // must then return to Ready and not start a search.
             rig.offer(true, Stage::downloaded);
             rig.driver().showReadyToInstallAndRelaunch(rig.reply());
             rig.driver().showUserInitiatedUpdateCheck(nullptr);
             rig.driver().showUpdaterError(frameworkError(UpdateError::serverAnswerFailed), nullptr);
             rig.manager->dismissMessage();
         },
         [](UpdateRig& rig) { rig.manager->checkForUpdates(); }, phase::Ready{}},
        {"download began", offered,
         [](UpdateRig& rig) { rig.driver().showDownloadInitiated(rig.counter(rig.cancels)); },
         phase::Downloading{0, 5000, true}},
        {"expected length known", liveDownload, [](UpdateRig& rig) { rig.driver().showDownloadExpectedLength(7000); },
         phase::Downloading{0, 7000, true}},
        {"data at once after the start is held back", liveDownload,
         [](UpdateRig& rig) {
             // Announcing the length publishes a phase and starts the 0.12 s pause between
             // publications. The 100 bytes come 119 ms later, so the phase must still show 0 of
             // 7000.
             rig.driver().showDownloadExpectedLength(7000);
             rig.clock.advance(119ms);
             rig.driver().showDownloadReceivedData(100);
         },
         phase::Downloading{0, 7000, true}},
        {"data 0.12 s after the last publication", liveDownload,
         [](UpdateRig& rig) {
             // The first 100 bytes fall inside the pause and are held back, but they are still
             // counted. At 120 ms the next 50 may be published, and the phase shows 100 + 50 =
             // 150.
             rig.driver().showDownloadExpectedLength(7000);
             rig.driver().showDownloadReceivedData(100);
             rig.clock.advance(120ms);
             rig.driver().showDownloadReceivedData(50);
         },
         phase::Downloading{150, 7000, true}},
        {"will download during a driver session", offered,
         [](UpdateRig& rig) { rig.delegate().willDownloadUpdate(test::releaseItem("200", 6000), QUrl()); },
         phase::Available{}},
        {"will download outside a driver session, available",
         [](UpdateRig& rig) {
             // A failed background download ends in Available with no driver session behind it.
             // That sets this row apart from the one before, where a session is open and the same
             // announcement changes nothing. The new total of 6000 comes from the announced item,
             // not from the earlier 5000.
             backgroundDownload(rig);
             rig.delegate().failedToDownloadUpdate(test::releaseItem("200"),
                                                   frameworkError(UpdateError::downloadFailed));
         },
         [](UpdateRig& rig) { rig.delegate().willDownloadUpdate(test::releaseItem("200", 6000), QUrl()); },
         phase::Downloading{0, 6000, false}},
        {"will download outside a driver session, checking", [](UpdateRig& rig) { rig.manager->checkForUpdates(); },
         [](UpdateRig& rig) { rig.delegate().willDownloadUpdate(test::releaseItem("200", 6000), QUrl()); },
         phase::Downloading{0, 6000, false}},
        {"will download outside a driver session, idle", nothing,
         [](UpdateRig& rig) { rig.delegate().willDownloadUpdate(test::releaseItem("200", 6000), QUrl()); },
         phase::Idle{}},
        {"did download in the background", backgroundDownload,
         [](UpdateRig& rig) { rig.delegate().didDownloadUpdate(test::releaseItem("200")); }, phase::Preparing{}},
        {"background download failed", backgroundDownload,
         [](UpdateRig& rig) {
             // Nobody asked to install, so the failure goes back to the offer quietly instead of
             // showing an error.
             rig.delegate().failedToDownloadUpdate(test::releaseItem("200"),
                                                   frameworkError(UpdateError::downloadFailed));
         },
         phase::Available{}},
        {"background download failed after install was asked for",
         [](UpdateRig& rig) {
             // Here install() comes first and waits because the framework cannot check. Since the
             // person is now waiting for a result, the same background failure has to be shown as
             // Failed.
             rig.framework->canCheck = false;
             rig.manager->install();
             rig.delegate().willDownloadUpdate(test::releaseItem("200"), QUrl());
         },
         [](UpdateRig& rig) {
             rig.delegate().failedToDownloadUpdate(test::releaseItem("200"),
                                                   frameworkError(UpdateError::downloadFailed));
         },
         phase::Failed{downloadFailedText}},
        {"unpacking began", liveDownload, [](UpdateRig& rig) { rig.driver().showExtractionStarted(); },
         phase::Preparing{}},
        {"unpacking progress", liveDownload, [](UpdateRig& rig) { rig.driver().showExtractionProgress(0.5); },
         phase::Preparing{0.5}},
        {"ready to install", offered, [](UpdateRig& rig) { rig.driver().showReadyToInstallAndRelaunch(rig.reply()); },
         phase::Ready{}},
        {"will install on quit", nothing,
         [](UpdateRig& rig) {
             rig.delegate().willInstallUpdateOnQuit(test::releaseItem("200"), rig.counter(rig.installNows));
         },
         phase::Ready{}},
        {"will install on quit, build put off",
         [](UpdateRig& rig) {
             // A build that was put off stays quiet on this path too: the same call gives Ready in
             // the row before, but must leave Idle here.
             rig.offer();
             rig.manager->later();
         },
         [](UpdateRig& rig) {
             rig.delegate().willInstallUpdateOnQuit(test::releaseItem("200"), rig.counter(rig.installNows));
         },
         phase::Idle{}},
        {"install with a ready reply", [](UpdateRig& rig) { rig.driver().showReadyToInstallAndRelaunch(rig.reply()); },
         [](UpdateRig& rig) { rig.manager->install(); }, phase::Installing{false}},
        {"installing callback", offered, installing, phase::Installing{false}},
        {"install at stage 2", [](UpdateRig& rig) { rig.offer(true, Stage::installing); },
         [](UpdateRig& rig) { rig.manager->install(); }, phase::Installing{false}},
        {"install with only the install-now action",
         [](UpdateRig& rig) {
             rig.delegate().willInstallUpdateOnQuit(test::releaseItem("200"), rig.counter(rig.installNows));
         },
         [](UpdateRig& rig) { rig.manager->install(); }, phase::Installing{false}},
        {"installing, 15 s later", installing, [](UpdateRig& rig) { rig.clock.advance(15s); }, phase::Installing{true}},
        {"installing, 14.9 s later", installing, [](UpdateRig& rig) { rig.clock.advance(14900ms); },
         phase::Installing{false}},
        {"stalled install retried",
         [](UpdateRig& rig) {
             // After 15 s the phase is Installing{true}. Pressing install again has to clear the
             // stalled flag, so the expected value is Installing{false} and not merely the same
             // kind of phase.
             installing(rig);
             rig.clock.advance(15s);
         },
         [](UpdateRig& rig) { rig.manager->install(); }, phase::Installing{false}},
        {"install with an update-found reply at stage 0", offered, [](UpdateRig& rig) { rig.manager->install(); },
         phase::Downloading{0, 5000, true}},
        {"install with an update-found reply at stage 1", [](UpdateRig& rig) { rig.offer(true, Stage::downloaded); },
         [](UpdateRig& rig) { rig.manager->install(); }, phase::Preparing{}},
        {"no update found", liveDownload, upToDateState, phase::UpToDate{latestText}},
        {"no update found, 4 s later", upToDateState, [](UpdateRig& rig) { rig.clock.advance(4s); }, phase::Idle{}},
        {"no update found, 3.9 s later", upToDateState, [](UpdateRig& rig) { rig.clock.advance(3900ms); },
         phase::UpToDate{latestText}},
        {"up to date, later", upToDateState, [](UpdateRig& rig) { rig.manager->later(); }, phase::Idle{}},
        {"up to date, check command", upToDateState, [](UpdateRig& rig) { rig.manager->checkForUpdates(); },
         phase::Checking{}},
        {"error callback", liveDownload, failedState,
         phase::Failed{QStringLiteral("Сервер обновлений ответил с ошибкой. Повторите чуть позже")}},
        {"failed, close", failedState, [](UpdateRig& rig) { rig.manager->dismissMessage(); }, phase::Idle{}},
        {"failed stays", failedState, [](UpdateRig& rig) { rig.clock.advance(3600s); },
         phase::Failed{QStringLiteral("Сервер обновлений ответил с ошибкой. Повторите чуть позже")}},
        {"failed, install starts a check", failedState, [](UpdateRig& rig) { rig.manager->install(); },
         phase::Checking{}},
        {"later", offered, [](UpdateRig& rig) { rig.manager->later(); }, phase::Idle{}},
        {"cancel", liveDownload, [](UpdateRig& rig) { rig.manager->cancel(); }, phase::Idle{}},
        {"installed and relaunched", installing,
         [](UpdateRig& rig) { rig.driver().showUpdateInstalledAndRelaunched(true, rig.counter(rig.acknowledgements)); },
         phase::Idle{}},
        {"dismiss the installation while downloading", liveDownload,
         [](UpdateRig& rig) { rig.driver().dismissUpdateInstallation(); }, phase::Idle{}},
        {"dismiss the installation keeps a failure", failedState,
         [](UpdateRig& rig) { rig.driver().dismissUpdateInstallation(); },
         phase::Failed{QStringLiteral("Сервер обновлений ответил с ошибкой. Повторите чуть позже")}},
        {"dismiss the installation keeps a no-update message", upToDateState,
         [](UpdateRig& rig) { rig.driver().dismissUpdateInstallation(); }, phase::UpToDate{latestText}},
    };
    // A new rig for each row keeps timers, put-off builds and pending replies of one row from
    // reaching the next.
    for (const TransitionRow& row : rows) {
        SCOPED_TRACE(row.name);
        UpdateRig rig;
        row.arrange(rig);
        row.event(rig);
        // The printed index tells only which alternative the phase holds. If it is the expected
        // one and the row still fails, the difference is in the values inside, such as the byte
        // counts or a message.
        EXPECT_TRUE(rig.phase() == row.expected) << "phase index " << rig.phase().index();
    }
}

TEST(UpdateManagerReplies, AnswerTheFrameworkAsThePersonChose) {
    {
        SCOPED_TRACE("later answers both pending questions with dismiss, update-found first");
        UpdateRig rig;
        // One list for both callbacks records the order of the answers as well as their values,
        // which two separate counters could not show.
        std::vector<std::pair<std::string, UpdateChoice>> answers;
        rig.driver().showUpdateFound(test::releaseItem("200"), {true, Stage::downloaded},
                                     [&](UpdateChoice choice) { answers.emplace_back("found", choice); });
        rig.driver().showReadyToInstallAndRelaunch([&](UpdateChoice choice) { answers.emplace_back("ready", choice); });
        rig.manager->later();
        // The repeated call checks that a reply is used up once given: a second answer to either
        // question would make the list longer than two.
        rig.manager->later();
        EXPECT_EQ(answers, (std::vector<std::pair<std::string, UpdateChoice>>{{"found", UpdateChoice::dismiss},
                                                                              {"ready", UpdateChoice::dismiss}}));
    }
    {
        SCOPED_TRACE("cancel calls the framework's cancel action once");
        UpdateRig rig;
        rig.offer();
        rig.driver().showDownloadInitiated(rig.counter(rig.cancels));
        EXPECT_TRUE(rig.manager->canCancel());
        rig.manager->cancel();
        // The cancel action is dropped after its first use, so a second press must leave the count
        // at 1.
        rig.manager->cancel();
        EXPECT_EQ(rig.cancels, 1);
    }
    {
        SCOPED_TRACE("an information-only release opens its page only when asked for");
        UpdateRig rig;
        // Found by a background check, the release is dismissed without opening a page. The same
        // release found on request opens one. Both calls are answered with dismiss, so an
        // information-only release leaves no question pending.
        rig.found(test::informationItem("300"), false);
        EXPECT_TRUE(rig.opener.opened.empty());
        rig.found(test::informationItem("300"), true);
        ASSERT_EQ(rig.opener.opened.size(), 1u);
        EXPECT_EQ(rig.opener.opened[0], QUrl("https://zorvika.example/news"));
        EXPECT_EQ(rig.answers, (std::vector<UpdateChoice>{UpdateChoice::dismiss, UpdateChoice::dismiss}));
    }
    {
        SCOPED_TRACE("install pressed before the offer: every later question is answered with install");
        UpdateRig rig;
        // Keeps the install request waiting, so that the offer below arrives while the wish to
        // install is already known.
        rig.framework->canCheck = false;
        rig.manager->install();
        rig.offer(false);
        // The answer is not given inside the framework's callback but on a later turn of the event
        // loop. Checking for an empty list first and for install after the events have run would
        // catch a change to a direct answer.
        EXPECT_TRUE(rig.answers.empty());
        test::processPendingEvents();
        EXPECT_EQ(rig.answers, std::vector<UpdateChoice>{UpdateChoice::install});
        EXPECT_TRUE((rig.phase() == UpdatePhase(phase::Downloading{0, 5000, true})));
        // The wish to install outlives the first answer, so the ready question is answered with
        // install as well, without another press.
        rig.driver().showReadyToInstallAndRelaunch(rig.reply());
        test::processPendingEvents();
        EXPECT_EQ(rig.answers, (std::vector<UpdateChoice>{UpdateChoice::install, UpdateChoice::install}));
        EXPECT_TRUE(is<phase::Installing>(rig.phase()));
    }
    {
        SCOPED_TRACE("a stalled install retries quitting, or installs now without a retry action");
        UpdateRig rig;
        // Gives the manager an install-now action beside the retry action that follows, so the
        // counters can tell which of the two a stalled install uses.
        rig.delegate().willInstallUpdateOnQuit(test::releaseItem("200"), rig.counter(rig.installNows));
        rig.driver().showInstallingUpdate(false, rig.counter(rig.retries));
        rig.clock.advance(15s);
        rig.manager->install();
        EXPECT_EQ(rig.retries, 1);
        EXPECT_EQ(rig.installNows, 0);
        // With the flag set to true the manager must not use the retry action, although one is
        // passed: retries stays at 1 and the install-now action runs instead.
        rig.driver().showInstallingUpdate(true, rig.counter(rig.retries));
        rig.clock.advance(15s);
        rig.manager->install();
        EXPECT_EQ(rig.retries, 1);
        EXPECT_EQ(rig.installNows, 1);
    }
    {
        SCOPED_TRACE("a message's acknowledgement is called when it is closed, dropped when the framework ends");
        UpdateRig rig;
        upToDateState(rig);
        // The message closes itself after 4 s, and that counts as closing it, so the
        // acknowledgement runs.
        rig.clock.advance(4s);
        EXPECT_EQ(rig.acknowledgements, 1);
        failedState(rig);
        // The failure stays on screen but its acknowledgement is dropped here. Closing the message
        // afterwards must therefore leave the count at 1, the call made for the earlier message.
        rig.driver().dismissUpdateInstallation();
        rig.manager->dismissMessage();
        EXPECT_EQ(rig.acknowledgements, 1);
    }
    {
        SCOPED_TRACE("the check command with a pending offer shows it and brings the window forward");
        UpdateRig rig;
        rig.offer(false);
        rig.manager->later();
        // Build 200 was just put off, so the offer has to be user-initiated to be taken up and
        // stay unanswered. The error then covers it with a message while the reply is still held.
        rig.offer(true);
        rig.driver().showUpdaterError(frameworkError(UpdateError::serverAnswerFailed), nullptr);
        rig.manager->checkForUpdates();
        EXPECT_TRUE(is<phase::Available>(rig.phase()));
        // The count covers the whole block, so an offer that also brought the window forward would
        // make it more than 1.
        EXPECT_EQ(rig.window.shown, 1);
        EXPECT_EQ(rig.framework->userChecks, 0);
    }
    {
        SCOPED_TRACE("the permission question is answered at once: checks on, no profile");
        UpdateRig rig;
        // Starts empty, so the comparison also fails if the question is not answered. No events
        // are processed in between, which means the answer must come within the call itself.
        std::optional<std::pair<bool, bool>> answer;
        rig.driver().showUpdatePermissionRequest([&](bool checks, bool profile) { answer = {checks, profile}; });
        EXPECT_EQ(answer, (std::pair<bool, bool>{true, false}));
    }
}

TEST(UpdateManagerWaiting, ChecksAsSoonAsTheFrameworkCan) {
    UpdateRig rig;
    rig.framework->canCheck = false;
    rig.manager->checkForUpdates();
    // 30 s is well inside the 90 s limit, so the request is still waiting and not yet failed.
    rig.clock.advance(30s);
    EXPECT_EQ(rig.framework->userChecks, 0);
    // Changing the flag tells the manager nothing by itself. It notices on its own timer, and 500
    // ms must be enough for that.
    rig.framework->canCheck = true;
    rig.clock.advance(500ms);
    EXPECT_EQ(rig.framework->userChecks, 1);
    // Runs past the 90 s limit. Had the waiting not ended with the check, a second check or a
    // failure would show up here.
    rig.clock.advance(120s);
    EXPECT_EQ(rig.framework->userChecks, 1);
    EXPECT_TRUE(is<phase::Checking>(rig.phase()));
}

TEST(UpdateManagerStart, BackgroundChecksOnlyWithAFrameworkThatStarted) {
    {
        SCOPED_TRACE("started: one check at start and one every 1800 s while nothing runs");
        UpdateRig rig;
        // The rig's constructor has already built and started the manager, so the first background
        // check is counted before the clock moves.
        EXPECT_EQ(rig.framework->starts, 1);
        EXPECT_EQ(rig.framework->backgroundChecks, 1);
        rig.clock.advance(1799s);
        EXPECT_EQ(rig.framework->backgroundChecks, 1);
        rig.clock.advance(1s);
        EXPECT_EQ(rig.framework->backgroundChecks, 2);
        // A running session makes the timer's turn pass without a check, so the count stays at 2
        // after a full period.
        rig.framework->inSession = true;
        rig.clock.advance(1800s);
        EXPECT_EQ(rig.framework->backgroundChecks, 2);
        // The session is ended before automatic checks are switched off, so that this period tests
        // the second condition alone.
        rig.framework->inSession = false;
        rig.framework->automaticChecks = false;
        rig.clock.advance(1800s);
        EXPECT_EQ(rig.framework->backgroundChecks, 2);
    }
    {
        SCOPED_TRACE("a framework that fails to start is never asked to check");
        UpdateRig rig;
        rig.framework->startError = frameworkError(1);
        // The rig's first manager started well and has already checked once. The counter is
        // cleared so that what follows belongs to the manager that failed to start.
        rig.framework->backgroundChecks = 0;
        rig.make({});
        // Covers two periods of 1800 s, so a timer left running would have fired.
        rig.clock.advance(3600s);
        EXPECT_EQ(rig.framework->backgroundChecks, 0);
        EXPECT_FALSE(rig.manager->isStarted());
        EXPECT_TRUE(rig.manager->hasFeed()) << "a restart may yet start it";
    }
    {
        SCOPED_TRACE("no framework: no timer at all");
        UpdateRig rig({.withFramework = false, .build = "100", .builtInFeed = {}});
        EXPECT_FALSE(rig.manager->hasFeed());
        EXPECT_EQ(rig.clock.activeTimerCount(), 0);
        // Work put off to the event loop could still create a timer after construction, so the
        // count is taken again once it has run.
        test::processPendingEvents();
        EXPECT_EQ(rig.clock.activeTimerCount(), 0);
    }
}

TEST(UpdateManagerMemory, DeclinedBuildOnlyGrowsAndOnlyAboveTheRunningBuild) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> stored;
        std::string offered;
        // Empty means that the key must stay absent, not that it holds zero.
        std::optional<std::int64_t> expected;
    };
    // The running build is 100. An offer is stored when it is above both 100 and the stored build:
    // 200 replaces 150 but not 300. The text "2.0" reads as build 0, which is below 100, and
    // "+250" reads as 250.
    const std::vector<Case> cases = {
        {"newer than running, nothing stored", std::nullopt, "200", 200},
        {"newer than the stored", 150, "200", 200},
        {"older than the stored", 300, "200", 300},
        {"the running build", std::nullopt, "100", std::nullopt},
        {"older than running", std::nullopt, "50", std::nullopt},
        {"not a whole number", std::nullopt, "2.0", std::nullopt},
        {"with a sign", std::nullopt, "+250", 250},
    };
    for (const Case& c : cases) {
        // A build can be declined by skipping it or by being the newest item of a feed that had no
        // update to give. Both ways must follow the same rules.
        for (bool throughSkip : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (throughSkip ? ", skipped" : ", newest of a feed without update"));
            UpdateRig rig;
            // The manager already exists at this point, so it has to look at the store when the
            // event comes. A value read once at construction would miss the 300 and let 200
            // overwrite it.
            if (c.stored) rig.defaults.set(UpdateManager::declinedBuildKey, *c.stored);
            if (throughSkip) {
                rig.delegate().userDidMakeChoice(UpdateChoice::skip, test::releaseItem(c.offered), {});
            } else {
                UpdateError none = frameworkError(UpdateError::noUpdateFound);
                none.newestItem = test::releaseItem(c.offered);
                rig.delegate().didNotFindUpdate(none);
            }
            auto stored = rig.defaults.value(UpdateManager::declinedBuildKey);
            if (c.expected) {
                ASSERT_TRUE(stored.has_value());
                EXPECT_EQ(stored->get<std::int64_t>(), *c.expected);
            } else {
                EXPECT_FALSE(stored.has_value());
            }
        }
    }
    // Dismissing is not declining: build 200 is above the running build, yet nothing may be stored
    // for it.
    UpdateRig rig;
    rig.delegate().userDidMakeChoice(UpdateChoice::dismiss, test::releaseItem("200"), {});
    EXPECT_FALSE(rig.defaults.value(UpdateManager::declinedBuildKey).has_value());
}

TEST(UpdateManagerMemory, PutOffBuildStaysQuietForADay) {
    struct Case {
        const char* name;
        // May be negative, which moves the wall clock back so that the remembered date lies in the
        // future. The build then stays quiet.
        std::chrono::seconds sinceLater;
        bool userInitiated;
        bool offered;
    };
    const std::vector<Case> cases = {
        {"background, just after", 0s, false, false},
        {"background, a second short of a day", 86399s, false, false},
        {"background, a day later", 86400s, false, true},
        {"background, the date lies in the future", -3600s * 24 * 30, false, false},
        {"a check the person asked for", 0s, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRig rig;
        rig.offer(false);
        rig.manager->later();
        // The put-off date is measured on the wall clock, apart from the timer clock that other
        // tests advance. A day is 86400 s: at 86399 s the build is still quiet, at 86400 s it is
        // offered again.
        rig.wallNow += c.sinceLater;
        // later() has already answered the first offer with dismiss. Without clearing it, the
        // check below could not tell whether the second offer was answered.
        rig.answers.clear();
        rig.offer(c.userInitiated);
        EXPECT_EQ(is<phase::Available>(rig.phase()), c.offered);
        // An offer that is shown waits for the person, so there is no answer yet. One that is kept
        // quiet must be answered at once, or the framework would be left waiting.
        EXPECT_EQ(rig.answers.empty(), c.offered);
    }
    {
        SCOPED_TRACE("another build is offered at once");
        UpdateRig rig;
        rig.offer(false);
        rig.manager->later();
        rig.offer(false, Stage::notDownloaded, "201");
        EXPECT_TRUE(is<phase::Available>(rig.phase()));
    }
    {
        SCOPED_TRACE("cancelling a download puts the offer off too");
        UpdateRig rig;
        liveDownload(rig);
        rig.manager->cancel();
        rig.offer(false);
        EXPECT_TRUE(is<phase::Idle>(rig.phase()));
    }
}

TEST(UpdateManagerMessages, NameWhatWentWrong) {
    UpdateRig rig;
    UpdateError tooOld = frameworkError(UpdateError::noUpdateFound);
    tooOld.reason = UpdateError::reasonSystemTooOld;
    UpdateError otherHardware = frameworkError(UpdateError::noUpdateFound);
    otherHardware.reason = UpdateError::reasonHardwareUnsupported;
    EXPECT_EQ(rig.manager->notFoundMessage(tooOld), QStringLiteral("Для новой версии нужна более новая версия Linux"));
    EXPECT_EQ(rig.manager->notFoundMessage(otherHardware),
              QStringLiteral("Новая версия не поддерживает этот компьютер"));
    EXPECT_EQ(rig.manager->notFoundMessage(frameworkError(UpdateError::noUpdateFound)), latestText);

    // Network errors and failed downloads are the cases where the two texts differ: the person is
    // told of a lost connection during a check and of a failed download otherwise. An error from
    // another domain is shown in its own words.
    struct Case {
        UpdateError error;
        QString duringCheck;
        QString otherwise;
    };
    const QString noConnection = QStringLiteral("Нет связи с сервером обновлений. Проверьте интернет и повторите");
    const QString signature = QStringLiteral("Обновление не прошло проверку подписи — установка отменена");
    const std::vector<Case> cases = {
        {UpdateError(UpdateError::Domain::network, 99, QStringLiteral("x")), noConnection, downloadFailedText},
        {frameworkError(UpdateError::downloadFailed), noConnection, downloadFailedText},
        {frameworkError(UpdateError::serverAnswerFailed),
         QStringLiteral("Сервер обновлений ответил с ошибкой. Повторите чуть позже"),
         QStringLiteral("Сервер обновлений ответил с ошибкой. Повторите чуть позже")},
        {frameworkError(UpdateError::signatureRejected), signature, signature},
        {frameworkError(UpdateError::signatureMissing), signature, signature},
        {frameworkError(UpdateError::installationFailed),
         QStringLiteral("Не удалось установить обновление. Повторите или скачайте установщик с сайта"),
         QStringLiteral("Не удалось установить обновление. Повторите или скачайте установщик с сайта")},
        {frameworkError(UpdateError::installationCancelled), QStringLiteral("Установка отменена"),
         QStringLiteral("Установка отменена")},
        {UpdateError(UpdateError::Domain::other, 7, QStringLiteral("own words")), QStringLiteral("own words"),
         QStringLiteral("own words")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.code());
        EXPECT_EQ(UpdateManager::errorMessage(c.error, true), c.duringCheck);
        EXPECT_EQ(UpdateManager::errorMessage(c.error, false), c.otherwise);
    }
    // The error shown depends on whether a check was running when it came.
    rig.manager->checkForUpdates();
    // A failed download is used because its text depends on the running check. Outside a check the
    // same error would give the download text instead.
    rig.driver().showUpdaterError(frameworkError(UpdateError::downloadFailed), nullptr);
    EXPECT_TRUE((rig.phase() == UpdatePhase(phase::Failed{noConnection})));
}

TEST(UpdateOfferReading, TakesTheBuildAndLength) {
    struct Case {
        std::string text;
        std::int64_t build;
    };
    // The whole text must be a number with at most one sign; spaces, a dot or a second sign give
    // 0. The largest 64-bit value is still read, while one more gives 0 and is not cut down to the
    // maximum.
    for (const Case& c : std::vector<Case>{{"200", 200},
                                           {"+7", 7},
                                           {"-3", -3},
                                           {"", 0},
                                           {"2.0", 0},
                                           {" 5", 0},
                                           {"5 ", 0},
                                           {"+-5", 0},
                                           {"9223372036854775807", INT64_MAX},
                                           {"9223372036854775808", 0}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(buildNumber(c.text), c.build);
    }
    // A length of 0 means that the size is unknown, so the offer has no byte count instead of a
    // total of zero.
    UpdateItem item = test::releaseItem("200", 0);
    EXPECT_EQ(UpdateOffer::from(item), (UpdateOffer{"2.0", 200, std::nullopt}));
    // A length too large for the signed type is cut to its maximum, unlike a build number, which
    // becomes 0. A plain conversion would turn this value into -1.
    item.contentLength = UINT64_MAX;
    EXPECT_EQ(UpdateOffer::from(item).bytes, INT64_MAX);
}

}  // namespace
}  // namespace zr::updates
