#pragma once
// Message boxes size themselves to their text alone, so a long title (shown in the window's
// title bar) is cut by the window manager. This widens a box to show its title whole, within
// a limit past which the title bar elides as any window's would.
class QMessageBox;

namespace zr::ui::design {

// Call after the box's title and texts are set, before it is shown.
void widenMessageBoxForTitle(QMessageBox& box);

}  // namespace zr::ui::design
