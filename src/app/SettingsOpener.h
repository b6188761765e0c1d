#pragma once
// Opens the settings window: a new one when none is open, else the open one raised. Closing the
// window ends it and its pages' state. The first window of a run opens centred over the window
// it is opened from, and stays over that window; later ones open where the last one was left.
#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <functional>

#include "app/SettingsWindow.h"

namespace zr::app {

class SettingsOpener : public QObject {
    Q_OBJECT
public:
    // `over` gives the window to centre on (the main window); without it, the active window.
    explicit SettingsOpener(SettingsWindow::Services services, std::function<QWidget*()> over = {},
                            QObject* parent = nullptr);
    ~SettingsOpener() override;

    void open();
    SettingsWindow* window() const { return window_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    SettingsWindow::Services services_;
    std::function<QWidget*()> over_;
    QPointer<SettingsWindow> window_;
    QByteArray lastFrame_;
};

}  // namespace zr::app
