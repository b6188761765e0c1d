#pragma once
// Where keyboard focus was when a value pill began taking typed text, so it can go back there
// when typing ends. One memory for the process: the latest start of typing wins. Main thread.
class QWidget;

namespace zr::ui::design {

// Records the active window and `focus`, its focus widget when typing began (none when that
// is a text widget).
void rememberFocus(QWidget* focus);
// Gives focus back, on a later turn of the event loop, to what `rememberFocus` recorded: the
// widget, or nothing in the window when no widget was recorded. Nothing when the window is gone.
void restoreRememberedFocus();
// Whether `widget` takes typed text (such a widget is never remembered nor handed keys back).
bool isTextWidget(const QWidget* widget);

}  // namespace zr::ui::design
