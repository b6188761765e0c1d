#pragma once
// The edit-session centre's view of the workspace model: what it opens, selects and tells.
// Holds the model weakly, so a centre outliving it finds no workspace.
#include <QPointer>

#include "desktop/Lane.h"
#include "host/EditSessionCenter.h"
#include "platform/work/WorkQueue.h"
#include "workspace/WorkspaceModel.h"

namespace zr::host {

class WorkspaceEditSessions final : public EditSessionWorkspace {
public:
    explicit WorkspaceEditSessions(workspace::WorkspaceModel& model);

    void showEditor() override;
    void selectListedPhoto(const std::string& standardizedFile) override;
    void openWithPreset(const std::filesystem::path& file, const std::optional<settings::DavurodPreset>& preset,
                        bool automatic) override;
    std::vector<settings::DavurodPreset> userPresets() const override;
    void postNotice(const std::string& text) override;
    void watchOpenFailures(OpenFailureHandler failed) override;

private:
    QPointer<workspace::WorkspaceModel> model_;
    // The photograph's header is read here, not on the main thread: a file on a stalled disk
    // or a pipe holds up nothing. One at a time, so photographs open in the order they came.
    work::WorkQueue headerQueue_;
    desktop::WorkQueueLane headerLane_;
};

}  // namespace zr::host
