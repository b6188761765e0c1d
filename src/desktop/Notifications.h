#pragma once
// Port: the desktop's notifications. A notification with the identifier of one still shown
// replaces it.
#include <QString>

namespace zr::desktop {

struct Notification {
    QString identifier;
    QString title;
    QString body;
};

class Notifications {
public:
    virtual ~Notifications() = default;
    virtual void post(const Notification& notification) = 0;
    virtual void withdraw(const QString& identifier) = 0;
};

}  // namespace zr::desktop
