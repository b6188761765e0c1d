#include "app/WindowDragArea.h"

#include <QMouseEvent>

#include "app/WindowMovement.h"

namespace zr::app {

WindowDragArea::WindowDragArea(WindowMovement* movement, QWidget* parent) : QWidget(parent), movement_(movement) {}

WindowDragArea::~WindowDragArea() = default;

WindowMovement& WindowDragArea::movement() {
    static SystemWindowMovement system;
    return movement_ != nullptr ? *movement_ : system;
}

void WindowDragArea::mousePressEvent(QMouseEvent* event) {
    // Single, triple and later presses move; Qt reports the second press of a double click apart.
    if (event->button() == Qt::LeftButton) movement().startMove(*this);
    event->accept();
}

void WindowDragArea::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) movement().toggleMaximised(*this);
    event->accept();
}

}  // namespace zr::app
