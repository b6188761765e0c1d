#include "desktop/LogindSleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include "platform/SystemLog.h"

namespace zr::desktop {
namespace {

// What logind's answer fills in; shared with the pending answer, so a hold released before it
// arrives simply drops the descriptor.
struct HeldDescriptor {
    QDBusUnixFileDescriptor descriptor;
};

class LogindHold final : public SleepInhibitor::Hold {
public:
    explicit LogindHold(std::shared_ptr<HeldDescriptor> held) : held_(std::move(held)) {}

private:
    std::shared_ptr<HeldDescriptor> held_;
};

}  // namespace

std::unique_ptr<SleepInhibitor::Hold> LogindSleepInhibitor::holdOffSleep(const QString& reason) {
    auto held = std::make_shared<HeldDescriptor>();
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        platform::systemLog("sleep inhibitor: no system bus; sleep is not held off");
        return std::make_unique<LogindHold>(held);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QString::fromUtf8(who) << reason << QStringLiteral("block");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [weak = std::weak_ptr<HeldDescriptor>(held)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                if (reply.isError()) {
                    platform::systemLog("sleep inhibitor: not held: " + reply.error().message().toStdString());
                    return;
                }
                if (auto alive = weak.lock()) alive->descriptor = reply.value();
            });
    return std::make_unique<LogindHold>(held);
}

}  // namespace zr::desktop

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_LogindSleepInhibitor.cpp"
