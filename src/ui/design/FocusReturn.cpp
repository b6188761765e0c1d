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

void FocusReturn::giveBackLater() const {
    if (!window_) return;
    QTimer::singleShot(0, window_.data(), [back = *this] { back.giveBack(); });
}

void returnFocusAfter(QDialog& dialog, QWidget* over) {
    QObject::connect(&dialog, &QDialog::finished, &dialog, [back = FocusReturn(over)] { back.giveBackLater(); });
}

void returnFocusAfterWindow(QWidget& window, QWidget* over) { new HideWatcher(window, over); }

}  // namespace zr::ui::design
