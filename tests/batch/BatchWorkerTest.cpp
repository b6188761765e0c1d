// The workers of a run on fake jobs: pause, resume and cancel between photographs, the
// in-place probe, photographs removed after the start and a memory failure that drops the run
// to one job at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/BatchControllerFixture.h"

namespace zr::batch::test {
namespace {

using Kind = workspace::PhotoItem::Status::Kind;
using Phase = BatchController::Phase;

class BatchWorkerTest : public BatchControllerFixture {};

// One scripted run. The loop below starts it, play drives it to its end, and the remaining fields
// are what the controller must then report.
struct WorkerCase {
    const char* name;
    int photos;
    int plan;
    BatchDestination destination;
    // An ASSERT inside play returns from the lambda alone, so the loop's checks after it still
    // run.
    std::function<void()> play;
    long long completed, failed, skipped;
    Phase phase;
    // Chooses the check on the counts: true compares them with the photographs that are no longer
    // idle, false demands that nothing was counted.
    bool everyTakenPhotoCounted;
};

TEST_F(BatchWorkerTest, WorkersBetweenPhotographs) {
    const WorkerCase cases[] = {
        {"pause with jobs in flight, then resume", 5, 3, BatchDestination::besideOriginal,
         [this] {
             // Plan 3 gives three workers, each with one job waiting in its lane; two of the five
             // photographs are still queued.
             ASSERT_EQ(this->lanes.waitingCount(), 3u);
             this->controller->pause();
             // The hold is given back at the pause itself, although three jobs are still in
             // flight.
             EXPECT_EQ(this->inhibitor.activeHolds(), 0);
             this->runLanesToEnd();
             // The three in flight are recorded; nothing more is taken while paused.
             EXPECT_EQ(this->controller->completed(), 3);
             // Time passes and the sleeping workers may wake, but while the run is paused they
             // must put nothing into their lanes.
             this->clock.advance(std::chrono::seconds(2));
             EXPECT_EQ(this->lanes.waitingCount(), 0u);
             EXPECT_EQ(this->controller->phase(), Phase::paused);
             this->controller->resume();
             EXPECT_EQ(this->inhibitor.activeHolds(), 1);
             // A paused worker notices the resume when its nap ends, so the clock has to move by
             // one nap before new jobs appear.
             this->clock.advance(BatchController::pauseNap);
             // Three of five are done, so two jobs appear although there are three workers.
             EXPECT_EQ(this->lanes.waitingCount(), 2u);
             this->runLanesToEnd();
         },
         5, 0, 0, Phase::finished, true},
        {"cancel while paused", 5, 2, BatchDestination::besideOriginal,
         [this] {
             this->controller->pause();
             // The two jobs in flight finish despite the pause, which is why this case ends with 2
             // completed and 3 idle.
             this->runLanesToEnd();
             this->controller->cancel();
             // The queued ones go back to idle at once; the phase changes when the workers wake.
             EXPECT_EQ(this->statusKinds(), (std::vector{Kind::done, Kind::done, Kind::idle, Kind::idle, Kind::idle}));
             EXPECT_EQ(this->controller->phase(), Phase::paused);
             // One nap later the workers wake, see the cancel and end; only then does the phase
             // become cancelled.
             this->clock.advance(BatchController::pauseNap);
         },
         2, 0, 0, Phase::cancelled, true},
        {"cancel during the in-place probe", 3, 1, BatchDestination::replaceOriginal,
         [this] {
             // When originals are replaced, the first item in the lane is the probe of the file's
             // format, so the cancel arrives before any job exists.
             ASSERT_EQ(this->lanes.waitingCount(), 1u);
             this->controller->cancel();
             // The probe already queued still runs to its end. The worker then finds the run
             // cancelled and leaves its photograph idle and uncounted.
             this->runLaneItem();
             EXPECT_EQ(this->statusKinds(), (std::vector{Kind::idle, Kind::idle, Kind::idle}));
             EXPECT_TRUE(this->engine.jobs.empty());
         },
         0, 0, 0, Phase::cancelled, false},
        {"a photograph removed after the start", 3, 1, BatchDestination::besideOriginal,
         [this] {
             auto photos = this->model->photos();
             // Works on a copy of the list. The first photograph is already in flight; the second
             // is still waiting in the run's queue when it leaves the model.
             photos.erase(photos.begin() + 1);
             this->model->setPhotos(photos);
             this->runLanesToEnd();
             // The removed photograph gets no job and is counted as skipped: 2 completed and 1
             // skipped make up the 3 the run began with.
             EXPECT_EQ(this->engine.jobs.size(), 2u);
         },
         2, 0, 1, Phase::finished, true},
        {"a memory failure in worker 2", 6, 3, BatchDestination::besideOriginal,
         [this] {
             // The exception leaves the job itself, so it takes the same way as a shortage inside
             // a real engine.
             this->engine.outcomes["p2.png"] = []() -> engine::ExportResult { throw MemoryShortage(); };
             ASSERT_EQ(this->lanes.waitingCount(), 3u);
             // The argument picks one of the waiting lane items, so the lanes can be finished out
             // of order. Item 2 holds p2.png.
             this->runLaneItem(2);  // worker 2 fails and ends
             EXPECT_TRUE(this->gate.isThrottled());
             EXPECT_EQ(this->engine.cacheClears, 1);
             EXPECT_EQ(this->controller->activeWorkers(), 2);
             // With worker 2 gone, items 0 and 1 remain and 1 is still worker 1's. Its finished
             // photograph counts, but it takes no other while the gate is throttled.
             this->runLaneItem(1);  // worker 1 finishes its photograph and ends
             EXPECT_EQ(this->controller->activeWorkers(), 1);
             EXPECT_EQ(this->lanes.waitingCount(), 1u);
             // Worker 0 does the rest alone, one at a time.
             while (this->lanes.waitingCount() > 0) {
                 // One item at a time is the point of the throttle. Of six photographs one failed
                 // and worker 1 did one, so worker 0 does four, giving 5 completed and 1 failed.
                 EXPECT_EQ(this->lanes.waitingCount(), 1u);
                 this->runLaneItem();
             }
             EXPECT_EQ(this->model->photos()[2].status, workspace::PhotoItem::Status::failed("out of memory"));
         },
         5, 1, 0, Phase::finished, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the jobs, outcomes and counters of the case before. Otherwise the probe case,
        // which expects no jobs, would see those of the first two.
        engine = {};
        engine.plan = c.plan;
        makeWithPhotos(c.photos);
        BatchOptions options;
        options.destination = c.destination;
        controller->setOptions(options);
        controller->start();
        ASSERT_EQ(controller->phase(), Phase::running);
        c.play();
        EXPECT_EQ(controller->phase(), c.phase);
        EXPECT_EQ(controller->completed(), c.completed);
        EXPECT_EQ(controller->failed(), c.failed);
        EXPECT_EQ(controller->skipped(), c.skipped);
        EXPECT_EQ(controller->activeWorkers(), 0);
        // Every photograph taken from the queue is counted once; the untaken ones are idle.
        const auto idle = std::count_if(model->photos().begin(), model->photos().end(),
                                        [](const auto& photo) { return photo.status.kind() == Kind::idle; });
        // Example from the cancel while paused: 5 in total less 3 idle leaves 2, the two that were
        // completed.
        if (c.everyTakenPhotoCounted) {
            EXPECT_EQ(counted(), controller->total() - idle);
        } else {
            EXPECT_EQ(counted(), 0);
        }
        // Whatever the ending, the run gives everything back.
        EXPECT_FALSE(gate.isHeld());
        EXPECT_FALSE(gate.isThrottled());
        EXPECT_EQ(inhibitor.activeHolds(), 0);
        EXPECT_EQ(controller->launcherBadge(), "");
        EXPECT_FALSE(launcher.progress);
        // The relay lets go of the controller before it is destroyed, and the controller goes
        // before the model it was built on. Events still pending are then handled here and not in
        // the next case.
        relay.setController(nullptr);
        controller.reset();
        model.reset();
        zr::test::processPendingEvents();
    }
}

TEST_F(BatchWorkerTest, EachWorkerHasALaneOfItsOwn) {
    engine.plan = 2;
    makeWithPhotos(3);
    controller->start();
    // Stops the test here if a label is missing, because both are read by index next.
    ASSERT_EQ(laneLabels.size(), 2u);
    EXPECT_NE(laneLabels[0], laneLabels[1]);
    for (const auto& label : laneLabels) EXPECT_TRUE(label.starts_with(work::WorkQueue::batchLabelPrefix));
    runLanesToEnd();
}

TEST_F(BatchWorkerTest, OneWorkerForOnePhotographWhateverThePlan) {
    engine.plan = 4;
    makeWithPhotos(1);
    controller->start();
    // The number of workers is bounded by the photographs: plan 4 with one photograph gives 1.
    EXPECT_EQ(controller->activeWorkers(), 1);
    runLanesToEnd();
}

TEST_F(BatchWorkerTest, JobsCarryThePlanTheTargetAndThePendingAdoption) {
    engine.plan = 1;
    makeWithPhotos(2);
    settings::SettingsAdoption adoption;
    // The adoption is tied to the photograph's id, so it survives the list being set again below.
    model->setPendingAdoption(ids()[0], adoption);
    auto photos = model->photos();
    // Settings of its own, even default ones, make the second photograph's job neither automatic
    // nor a first open.
    photos[1].settings = settings::DavurodSettings::defaults();
    model->setPhotos(photos);
    // A dropped metadata warning does not fail the photograph; it is added to the count that
    // withoutMetadata() reports.
    engine.outcomes["p1.png"] = [] { return engine::ExportResult{true, {engine::ExportWarning::metadataDropped}}; };
    controller->start();
    runLanesToEnd();
    // One worker takes the photographs in order, so jobs[0] is p0.png and jobs[1] is p1.png. A
    // larger plan would not promise that.
    ASSERT_EQ(engine.jobs.size(), 2u);
    EXPECT_TRUE(engine.jobs[0].automatic);
    EXPECT_TRUE(engine.jobs[0].firstOpen);
    EXPECT_TRUE(engine.jobs[0].adoption);
    EXPECT_EQ(engine.jobs[0].destination, folder.path() / "p0 Zorvika.png");
    EXPECT_FALSE(engine.jobs[1].automatic);
    EXPECT_FALSE(engine.jobs[1].firstOpen);
    EXPECT_FALSE(engine.jobs[1].adoption);
    EXPECT_EQ(model->photos()[0].status, workspace::PhotoItem::Status::done(folder.path() / "p0 Zorvika.png"));
    EXPECT_EQ(controller->withoutMetadata(), 1);
}

TEST_F(BatchWorkerTest, SkipExistingSkipsAnEarlierResultWithoutAJob) {
    engine.plan = 1;
    makeWithPhotos(2);
    // An earlier run's result beside the first photograph.
    const auto earlier = photoFile("earlier.png", true);
    // Puts a file at the very name the run would choose for p0.png, which is how an earlier result
    // is recognised.
    std::filesystem::rename(earlier, folder.path() / "p0 Zorvika.png");
    BatchOptions options;
    options.skipExisting = true;
    controller->setOptions(options);
    controller->start();
    runLanesToEnd();
    EXPECT_EQ(statusKinds(), (std::vector{Kind::skipped, Kind::done}));
    EXPECT_EQ(engine.jobs.size(), 1u);
    EXPECT_EQ(controller->skipped(), 1);
}

TEST_F(BatchWorkerTest, WithoutAnEngineEveryPhotographFailsWithTheEngineError) {
    engine.available = false;
    makeWithPhotos(3);
    controller->start();
    EXPECT_EQ(lanes.waitingCount(), 0u);
    // No lane is run in this test: the whole run ends inside start().
    EXPECT_EQ(controller->phase(), Phase::finished);
    EXPECT_EQ(controller->failed(), controller->total());
    for (const auto& photo : model->photos())
        EXPECT_EQ(photo.status, workspace::PhotoItem::Status::failed("Нет видеокарты"));
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->tone, workspace::Notice::Tone::warning);
}

TEST_F(BatchWorkerTest, AFolderDestinationWithAnEmptyPathFailsEveryPhotographWithTheReason) {
    engine.plan = 1;
    makeWithPhotos(2);
    BatchOptions options;
    options.destination = BatchDestination::folder;
    options.folderPath = "";
    controller->setOptions(options);
    controller->start();
    // Finished straight after start(), because each photograph fails while its destination is
    // worked out, before a job is made for it.
    EXPECT_EQ(controller->phase(), Phase::finished);
    for (const auto& photo : model->photos())
        EXPECT_EQ(photo.status, workspace::PhotoItem::Status::failed("Не удалось определить, куда сохранить"));
    EXPECT_EQ(controller->failed(), 2);
    EXPECT_TRUE(engine.jobs.empty());
}

TEST(BatchEngineTest, AMissingEngineAlwaysGivesAReason) {
    const DavurodBatchEngine kept(nullptr, "Видеокарта не найдена");
    EXPECT_FALSE(kept.isAvailable());
    // A reason handed over with the missing engine comes back word for word.
    EXPECT_EQ(kept.unavailableReason(), "Видеокарта не найдена");
    const DavurodBatchEngine nothingKept(nullptr, "");
    EXPECT_FALSE(nothingKept.unavailableReason().empty());
}

}  // namespace
}  // namespace zr::batch::test
