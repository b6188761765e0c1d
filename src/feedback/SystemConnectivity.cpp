/*
 * Watches the system's reachability through QNetworkInformation and passes it on as a plain online
 * flag. start() reports the current state once before it returns, then again on each change
 * signal; isOnline() gives the last stored state and is false before start().
 */
#include <QNetworkInformation>
#include <QObject>
#include <QPointer>
#include <atomic>

#include "feedback/FeedbackConnectivity.h"

namespace zr::feedback {
namespace {

// Unknown counts as online, so a backend that cannot tell does not block anything; Disconnected,
// Local and Site count as offline.
bool reachable(QNetworkInformation::Reachability reachability) {
    return reachability == QNetworkInformation::Reachability::Online ||
           reachability == QNetworkInformation::Reachability::Unknown;
}

class SystemConnectivity final : public FeedbackConnectivity {
public:
    bool isOnline() const override { return online_.load(); }

    void start(std::function<void(bool online)> report) override {
        // A second call does nothing, and its callback is dropped.
        if (started_) return;
        started_ = true;
        if (!QNetworkInformation::instance())
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        auto* information = QNetworkInformation::instance();
        // Without a backend there is nothing to watch, so the state stays online for good.
        if (!information) {
            online_ = true;
            report(true);
            return;
        }
        online_ = reachable(information->reachability());
        QObject::connect(information, &QNetworkInformation::reachabilityChanged, &context_,
                         [this, report](QNetworkInformation::Reachability reachability) {
                             online_ = reachable(reachability);
                             report(online_.load());
                         });
        report(online_.load());
    }

private:
    // Atomic, so that isOnline() can be read from a thread other than the one that receives the
    // signal.
    std::atomic<bool> online_{false};
    bool started_ = false;
    QObject context_;  // ends the connection with this watch
};

}  // namespace

std::shared_ptr<FeedbackConnectivity> makeSystemConnectivity() { return std::make_shared<SystemConnectivity>(); }

}  // namespace zr::feedback
