#pragma once
// Runs every photograph of the workspace through the retouch core and writes the results,
// several at a time, with one settings source and one destination for the whole run. It is
// the state the batch views draw (phase, counters, times, estimate, options), the owner of the
// run's queue and its workers, and where a run starts, pauses, resumes, stops and ends.
//
// Main thread only. Workers are main-thread loops, each with a serial lane of its own for the
// heavy work of one photograph at a time; between photographs they obey pause, cancel and the
// memory gate's throttle. The controller refers to its workspace weakly.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch/BatchEngine.h"
#include "batch/BatchOptions.h"
#include "batch/BatchRun.h"
#include "desktop/Clock.h"
#include "desktop/FileDialogs.h"
#include "desktop/LauncherProgress.h"
#include "desktop/Lane.h"
#include "desktop/Notifications.h"
#include "desktop/SleepInhibitor.h"
#include "desktop/Window.h"
#include "platform/UserDefaults.h"
#include "platform/work/BatchMemoryGate.h"
#include "session/BatchWeight.h"
#include "workspace/PhotoItem.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspacePorts.h"

namespace zr::batch {

struct BatchServices {
    platform::UserDefaults* defaults = nullptr;  // required: where the options are kept
    desktop::Clock* clock = nullptr;             // required: naps and job durations
    BatchEngine* engine = nullptr;               // required
    work::BatchMemoryGate* gate = nullptr;       // none: the process's gate
    // A worker's lane, labelled batchLabelPrefix + a UUID. None: a work::WorkQueue of its own.
    std::function<std::unique_ptr<desktop::Lane>(const std::string& label)> makeLane;
    desktop::Notifications* notifications = nullptr;
    desktop::LauncherProgress* launcher = nullptr;
    desktop::SleepInhibitor* inhibitor = nullptr;
    desktop::Window* window = nullptr;
    desktop::FileDialogs* dialogs = nullptr;
    // Whether the application is in front; none: it is.
    std::function<bool()> isApplicationActive;
};

class BatchController : public QObject, public workspace::BatchPort {
    Q_OBJECT

public:
    enum class Phase { idle, running, paused, finished, cancelled };

    static constexpr std::chrono::milliseconds pauseNap{200};
    // The estimate averages this many of the latest job durations.
    static constexpr std::size_t estimateWindow = 24;
    static constexpr std::size_t minimumEstimateDurations = 2;
    static constexpr const char* inhibitReason = "Zorvika Davurod AI batch";
    static constexpr const char* noTargetText =
        QT_TRANSLATE_NOOP("zr::desktop", "Не удалось определить, куда сохранить");

    BatchController(workspace::WorkspaceModel* workspace, BatchServices services, QObject* parent = nullptr);
    ~BatchController() override;
    BatchController(const BatchController&) = delete;
    BatchController& operator=(const BatchController&) = delete;

    // ---- Published state.
    Phase phase() const { return phase_; }
    long long total() const { return total_; }
    long long completed() const { return completed_; }
    long long failed() const { return failed_; }
    long long skipped() const { return skipped_; }
    const std::set<QUuid>& sideCopies() const { return sideCopies_; }
    const std::optional<QDateTime>& startedAt() const { return startedAt_; }
    const std::optional<QDateTime>& finishedAt() const { return finishedAt_; }
    std::optional<double> estimatedRemaining() const { return estimatedRemaining_; }
    const BatchOptions& options() const { return options_; }
    // Every change is saved at once.
    void setOptions(const BatchOptions& options);
    // The launcher's count text, "NN%"; empty when none is shown.
    const QString& launcherBadge() const { return launcherBadge_; }

    // ---- Derived values.
    bool isBusy() const override { return phase_ == Phase::running || phase_ == Phase::paused; }
    // Finished photographs over total, at most 1; 0 without a run.
    double progress() const;
    QString newPhotosPresetName() const;
    int parallelism() const;
    const std::optional<BatchRun>& run() const { return run_; }
    long long withoutMetadata() const { return withoutMetadata_; }
    const std::vector<double>& durations() const { return durations_; }
    int activeWorkers() const { return active_; }
    bool holdsBatchMemory() const { return holdsBatchMemory_; }

    // ---- Texts the views show.
    QString phaseTitle() const;
    QString paceTitle() const;
    // "%lld из %lld": finished photographs and total.
    QString countText() const;
    // "осталось ≈ %@" while busy with an estimate; empty otherwise.
    QString remainingText() const;
    // A photograph's status line; empty while it is processing (a bar is drawn instead).
    QString statusText(const workspace::PhotoItem& photo) const;

    // ---- Operations.
    // The command "Обработать все фото…": asks first when originals are replaced.
    void requestStart();
    // `only` restricts the run to those photographs; none: every photograph.
    void start(const std::optional<std::set<QUuid>>& only = std::nullopt);
    void chooseFolder(std::function<void()> then = {});
    void pause();
    void resume();
    // Asks before stopping.
    void requestStop();
    void cancel() override;
    // The confirmed run over the originals.
    void startReplacingOriginals() override { start(); }
    // A deleted preset no longer gives the run its settings: each photograph's own do.
    void forgetSourcePreset(const std::string& presetID) override;
    void saveOptions();
    void updateProgress();
    void setStatus(const QUuid& photo, workspace::PhotoItem::Status status);

    // ---- End of a run.
    void notifyFinished(long long completed, long long total, long long failed, std::optional<double> elapsedSeconds);
    // The summary shown in the window and its tone.
    static std::pair<std::string, workspace::Notice::Tone> summary(long long completed, long long total,
                                                                   long long failed, long long sideCopies,
                                                                   long long withoutMetadata);
    // The user notification's title and body.
    static std::pair<QString, QString> notificationText(long long completed, long long total, long long failed,
                                                        std::optional<double> elapsedSeconds);

signals:
    void phaseChanged();
    void countsChanged();  // total, completed, failed, skipped, sideCopies
    void timesChanged();   // startedAt, finishedAt, estimatedRemaining
    void optionsChanged();
    void launcherBadgeChanged();

private:
    // One worker of a run: its index (0 for the first), its lane, its nap between checks while
    // paused, and the photograph in hand.
    struct Worker {
        int index = 0;
        std::unique_ptr<desktop::Lane> lane;
        std::unique_ptr<desktop::Clock::Timer> nap;
        workspace::PhotoItem photo;  // as it was when taken: later edits do not reach the job
        BatchJob job;
        desktop::Clock::Duration jobStarted{};
    };

    work::BatchMemoryGate& gate() const;
    void setPhase(Phase phase);
    void setLauncherProgress(std::optional<long long> percent);
    void holdOffSleep();
    void takeBatchMemory();
    void giveBackBatchMemory();
    void finish();

    // Worker loop.
    void runWorker(int index);
    void turn(Worker& worker);
    // Settles the photograph in hand and hands its job to the lane; false when it was settled
    // without a job and the loop goes on.
    bool startJob(Worker& worker, std::optional<engine::ExportFormat> inPlaceFormat);
    void jobEnded(Worker& worker, std::future<engine::ExportResult> outcome);
    void failPhoto(const QUuid& photo, const std::string& text);
    void endWorker(Worker& worker);
    void releaseRetiredWorkers();

    QPointer<workspace::WorkspaceModel> workspace_;
    BatchServices services_;

    Phase phase_ = Phase::idle;
    long long total_ = 0;
    long long completed_ = 0;
    long long failed_ = 0;
    long long skipped_ = 0;
    std::set<QUuid> sideCopies_;
    std::optional<QDateTime> startedAt_;
    std::optional<QDateTime> finishedAt_;
    std::optional<desktop::Clock::Duration> startedOnClock_;
    std::optional<double> estimatedRemaining_;
    BatchOptions options_;
    QString launcherBadge_;

    std::deque<QUuid> queue_;
    std::unique_ptr<desktop::SleepInhibitor::Hold> activity_;
    bool cancelled_ = false;
    bool paused_ = false;
    int active_ = 0;
    std::vector<double> durations_;
    std::optional<BatchRun> run_;
    long long withoutMetadata_ = 0;
    session::BatchWeight batchWeight_ = session::BatchWeight::fallback();
    bool holdsBatchMemory_ = false;

    std::vector<std::unique_ptr<Worker>> workers_;
    // Ended workers, released outside their own callbacks.
    std::vector<std::unique_ptr<Worker>> retired_;
};

}  // namespace zr::batch
