#pragma once
// Keeps the control holding the keyboard focus in view inside a scroll area, however it got the
// focus: a shortcut, a screen reader or a click elsewhere that hands it over, not only Tab.
class QScrollArea;

namespace zr::ui::design {

// From now on, for as long as `area` lives.
void scrollFollowsFocus(QScrollArea* area, int margin = 12);

}  // namespace zr::ui::design
