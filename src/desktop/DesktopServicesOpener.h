#pragma once
// The desktop-open port on the desktop's own handler, xdg-open, whose exit status says whether
// the address was taken. It needs the application's QGuiApplication; without one nothing is
// opened.
#include <QString>

#include <chrono>

#include "desktop/DesktopOpener.h"

namespace zr::desktop {

class DesktopServicesOpener final : public DesktopOpener {
public:
    bool open(const QUrl& address) override;
};

// Runs `program` with the address and waits up to `patience` for its exit: taken when it ends
// with status 0; not taken when it cannot start, crashes or ends with any other status. A
// handler still running after `patience` (one that runs in the foreground) counts as taken and
// is left to run.
bool runOpenCommand(const QString& program, const QString& address, std::chrono::milliseconds patience);

}  // namespace zr::desktop
