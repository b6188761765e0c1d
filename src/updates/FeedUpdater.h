#pragma once
// The program's own update framework: reads the feed, compares builds, downloads and checks
// the package, and hands it to the desktop's handler for packages. It never installs anything
// itself, never downloads without being asked, and does nothing when the program quits.
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "desktop/DesktopOpener.h"
#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"
#include "updates/PackageSignature.h"
#include "updates/UpdateFeed.h"
#include "updates/UpdateFramework.h"

namespace zr::updates {

class FeedFetch;
class PackageDownload;

struct FeedUpdaterSettings {
    QUrl feed;
    std::string publicKey;  // base64 of the raw Ed25519 key
    std::string currentBuild;
    std::filesystem::path downloadFolder;
    SystemFacts system;
};

class FeedUpdater final : public QObject, public UpdateFramework {
public:
    // A user default, on when absent.
    static constexpr const char* automaticChecksKey = "automaticUpdateChecks";

    FeedUpdater(FeedUpdaterSettings settings, UpdateUserDriver& driver, UpdateDelegate& delegate,
                desktop::DesktopOpener& opener, platform::UserDefaults& defaults);
    ~FeedUpdater() override;

    void start() override;
    bool automaticallyChecksForUpdates() const override;
    bool sessionInProgress() const override { return session_ != Session::none; }
    bool canCheckForUpdates() const override { return started_ && session_ == Session::none; }
    QUrl feedAddress() const override;
    void checkForUpdates() override { beginCheck(true); }
    void checkForUpdatesInBackground() override { beginCheck(false); }

    // The name a verified package of this build has in the download folder.
    std::filesystem::path packagePath(const UpdateItem& item) const;

private:
    enum class Session { none, checking, offered, downloading, verifying, ready, installing };

    void beginCheck(bool userInitiated);
    void takeFeed(const struct FeedFetchResult& result);
    void answerFound(UpdateChoice choice);
    void startDownload();
    void removeOldPackages();
    void takeDownload(std::optional<UpdateError> error, const Sha256Digest& digest);
    void verifyStoredPackage();
    void takeStoredDigest(std::optional<Sha256Digest> digest);
    void offerReady();
    void answerReady(UpdateChoice choice);
    void takeInstallerAnswer(bool taken);
    void report(const UpdateError& error);
    void end();
    // Wraps a reply or action so that it acts only while this session lasts.
    template <class Act>
    auto guarded(Act act);

    FeedUpdaterSettings settings_;
    UpdateUserDriver& driver_;
    UpdateDelegate& delegate_;
    desktop::DesktopOpener& opener_;
    platform::UserDefaults& defaults_;
    QNetworkAccessManager network_;
    bool started_ = false;
    Session session_ = Session::none;
    // Replies and actions handed out belong to one session; a stale one does nothing.
    unsigned sessionNumber_ = 0;
    bool userInitiated_ = false;
    // Whether the person has seen this session, so that its end is to be told.
    bool driverInvolved_ = false;
    UpdateItem item_;
    UpdateStage stage_ = UpdateStage::notDownloaded;
    std::unique_ptr<FeedFetch> fetch_;
    std::unique_ptr<PackageDownload> download_;
    std::jthread hashing_;
};

// The framework the bundle names: a factory when it gives a feed address and a usable key,
// else an empty one (no framework).
UpdateFrameworkFactory feedUpdaterFactory(const platform::BundleInfo& bundle, desktop::DesktopOpener& opener,
                                          platform::UserDefaults& defaults);

// "Zorvika Davurod AI/Updates" in the cache folder.
std::filesystem::path updateDownloadFolder();

}  // namespace zr::updates
