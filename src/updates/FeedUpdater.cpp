/*
 * Takes an update session from the feed to the desktop's installer: fetch the feed, pick a
 * release, ask, download the package or reuse a stored one, check its signature, ask again, open
 * it. session_ holds the step reached, and the take and answer methods carry the session on when a
 * result or a choice arrives. Callbacks wrapped by guarded() carry the session's number, so late
 * ones are dropped. Failures go through report(), which shows them only once the driver is
 * involved, and end() clears up after a session.
 */
#include "updates/FeedUpdater.h"

#include <fcntl.h>
#include <unistd.h>

#include <QPointer>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "desktop/MainThreadHandoff.h"
#include "platform/FileDescriptor.h"
#include "platform/Paths.h"
#include "settings/AppVersion.h"
#include "updates/PackageDownload.h"
#include "updates/UpdatePhase.h"
#include "updates/UpdateRequests.h"

namespace zr::updates {
namespace {

using namespace std::chrono_literals;

constexpr auto feedStall = 30s;

UpdateError updaterError(int code, const QString& why) { return UpdateError(UpdateError::Domain::updater, code, why); }

// The SHA-256 of a whole file; nothing when it cannot be read or the work is stopped.
std::optional<Sha256Digest> hashFile(const std::filesystem::path& path, std::stop_token stop) {
    platform::FileDescriptor input(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) return std::nullopt;
    Sha256Stream hash;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        // A stop is noticed between reads of at most 1 MiB, never inside one. A file of 2.5 MiB
        // normally takes reads of 1, 1 and 0.5 MiB, then a read of 0 bytes ends the loop.
        if (stop.stop_requested()) return std::nullopt;
        const ssize_t count = ::read(input.get(), buffer.data(), buffer.size());
        // The read was interrupted before it delivered data, so nothing is lost by repeating it.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        hash.add(buffer.data(), static_cast<std::size_t>(count));
    }
    return hash.finish();
}

}  // namespace

template <class Act>
auto FeedUpdater::guarded(Act act) {
    // Wraps a callback so that it runs only while this object lives and the session it was made in
    // is current. If made in session 4, it does nothing once end() has raised the number to 5. It
    // must therefore be created after beginCheck() has raised the number.
    return [self = QPointer<FeedUpdater>(this), number = sessionNumber_, act = std::move(act)](auto&&... arguments) {
        if (self && self->sessionNumber_ == number) act(std::forward<decltype(arguments)>(arguments)...);
    };
}

// Only stores its arguments. The driver, delegate, opener and defaults are references and must
// outlive the updater.
FeedUpdater::FeedUpdater(FeedUpdaterSettings settings, UpdateUserDriver& driver, UpdateDelegate& delegate,
                         desktop::DesktopOpener& opener, platform::UserDefaults& defaults)
    : settings_(std::move(settings)), driver_(driver), delegate_(delegate), opener_(opener), defaults_(defaults) {}

// The hashing thread is told to stop first, since destroying the jthread waits for it.
FeedUpdater::~FeedUpdater() {
    hashing_.request_stop();
    fetch_.reset();
    download_.reset();
}

// Throws on an unusable address or key, and started_ is set only when both pass.
void FeedUpdater::start() {
    if (!isAllowedUpdateAddress(settings_.feed))
        throw UpdateError(UpdateError::Domain::other, 0, QStringLiteral("the update feed address is not https"));
    if (!isUsablePublicKey(settings_.publicKey))
        throw UpdateError(UpdateError::Domain::other, 0, QStringLiteral("the update key is not an Ed25519 key"));
    started_ = true;
}

bool FeedUpdater::automaticallyChecksForUpdates() const { return defaults_.boolean(automaticChecksKey).value_or(true); }

QUrl FeedUpdater::feedAddress() const { return delegate_.feedAddress().value_or(settings_.feed); }

// The same item gives the same path each time, so the later steps compute it again instead of
// storing it. An unknown package type leaves the name without an extension.
std::filesystem::path FeedUpdater::packagePath(const UpdateItem& item) const {
    return settings_.downloadFolder /
           ("zorvika-davurod-" + item.versionText + packageExtension(item.packageType).value_or(""));
}

void FeedUpdater::beginCheck(bool userInitiated) {
    if (!canCheckForUpdates()) return;
    session_ = Session::checking;
    // Raised before any callback is wrapped, so those of this session carry the new number.
    ++sessionNumber_;
    userInitiated_ = userInitiated;
    // A background check leaves the driver out until an update is found, so its earlier failures
    // end silently.
    driverInvolved_ = userInitiated;
    if (userInitiated) driver_.showUserInitiatedUpdateCheck(guarded([this] { end(); }));
    fetch_ = std::make_unique<FeedFetch>(network_, feedAddress(), maxFeedBytes, feedStall,
                                         [this](FeedFetchResult result) { takeFeed(result); });
}

// Turns the feed's answer into an offer, a "nothing found" or a reported error. The chosen item is
// copied into item_, because the parsed list dies with this call.
void FeedUpdater::takeFeed(const FeedFetchResult& result) {
    // The fetch that is calling goes once its signal has returned.
    fetch_.release()->deleteLater();
    using Outcome = FeedFetchResult::Outcome;
    switch (result.outcome) {
        case Outcome::ok:
            break;
        case Outcome::networkError:
            report(UpdateError(UpdateError::Domain::network, 0, result.errorText));
            return;
        case Outcome::badStatus:
            report(updaterError(UpdateError::serverAnswerFailed, QStringLiteral("HTTP status %1").arg(result.status)));
            return;
        case Outcome::tooLarge:
            report(updaterError(UpdateError::serverAnswerFailed, QStringLiteral("the feed is too large")));
            return;
        case Outcome::refusedAddress:
            report(updaterError(UpdateError::serverAnswerFailed, QStringLiteral("the feed address was refused")));
            return;
    }
    auto items = parseUpdateFeed(result.body);
    if (!items) {
        report(updaterError(UpdateError::serverAnswerFailed, QStringLiteral("the feed could not be read")));
        return;
    }
    const std::int64_t current = buildNumber(settings_.currentBuild);
    // best is the highest build above the current one whose requirements are met; newest ignores
    // both conditions. With build 5 running and a feed of 4, 6 and 7, where 7 needs another
    // system, best is 6 and newest is 7. On equal builds the first in the feed stays.
    const UpdateItem* best = nullptr;
    const UpdateItem* newest = nullptr;
    std::optional<int> unmet;
    for (const UpdateItem& item : *items) {
        const std::int64_t build = buildNumber(item.versionText);
        if (!newest || build > buildNumber(newest->versionText)) newest = &item;
        if (build <= current) continue;
        if (auto reason = unmetRequirement(item, settings_.system)) {
            // Only the first unmet requirement is kept, to explain why nothing was offered.
            if (!unmet) unmet = reason;
            continue;
        }
        if (!best || build > buildNumber(best->versionText)) best = &item;
    }
    if (!best) {
        UpdateError nothing = updaterError(UpdateError::noUpdateFound, QStringLiteral("no update"));
        nothing.reason = unmet;
        if (newest) nothing.newestItem = *newest;
        delegate_.didNotFindUpdate(nothing);
        // The delegate hears of it either way; the driver only when a person asked for the check.
        if (userInitiated_) {
            driver_.showUpdateNotFound(nothing, guarded([this] { end(); }));
        } else {
            end();
        }
        return;
    }
    item_ = *best;
    std::error_code error;
    const auto stored = packagePath(item_);
    // Matching size is only a quick hint that the package is already here; its digest is checked
    // after the person chooses to install.
    stage_ = !item_.isInformationOnly() && std::filesystem::is_regular_file(stored, error) &&
                     std::filesystem::file_size(stored, error) == item_.contentLength && !error
                 ? UpdateStage::downloaded
                 : UpdateStage::notDownloaded;
    session_ = Session::offered;
    // From here on even a background check has something on show, which end() must dismiss.
    driverInvolved_ = true;
    driver_.showUpdateFound(item_, UpdateState{userInitiated_, stage_},
                            guarded([this](UpdateChoice choice) { answerFound(choice); }));
}

// The delegate learns of the choice before the session can end. An item that is information only
// has nothing to install, so it ends the session whatever was chosen.
void FeedUpdater::answerFound(UpdateChoice choice) {
    if (session_ != Session::offered) return;
    delegate_.userDidMakeChoice(choice, item_, UpdateState{userInitiated_, stage_});
    if (choice != UpdateChoice::install || item_.isInformationOnly()) {
        end();
        return;
    }
    if (stage_ == UpdateStage::downloaded) {
        verifyStoredPackage();
    } else {
        startDownload();
    }
}

void FeedUpdater::startDownload() {
    session_ = Session::downloading;
    std::error_code error;
    std::filesystem::create_directories(settings_.downloadFolder, error);
    if (error) {
        report(updaterError(UpdateError::downloadFailed, QString::fromStdString(error.message())));
        return;
    }
    // Has to come before the new download is created, since its partial file matches the names
    // being removed.
    removeOldPackages();
    delegate_.willDownloadUpdate(item_, *item_.download);
    driver_.showDownloadInitiated(guarded([this] { end(); }));
    const auto target = packagePath(item_);
    // The partial file lies in the target's folder under a hidden name, so finishing it takes only
    // a rename.
    const auto partial = target.parent_path() / ("." + target.filename().string() + ".part");
    PackageDownload::Events events;
    events.expectedLength = guarded([this](std::uint64_t length) { driver_.showDownloadExpectedLength(length); });
    events.received = guarded([this](std::uint64_t length) { driver_.showDownloadReceivedData(length); });
    events.finished = [this](std::optional<UpdateError> failure, Sha256Digest digest) {
        takeDownload(std::move(failure), digest);
    };
    download_ =
        std::make_unique<PackageDownload>(network_, *item_.download, item_.contentLength, partial, std::move(events));
}

void FeedUpdater::removeOldPackages() {
    // Packages of earlier releases, and downloads a killed run left behind, are of no more use.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(settings_.downloadFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("zorvika-davurod-") || name.starts_with(".zorvika-davurod-")) {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

void FeedUpdater::takeDownload(std::optional<UpdateError> failure, const Sha256Digest& digest) {
    // The download that is calling goes once its signal has returned.
    download_.release()->deleteLater();
    if (failure) {
        delegate_.failedToDownloadUpdate(item_, *failure);
        report(*failure);
        return;
    }
    delegate_.didDownloadUpdate(item_);
    // The download is over but the package is not yet accepted; the driver shows this step as
    // extraction.
    session_ = Session::verifying;
    driver_.showExtractionStarted();
    const auto target = packagePath(item_);
    const auto partial = target.parent_path() / ("." + target.filename().string() + ".part");
    // The digest came with the finished download, so the file is not read again here.
    const SignatureCheck check =
        checkPackageSignature({item_.versionText, item_.packageType, digest}, item_.signature, settings_.publicKey);
    std::error_code error;
    if (check != SignatureCheck::valid) {
        std::filesystem::remove(partial, error);
        report(check == SignatureCheck::undecodable
                   ? updaterError(UpdateError::signatureMissing, QStringLiteral("the package has no usable signature"))
                   : updaterError(UpdateError::signatureRejected, QStringLiteral("the package signature is wrong")));
        return;
    }
    // The final name is given only after the signature passed; takeFeed() looks for that name
    // alone, so a partial file is never taken for a stored package.
    std::filesystem::rename(partial, target, error);
    if (error) {
        std::filesystem::remove(partial, error);
        report(updaterError(UpdateError::downloadFailed, QString::fromStdString(error.message())));
        return;
    }
    driver_.showExtractionProgress(1.0);
    offerReady();
}

// Hashes the stored file on a thread of its own to keep the interface responsive. The path and the
// guarded callback are made before the thread starts, and the result is posted back, so the worker
// touches no member. Assigning hashing_ stops and joins any earlier worker.
void FeedUpdater::verifyStoredPackage() {
    session_ = Session::verifying;
    driver_.showExtractionStarted();
    hashing_ = std::jthread([path = packagePath(item_), handoff = desktop::MainThreadHandoff(this),
                             deliver = guarded([this](std::optional<Sha256Digest> digest) {
                                 takeStoredDigest(digest);
                             })](std::stop_token stop) mutable {
        auto digest = hashFile(path, stop);
        if (stop.stop_requested()) return;
        handoff.post([deliver = std::move(deliver), digest]() mutable { deliver(digest); });
    });
}

// A missing digest, from an unreadable file, counts like a wrong signature: the file is removed
// and the download starts without asking again.
void FeedUpdater::takeStoredDigest(std::optional<Sha256Digest> digest) {
    if (session_ != Session::verifying) return;
    if (digest && checkPackageSignature({item_.versionText, item_.packageType, *digest}, item_.signature,
                                        settings_.publicKey) == SignatureCheck::valid) {
        driver_.showExtractionProgress(1.0);
        offerReady();
        return;
    }
    // What lies there is not this release: fetch it afresh.
    std::error_code error;
    std::filesystem::remove(packagePath(item_), error);
    stage_ = UpdateStage::notDownloaded;
    startDownload();
}

// Both ways to a checked package, downloaded or stored, meet here.
void FeedUpdater::offerReady() {
    session_ = Session::ready;
    driver_.showReadyToInstallAndRelaunch(guarded([this](UpdateChoice choice) { answerReady(choice); }));
}

// Declining leaves the package in the folder, so a later check that finds the same release can
// offer it as downloaded.
void FeedUpdater::answerReady(UpdateChoice choice) {
    if (session_ != Session::ready) return;
    if (choice != UpdateChoice::install) {
        end();
        return;
    }
    session_ = Session::installing;
    opener_.open(QUrl::fromLocalFile(QString::fromStdString(packagePath(item_).string())),
                 guarded([this](bool taken) { takeInstallerAnswer(taken); }));
}

// The opener's answer says only whether an application took the package, not whether the
// installation succeeded.
void FeedUpdater::takeInstallerAnswer(bool taken) {
    if (session_ != Session::installing) return;
    if (!taken) {
        // Still ready: the person may try again.
        session_ = Session::ready;
        report(updaterError(UpdateError::installationFailed, QStringLiteral("no application took the package")));
        return;
    }
    // The desktop's installer has it now; nothing is left to retry from here.
    session_ = Session::none;
    // Cancels the callbacks still held for this session. Clearing the flag next means a later
    // end() will not dismiss what the driver is told to show here.
    ++sessionNumber_;
    driverInvolved_ = false;
    driver_.showInstallingUpdate(false, nullptr);
}

// With the driver involved, the session stays open until the error is acknowledged, and that calls
// end().
void FeedUpdater::report(const UpdateError& error) {
    if (!driverInvolved_) {
        end();
        return;
    }
    driver_.showUpdaterError(error, guarded([this] { end(); }));
}

// Safe to reach from any step, as resetting an empty pointer or stopping an absent thread does
// nothing. A hash result already posted is dropped by the raised number.
void FeedUpdater::end() {
    fetch_.reset();
    download_.reset();
    hashing_.request_stop();
    session_ = Session::none;
    ++sessionNumber_;
    // The flag is cleared before the call, so an end() reached from within the dismissal does not
    // dismiss twice.
    if (std::exchange(driverInvolved_, false)) driver_.dismissUpdateInstallation();
}

// Without both a feed address and a key in the bundle the factory is empty. Otherwise it holds its
// own copy of the settings, while the opener and defaults are references that must outlive it and
// its updaters.
UpdateFrameworkFactory feedUpdaterFactory(const platform::BundleInfo& bundle, desktop::DesktopOpener& opener,
                                          platform::UserDefaults& defaults) {
    auto feed = bundle.string("ZRUpdateFeedURL");
    auto key = bundle.string("ZRUpdatePublicKey");
    if (!feed || feed->empty() || !key || key->empty()) return {};
    FeedUpdaterSettings settings{QUrl(QString::fromStdString(*feed), QUrl::StrictMode), *key,
                                 settings::appBuild(bundle), updateDownloadFolder(), SystemFacts::current()};
    return [settings, &opener, &defaults](UpdateUserDriver& driver, UpdateDelegate& delegate) {
        return std::make_unique<FeedUpdater>(settings, driver, delegate, opener, defaults);
    };
}

std::filesystem::path updateDownloadFolder() { return platform::cacheHome() / "Zorvika Davurod AI" / "Updates"; }

}  // namespace zr::updates
