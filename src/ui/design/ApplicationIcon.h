#pragma once
// The application's own icon (resources/icons/app), drawn from its one drawing at the sizes
// desktops ask for.
#include <QIcon>

namespace zr::ui::design {

// Sizes 16 to 512 px; empty when the drawing is missing.
QIcon applicationIcon();

}  // namespace zr::ui::design
