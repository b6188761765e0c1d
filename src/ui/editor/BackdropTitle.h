#pragma once
// The names of the backdrops the canvas can sit on, as the settings and the editor show them.
#include <QString>

#include "workspace/WorkspaceValues.h"

namespace zr::ui::editor {

QString backdropTitle(workspace::CanvasBackdrop backdrop);

}  // namespace zr::ui::editor
