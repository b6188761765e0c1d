#pragma once
// Gives the keyboard focus back where it was once a dialog over a window is answered. A window
// manager may leave no window active after a modal dialog or a separate window goes, and Tab
// then moves nothing a person can see: the window is activated again and the widget that held
// focus when the dialog opened takes it again, when it still can.
#include <QPointer>
#include <QWidget>

class QDialog;

namespace zr::ui::design {

class FocusReturn {
public:
    // Records the window of `over` and the widget holding its focus now.
    explicit FocusReturn(QWidget* over);

    QWidget* window() const { return window_; }
    QWidget* focus() const { return focus_; }
    // Activates the window and focuses what was recorded; nothing when the window is gone or hidden.
    void giveBack() const;
    // The same on the next turn of the event loop, after the dialog has gone.
    void giveBackLater() const;

private:
    static constexpr int retries = 20;
    static constexpr int retryDelay = 50;  // ms
    void giveBackAfter(int generation, int attempt, int delay) const;

    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
};

// Records the focus of `over`'s window now and gives it back once `dialog` has finished.
void returnFocusAfter(QDialog& dialog, QWidget* over);
// The same once `window` (a separate window, not a dialog) closes or hides.
void returnFocusAfterWindow(QWidget& window, QWidget* over);

}  // namespace zr::ui::design
