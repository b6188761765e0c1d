#include "app/SettingsOpener.h"

#include <utility>

namespace zr::app {

SettingsOpener::SettingsOpener(SettingsWindow::Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

SettingsOpener::~SettingsOpener() { delete window_.data(); }

void SettingsOpener::open() {
    if (!window_) {
        window_ = new SettingsWindow(services_);
        window_->setAttribute(Qt::WA_DeleteOnClose);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace zr::app
