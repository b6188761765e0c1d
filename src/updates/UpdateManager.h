#pragma once
// The application's one front end to the update framework. It answers the framework's
// questions (as its user driver) and notices (as its delegate), keeps the pending replies
// until the person answers them through the banner, remembers declined and put-off builds,
// repeats the background check every 1800 s and reads the feed itself every 180 s, and folds
// all of it into `phase` and `offer`. Main thread only.
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/Clock.h"
#include "desktop/DesktopOpener.h"
#include "desktop/Window.h"
#include "platform/UserDefaults.h"
#include "updates/UpdateFramework.h"
#include "updates/UpdatePhase.h"

namespace zr::updates {

class FeedFetch;

class UpdateManager final : public QObject, public UpdateUserDriver, public UpdateDelegate {
    Q_OBJECT
public:
    static constexpr const char* declinedBuildKey = "declinedUpdateBuild";
    static constexpr const char* dismissedBuildKey = "dismissedUpdateBuild";
    static constexpr const char* dismissedAtKey = "dismissedUpdateAt";

    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    struct Services {
        desktop::Clock& clock;
        desktop::Window& window;
        desktop::DesktopOpener& opener;
        platform::UserDefaults& defaults;
        std::string appVersion;
        std::string appBuild;
        // The feed the poll reads when the framework names none.
        QUrl builtInFeed;
        // Dates of put-off offers; the system clock when empty.
        WallClock wallClock;
    };

    // Without a factory (the bundle names no feed or no key) the manager runs without
    // framework, timer or poll, and a check only says that the system brings the updates.
    UpdateManager(Services services, UpdateFrameworkFactory makeFramework, QObject* parent = nullptr);
    ~UpdateManager() override;

    const UpdatePhase& phase() const { return phase_; }
    const std::optional<UpdateOffer>& offer() const { return offer_; }

    void checkForUpdates();
    void install();
    void later();
    void cancel();
    void dismissMessage();

    // Whether the framework started, and whether download progress comes with a cancel action
    // (the banner's "Отменить").
    bool isStarted() const { return isStarted_; }
    // Whether this build updates itself at all; a build without a feed is updated by the
    // system's packages.
    bool hasFeed() const { return hasFeed_; }
    static QString systemUpdatesMessage();
    bool canCancel() const { return static_cast<bool>(cancelAction_); }

    // One pass of the feed poll; `done` runs when it has ended, whatever the outcome.
    void pollFeed(std::function<void()> done = {});

    // The user driver.
    void showUpdatePermissionRequest(std::function<void(bool, bool)> reply) override;
    void showUserInitiatedUpdateCheck(UpdateAction cancel) override;
    void showUpdateFound(const UpdateItem& item, UpdateState state, UpdateReply reply) override;
    void showUpdateReleaseNotes(const QByteArray&) override {}
    void showUpdateReleaseNotesFailed(const UpdateError&) override {}
    void showUpdateNotFound(const UpdateError& error, UpdateAction acknowledgement) override;
    void showUpdaterError(const UpdateError& error, UpdateAction acknowledgement) override;
    void showDownloadInitiated(UpdateAction cancel) override;
    void showDownloadExpectedLength(std::uint64_t length) override;
    void showDownloadReceivedData(std::uint64_t length) override;
    void showExtractionStarted() override;
    void showExtractionProgress(double fraction) override;
    void showReadyToInstallAndRelaunch(UpdateReply reply) override;
    void showInstallingUpdate(bool applicationTerminated, UpdateAction retryTermination) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, UpdateAction acknowledgement) override;
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;

    // The delegate.
    std::optional<QUrl> feedAddress() override { return std::nullopt; }
    void didNotFindUpdate(const UpdateError& error) override;
    void userDidMakeChoice(UpdateChoice choice, const UpdateItem& item, UpdateState state) override;
    void willDownloadUpdate(const UpdateItem& item, const QUrl& address) override;
    void didDownloadUpdate(const UpdateItem& item) override;
    void failedToDownloadUpdate(const UpdateItem& item, const UpdateError& error) override;
    bool willInstallUpdateOnQuit(const UpdateItem& item, UpdateAction installNow) override;

    // The texts of a check that found nothing and of a failure.
    QString notFoundMessage(const UpdateError& error) const;
    static QString errorMessage(const UpdateError& error, bool duringCheck);

signals:
    void phaseChanged();
    void offerChanged();

private:
    void setPhase(UpdatePhase value);
    void setOffer(std::optional<UpdateOffer> value);
    void startUserCheck();
    void waitPass();
    void beginInstallWatch();
    void beginDownload(bool isLive);
    void endSession();
    void publishProgress(bool force);
    void installLater();
    void startFeedPoll();
    void runPollPass();
    void takeFeedBuild(std::int64_t feedBuild);

    void recordDeclined(std::int64_t build);
    void recordDismissed(std::int64_t build);
    bool isDismissed(std::int64_t build) const;
    std::int64_t currentBuild() const;
    std::int64_t storedDeclinedBuild() const;

    Services services_;
    UpdatePhase phase_ = phase::Idle{};
    std::optional<UpdateOffer> offer_;
    std::unique_ptr<UpdateFramework> updater_;
    bool isStarted_ = false;
    bool hasFeed_ = false;
    bool installRequested_ = false;
    bool isDriverSession_ = false;
    bool isSilentDownload_ = false;
    UpdateStage pendingStage_ = UpdateStage::notDownloaded;
    UpdateReply updateChoice_;
    UpdateReply readyChoice_;
    UpdateAction cancelAction_;
    UpdateAction acknowledgement_;
    UpdateAction immediateInstall_;
    UpdateAction retryTermination_;
    std::int64_t receivedBytes_ = 0;
    std::optional<std::int64_t> expectedBytes_;
    std::optional<desktop::Clock::Duration> lastProgressUpdate_;  // none: never
    std::unique_ptr<desktop::Clock::Timer> messageTimer_;
    std::unique_ptr<desktop::Clock::Timer> stallTimer_;
    std::unique_ptr<desktop::Clock::Timer> waitTimer_;
    int waitPasses_ = 0;
    std::unique_ptr<desktop::Clock::Timer> pushTimer_;
    std::unique_ptr<desktop::Clock::Timer> checkTimer_;
    std::int64_t pushedBuild_ = 0;
    QNetworkAccessManager network_;
    std::unique_ptr<FeedFetch> pollFetch_;
};

}  // namespace zr::updates
