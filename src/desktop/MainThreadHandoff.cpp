#include "desktop/MainThreadHandoff.h"

#include <QCoreApplication>

namespace zr::desktop {

void MainThreadHandoff::postErased(std::function<void()> deliver) const {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return;
    // Posted to the application object, not to the context: the context may be destroyed on the
    // main thread while this runs on a lane, and only the guard, read on the main thread, can
    // tell whether it still lives.
    QMetaObject::invokeMethod(
        application,
        [guard = context_, deliver = std::move(deliver)]() {
            if (!guard.isNull()) deliver();
        },
        Qt::QueuedConnection);
}

}  // namespace zr::desktop
