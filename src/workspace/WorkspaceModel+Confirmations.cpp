// Carrying out what the person confirmed. The question is cleared first, so the dialog closes
// even when the action then finds nothing to do.
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

void WorkspaceModel::confirm(Confirmation confirmation) {
    // Taken by value: the dialog passes the published field itself, cleared here.
    setConfirmation(std::nullopt);
    using Kind = Confirmation::Kind;
    switch (confirmation.kind) {
        case Kind::applyToAll:
            applyToAll(false);
            break;
        case Kind::deletePreset:
            if (confirmation.preset) deletePreset(*confirmation.preset);
            break;
        case Kind::overwritePreset:
            if (confirmation.preset) updatePreset(*confirmation.preset);
            break;
        case Kind::removePhotos:
            removePhotos(confirmation.photos);
            break;
        case Kind::clearList:
            clearList();
            break;
        case Kind::replaceOriginals:
            batch_.startReplacingOriginals();
            break;
        case Kind::resetAll:
            resetAll();
            break;
        case Kind::stopBatch:
            // A batch that ended while the question was shown has nothing left to stop.
            if (batch_.isBusy()) batch_.cancel();
            break;
    }
}

void WorkspaceModel::resetAll() { editor_.apply(settings::DavurodSettings::defaults(), std::string("natural")); }

}  // namespace zr::workspace
