#pragma once
// The one dark look: Fusion with a palette made of the design's tokens, so Qt's own widgets
// (menus, message boxes, tooltips, scroll bars, fields) are dark too. The desktop's light or
// dark setting is not followed.
#include <QPalette>

class QApplication;

namespace zr::ui::design {

QPalette darkPalette();
// Style, palette and the accessibility of the painted controls; before the first widget.
void applyTheme(QApplication& application);

}  // namespace zr::ui::design
