#pragma once
// The application's one main window, with the desktop's own decorations: its content is the
// main view over the base grey, its frame is kept under "ZorvikaDavurodMain" in the user
// defaults. It is also the window the rest of the program brings forward (`show`). Closing it
// (its button, or the close command) asks the owner's close handler, which runs the quit path:
// the program keeps no window-less presence that could show a hidden window again.
#include <QMainWindow>

#include <functional>

#include "desktop/Window.h"

namespace zr::platform {
class UserDefaults;
}

namespace zr::app {

class MainWindow final : public QMainWindow, public desktop::Window {
    Q_OBJECT
public:
    static constexpr const char* frameKey = "ZorvikaDavurodMain";
    static constexpr int minimumWidth = 1080;
    static constexpr int minimumHeight = 680;
    static constexpr int defaultWidth = 1440;
    static constexpr int defaultHeight = 900;

    // The saved frame is restored when it fits a screen; otherwise the default size, clamped to
    // the screen's available area, centred on it.
    explicit MainWindow(platform::UserDefaults& defaults, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Un-minimises, shows, raises and activates the window.
    void show() override;
    // The desktop's attention request (QApplication::alert).
    void requestAttention() override;
    // The launcher's token of a later start, used by the next `show` as far as the platform
    // takes it: Wayland's activation reads XDG_ACTIVATION_TOKEN; X11 has no public way in Qt.
    void setActivationToken(const QByteArray& token) { activationToken_ = token; }

    // What a close request does instead of closing; without a handler the window closes.
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }
    // Keeps the frame in the user defaults; the quit path calls it as it starts.
    void saveFrame();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void placeByDefault();

    platform::UserDefaults& defaults_;
    std::function<void()> closeHandler_;
    QByteArray activationToken_;
};

}  // namespace zr::app
