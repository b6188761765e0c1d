#pragma once
// The notifications port on the freedesktop notification service (org.freedesktop.Notifications
// on the session bus). Our identifiers are kept as keys of the service's numbers, so a post
// with an identifier still shown replaces it and withdraw closes it. Without a bus or a service
// the calls do nothing, and one line is logged.
#include <QObject>
#include <QString>

#include <map>

#include "desktop/Notifications.h"

namespace zr::desktop {

class FreedesktopNotifications final : public QObject, public Notifications {
    Q_OBJECT

public:
    static constexpr const char* applicationName = "Zorvika Davurod AI";

    explicit FreedesktopNotifications(QObject* parent = nullptr);

    void post(const Notification& notification) override;
    void withdraw(const QString& identifier) override;
    // The service has answered for this identifier and it was not withdrawn since.
    bool isShown(const QString& identifier) const { return shown_.contains(identifier); }

private:
    bool busAvailable();

    std::map<QString, unsigned> shown_;
    bool reportedMissingBus_ = false;
    bool reportedFailure_ = false;
};

}  // namespace zr::desktop
