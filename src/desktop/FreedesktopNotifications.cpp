/*
 * Sends notifications over the session bus and remembers, in `shown_`, the number the service gave
 * each identifier. `post` looks up that number to replace an earlier notification, and its reply,
 * which comes later through a watcher, stores the new one. `withdraw` uses the stored number to
 * close the notification and forgets it. Both check the bus through `busAvailable`, and two flags
 * keep a missing bus and a failed post to a single log line each.
 */
#include "desktop/FreedesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include "platform/SystemLog.h"

namespace zr::desktop {
namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString servicePath = QStringLiteral("/org/freedesktop/Notifications");
const QString serviceInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

FreedesktopNotifications::FreedesktopNotifications(QObject* parent) : QObject(parent) {}

bool FreedesktopNotifications::busAvailable() {
    if (QDBusConnection::sessionBus().isConnected()) return true;
    if (!reportedMissingBus_) {
        reportedMissingBus_ = true;
        platform::systemLog("notifications: no session bus; notifications are not shown");
    }
    return false;
}

void FreedesktopNotifications::post(const Notification& notification) {
    if (!busAvailable()) return;
    const auto previous = shown_.find(notification.identifier);
    // 0 when no number is stored. If the service answered 7 for an identifier, the next post with
    // it sends 7.
    const unsigned replaces = previous != shown_.end() ? previous->second : 0;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, servicePath, serviceInterface, "Notify");
    QVariantMap hints;
    // The desktop's own notification sound.
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    call << QString::fromUtf8(applicationName) << replaces << QString() << notification.title << notification.body
         << QStringList() << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier = notification.identifier](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<unsigned> reply = *finished;
                if (reply.isError()) {
                    // No service is no failure of the caller's: said once, then quietly.
                    if (!reportedFailure_)
                        platform::systemLog("notifications: not shown: " + reply.error().message().toStdString());
                    // Not reset afterwards, so later errors stay silent while this object lives; a
                    // number stored before is kept.
                    reportedFailure_ = true;
                    return;
                }
                shown_[identifier] = reply.value();
            });
}

void FreedesktopNotifications::withdraw(const QString& identifier) {
    const auto shown = shown_.find(identifier);
    if (shown == shown_.end()) return;
    const unsigned number = shown->second;
    // Forgotten before the bus is tested, so `isShown` turns false even when the close cannot be
    // sent.
    shown_.erase(shown);
    if (!busAvailable()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, servicePath, serviceInterface, "CloseNotification");
    call << number;
    // Sent without waiting for a reply, so the caller is not held up by the service.
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

}  // namespace zr::desktop

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_FreedesktopNotifications.cpp"
