/*
 * Keeps the last window and view in guarded pointers, which turn null when their widget is
 * destroyed. Restoring reads them without clearing them.
 */
#include "ui/design/FocusMemory.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zr::ui::design {
namespace {

QPointer<QWidget> rememberedWindow;
QPointer<QWidget> rememberedView;

}  // namespace

bool isTextWidget(const QWidget* widget) {
    return widget != nullptr && widget->testAttribute(Qt::WA_InputMethodEnabled);
}

void rememberFocus(QWidget* focus) {
    rememberedWindow = QApplication::activeWindow();
    if (!rememberedWindow || focus == nullptr || focus->window() != rememberedWindow) focus = nullptr;
    rememberedView = (focus != nullptr && !isTextWidget(focus)) ? focus : nullptr;
}

void restoreRememberedFocus() {
    if (!rememberedWindow) return;
    // Copied now, so a later `rememberFocus` cannot redirect this restore. With the window as
    // context, the timer's call is dropped if the window is destroyed first.
    QPointer<QWidget> window = rememberedWindow;
    QPointer<QWidget> view = rememberedView;
    QTimer::singleShot(0, window, [window, view] {
        if (!window) return;
        if (view && view->window() == window) {
            view->setFocus(Qt::OtherFocusReason);
        } else if (QWidget* focus = window->focusWidget()) {
            focus->clearFocus();
        }
    });
}

}  // namespace zr::ui::design
