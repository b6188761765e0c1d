// Starting, stopping and ending a run: confirmations, the folder panel, the estimate, the
// launcher, the sleep hold, the memory gate and what the person is told at the end.
#include <gtest/gtest.h>

#include "support/BatchControllerFixture.h"
#include "batch/DurationText.h"

namespace zr::batch::test {
namespace {

using Kind = workspace::PhotoItem::Status::Kind;
using Phase = BatchController::Phase;
using workspace::Confirmation;
using workspace::Notice;

// The tests drive a run by hand. After start() the first photographs stand as processing,
// runLaneItem() carries one of them through, and runLanesToEnd() takes the run to its last phase,
// so finished and cancelled are checked only after that call.
class BatchControllerTest : public BatchControllerFixture {};

// With no photographs a request leaves the controller idle. With three, replacing originals only
// raises a question carrying the count 3, and neither the phase nor a photograph's status moves
// until startReplacingOriginals() is called. Stopping works the same way: requestStop() asks while
// the run goes on, and cancel() is what ends it.
TEST_F(BatchControllerTest, RequestStartAsksBeforeReplacingOriginalsAndRequestStopAsksBeforeStopping) {
    makeWithPhotos(0);
    controller->requestStart();
    EXPECT_EQ(controller->phase(), Phase::idle);

    makeWithPhotos(3);
    BatchOptions options;
    options.destination = BatchDestination::replaceOriginal;
    controller->setOptions(options);
    controller->requestStart();
    ASSERT_TRUE(model->confirmation());
    EXPECT_EQ(model->confirmation()->kind, Confirmation::Kind::replaceOriginals);
    EXPECT_EQ(model->confirmation()->count, 3);
    EXPECT_EQ(controller->phase(), Phase::idle);
    EXPECT_EQ(statusKinds(), (std::vector{Kind::idle, Kind::idle, Kind::idle}));

    // The answered question has to be cleared here, or the check after the second requestStart()
    // could not tell an old confirmation from a newly raised one.
    model->setConfirmation(std::nullopt);
    controller->startReplacingOriginals();
    EXPECT_EQ(controller->phase(), Phase::running);
    controller->requestStart();  // busy: nothing
    EXPECT_FALSE(model->confirmation());
    controller->requestStop();
    ASSERT_TRUE(model->confirmation());
    EXPECT_EQ(model->confirmation()->kind, Confirmation::Kind::stopBatch);
    EXPECT_EQ(controller->phase(), Phase::running);
    controller->cancel();
    runLanesToEnd();
    EXPECT_EQ(controller->phase(), Phase::cancelled);
}

// The first start() finds no queued answer in the dialogs, which counts as a cancelled panel: one
// title is recorded and the phase stays idle. The second gets a folder and goes straight on to
// running.
TEST_F(BatchControllerTest, AFolderDestinationWithoutAFolderAsksForOne) {
    makeWithPhotos(2);
    BatchOptions options;
    options.destination = BatchDestination::folder;
    controller->setOptions(options);
    controller->start();  // the panel is cancelled
    EXPECT_EQ(dialogs.folderTitles.size(), 1u);
    EXPECT_EQ(controller->phase(), Phase::idle);

    const auto out = folder.path() / "out";
    std::filesystem::create_directories(out);
    dialogs.folderAnswers.push_back(out);
    controller->start();
    EXPECT_EQ(controller->phase(), Phase::running);
    EXPECT_EQ(controller->options().folderPath, out.string());
    // The chosen folder must reach the stored options as well as the live ones. Reading the stored
    // text back and comparing whole objects also catches another field lost on the way.
    EXPECT_EQ(BatchOptions::fromStoredText(defaults.data(BatchOptions::defaultsKey)), controller->options());
    runLanesToEnd();
    EXPECT_EQ(model->photos()[0].status.output(), out / "p0 Zorvika.png");
}

// Everything taken at the start is checked twice, once held and once given back: the sleep hold,
// the memory gate, and the busy flag that prefetching looks at. The application counts as active
// here, so the end is told by a notice in the window, with no system notification and no request
// for attention.
TEST_F(BatchControllerTest, StartTakesTheRunsResourcesAndFinishGivesThemBack) {
    engine.plan = 2;
    makeWithPhotos(3);
    controller->start();
    EXPECT_EQ(controller->launcherBadge(), "0%");
    EXPECT_EQ(launcher.progress, 0.0);
    EXPECT_FALSE(controller->estimatedRemaining());
    EXPECT_TRUE(controller->startedAt());
    EXPECT_FALSE(controller->finishedAt());
    EXPECT_EQ(inhibitor.reasons, std::vector<QString>{"Zorvika Davurod AI batch"});
    EXPECT_EQ(inhibitor.activeHolds(), 1);
    EXPECT_TRUE(gate.isHeld());
    EXPECT_TRUE(model->isBusyForPrefetch());
    // Two planned workers over three photographs leave the third one queued.
    EXPECT_EQ(statusKinds(), (std::vector{Kind::processing, Kind::processing, Kind::queued}));
    EXPECT_EQ(controller->phaseTitle(), "Обработка · потоков 2");

    runLaneItem();
    // One of three is 33.3 percent, and the badge shows whole percents.
    EXPECT_EQ(controller->launcherBadge(), "33%");
    EXPECT_EQ(controller->countText(), "1 из 3");
    runLanesToEnd();
    EXPECT_EQ(controller->phase(), Phase::finished);
    EXPECT_EQ(controller->phaseTitle(), "Завершено");
    EXPECT_TRUE(controller->finishedAt());
    EXPECT_EQ(inhibitor.activeHolds(), 0);
    EXPECT_FALSE(gate.isHeld());
    EXPECT_FALSE(model->isBusyForPrefetch());
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text, "Готово: 3 из 3");
    EXPECT_EQ(model->notice()->tone, Notice::Tone::success);
    EXPECT_TRUE(notifications.posted.empty());
    EXPECT_EQ(window.attentionRequests, 0);
}

// The gate must be released even when the model is dropped in the middle of a run, so the end of a
// run cannot depend on the workspace being there. The assertion before the reset proves that the
// gate was held, which gives the last check its meaning.
TEST_F(BatchControllerTest, FinishWithTheWorkspaceGoneStillLeavesTheGate) {
    engine.plan = 1;
    makeWithPhotos(2);
    controller->start();
    ASSERT_TRUE(gate.isHeld());
    model.reset();
    runLanesToEnd();
    EXPECT_EQ(controller->phase(), Phase::finished);
    EXPECT_FALSE(gate.isHeld());
}

TEST_F(BatchControllerTest, InTheBackgroundTheEndIsNotifiedAndACancelledRunTellsNothing) {
    applicationActive = false;
    engine.plan = 1;
    makeWithPhotos(2);
    // The export of p1.png fails by throwing. The run must count that as one failed photograph and
    // still reach its end, which gives 1 of 2 in the notification.
    engine.outcomes["p1.png"] = []() -> engine::ExportResult { throw std::runtime_error("broken"); };
    controller->start();
    runLanesToEnd();
    // This has to be an assertion that stops the test, because the next lines index the first
    // posted entry.
    ASSERT_EQ(notifications.posted.size(), 1u);
    EXPECT_TRUE(notifications.posted[0].identifier.startsWith("batch-"));
    EXPECT_EQ(notifications.posted[0].title, "Пакет готов, есть ошибки");
    EXPECT_EQ(notifications.posted[0].body, "Обработано 1 из 2 фото · не удалось: 1");
    EXPECT_EQ(window.attentionRequests, 1);

    model->setConfirmation(std::nullopt);
    // The notice is compared with its earlier value rather than with none, since the first run may
    // have left one standing.
    const auto noticeBefore = model->notice();
    controller->start();
    controller->cancel();
    runLanesToEnd();
    EXPECT_EQ(controller->phase(), Phase::cancelled);
    EXPECT_EQ(notifications.posted.size(), 1u);
    EXPECT_EQ(model->notice(), noticeBefore);
    EXPECT_EQ(window.attentionRequests, 2);
}

// Thirty of forty photographs are done, so ten remain. The latest 24 jobs took 10 s each, and two
// workers give 10 * 10 / 2 = 50 s. Averaging all thirty would give (6 * 100 + 24 * 10) / 30 = 28 s
// a job and an estimate of 140 s, so a wrong window shows up clearly.
TEST_F(BatchControllerTest, TheEstimateAveragesTheLatestJobsOverThePlannedWorkers) {
    engine.plan = 1;
    makeWithPhotos(40);
    controller->start();
    // Six slow jobs, then twenty-four of 10 s: only the latest 24 count.
    for (int job = 0; job < 30; ++job) {
        // The clock moves before the item is finished, and with one planned worker that step is
        // the whole length of the job.
        clock.advance(std::chrono::seconds(job < 6 ? 100 : 10));
        runLaneItem();
        // One finished photograph is too little to go on.
        if (job == 0) {
            EXPECT_FALSE(controller->estimatedRemaining());
            EXPECT_EQ(controller->remainingText(), "");
        } else if (job == 1) {
            EXPECT_TRUE(controller->estimatedRemaining());
            EXPECT_FALSE(controller->remainingText().isEmpty());
        }
    }
    // The plan is raised in the middle of the run, and updateProgress() must divide by the new
    // number of workers, not the one the run started with.
    engine.plan = 2;
    controller->updateProgress();
    ASSERT_TRUE(controller->estimatedRemaining());
    EXPECT_DOUBLE_EQ(*controller->estimatedRemaining(), 50);
    EXPECT_EQ(controller->remainingText(), "осталось ≈ 50 с");
    // Throttling brings the two workers down to one, so the same ten photographs now need 10 * 10
    // / 1 = 100 s.
    gate.throttle();
    controller->updateProgress();
    EXPECT_DOUBLE_EQ(*controller->estimatedRemaining(), 100);
    EXPECT_EQ(controller->remainingText(), "осталось ≈ 1 мин 40 с");
    controller->cancel();
    runLanesToEnd();
    EXPECT_EQ(controller->remainingText(), "");
}

TEST(BatchNoticeTest, SummaryAndNotificationTexts) {
    struct Case {
        const char* name;
        long long completed, total, failed, sideCopies, withoutMetadata;
        std::optional<double> elapsed;
        const char* summary;
        Notice::Tone tone;
        const char* title;
        const char* body;
    };
    // Failures, side copies and dropped metadata each turn the tone to warning. Times of 30 and 59
    // s are left out of the body, while 95 s is cut down to one whole minute, not rounded up to
    // two.
    const Case cases[] = {
        {"failures", 8, 10, 1, 0, 0, std::nullopt, "Готово: 8 из 10", Notice::Tone::warning, "Пакет готов, есть ошибки",
         "Обработано 8 из 10 фото · не удалось: 1"},
        {"side copies", 5, 5, 0, 2, 0, 30.0, "Готово: 5 из 5. RAW, PSD и WebP сохранены рядом копией TIFF: 2",
         Notice::Tone::warning, "Пакет готов", "Обработано 5 из 5 фото"},
        {"dropped metadata", 3, 3, 0, 0, 1, std::nullopt, "Готово: 3 из 3. Без метаданных: 1", Notice::Tone::warning,
         "Пакет готов", "Обработано 3 из 3 фото"},
        {"59 seconds", 2, 2, 0, 0, 0, 59.0, "Готово: 2 из 2", Notice::Tone::success, "Пакет готов",
         "Обработано 2 из 2 фото"},
        {"a minute and a half", 2, 2, 0, 0, 0, 95.0, "Готово: 2 из 2", Notice::Tone::success, "Пакет готов",
         "Обработано 2 из 2 фото · за 1 мин"},
        {"90 minutes with a failure", 9, 10, 1, 0, 0, 5400.0, "Готово: 9 из 10", Notice::Tone::warning,
         "Пакет готов, есть ошибки", "Обработано 9 из 10 фото · за 1 ч 30 мин · не удалось: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [summary, tone] =
            BatchController::summary(c.completed, c.total, c.failed, c.sideCopies, c.withoutMetadata);
        EXPECT_EQ(summary, c.summary);
        EXPECT_EQ(tone, c.tone);
        // The notification text is not given the side copies or dropped metadata, so its title
        // reports errors only when photographs failed, even where the notice itself is a warning.
        const auto [title, body] = BatchController::notificationText(c.completed, c.total, c.failed, c.elapsed);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(body, c.body);
    }
}

// The units choose which parts are written: 125 s is 2 * 60 + 5. A part that is zero is dropped,
// as in 3600 s giving the hour alone, but a zero duration still yields a text. A value that is not
// a number yields none.
TEST(BatchNoticeTest, DurationsInShortUnits) {
    EXPECT_EQ(durationText(125, DurationUnits::minutesSeconds), "2 мин 5 с");
    EXPECT_EQ(durationText(5400, DurationUnits::hoursMinutes), "1 ч 30 мин");
    EXPECT_EQ(durationText(3600, DurationUnits::hoursMinutes), "1 ч");
    EXPECT_EQ(durationText(0, DurationUnits::minutesSeconds), "0 с");
    EXPECT_FALSE(durationText(std::nan(""), DurationUnits::minutes));
}

}  // namespace
}  // namespace zr::batch::test
