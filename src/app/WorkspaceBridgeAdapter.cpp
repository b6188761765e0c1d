/*
 * Passes the bridge's questions to the model through a guarded pointer and answers with built-in
 * defaults once the model is destroyed. A single flag turns repeated begins and ends into one
 * matched pair on the model.
 */
#include "app/WorkspaceBridgeAdapter.h"

#include "settings/DavurodPreset.h"
#include "workspace/WorkspaceModel.h"

namespace zr::app {

WorkspaceBridgeAdapter::WorkspaceBridgeAdapter(workspace::WorkspaceModel& model) : model_(&model) {}

WorkspaceBridgeAdapter::~WorkspaceBridgeAdapter() {
    // A render burst cut short by the quit still gives the gate back.
    endBatchWork();
}

std::vector<settings::DavurodPreset> WorkspaceBridgeAdapter::userPresets() const {
    return model_ ? model_->userPresets() : std::vector<settings::DavurodPreset>{};
}

std::vector<settings::DavurodPreset> WorkspaceBridgeAdapter::builtInPresets() const {
    return model_ ? model_->builtInPresets() : settings::DavurodPreset::makeBuiltIns();
}

std::string WorkspaceBridgeAdapter::newPhotoPresetID() const {
    return model_ ? model_->newPhotoPresetID() : std::string(settings::automaticPresetID);
}

settings::DavurodSettings WorkspaceBridgeAdapter::tasteSource() const {
    return model_ ? model_->tasteSource() : settings::DavurodSettings::defaults();
}

void WorkspaceBridgeAdapter::beginBatchWork() {
    // Without a model no hold is recorded, so a later end has nothing to undo.
    if (holding_ || !model_) return;
    holding_ = true;
    model_->beginBatchWork();
}

void WorkspaceBridgeAdapter::endBatchWork() {
    if (!holding_) return;
    holding_ = false;
    // The hold is dropped even when the model went away meanwhile.
    if (model_) model_->endBatchWork();
}

}  // namespace zr::app
