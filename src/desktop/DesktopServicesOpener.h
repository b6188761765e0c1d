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
    void open(const QUrl& address, Answer answered) override;
};

// Starts `program` with the address and returns at once; `answered` hears on the main thread:
// taken when it ends with status 0, not taken when it cannot start, crashes or ends with any
// other status. A handler still running after `patience` (one that runs in the foreground)
// counts as taken and is left to run. A refusal is logged.
void runOpenCommand(const QString& program, const QString& address, std::chrono::milliseconds patience,
                    DesktopOpener::Answer answered);

}  // namespace zr::desktop
