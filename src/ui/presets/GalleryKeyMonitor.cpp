/*
 * Catches the gallery's keys before the focused widget handles them. One eventFilter serves two
 * registrations: on the view it follows Show and Hide, and these add or remove the one on the
 * application, which sees the key presses. A press must pass the receiver, window and key checks
 * before the handler decides on it.
 */
#include "ui/presets/GalleryKeyMonitor.h"

#include <QApplication>
#include <QKeyEvent>

namespace zr::ui::presets {

GalleryKeyMonitor::GalleryKeyMonitor(QWidget* view) : QObject(view), view_(view) {
    view->installEventFilter(this);
    // A view already on screen sends no further Show event to react to.
    if (view->isVisible()) install();
}

GalleryKeyMonitor::~GalleryKeyMonitor() { remove(); }

void GalleryKeyMonitor::install() {
    if (installed_) return;
    qApp->installEventFilter(this);
    installed_ = true;
}

void GalleryKeyMonitor::remove() {
    if (!installed_) return;
    qApp->removeEventFilter(this);
    installed_ = false;
}

std::optional<GalleryKey> GalleryKeyMonitor::classify(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress) return std::nullopt;
    // Shift and the keypad modifier are not in this mask, so keypad Enter, which arrives with the
    // latter, still counts.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
    switch (event.key()) {
        case Qt::Key_Up:
            return GalleryKey::up;
        case Qt::Key_Down:
            return GalleryKey::down;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return GalleryKey::choose;
        default:
            return std::nullopt;
    }
}

bool GalleryKeyMonitor::isGalleryWindow(const QWidget* receiver) const {
    if (!view_ || !receiver) return false;
    const QWidget* own = view_->window();
    const QWidget* window = receiver->window();
    if (window == own) return true;
    // A popover is a window of its own, and the focus may stay in the window it belongs to;
    // presses there count too.
    const QWidget* parent = own->parentWidget();
    return parent && window == parent->window();
}

bool GalleryKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_) {
        if (event->type() == QEvent::Show)
            install();
        else if (event->type() == QEvent::Hide)
            remove();
        return false;
    }
    // An application filter sees events for other objects as well, including the QWindow that
    // receives a key ahead of the widgets; the cast below relies on the widget test.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !view_ || !handler_) return false;
    auto* receiver = static_cast<QWidget*>(watched);
    // A key not taken goes up to the receiver's parents; only its first receiver, the focused
    // widget or else the window, is asked, so the handler sees each press once.
    const QWidget* window = receiver->window();
    const QWidget* first = window->focusWidget() ? window->focusWidget() : window;
    if (receiver != first) return false;
    if (!isGalleryWindow(receiver)) return false;
    const auto key = classify(*static_cast<QKeyEvent*>(event));
    if (!key) return false;
    return handler_(*key);
}

}  // namespace zr::ui::presets
