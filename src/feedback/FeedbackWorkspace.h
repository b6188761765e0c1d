#pragma once
// Port: what the feedback centre needs of the workspace. The workspace model implements it;
// tests use a fake.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/export/RenderedImage.h"
#include "feedback/ReportTexts.h"

namespace zr::feedback {

class FeedbackWorkspace {
public:
    enum class Mode { editor, batch, review };

    virtual ~FeedbackWorkspace() = default;
    virtual Mode mode() const = 0;
    virtual bool hasOpenSession() const = 0;
    // The selected photo: its file name, the source size of the open session (else the
    // placeholder size), the faces found and, with a session, the analysis summary.
    virtual std::optional<ReportPhoto> selectedPhoto() const = 0;
    virtual std::int64_t photoCount() const = 0;
    // The editor's current settings as the technical report writes them.
    virtual std::string settingsSummary() const = 0;
    // A batch is running or paused.
    virtual bool batchIsBusy() const = 0;
    // A render of the selected photo before or after the retouch at `scale`, 8-bit sRGB, or
    // nothing when it cannot be rendered. Made on the main thread from what it needs then; the
    // render itself may run on any thread. Empty when there is nothing to render.
    using PreviewRendering = std::function<std::optional<engine::RenderedImage>()>;
    virtual PreviewRendering previewRendering(bool before, double scale) = 0;
};

}  // namespace zr::feedback
