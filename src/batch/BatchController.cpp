/*
 * Sets up a batch run and keeps its counters, options and memory hold in step with the workspace.
 * start() copies the options and export settings into run_, fills queue_ and launches the workers;
 * updateProgress() turns the counters into the launcher's percentage and the time left.
 * requestStop(), and requestStart() when originals are replaced, only leave a question in the
 * workspace, while start() and cancel() do the work. Photograph statuses live in the workspace, so
 * a change copies its list, edits the copy and sets it back.
 */
#include "batch/BatchController.h"

#include <algorithm>
#include <numeric>

#include "desktop/LocalizedText.h"
#include "engine/export/ExportNamer.h"

namespace zr::batch {

using workspace::PhotoItem;

BatchController::BatchController(workspace::WorkspaceModel* workspace, BatchServices services, QObject* parent)
    : QObject(parent), workspace_(workspace), services_(std::move(services)) {
    // Read through services_, which the initializer list has already filled. Absent or unparsable
    // text gives default options, and nothing is emitted or saved here.
    options_ = BatchOptions::fromStoredText(services_.defaults->data(BatchOptions::defaultsKey));
}

BatchController::~BatchController() = default;

work::BatchMemoryGate& BatchController::gate() const {
    return services_.gate ? *services_.gate : work::BatchMemoryGate::shared();
}

// Slots run before the save. saveOptions() writes options_, not the argument, so a slot that sets
// options again does not end up overwritten in the store by the older value.
void BatchController::setOptions(const BatchOptions& options) {
    options_ = options;
    emit optionsChanged();
    saveOptions();
}

// Changes the stored choice only: a run under way goes on with the options copied into run_.
void BatchController::forgetSourcePreset(const std::string& presetID) {
    if (options_.source.kind() != settings::BatchDavurodSource::Kind::preset || options_.source.presetID() != presetID)
        return;
    BatchOptions options = options_;
    options.source = settings::BatchDavurodSource::perPhoto();
    setOptions(options);
}

void BatchController::saveOptions() { services_.defaults->set(BatchOptions::defaultsKey, options_.toJson()); }

double BatchController::progress() const {
    if (total_ <= 0) return 0;
    return std::min(1.0, double(completed_ + failed_ + skipped_) / double(total_));
}

QString BatchController::newPhotosPresetName() const {
    const QString automatic = desktop::localizedText("Авто");
    if (run_) return run_->newPhotos ? QString::fromStdString(run_->newPhotos->name) : automatic;
    if (!workspace_) return automatic;
    return QString::fromStdString(workspace_->newPhotoPresetName());
}

// While run_ is held its own copy of the option counts, so a change in the views does not alter
// that run. The gate is asked on every call, so the answer can drop once it throttles; it stays at
// least 1.
int BatchController::parallelism() const {
    const int parallel = run_ ? run_->options.parallel : options_.parallel;
    return std::max(1, services_.engine->parallelism(gate().isThrottled(), parallel, batchWeight_));
}

void BatchController::setPhase(Phase phase) {
    phase_ = phase;
    emit phaseChanged();
}

// A percent of 42 gives the badge "42%" and 0.42 for the launcher; none clears both. The badge is
// kept even without a launcher service.
void BatchController::setLauncherProgress(std::optional<long long> percent) {
    launcherBadge_ = percent ? QString::number(*percent) + u'%' : QString();
    emit launcherBadgeChanged();
    if (services_.launcher)
        services_.launcher->setProgress(percent ? std::optional(double(*percent) / 100) : std::nullopt);
}

void BatchController::holdOffSleep() {
    // A hold already in activity_ is kept, so repeated calls do not stack holds; resetting
    // activity_ lets it go.
    if (!activity_ && services_.inhibitor)
        activity_ = services_.inhibitor->holdOffSleep(QString::fromUtf8(inhibitReason));
}

void BatchController::requestStart() {
    if (!workspace_ || isBusy() || workspace_->photos().empty()) return;
    // Replacing originals goes no further here. The confirmed run enters through
    // startReplacingOriginals(), which calls start() directly and so does not ask again.
    if (options_.destination == BatchDestination::replaceOriginal) {
        workspace::Confirmation question;
        question.kind = workspace::Confirmation::Kind::replaceOriginals;
        question.count = static_cast<int>(workspace_->photos().size());
        workspace_->setConfirmation(question);
        return;
    }
    start();
}

void BatchController::requestStop() {
    if (!isBusy() || !workspace_) return;
    workspace::Confirmation question;
    question.kind = workspace::Confirmation::Kind::stopBatch;
    workspace_->setConfirmation(question);
}

void BatchController::chooseFolder(std::function<void()> then) {
    if (!services_.dialogs) return;
    services_.dialogs->chooseFolder(
        desktop::localizedText("Папка для готовых фото"),
        [self = QPointer<BatchController>(this), then = std::move(then)](std::optional<std::filesystem::path> folder) {
            // The dialog may answer after the controller is gone, hence the QPointer. A cancelled
            // dialog changes nothing and does not call `then`.
            if (!self || !folder) return;
            BatchOptions options = self->options_;
            // The path is stored before the destination, so neither save pairs the folder
            // destination with a missing path.
            options.folderPath = folder->string();
            self->setOptions(options);
            options.destination = BatchDestination::folder;
            self->setOptions(options);
            if (then) then();
        });
}

void BatchController::start(const std::optional<std::set<QUuid>>& only) {
    if (!workspace_ || isBusy()) return;
    if (options_.destination == BatchDestination::folder && !options_.folderPath) {
        // The run starts once a folder is chosen; a cancelled panel starts nothing.
        chooseFolder([this, only] {
            if (options_.folderPath) start(only);
        });
        return;
    }
    // Must come before the list is copied below, so that the copy is taken after the editor's
    // settings are committed.
    workspace_->commitEditorSettings();

    std::vector<PhotoItem> photos = workspace_->photos();
    std::deque<QUuid> collected;
    std::vector<std::filesystem::path> queuedFiles;
    for (auto& photo : photos) {
        if (only && !only->contains(photo.id)) continue;
        collected.push_back(photo.id);
        queuedFiles.push_back(photo.url);
        photo.status = PhotoItem::Status::queued();
    }
    // With nothing to run, the marked copy is dropped and the workspace list and the previous
    // run's counters stay as they were.
    if (collected.empty()) return;
    workspace_->setPhotos(photos);

    queue_ = std::move(collected);
    total_ = static_cast<long long>(queue_.size());
    completed_ = failed_ = skipped_ = 0;
    sideCopies_.clear();
    withoutMetadata_ = 0;
    durations_.clear();
    emit countsChanged();

    BatchRun run;
    run.options = options_;
    if (options_.source.kind() == settings::BatchDavurodSource::Kind::preset) {
        run.preset = workspace_->findPreset(options_.source.presetID());
        // A preset that can no longer be found falls back to each photograph's own settings, in
        // this run's copy only; options_ keeps the choice.
        if (!run.preset) run.options.source = settings::BatchDavurodSource::perPhoto();
    }
    run.exportOptions = workspace_->exportOptions();
    run.newPhotos = workspace_->newPhotoPreset();
    run.taste = workspace_->tasteSource();
    // The namer gets the files of the whole workspace, including those that `only` leaves out of
    // the run.
    std::vector<std::filesystem::path> everyFile;
    for (const auto& photo : photos) everyFile.push_back(photo.url);
    run.namer = engine::ExportNamer(everyFile);
    run_ = std::move(run);

    cancelled_ = false;
    paused_ = false;
    startedAt_ = QDateTime::currentDateTime();
    startedOnClock_ = services_.clock->now();
    finishedAt_.reset();
    estimatedRemaining_.reset();
    emit timesChanged();
    setPhase(Phase::running);
    setLauncherProgress(0);
    holdOffSleep();

    // Weighed before the workers are counted, because parallelism() passes batchWeight_ to the
    // engine. Only the queued files weigh in.
    batchWeight_ = services_.engine->heaviestWeight(queuedFiles);
    takeBatchMemory();

    // Three photographs with a parallelism of 4 get three workers. At least one starts, since an
    // empty queue returned earlier.
    const int workers = static_cast<int>(std::min<long long>(total_, parallelism()));
    for (int index = 0; index < workers; ++index) {
        ++active_;
        runWorker(index);
    }
}

// The flag records that one beginBatchWork() is owed an end, which giveBackBatchMemory() pays
// once.
void BatchController::takeBatchMemory() {
    if (!workspace_) return;
    workspace_->beginBatchWork();
    holdsBatchMemory_ = true;
    workspace_->refreshBusyForPrefetch();
}

void BatchController::giveBackBatchMemory() {
    if (!holdsBatchMemory_) return;
    // Cleared before the calls below, so a repeated call finds nothing left to give back.
    holdsBatchMemory_ = false;
    if (workspace_) {
        workspace_->endBatchWork();
        workspace_->refreshBusyForPrefetch();
        return;
    }
    // The workspace is gone but its share of the gate is not: left here, or the gate would
    // stay held for the rest of the process and keep the caches and the prefetcher off.
    gate().leave();
}

// Sets a flag and the phase without touching the queue or the counters. The sleep hold is dropped,
// so a paused batch does not keep the computer awake; resume() takes it again.
void BatchController::pause() {
    if (phase_ != Phase::running) return;
    paused_ = true;
    setPhase(Phase::paused);
    activity_.reset();
    if (workspace_) workspace_->refreshBusyForPrefetch();
}

void BatchController::resume() {
    if (phase_ != Phase::paused || !workspace_) return;
    paused_ = false;
    setPhase(Phase::running);
    holdOffSleep();
    workspace_->refreshBusyForPrefetch();
}

// Empties the queue without changing the phase, so isBusy() is still true on return. Photographs
// still waiting go back to idle; the others keep their status. paused_ is cleared too, so that a
// paused run can come to its end.
void BatchController::cancel() {
    if (!isBusy()) return;
    cancelled_ = true;
    paused_ = false;
    if (workspace_ && !queue_.empty()) {
        const std::set<QUuid> waiting(queue_.begin(), queue_.end());
        std::vector<PhotoItem> photos = workspace_->photos();
        for (auto& photo : photos)
            if (waiting.contains(photo.id)) photo.status = PhotoItem::Status::idle();
        workspace_->setPhotos(std::move(photos));
    }
    queue_.clear();
}

void BatchController::updateProgress() {
    emit countsChanged();
    // Failed and skipped photographs count as done. The percentage is rounded down: 1 of 3 shows
    // 33.
    const long long done = std::min(completed_ + failed_ + skipped_, total_);
    if (total_ > 0) {
        setLauncherProgress(done * 100 / total_);
    } else {
        setLauncherProgress(std::nullopt);
    }
    // One photograph says little of the rest (the first one also warms the engine): no
    // estimate until two have finished.
    if (durations_.size() < minimumEstimateDurations) return;
    const std::size_t count = std::min(estimateWindow, durations_.size());
    const double mean = std::accumulate(durations_.end() - static_cast<std::ptrdiff_t>(count), durations_.end(), 0.0) /
                        static_cast<double>(count);
    const long long remaining = std::max(0LL, total_ - done);
    long long workers = std::min<long long>(remaining, parallelism());
    // With nothing remaining the count would be 0; using 1 makes the estimate 0 instead of
    // dividing by zero.
    if (workers == 0) workers = 1;
    // With 10 photographs, 4 done, a mean duration of 6 and a parallelism of 2, the estimate is 6
    // * 6 / 2 = 18.
    estimatedRemaining_ = double(remaining) * mean / double(workers);
    emit timesChanged();
}

void BatchController::setStatus(const QUuid& photo, PhotoItem::Status status) {
    if (!workspace_) return;
    std::vector<PhotoItem> photos = workspace_->photos();
    const auto found = std::find_if(photos.begin(), photos.end(), [&](const PhotoItem& p) { return p.id == photo; });
    // A photograph no longer in the workspace is ignored, and the list is not set again.
    if (found == photos.end()) return;
    found->status = std::move(status);
    workspace_->setPhotos(std::move(photos));
}

}  // namespace zr::batch

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_BatchController.cpp"
