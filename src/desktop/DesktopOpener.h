#pragma once
// Port: hands a file or a web page to the application the desktop chooses for it.
#include <QUrl>

namespace zr::desktop {

class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // Whether the desktop took the address (a handler was found and started).
    virtual bool open(const QUrl& address) = 0;
};

}  // namespace zr::desktop
