#pragma once
// The update framework as the update manager drives it: the calls the manager makes, and the
// callbacks through which the framework asks the person (the user driver) and reports what it
// did (the delegate). Everything runs on the main thread. The framework of the running program
// is FeedUpdater; tests drive the manager with a fake.
#include <QString>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zr::updates {

// How far the offered release has come: the codes the framework passes with an update found.
enum class UpdateStage : int { notDownloaded = 0, downloaded = 1, installing = 2 };

// The person's answer to "update found" and "ready to install".
enum class UpdateChoice : int { skip = 0, install = 1, dismiss = 2 };

// One release of the feed.
struct UpdateItem {
    std::string versionText;     // the build number as the feed writes it
    std::string displayVersion;  // the version people read
    std::uint64_t contentLength = 0;
    std::optional<QUrl> infoPage;  // a release without download shows this page
    std::optional<QUrl> download;  // none: information only
    std::string packageType;       // the download's media type
    std::string signature;         // base64 Ed25519 signature of build, type and SHA-256 together
    std::string minimumSystemVersion;
    std::string architecture;

    bool isInformationOnly() const { return !download.has_value(); }
    friend bool operator==(const UpdateItem&, const UpdateItem&) = default;
};

struct UpdateState {
    bool userInitiated = false;
    UpdateStage stage = UpdateStage::notDownloaded;
};

// The framework's failures. Network errors come from the URL loading layer; everything else
// carries one of the framework's codes.
class UpdateError : public std::exception {
public:
    enum class Domain { network, updater, other };

    // Codes of the updater domain.
    static constexpr int serverAnswerFailed = 1002;
    static constexpr int downloadFailed = 2001;
    static constexpr int signatureRejected = 3001;
    static constexpr int signatureMissing = 3002;
    static constexpr int installationFailed = 4005;
    static constexpr int installationCancelled = 4007;
    static constexpr int noUpdateFound = 1001;

    // Why a check found nothing to offer: the newest release needs a newer system, or other
    // hardware.
    static constexpr int reasonSystemTooOld = 3;
    static constexpr int reasonHardwareUnsupported = 5;

    UpdateError(Domain domain, int code, QString description)
        : domain_(domain), code_(code), description_(std::move(description)), what_(description_.toStdString()) {}

    Domain domain() const { return domain_; }
    int code() const { return code_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return what_.c_str(); }

    // Set on a "no update" error.
    std::optional<int> reason;
    std::optional<UpdateItem> newestItem;

private:
    Domain domain_;
    int code_;
    QString description_;
    std::string what_;
};

using UpdateAction = std::function<void()>;
using UpdateReply = std::function<void(UpdateChoice)>;

// The questions the framework puts to the person. Each reply and action is to be called at
// most once.
class UpdateUserDriver {
public:
    virtual ~UpdateUserDriver() = default;
    virtual void showUpdatePermissionRequest(std::function<void(bool automaticChecks, bool sendProfile)> reply) = 0;
    virtual void showUserInitiatedUpdateCheck(UpdateAction cancel) = 0;
    virtual void showUpdateFound(const UpdateItem& item, UpdateState state, UpdateReply reply) = 0;
    virtual void showUpdateReleaseNotes(const QByteArray& notes) = 0;
    virtual void showUpdateReleaseNotesFailed(const UpdateError& error) = 0;
    virtual void showUpdateNotFound(const UpdateError& error, UpdateAction acknowledgement) = 0;
    virtual void showUpdaterError(const UpdateError& error, UpdateAction acknowledgement) = 0;
    virtual void showDownloadInitiated(UpdateAction cancel) = 0;
    virtual void showDownloadExpectedLength(std::uint64_t length) = 0;
    virtual void showDownloadReceivedData(std::uint64_t length) = 0;
    virtual void showExtractionStarted() = 0;
    virtual void showExtractionProgress(double fraction) = 0;
    virtual void showReadyToInstallAndRelaunch(UpdateReply reply) = 0;
    // retryTermination is empty when there is nothing to retry.
    virtual void showInstallingUpdate(bool applicationTerminated, UpdateAction retryTermination) = 0;
    virtual void showUpdateInstalledAndRelaunched(bool relaunched, UpdateAction acknowledgement) = 0;
    virtual void showUpdateInFocus() = 0;
    virtual void dismissUpdateInstallation() = 0;
};

// What the framework reports along the way.
class UpdateDelegate {
public:
    virtual ~UpdateDelegate() = default;
    // A feed address in place of the configured one; none keeps the configured one.
    virtual std::optional<QUrl> feedAddress() = 0;
    virtual void didNotFindUpdate(const UpdateError& error) = 0;
    virtual void userDidMakeChoice(UpdateChoice choice, const UpdateItem& item, UpdateState state) = 0;
    virtual void willDownloadUpdate(const UpdateItem& item, const QUrl& address) = 0;
    virtual void didDownloadUpdate(const UpdateItem& item) = 0;
    virtual void failedToDownloadUpdate(const UpdateItem& item, const UpdateError& error) = 0;
    // Whether the delegate takes over installing when the program quits.
    virtual bool willInstallUpdateOnQuit(const UpdateItem& item, UpdateAction installNow) = 0;
};

class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;
    // Throws UpdateError when the framework cannot run.
    virtual void start() = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual bool sessionInProgress() const = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual QUrl feedAddress() const = 0;
    // A check the person asked for: the framework drives it through the user driver.
    virtual void checkForUpdates() = 0;
    virtual void checkForUpdatesInBackground() = 0;
};

// Makes the framework with the manager as its user driver and delegate.
using UpdateFrameworkFactory =
    std::function<std::unique_ptr<UpdateFramework>(UpdateUserDriver& driver, UpdateDelegate& delegate)>;

}  // namespace zr::updates
