#pragma once
// The workspace model as the feedback centre sees it: what the reports and the invitation read,
// and the selected photograph rendered for an attachment.
#include "feedback/FeedbackWorkspace.h"
#include "workspace/WorkspaceModel.h"

namespace zr::app {

class FeedbackWorkspaceAdapter final : public feedback::FeedbackWorkspace {
public:
    // Main thread only; `model` outlives this object.
    explicit FeedbackWorkspaceAdapter(workspace::WorkspaceModel& model) : model_(model) {}

    Mode mode() const override;
    bool hasOpenSession() const override;
    std::optional<feedback::ReportPhoto> selectedPhoto() const override;
    std::int64_t photoCount() const override;
    std::string settingsSummary() const override;
    bool batchIsBusy() const override;
    // Only through the open session: without one (or with a stand-in) there is nothing to draw.
    // The render holds the session and a copy of the settings, not this adapter or the model.
    PreviewRendering previewRendering(bool before, double scale) override;
    // previewRendering run at once.
    std::optional<engine::RenderedImage> renderPreview(bool before, double scale);

private:
    workspace::WorkspaceModel& model_;
};

}  // namespace zr::app
