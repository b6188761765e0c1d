#pragma once
// Port: hands a file or a web page to the application the desktop chooses for it.
#include <QUrl>

#include <functional>

namespace zr::desktop {

class DesktopOpener {
public:
    // Whether the desktop took the address (a handler was found and started); heard once, on
    // the main thread.
    using Answer = std::function<void(bool taken)>;

    virtual ~DesktopOpener() = default;
    // Returns at once: nothing waits for the handler on the main thread. `answered` (may be
    // empty) is called when the outcome is known, before open returns when nothing could be
    // started.
    virtual void open(const QUrl& address, Answer answered) = 0;
};

}  // namespace zr::desktop
