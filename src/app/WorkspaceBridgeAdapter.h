#pragma once
// What the bridge sees of the workspace model: its presets and taste, and bursts of bridge
// renders held as one holder of the model's batch work. Main thread only; once the model is
// gone it answers as an empty workspace.
#include <QPointer>

#include "host/bridge/BridgeWorkspace.h"

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::app {

class WorkspaceBridgeAdapter final : public host::bridge::BridgeWorkspace {
public:
    explicit WorkspaceBridgeAdapter(workspace::WorkspaceModel& model);
    ~WorkspaceBridgeAdapter() override;

    std::vector<settings::DavurodPreset> userPresets() const override;
    std::vector<settings::DavurodPreset> builtInPresets() const override;
    std::string newPhotoPresetID() const override;
    settings::DavurodSettings tasteSource() const override;
    // The bridge is one holder: a second begin while it holds, or an end while it does not,
    // changes nothing.
    void beginBatchWork() override;
    void endBatchWork() override;

private:
    QPointer<workspace::WorkspaceModel> model_;
    bool holding_ = false;
};

}  // namespace zr::app
