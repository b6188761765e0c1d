// The manager's own read of the feed every 180 s: a newer build asks the framework for a
// background check at once, so that a release reaches a running program within minutes.
#include <QMetaObject>

#include "updates/UpdateFeed.h"
#include "updates/UpdateManager.h"
#include "updates/UpdateRequests.h"

namespace zr::updates {
namespace {

using namespace std::chrono_literals;

constexpr auto pollInterval = 180s;
constexpr auto pollStall = 12s;

}  // namespace

void UpdateManager::startFeedPoll() {
    pushTimer_->stop();
    pollFetch_.reset();
    // The first pass runs once the main thread is free after start-up.
    QMetaObject::invokeMethod(
        this, [this] { runPollPass(); }, Qt::QueuedConnection);
}

void UpdateManager::runPollPass() {
    pollFeed([this] { pushTimer_->startOnce(pollInterval, [this] { runPollPass(); }); });
}

void UpdateManager::pollFeed(std::function<void()> done) {
    QUrl address;
    if (updater_) address = updater_->feedAddress();
    if (address.isEmpty()) address = services_.builtInFeed;
    pollFetch_ = std::make_unique<FeedFetch>(network_, address, maxFeedBytes, pollStall,
                                             [this, done = std::move(done)](FeedFetchResult result) {
                                                 if (result.outcome == FeedFetchResult::Outcome::ok) {
                                                     if (auto feedBuild = newestFeedBuild(result.body))
                                                         takeFeedBuild(*feedBuild);
                                                 }
                                                 // The fetch that is calling goes once its signal has returned.
                                                 if (pollFetch_) pollFetch_.release()->deleteLater();
                                                 if (done) done();
                                             });
}

void UpdateManager::takeFeedBuild(std::int64_t feedBuild) {
    if (currentBuild() >= feedBuild) {
        // Nothing newer: an offer that no framework question stands behind is stale.
        if (is<phase::Available>(phase_) && !updateChoice_) setPhase(phase::Idle{});
        return;
    }
    if (storedDeclinedBuild() >= feedBuild || pushedBuild_ >= feedBuild) return;
    if (!is<phase::Idle>(phase_) || isDismissed(feedBuild)) return;
    if (!isStarted_ || !updater_) return;
    if (!updater_->automaticallyChecksForUpdates() || updater_->sessionInProgress()) return;
    pushedBuild_ = feedBuild;
    updater_->checkForUpdatesInBackground();
}

}  // namespace zr::updates
