#pragma once
// Port: moving and maximising the window a widget lies in, as the header bar's empty parts ask.
class QWidget;

namespace zr::app {

class WindowMovement {
public:
    virtual ~WindowMovement() = default;
    // The desktop moves the window with the pointer until the button is released.
    virtual void startMove(QWidget& from) = 0;
    // Maximised windows return to their previous frame, others are maximised.
    virtual void toggleMaximised(QWidget& from) = 0;
};

// The desktop's own move (QWindow::startSystemMove); nothing for a widget without a window.
class SystemWindowMovement final : public WindowMovement {
public:
    void startMove(QWidget& from) override;
    void toggleMaximised(QWidget& from) override;
};

}  // namespace zr::app
