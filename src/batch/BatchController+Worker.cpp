// The workers of a run: main-thread loops that take photographs from the front of the queue,
// settle each one's plan and target here and hand its job to a lane of their own.
#include <QTimer>

#include "batch/BatchController.h"
#include "batch/BatchFailureText.h"
#include "desktop/LocalizedText.h"
#include "platform/work/WorkQueue.h"

namespace zr::batch {

using workspace::PhotoItem;

namespace {

// A worker's own work queue seen as a lane; the queue's thread ends with it.
class OwnedWorkQueueLane final : public desktop::Lane {
public:
    // The lane is built on the queue, so the queue must be declared first: members are constructed
    // in declaration order and destroyed in reverse, and the lane goes before the queue it refers
    // to.
    explicit OwnedWorkQueueLane(const std::string& label)
        : queue_(label, work::WorkQueue::Priority::userInitiated), lane_(queue_) {}
    void enqueue(std::stop_token token, std::shared_ptr<Item> item) override {
        lane_.enqueue(std::move(token), std::move(item));
    }

private:
    work::WorkQueue queue_;
    desktop::WorkQueueLane lane_;
};

}  // namespace

// Sets up one worker and gives it its first turn, which may already end it. The reference is taken
// before the pointer moves into workers_; it stays valid as that list grows, because the worker
// itself lives on the heap. The timer and lane callbacks depend on this.
void BatchController::runWorker(int index) {
    auto worker = std::make_unique<Worker>();
    worker->index = index;
    const std::string label =
        work::WorkQueue::batchLabelPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    worker->lane = services_.makeLane ? services_.makeLane(label) : std::make_unique<OwnedWorkQueueLane>(label);
    worker->nap = services_.clock->makeTimer();
    Worker& started = *worker;
    workers_.push_back(std::move(worker));
    turn(started);
}

// Runs until the worker has to wait or ends. Photographs settled without a job are passed over in
// the loop; otherwise it returns and a callback calls it again: after a nap, after the format
// check, or after jobEnded. A worker therefore has at most one job in flight, and the main thread
// never blocks on it.
void BatchController::turn(Worker& worker) {
    for (;;) {
        // A pause holds between photographs and does not interrupt a running job. Cancelling
        // overrides it, so a napping worker ends at its next wake-up.
        if (paused_ && !cancelled_) {
            worker.nap->startOnce(pauseNap, [this, &worker] { turn(worker); });
            return;
        }
        if (!workspace_) return endWorker(worker);
        const bool throttled = gate().isThrottled();
        if (cancelled_ || queue_.empty()) return endWorker(worker);
        // Once memory ran short the run goes on one photograph at a time, on worker 0.
        if (worker.index > 0 && throttled) return endWorker(worker);

        const QUuid id = queue_.front();
        // Taken off before anything else can fail, so no other worker picks the same photograph;
        // from here on it must be counted or handed back.
        queue_.pop_front();
        const auto& photos = workspace_->photos();
        const auto found = std::find_if(photos.begin(), photos.end(), [&](const PhotoItem& p) { return p.id == id; });
        if (found == photos.end()) {
            // Removed after the run started: counted, no status to set.
            ++skipped_;
            updateProgress();
            continue;
        }
        // A copy, because the workspace's list may change before the lane delivers.
        worker.photo = *found;

        // Replacing an original needs to know whether its format can be written back. That
        // question goes to the worker's lane, and the target is settled only when the answer
        // arrives.
        if (run_ && run_->options.destination == BatchDestination::replaceOriginal) {
            desktop::runThenDeliver(
                *worker.lane, {}, this,
                [engine = services_.engine, file = worker.photo.url] { return engine->inPlaceFormat(file); },
                [this, &worker](std::future<std::optional<engine::ExportFormat>> outcome) {
                    std::optional<engine::ExportFormat> format;
                    try {
                        format = outcome.get();
                    } catch (const std::exception&) {
                        // Not writable back: the target becomes a side copy.
                    }
                    if (cancelled_) {
                        // Handed back untouched and uncounted.
                        setStatus(worker.photo.id, PhotoItem::Status::idle());
                        return endWorker(worker);
                    }
                    // False means the photograph was settled without a job, so the worker must go
                    // on by itself; after true the job's delivery calls turn.
                    if (!startJob(worker, format)) turn(worker);
                });
            return;
        }
        if (startJob(worker, std::nullopt)) return;
    }
}

// Returns true once a job is on the lane. On false the photograph is already counted as failed or
// skipped, so the caller must not count it again.
bool BatchController::startJob(Worker& worker, std::optional<engine::ExportFormat> inPlaceFormat) {
    const PhotoItem& photo = worker.photo;
    if (!run_) {
        failPhoto(photo.id, desktop::localizedText(noTargetText).toStdString());
        return false;
    }
    const BatchDavurod plan = run_->davurod(photo.settings);
    const std::optional<BatchTarget> target = run_->target(photo.url, inPlaceFormat);
    if (!target) {
        failPhoto(photo.id, desktop::localizedText(noTargetText).toStdString());
        return false;
    }
    BatchJob job;
    job.source = photo.url;
    job.destination = target->destination;
    job.settings = plan.settings;
    job.automatic = plan.automatic;
    if (plan.adoptsPending && workspace_) job.adoption = workspace_->pendingAdoption(photo.id);
    job.exportOptions = target->exportOptions;
    job.sideCopy = target->sideCopy;
    job.firstOpen = plan.firstOpen;

    // Comes before the engine check, so a photograph due to be skipped is skipped even when the
    // engine is unavailable.
    if (run_->options.shouldSkip(job.destination)) {
        setStatus(photo.id, PhotoItem::Status::skipped());
        ++skipped_;
        updateProgress();
        return false;
    }
    if (!services_.engine->isAvailable()) {
        failPhoto(photo.id, services_.engine->unavailableReason());
        return false;
    }

    setStatus(photo.id, PhotoItem::Status::processing());
    // Copied before the job is moved into the closure below; jobEnded still reads the destination
    // and the side-copy flag from it.
    worker.job = job;
    worker.jobStarted = services_.clock->now();
    desktop::runThenDeliver(
        *worker.lane, {}, this, [engine = services_.engine, job = std::move(job)] { return engine->runJob(job); },
        [this, &worker](std::future<engine::ExportResult> outcome) {
            jobEnded(worker, std::move(outcome));
            turn(worker);
        });
    return true;
}

// Books the result in one of two ways: get() rethrows what the job threw, so a failure goes to the
// handler and leaves no duration and no completed count.
void BatchController::jobEnded(Worker& worker, std::future<engine::ExportResult> outcome) {
    const QUuid id = worker.photo.id;
    try {
        const engine::ExportResult result = outcome.get();
        const std::chrono::duration<double> took = services_.clock->now() - worker.jobStarted;
        durations_.push_back(took.count());
        if (workspace_) workspace_->markPhotoWritten(id, worker.job.destination, result.written);
        if (worker.job.sideCopy) sideCopies_.insert(id);
        if (!result.warnings.empty()) ++withoutMetadata_;
        ++completed_;
        if (workspace_) workspace_->announceDegradation();
        updateProgress();
    } catch (const std::exception&) {
        const std::exception_ptr error = std::current_exception();
        services_.engine->clearCaches();
        // After a memory failure the gate is throttled: workers other than 0 end at their next
        // turn, and worker 0 carries on with the queue.
        if (services_.engine->isMemoryFailure(error)) gate().throttle();
        failPhoto(id, batchFailureText(error));
    }
}

void BatchController::failPhoto(const QUuid& photo, const std::string& text) {
    setStatus(photo, PhotoItem::Status::failed(text));
    ++failed_;
    updateProgress();
}

// Moves the worker out of the active list but keeps it alive until the event loop runs again, so
// callers must return without starting more work on it. The last one to leave finishes the run.
void BatchController::endWorker(Worker& worker) {
    const auto owned = std::find_if(workers_.begin(), workers_.end(),
                                    [&](const std::unique_ptr<Worker>& held) { return held.get() == &worker; });
    if (owned != workers_.end()) {
        // Released later: this may run inside the worker's own timer or delivery.
        retired_.push_back(std::move(*owned));
        workers_.erase(owned);
        QTimer::singleShot(0, this, [this] { releaseRetiredWorkers(); });
    }
    if (--active_ == 0) finish();
}

void BatchController::releaseRetiredWorkers() { retired_.clear(); }

}  // namespace zr::batch
