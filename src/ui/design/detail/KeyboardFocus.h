#pragma once
// Whether a control's focus ring shows: only when the keyboard brought the focus, as a click or
// a window opening gives focus too and a ring then would only distract. Coming back to the
// window keeps what it was.
#include <Qt>

namespace zr::ui::design::detail {

inline bool focusRingShows(Qt::FocusReason reason, bool before) {
    switch (reason) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            return true;
        case Qt::ActiveWindowFocusReason:
            return before;
        default:
            return false;
    }
}

}  // namespace zr::ui::design::detail
