#include "app/SettingsOpener.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>

#include <utility>

#include "app/detail/CentredFrame.h"
#include "ui/design/FocusReturn.h"

namespace zr::app {

SettingsOpener::SettingsOpener(SettingsWindow::Services services, std::function<QWidget*()> over, QObject* parent)
    : QObject(parent), services_(std::move(services)), over_(std::move(over)) {}

SettingsOpener::~SettingsOpener() { delete window_.data(); }

void SettingsOpener::open() {
    if (!window_) {
        // A window of the main window's: the window manager keeps it over that one.
        QWidget* over = over_ ? over_() : nullptr;
        window_ = new SettingsWindow(services_, over != nullptr ? over->window() : nullptr);
        window_->setAttribute(Qt::WA_DeleteOnClose);
        window_->installEventFilter(this);
        // Closing it hands the keyboard back to the window it was opened over.
        ui::design::returnFocusAfterWindow(*window_, over_ ? over_() : QApplication::activeWindow());
        place();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void SettingsOpener::place() {
    if (!lastFrame_.isEmpty() && window_->restoreGeometry(lastFrame_)) return;
    QWidget* over = over_ ? over_() : QApplication::activeWindow();
    if (!over || over == window_ || !over->isVisible()) return;
    // The size the window will show at, before it is shown the first time.
    window_->adjustSize();
    const QRect anchor = over->frameGeometry();
    const QScreen* screen = over->screen();
    window_->move(detail::centredFrame(anchor, window_->frameGeometry().size(),
                                       screen ? screen->availableGeometry() : QRect())
                      .topLeft());
}

bool SettingsOpener::eventFilter(QObject* watched, QEvent* event) {
    // The frame is kept as the window closes, for the next one of this run.
    if (watched == window_ && event->type() == QEvent::Close) lastFrame_ = window_->saveGeometry();
    return QObject::eventFilter(watched, event);
}

}  // namespace zr::app
