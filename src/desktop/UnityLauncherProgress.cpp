/*
 * Each setter stores its value and then sends the full state, progress and count together, so a
 * count change also repeats the last progress. Nothing is queued: a value set while the bus is
 * away goes out only with a later successful call.
 */
#include "desktop/UnityLauncherProgress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>

#include "platform/SystemLog.h"

namespace zr::desktop {

void UnityLauncherProgress::setProgress(std::optional<double> fraction) {
    // Out-of-range fractions go to the nearer end, so 1.2 is sent as 1.0; an empty one stays empty
    // and hides the bar.
    progress_ = fraction ? std::optional(std::clamp(*fraction, 0.0, 1.0)) : std::nullopt;
    publish();
}

void UnityLauncherProgress::setCount(std::optional<long long> count) {
    count_ = count;
    publish();
}

void UnityLauncherProgress::publish() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (!reportedMissingBus_) {
            reportedMissingBus_ = true;
            platform::systemLog("launcher: no session bus; progress is not shown");
        }
        return;
    }
    QVariantMap properties;
    // An absent value is sent as zero, with its visible flag false to tell it from a real zero.
    properties.insert(QStringLiteral("progress"), progress_.value_or(0.0));
    properties.insert(QStringLiteral("progress-visible"), progress_.has_value());
    properties.insert(QStringLiteral("count"), static_cast<qlonglong>(count_.value_or(0)));
    properties.insert(QStringLiteral("count-visible"), count_.has_value());
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/net/zorvika/davurod/launcher"),
                                   QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    signal << QString::fromUtf8(applicationURI) << properties;
    bus.send(signal);
}

}  // namespace zr::desktop
