#pragma once
// The sleep inhibitor on logind (org.freedesktop.login1.Manager.Inhibit on the system bus): a
// hold keeps the descriptor logind hands back, and sleep is allowed again when it is closed.
// Without a bus or logind the hold does nothing, and one line is logged.
#include <QObject>

#include "desktop/SleepInhibitor.h"

namespace zr::desktop {

class LogindSleepInhibitor final : public QObject, public SleepInhibitor {
    Q_OBJECT

public:
    static constexpr const char* who = "Zorvika Davurod AI";

    explicit LogindSleepInhibitor(QObject* parent = nullptr) : QObject(parent) {}

    std::unique_ptr<Hold> holdOffSleep(const QString& reason) override;
};

}  // namespace zr::desktop
