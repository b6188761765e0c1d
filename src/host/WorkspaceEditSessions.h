#pragma once
// The edit-session centre's view of the workspace model: what it opens, selects and tells.
// Holds the model weakly, so a centre outliving it finds no workspace.
#include <QPointer>

#include "host/EditSessionCenter.h"
#include "workspace/WorkspaceModel.h"

namespace zr::host {

class WorkspaceEditSessions final : public EditSessionWorkspace {
public:
    explicit WorkspaceEditSessions(workspace::WorkspaceModel& model) : model_(&model) {}

    void showEditor() override;
    void selectListedPhoto(const std::string& standardizedFile) override;
    void openWithPreset(const std::filesystem::path& file, const std::optional<settings::DavurodPreset>& preset,
                        bool automatic) override;
    std::vector<settings::DavurodPreset> userPresets() const override;
    void postNotice(const std::string& text) override;

private:
    QPointer<workspace::WorkspaceModel> model_;
};

}  // namespace zr::host
