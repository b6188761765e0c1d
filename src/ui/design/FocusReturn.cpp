#include "ui/design/FocusReturn.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>

namespace zr::ui::design {
namespace {

// Gives the focus back as the watched window hides; deletes itself with it.
class HideWatcher : public QObject {
public:
    HideWatcher(QWidget& watched, QWidget* over) : QObject(&watched), back_(over) { watched.installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) back_.giveBackLater();
        return false;
    }

private:
    FocusReturn back_;
};

// The newest give-back: an older one still retrying stops, or it would take the keyboard back to
// where it was before a later dialog, after the person moved on.
int latestGiveBack = 0;

}  // namespace

FocusReturn::FocusReturn(QWidget* over) {
    if (!over) return;
    window_ = over->window();
    focus_ = window_->focusWidget();
}

void FocusReturn::giveBack() const {
    if (!window_ || !window_->isVisible()) return;
    window_->activateWindow();
    QWidget* focus = focus_.data();
    if (focus && focus->window() == window_.data() && focus->isVisible() && focus->isEnabled())
        focus->setFocus(Qt::OtherFocusReason);
    else if (!window_->focusWidget())
        // What held it is gone: the window holds it, so Tab starts from its first control.
        window_->setFocus(Qt::OtherFocusReason);
}

void FocusReturn::giveBackLater() const { giveBackAfter(++latestGiveBack, 0, 0); }

void FocusReturn::giveBackAfter(int generation, int attempt, int delay) const {
    if (!window_) return;
    QTimer::singleShot(delay, window_.data(), [back = *this, generation, attempt] {
        if (generation != latestGiveBack) return;
        // Another shown window of ours took the keyboard meanwhile (a new dialog): it keeps it.
        // The dialog that went may still count as active until the window manager says otherwise.
        QWidget* active = QApplication::activeWindow();
        if (active != nullptr && active != back.window_.data() && active->isVisible()) return;
        back.giveBack();
        // A window manager still busy with the dialog that went may refuse or miss the request:
        // asked again for a while, until the window is active.
        if (back.window_ && back.window_->isVisible() && !back.window_->isActiveWindow() && attempt < retries)
            back.giveBackAfter(generation, attempt + 1, retryDelay);
    });
}

void returnFocusAfter(QDialog& dialog, QWidget* over) {
    QObject::connect(&dialog, &QDialog::finished, &dialog, [back = FocusReturn(over)] { back.giveBackLater(); });
}

void returnFocusAfterWindow(QWidget& window, QWidget* over) { new HideWatcher(window, over); }

}  // namespace zr::ui::design
