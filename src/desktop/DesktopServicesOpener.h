#pragma once
// The desktop-open port on the desktop's own handlers (QDesktopServices: xdg-open or the
// portal). It needs the application's QGuiApplication; without one nothing is opened.
#include "desktop/DesktopOpener.h"

namespace zr::desktop {

class DesktopServicesOpener final : public DesktopOpener {
public:
    bool open(const QUrl& address) override;
};

}  // namespace zr::desktop
