// Opening the selected photograph: from the session cache at once, or by loading and analysing
// its file on the interactive lane.
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

void WorkspaceModel::openSelectedPhoto(bool forceReload) {
    if (!selectedID_) return;
    if (!forceReload && (session_ || isOpening_)) return;
    selectPhoto(*selectedID_, true);
}

}  // namespace zr::workspace
