/*
 * Folds the framework's callbacks and the person's banner actions into one phase and one offer. A
 * question from the framework stays open as a stored reply, or as immediateInstall_ after a silent
 * download, until install() answers it or later() puts it off. installRequested_ carries one press
 * of install across the check, the download and the ready question. Stored replies are emptied and
 * the phase is set before a reply runs, because the framework may call straight back into the
 * manager. Declined and put-off builds are kept in the user defaults and decide which finds stay
 * quiet.
 */
#include "updates/UpdateManager.h"

#include <QMetaObject>
#include <QPointer>
#include <QtGlobal>

#include <limits>
#include <utility>

#include "desktop/LocalizedText.h"
#include "updates/UpdateRequests.h"

namespace zr::updates {
namespace {

using namespace std::chrono_literals;

constexpr auto backgroundCheckInterval = 1800s;
constexpr auto messageLifetime = 4s;
// After this long an unfinished installation is marked stalled, which lets install() try again.
constexpr auto stallDelay = 15s;
constexpr auto waitPassInterval = 500ms;
constexpr int waitPassLimit = 180;  // 90 s in all
constexpr auto progressInterval = 120ms;
// One day: how long a put-off build stays quiet.
constexpr double dismissalSeconds = 86400;

// The macro only marks the text for translation; localizedText() is applied when the message is
// shown.
const char* const notStartedText =
    QT_TRANSLATE_NOOP("zr::desktop", "Модуль обновлений не запустился. Перезапустите Zorvika Davurod AI");
const char* const systemUpdatesText = QT_TRANSLATE_NOOP(
    "zr::desktop", "Обновления этой сборки приходят с системой: новые версии ставит её менеджер пакетов");
const char* const noAnswerText =
    QT_TRANSLATE_NOOP("zr::desktop", "Сервер обновлений не ответил. Проверьте интернет и повторите");

constexpr std::int64_t largestLength = std::numeric_limits<std::int64_t>::max();

// Phases count bytes in signed numbers, so a length above 2^63 - 1 is held at that limit instead
// of turning negative.
std::int64_t cappedLength(std::uint64_t length) {
    return length > static_cast<std::uint64_t>(largestLength) ? largestLength : static_cast<std::int64_t>(length);
}

// Empties the field before the caller runs the callable, so a reply goes out once and a callback
// arriving meanwhile finds no pending question.
template <class Callable>
Callable take(Callable& field) {
    return std::exchange(field, nullptr);
}

// The item's build when its version text is a whole number.
std::optional<std::int64_t> decimalBuild(const std::string& text) {
    std::int64_t build = buildNumber(text);
    // A result of 0 counts only when the text itself is a plain zero; if "00" gives 0, the answer
    // is still none.
    if (build == 0 && text != "0" && text != "+0" && text != "-0") return std::nullopt;
    return build;
}

}  // namespace

UpdateManager::UpdateManager(Services services, UpdateFrameworkFactory makeFramework, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    if (!services_.wallClock) services_.wallClock = [] { return std::chrono::system_clock::now(); };
    // The timers come before the framework, whose start or first check may already call back into
    // methods that use them.
    desktop::Clock& clock = services_.clock;
    messageTimer_ = clock.makeTimer();
    stallTimer_ = clock.makeTimer();
    waitTimer_ = clock.makeTimer();
    pushTimer_ = clock.makeTimer();
    checkTimer_ = clock.makeTimer();
    // The timers exist even on this path, so dismissMessage() and later() can stop them without a
    // framework.
    if (!makeFramework) return;
    hasFeed_ = true;

    updater_ = makeFramework(*this, *this);
    if (updater_) {
        try {
            updater_->start();
            // Set only once start() has returned. After a throw updater_ stays, but
            // startUserCheck() reports the failure and no background check is asked for.
            isStarted_ = true;
            if (updater_->automaticallyChecksForUpdates()) updater_->checkForUpdatesInBackground();
        } catch (const UpdateError&) {
            // Shown only when the person checks.
        }
    }
    // The automatic setting is read at each tick, so a change takes effect without a restart; a
    // tick during a running session is skipped.
    checkTimer_->startRepeating(backgroundCheckInterval, [this] {
        if (isStarted_ && updater_ && updater_->automaticallyChecksForUpdates() && !updater_->sessionInProgress())
            updater_->checkForUpdatesInBackground();
    });
    startFeedPoll();
}

// Defined here because the header only forward-declares FeedFetch, and destroying pollFetch_ needs
// the complete type.
UpdateManager::~UpdateManager() = default;

// An equal value emits nothing. The signal follows the assignment, so a slot that reads phase()
// sees the new value.
void UpdateManager::setPhase(UpdatePhase value) {
    if (value == phase_) return;
    phase_ = std::move(value);
    emit phaseChanged();
}

void UpdateManager::setOffer(std::optional<UpdateOffer> value) {
    if (value == offer_) return;
    offer_ = std::move(value);
    emit offerChanged();
}

// Operations

void UpdateManager::checkForUpdates() {
    // Turns a shown message into Idle first, which the test for a hidden offer further down relies
    // on.
    dismissMessage();
    installRequested_ = false;
    // A check is started only when no answer is pending; otherwise the existing offer is shown
    // again.
    if (!updateChoice_ && !readyChoice_ && !immediateInstall_) {
        startUserCheck();
        return;
    }
    // An answer can be pending while nothing is shown: willInstallUpdateOnQuit() keeps the install
    // action of a put-off build but leaves the phase alone. Here that offer comes back as Ready.
    if (is<phase::Idle>(phase_) && offer_) {
        if (updateChoice_ && pendingStage_ == UpdateStage::notDownloaded) {
            setPhase(phase::Available{});
        } else {
            setPhase(phase::Ready{});
        }
    }
    services_.window.show();
}

QString UpdateManager::systemUpdatesMessage() { return desktop::localizedText(systemUpdatesText); }

void UpdateManager::startUserCheck() {
    if (!hasFeed_) {
        installRequested_ = false;
        setPhase(phase::Failed{systemUpdatesMessage()});
        return;
    }
    if (!isStarted_ || !updater_) {
        installRequested_ = false;
        setPhase(phase::Failed{desktop::localizedText(notStartedText)});
        return;
    }
    waitTimer_->stop();
    if (updater_->canCheckForUpdates()) {
        // Set before the call, since the framework may report a result from within it and that
        // later phase must stand.
        setPhase(phase::Checking{});
        updater_->checkForUpdates();
        return;
    }
    // The framework is busy. A silent download is shown as a download without live progress,
    // anything else as a check, and waitPass() asks again every 500 ms.
    if (isSilentDownload_) {
        beginDownload(false);
    } else {
        setPhase(phase::Checking{});
    }
    waitPasses_ = 0;
    waitTimer_->startRepeating(waitPassInterval, [this] { waitPass(); });
}

void UpdateManager::waitPass() {
    ++waitPasses_;
    const auto* download = std::get_if<phase::Downloading>(&phase_);
    const bool waiting = is<phase::Checking>(phase_) || (download && !download->isLive);
    // The wait ends once a question has arrived or the phase has moved on, for example to
    // Preparing when the silent download finishes.
    if (updateChoice_ || readyChoice_ || immediateInstall_ || !waiting) {
        waitTimer_->stop();
        return;
    }
    if (updater_->canCheckForUpdates()) {
        waitTimer_->stop();
        setPhase(phase::Checking{});
        // installRequested_ survives the wait, so an update found by this check installs without a
        // second press.
        updater_->checkForUpdates();
        return;
    }
    if (waitPasses_ >= waitPassLimit) {
        waitTimer_->stop();
        // With the request dropped, an update that turns up after the failure message is offered
        // rather than installed unasked.
        installRequested_ = false;
        setPhase(phase::Failed{desktop::localizedText(noAnswerText)});
    }
}

void UpdateManager::install() {
    if (const auto* installing = std::get_if<phase::Installing>(&phase_); installing && installing->isStalled) {
        beginInstallWatch();
        if (retryTermination_) {
            // Runs on a copy: the call may lead to endSession(), which empties the field and would
            // destroy the callable while it runs.
            auto retry = retryTermination_;
            retry();
        } else if (immediateInstall_) {
            auto installNow = immediateInstall_;
            installNow();
        }
        return;
    }
    dismissMessage();
    // Set after dismissMessage(), whose acknowledgement may make the framework end the session and
    // clear the flag. It stays set after the reply, so showReadyToInstallAndRelaunch() goes on
    // without asking again.
    installRequested_ = true;
    if (readyChoice_) {
        auto reply = take(readyChoice_);
        beginInstallWatch();
        reply(UpdateChoice::install);
    } else if (updateChoice_) {
        auto reply = take(updateChoice_);
        // The phase follows what is left to do: unpacking for a downloaded release, a download for
        // one not yet fetched, and the install watch for one already installing.
        switch (pendingStage_) {
            case UpdateStage::downloaded:
                setPhase(phase::Preparing{});
                break;
            case UpdateStage::notDownloaded:
                beginDownload(true);
                break;
            default:
                beginInstallWatch();
                break;
        }
        reply(UpdateChoice::install);
    } else if (immediateInstall_) {
        beginInstallWatch();
        auto installNow = immediateInstall_;
        installNow();
    } else {
        // Nothing is pending, so a check runs first, and showUpdateFound() then acts on the
        // request.
        startUserCheck();
    }
}

void UpdateManager::later() {
    // Only an offer on display counts as put off; calling this during a check records nothing.
    if (offer_ && (is<phase::Available>(phase_) || is<phase::Ready>(phase_))) recordDismissed(offer_->build);
    installRequested_ = false;
    waitTimer_->stop();
    // Both replies are taken first and called last, after the phase is Idle. immediateInstall_ is
    // kept, so checkForUpdates() can bring a silently downloaded update back to Ready.
    auto found = take(updateChoice_);
    auto ready = take(readyChoice_);
    dismissMessage();
    setPhase(phase::Idle{});
    if (found) found(UpdateChoice::dismiss);
    if (ready) ready(UpdateChoice::dismiss);
}

void UpdateManager::cancel() {
    // Cancelling also puts the known offer off, so background finds of the same build stay quiet
    // for a day.
    if (offer_) recordDismissed(offer_->build);
    installRequested_ = false;
    waitTimer_->stop();
    auto action = take(cancelAction_);
    setPhase(phase::Idle{});
    if (action) action();
}

void UpdateManager::dismissMessage() {
    messageTimer_->stop();
    auto acknowledgement = take(acknowledgement_);
    // Only the two message phases are cleared, so callers may use this in any phase without losing
    // a download or an offer.
    if (is<phase::UpToDate>(phase_) || is<phase::Failed>(phase_)) setPhase(phase::Idle{});
    if (acknowledgement) acknowledgement();
}

void UpdateManager::beginInstallWatch() {
    waitTimer_->stop();
    setPhase(phase::Installing{false});
    stallTimer_->startOnce(stallDelay, [this] {
        // Compares the whole value: an installation that has failed or ended within the 15 s keeps
        // its phase.
        if (phase_ == UpdatePhase(phase::Installing{false})) setPhase(phase::Installing{true});
    });
}

void UpdateManager::beginDownload(bool isLive) {
    receivedBytes_ = 0;
    // The feed's size serves until showDownloadExpectedLength() brings a better one.
    expectedBytes_ = offer_ ? offer_->bytes : std::nullopt;
    lastProgressUpdate_.reset();
    setPhase(phase::Downloading{0, expectedBytes_, isLive});
}

// Drops the replies without calling them. immediateInstall_ is left alone because it belongs to a
// finished silent download, not to this session.
void UpdateManager::endSession() {
    updateChoice_ = nullptr;
    readyChoice_ = nullptr;
    cancelAction_ = nullptr;
    retryTermination_ = nullptr;
    isDriverSession_ = false;
    installRequested_ = false;
    stallTimer_->stop();
    waitTimer_->stop();
}

void UpdateManager::installLater() {
    // Queued so that the framework's callback returns before its own reply is called. Qt discards
    // the call if the manager is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { install(); }, Qt::QueuedConnection);
}

// The user driver

void UpdateManager::showUpdatePermissionRequest(std::function<void(bool, bool)> reply) {
    // Answered without asking the person: automatic checks on, no profile sent.
    if (reply) reply(/*automaticChecks=*/true, /*sendProfile=*/false);
}

void UpdateManager::showUserInitiatedUpdateCheck(UpdateAction cancel) {
    isDriverSession_ = true;
    cancelAction_ = std::move(cancel);
    setPhase(phase::Checking{});
}

void UpdateManager::showUpdateFound(const UpdateItem& item, UpdateState state, UpdateReply reply) {
    isDriverSession_ = true;
    cancelAction_ = nullptr;
    waitTimer_->stop();
    setOffer(UpdateOffer::from(item));
    if (item.isInformationOnly()) {
        // Worked out before the request is cleared on the next line. A background find does not
        // open a page by itself.
        const bool showPage = (installRequested_ || state.userInitiated) && item.infoPage;
        installRequested_ = false;
        setPhase(phase::Idle{});
        if (reply) reply(UpdateChoice::dismiss);
        // The answer may come after the manager is gone, hence the QPointer.
        if (showPage)
            services_.opener.open(*item.infoPage, [self = QPointer<UpdateManager>(this)](bool taken) {
                // Told unless something else is shown by now.
                if (!taken && self && is<phase::Idle>(self->phase_))
                    self->setPhase(phase::Failed{desktop::localizedText("Не удалось открыть страницу новой версии")});
            });
        return;
    }
    pendingStage_ = state.stage;
    // Stored before installLater(), because the queued install() looks for it here.
    updateChoice_ = std::move(reply);
    if (installRequested_) {
        installLater();
        return;
    }
    // A background find of a build put off within the last day is dismissed unseen; a check the
    // person asked for shows it anyway.
    if (!state.userInitiated && isDismissed(offer_->build)) {
        auto pending = take(updateChoice_);
        setPhase(phase::Idle{});
        if (pending) pending(UpdateChoice::dismiss);
        return;
    }
    if (state.stage != UpdateStage::notDownloaded) {
        setPhase(phase::Ready{});
    } else {
        setPhase(phase::Available{});
    }
}

void UpdateManager::showUpdateNotFound(const UpdateError& error, UpdateAction acknowledgement) {
    isDriverSession_ = true;
    cancelAction_ = nullptr;
    installRequested_ = false;
    acknowledgement_ = std::move(acknowledgement);
    setPhase(phase::UpToDate{notFoundMessage(error)});
    // This message leaves by itself after 4 s, while a failure stays until it is dismissed.
    messageTimer_->startOnce(messageLifetime, [this] { dismissMessage(); });
}

void UpdateManager::showUpdaterError(const UpdateError& error, UpdateAction acknowledgement) {
    isDriverSession_ = true;
    cancelAction_ = nullptr;
    installRequested_ = false;
    stallTimer_->stop();
    acknowledgement_ = std::move(acknowledgement);
    // Read before setPhase() replaces the phase; it decides whether a network error speaks of the
    // connection or of the download.
    const bool duringCheck = is<phase::Checking>(phase_);
    setPhase(phase::Failed{errorMessage(error, duringCheck)});
}

void UpdateManager::showDownloadInitiated(UpdateAction cancel) {
    isDriverSession_ = true;
    cancelAction_ = std::move(cancel);
    beginDownload(true);
}

void UpdateManager::showDownloadExpectedLength(std::uint64_t length) {
    // A length of 0 keeps the size already known from the feed.
    if (length != 0) expectedBytes_ = cappedLength(length);
    publishProgress(true);
}

void UpdateManager::showDownloadReceivedData(std::uint64_t length) {
    const std::int64_t added = cappedLength(length);
    // Each call brings one more piece, not the total. The comparison subtracts to avoid overflow:
    // with 5 bytes left below the limit and 10 added, the sum stops at the limit.
    receivedBytes_ = receivedBytes_ > largestLength - added ? largestLength : receivedBytes_ + added;
    publishProgress(false);
}

void UpdateManager::publishProgress(bool force) {
    const auto now = services_.clock.now();
    // Limits phase changes to one per 120 ms. After a report at 0 ms, one at 50 ms is only
    // counted, and one at 130 ms publishes the bytes of both.
    if (!force && lastProgressUpdate_ && now - *lastProgressUpdate_ < progressInterval) return;
    lastProgressUpdate_ = now;
    setPhase(phase::Downloading{receivedBytes_, expectedBytes_, true});
}

void UpdateManager::showExtractionStarted() {
    // From unpacking on there is nothing to cancel, and canCancel() turns false.
    cancelAction_ = nullptr;
    setPhase(phase::Preparing{});
}

void UpdateManager::showExtractionProgress(double fraction) { setPhase(phase::Preparing{fraction}); }

void UpdateManager::showReadyToInstallAndRelaunch(UpdateReply reply) {
    readyChoice_ = std::move(reply);
    if (installRequested_) {
        installLater();
    } else {
        setPhase(phase::Ready{});
    }
}

void UpdateManager::showInstallingUpdate(bool applicationTerminated, UpdateAction retryTermination) {
    // Once the program has ended there is no termination to retry.
    retryTermination_ = applicationTerminated ? nullptr : std::move(retryTermination);
    beginInstallWatch();
}

void UpdateManager::showUpdateInstalledAndRelaunched(bool, UpdateAction acknowledgement) {
    endSession();
    setPhase(phase::Idle{});
    if (acknowledgement) acknowledgement();
}

void UpdateManager::showUpdateInFocus() { services_.window.show(); }

void UpdateManager::dismissUpdateInstallation() {
    // Dropped uncalled, since the framework is closing the session itself. A message on display
    // stays so that the person can still read it.
    acknowledgement_ = nullptr;
    endSession();
    if (!is<phase::UpToDate>(phase_) && !is<phase::Failed>(phase_)) setPhase(phase::Idle{});
}

// The delegate

void UpdateManager::didNotFindUpdate(const UpdateError& error) {
    if (!error.newestItem) return;
    // The newest release was found but not offered. Recording it stops the feed poll from asking
    // for the same build again.
    if (auto build = decimalBuild(error.newestItem->versionText)) recordDeclined(*build);
}

void UpdateManager::userDidMakeChoice(UpdateChoice choice, const UpdateItem& item, UpdateState) {
    if (choice != UpdateChoice::skip) return;
    if (auto build = decimalBuild(item.versionText)) recordDeclined(*build);
}

void UpdateManager::willDownloadUpdate(const UpdateItem& item, const QUrl&) {
    setOffer(UpdateOffer::from(item));
    // In a driver session showDownloadInitiated() starts the display. Otherwise the download is
    // silent and appears only if the person asked for it or is looking at the offer or a check.
    if (isDriverSession_) return;
    isSilentDownload_ = true;
    if (installRequested_ || is<phase::Available>(phase_) || is<phase::Checking>(phase_)) beginDownload(false);
}

void UpdateManager::didDownloadUpdate(const UpdateItem&) {
    if (isSilentDownload_ && is<phase::Downloading>(phase_)) setPhase(phase::Preparing{});
}

void UpdateManager::failedToDownloadUpdate(const UpdateItem&, const UpdateError& error) {
    if (!isSilentDownload_) return;
    isSilentDownload_ = false;
    waitTimer_->stop();
    // A silent failure is told only to someone who asked to install; otherwise a visible download
    // falls back to the offer.
    if (installRequested_) {
        installRequested_ = false;
        setPhase(phase::Failed{errorMessage(error, false)});
    } else if (is<phase::Downloading>(phase_)) {
        setPhase(phase::Available{});
    }
}

bool UpdateManager::willInstallUpdateOnQuit(const UpdateItem& item, UpdateAction installNow) {
    isSilentDownload_ = false;
    waitTimer_->stop();
    setOffer(UpdateOffer::from(item));
    // Kept even for a put-off build, which stays hidden until the person checks again.
    immediateInstall_ = std::move(installNow);
    if (installRequested_) {
        installLater();
    } else if (!isDismissed(offer_->build)) {
        setPhase(phase::Ready{});
    }
    // Tells the framework that the manager takes over installing at quit.
    return true;
}

// Messages

QString UpdateManager::notFoundMessage(const UpdateError& error) const {
    // An empty reason equals neither code and ends at the "latest version" text.
    if (error.reason == UpdateError::reasonSystemTooOld)
        return desktop::localizedText("Для новой версии нужна более новая версия Linux");
    if (error.reason == UpdateError::reasonHardwareUnsupported)
        return desktop::localizedText("Новая версия не поддерживает этот компьютер");
    return desktop::localizedText("Zorvika Davurod AI %@ — это последняя версия",
                                  {QString::fromStdString(services_.appVersion)});
}

QString UpdateManager::errorMessage(const UpdateError& error, bool duringCheck) {
    const char* const noConnection =
        QT_TRANSLATE_NOOP("zr::desktop", "Нет связи с сервером обновлений. Проверьте интернет и повторите");
    const char* const downloadFailed =
        QT_TRANSLATE_NOOP("zr::desktop", "Не удалось скачать обновление. Проверьте интернет и повторите");
    if (error.domain() == UpdateError::Domain::network)
        return desktop::localizedText(duringCheck ? noConnection : downloadFailed);
    if (error.domain() == UpdateError::Domain::updater) {
        switch (error.code()) {
            case UpdateError::downloadFailed:
                // The same code during a check means the feed was not reached, so the text speaks
                // of the connection.
                return desktop::localizedText(duringCheck ? noConnection : downloadFailed);
            case UpdateError::serverAnswerFailed:
                return desktop::localizedText("Сервер обновлений ответил с ошибкой. Повторите чуть позже");
            case UpdateError::signatureRejected:
            case UpdateError::signatureMissing:
                return desktop::localizedText("Обновление не прошло проверку подписи — установка отменена");
            case UpdateError::installationFailed:
                return desktop::localizedText(
                    "Не удалось установить обновление. Повторите или скачайте установщик с сайта");
            case UpdateError::installationCancelled:
                return desktop::localizedText("Установка отменена");
            default:
                break;
        }
    }
    // Other domains and codes without a text here show the framework's own description.
    return error.description();
}

// Declined and put-off builds

std::int64_t UpdateManager::currentBuild() const { return buildNumber(services_.appBuild); }

std::int64_t UpdateManager::storedDeclinedBuild() const {
    auto stored = services_.defaults.value(declinedBuildKey);
    // A missing or non-integer value counts as 0, which holds back no positive build.
    return stored && stored->is_number_integer() ? stored->get<std::int64_t>() : 0;
}

void UpdateManager::recordDeclined(std::int64_t build) {
    // The mark only rises: with build 100 running and 120 stored, 95 and 110 are ignored and 130
    // is written.
    if (currentBuild() < build && storedDeclinedBuild() < build) services_.defaults.set(declinedBuildKey, build);
}

void UpdateManager::recordDismissed(std::int64_t build) {
    // Uses the wall clock because the date must still mean something after a restart. A later
    // put-off replaces the build and the date together.
    const std::chrono::duration<double> since1970 = services_.wallClock().time_since_epoch();
    services_.defaults.set(dismissedBuildKey, build);
    services_.defaults.set(dismissedAtKey, since1970.count());
}

bool UpdateManager::isDismissed(std::int64_t build) const {
    auto storedBuild = services_.defaults.value(dismissedBuildKey);
    auto storedAt = services_.defaults.value(dismissedAtKey);
    // Only the exact build is quiet: after 120 was put off, 121 is offered at once.
    if (!storedBuild || !storedBuild->is_number_integer() || storedBuild->get<std::int64_t>() != build) return false;
    if (!storedAt || !storedAt->is_number()) return false;
    const std::chrono::duration<double> now = services_.wallClock().time_since_epoch();
    // A date in the future counts as put off.
    return now.count() - storedAt->get<double>() < dismissalSeconds;
}

}  // namespace zr::updates

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_UpdateManager.cpp"
