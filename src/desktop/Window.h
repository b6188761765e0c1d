#pragma once
// Port: the application's main window as the rest of the program asks for it.
namespace zr::desktop {

class Window {
public:
    virtual ~Window() = default;
    // Shows the window and brings it forward.
    virtual void show() = 0;
    // Asks the desktop to draw the person's attention to the application.
    virtual void requestAttention() = 0;
};

}  // namespace zr::desktop
