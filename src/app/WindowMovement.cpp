/*
 * Acts on the top-level window of the given widget; before that window has a native handle, both
 * the move and the maximise toggle do nothing.
 */
#include "app/WindowMovement.h"

#include <QWidget>
#include <QWindow>

namespace zr::app {

void SystemWindowMovement::startMove(QWidget& from) {
    if (QWindow* handle = from.window()->windowHandle()) handle->startSystemMove();
}

void SystemWindowMovement::toggleMaximised(QWidget& from) {
    QWidget* window = from.window();
    if (window == nullptr || window->windowHandle() == nullptr) return;
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

}  // namespace zr::app
