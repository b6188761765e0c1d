#pragma once
// Opens the settings window: a new one when none is open, else the open one raised. Closing the
// window ends it and its pages' state.
#include <QObject>
#include <QPointer>

#include "app/SettingsWindow.h"

namespace zr::app {

class SettingsOpener : public QObject {
    Q_OBJECT
public:
    explicit SettingsOpener(SettingsWindow::Services services, QObject* parent = nullptr);
    ~SettingsOpener() override;

    void open();
    SettingsWindow* window() const { return window_; }

private:
    SettingsWindow::Services services_;
    QPointer<SettingsWindow> window_;
};

}  // namespace zr::app
