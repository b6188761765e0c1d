#pragma once
// The header bar's ground: a press on its empty parts moves the window, a double click maximises
// it or gives it back its frame. Controls laid on it keep their own clicks; presses that no
// control takes come up to it.
#include <QWidget>

namespace zr::app {

class WindowMovement;

class WindowDragArea : public QWidget {
    Q_OBJECT
public:
    // Without a movement: the desktop's own.
    explicit WindowDragArea(WindowMovement* movement = nullptr, QWidget* parent = nullptr);
    ~WindowDragArea() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    WindowMovement& movement();

    WindowMovement* movement_;
};

}  // namespace zr::app
