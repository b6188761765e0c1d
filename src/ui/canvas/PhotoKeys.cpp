/*
 * Turns single keys in a window into photograph steps or canvas commands. Showing and hiding the
 * widget installs and removes an application filter, which picks out the key events sent to the
 * window itself. A press is offered to stepFor first; what that declines, and every release, goes
 * to canvasFor. A key that either claims is consumed there, so the focused widget does not see it.
 */
#include "ui/canvas/PhotoKeys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

#include "ui/canvas/CanvasView.h"
#include "ui/canvas/detail/KeyText.h"
#include "ui/design/ZRSurfaceView.h"

namespace zr::ui::canvas {

namespace {

// Shift is left out: stepFor adds it itself, while canvasFor lets shifted keys through and
// lower-cases their text before matching.
constexpr Qt::KeyboardModifiers commandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool isFocusedSlider(QWidget* widget) {
    const auto* surface = design::ZRSurfaceView::holdingFocus(widget);
    return surface && surface->keyboardFocus();
}

}  // namespace

PhotoKeys::PhotoKeys(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

// Once the base destructor runs, this class's event() is no longer reached, so a filter still
// installed comes off here.
PhotoKeys::~PhotoKeys() { watch(false); }

void PhotoKeys::watch(bool on) {
    if (on == watching_) return;
    watching_ = on;
    if (on) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

bool PhotoKeys::event(QEvent* event) {
    if (event->type() == QEvent::Show) watch(true);
    if (event->type() == QEvent::Hide) watch(false);
    return QWidget::event(event);
}

bool PhotoKeys::sheetOpen() const {
    return QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr;
}

// The window as its own focus widget counts as no focus, which leaves the keys free for routing.
QWidget* PhotoKeys::focusWidget() const {
    QWidget* focus = window()->focusWidget();
    return focus == window() ? nullptr : focus;
}

// Null gives false, as the casts yield null. A combo box counts only when editable, so with a
// plain one focused the arrows still step through the photographs.
bool PhotoKeys::editsText(QWidget* widget) {
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
        qobject_cast<QAbstractSpinBox*>(widget))
        return true;
    const auto* combo = qobject_cast<QComboBox*>(widget);
    return combo && combo->isEditable();
}

std::optional<int> PhotoKeys::stepFor(const QKeyEvent& event) const {
    if (sheetOpen()) return std::nullopt;
    if (event.modifiers() & (commandModifiers | Qt::ShiftModifier)) return std::nullopt;
    QWidget* focus = focusWidget();
    if (editsText(focus) || isFocusedSlider(focus)) return std::nullopt;
    if (event.key() == Qt::Key_Left) return -1;
    if (event.key() == Qt::Key_Right) return 1;
    return std::nullopt;
}

CanvasView* PhotoKeys::canvasFor(const QKeyEvent& event) const {
    if (sheetOpen() || !canvas_) return nullptr;
    CanvasView* canvas = canvas_();
    if (!canvas || canvas->window() != window()) return nullptr;
    // Only with no focus, or a slider not focused from the keyboard: any other focused widget,
    // the canvas included, gets its keys the usual way.
    QWidget* focus = focusWidget();
    if (focus && !(design::ZRSurfaceView::holdingFocus(focus) && !isFocusedSlider(focus))) return nullptr;
    if (event.modifiers() & commandModifiers) return nullptr;
    const int key = event.key();
    const QString text = event.text().toLower();
    // Space is the one key whose release matters, as it ends a hold; other releases take their
    // usual way.
    if (event.type() == QEvent::KeyRelease) return key == Qt::Key_Space ? canvas : nullptr;
    if (key == Qt::Key_BracketRight || key == Qt::Key_BracketLeft || key == Qt::Key_Space ||
        detail::typesBrushLarger(text) || detail::typesBrushSmaller(text))
        return canvas;
    // Without an active brush Escape is left to the window's other handling.
    if (key == Qt::Key_Escape) return canvas->brushActive() ? canvas : nullptr;
    // Plain arrows were taken by stepFor; a shifted one, such as Shift+Right, passes both checks
    // and reaches the focused widget.
    if (key == Qt::Key_Left || key == Qt::Key_Right) return nullptr;
    return detail::typesCanvasLetter(text) ? canvas : nullptr;
}

bool PhotoKeys::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    // Once per key, as the window receives it, before any widget does.
    const QWindow* own = window()->windowHandle();
    if (!watched->isWindowType() || watched != own) return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress) {
        if (const std::optional<int> offset = stepFor(key)) {
            emit stepped(*offset);
            return true;
        }
    }
    CanvasView* canvas = canvasFor(key);
    if (!canvas) return false;
    if (type == QEvent::KeyPress) {
        canvas->handleKeyPress(key);
    } else if (!key.isAutoRepeat()) {
        // A held key repeats its release too; those repeats are consumed without ending the hold.
        canvas->releaseHold();
    }
    return true;
}

}  // namespace zr::ui::canvas
