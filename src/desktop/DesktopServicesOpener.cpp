#include "desktop/DesktopServicesOpener.h"

#include <QDesktopServices>
#include <QGuiApplication>

namespace zr::desktop {

bool DesktopServicesOpener::open(const QUrl& address) {
    // Qt warns and refuses without a GUI application; asking first keeps the log quiet.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
    return QDesktopServices::openUrl(address);
}

}  // namespace zr::desktop
