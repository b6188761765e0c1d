/*
 * Answers the feedback centre's questions by reading the workspace model afresh at each call; the
 * adapter keeps no copy of what it reads. Drawing a preview is split in two: previewRendering
 * checks the open session and captures what the drawing needs, and the function it returns does
 * the costly work when it is run. Both the untouched and the retouched picture end in
 * renderAtScale, which shrinks them and converts them to 8-bit sRGB. An empty function means there
 * is nothing to draw, while an empty picture means the drawing was tried and failed.
 */
#include "app/FeedbackWorkspaceAdapter.h"

#include <algorithm>
#include <cmath>

#include "engine/export/ExportTarget.h"
#include "feedback/SettingsSummary.h"
#include "platform/ErrorIdentity.h"
#include "platform/color/ColorSpace.h"
#include "platform/imaging/Filters.h"
#include "session/DavurodSession.h"
#include "session/StandardizedPath.h"

namespace zr::app {

namespace {

// Caches nothing between renders; the pictures are rare and small.
const imaging::Context& feedbackPreviewContext() {
    // A function-local static is built once, at the first call, even if several threads make that
    // call together.
    static const imaging::Context context(
        {"ZorvikaDavurod.FeedbackPreview", imaging::WorkingFormat::RGBAf, "extendedLinearSRGB", false});
    return context;
}

// The working-space image of `width` × `height` at `scale` (never enlarged), as 8-bit sRGB.
engine::RenderedImage renderAtScale(const imaging::Image& image, int width, int height, double scale) {
    imaging::Image scaled = image;
    if (scale < 1) {
        // 6000 × 4000 at 0.1 becomes 600 × 400. The floor of 1 matters for thin pictures: a height
        // of 4 at 0.1 rounds to 0, which would leave no image.
        const int outWidth = std::max(1, int(std::lround(width * scale)));
        const int outHeight = std::max(1, int(std::lround(height * scale)));
        // Rounding can give the two sides slightly different factors, so the filter gets the
        // vertical one and the horizontal one divided by it. 1001 × 500 at 0.5 becomes 501 × 250:
        // the vertical factor is 0.5 and the ratio about 1.001.
        const double scaleY = double(outHeight) / height;
        scaled = imaging::lanczosScale(image, scaleY, (double(outWidth) / width) / scaleY);
        // The rectangle rendered below must have the size of the shrunk image, not of the source.
        width = outWidth;
        height = outHeight;
    }
    const color::ColorSpacePtr space = color::ColorSpace::sRGB();
    return engine::ExportTarget::makeRenderedImage(
        feedbackPreviewContext(), engine::ExportTarget::encodedIn(scaled, *space), imaging::Rect(0, 0, width, height),
        imaging::PixelFormat::RGBA8, *space, engine::RenderedAlpha::none);
}

}  // namespace

feedback::FeedbackWorkspace::Mode FeedbackWorkspaceAdapter::mode() const {
    switch (model_.mode()) {
        case workspace::WorkspaceMode::editor:
            return Mode::editor;
        case workspace::WorkspaceMode::batch:
            return Mode::batch;
        case workspace::WorkspaceMode::review:
            return Mode::review;
    }
    // Reached only by a value outside the three cases above.
    return Mode::editor;
}

bool FeedbackWorkspaceAdapter::hasOpenSession() const { return model_.session().has_value(); }

std::optional<feedback::ReportPhoto> FeedbackWorkspaceAdapter::selectedPhoto() const {
    const auto photo = model_.selectedPhoto();
    if (!photo) return std::nullopt;
    feedback::ReportPhoto report;
    report.fileName = photo->url.filename().string();
    if (const auto& open = model_.session()) {
        report.width = std::llround(open->width);
        report.height = std::llround(open->height);
        // An open entry may lack its session object; the face count then stays unset instead of
        // reading as zero.
        if (open->session) report.faces = std::int64_t(open->session->analysisSnapshot().faces.size());
        report.sessionOpen = true;
        report.analysisSummary = model_.analysisSummary();
    } else {
        // Before the session opens only the size read for the canvas is known.
        const auto& sizes = model_.pixelSizes();
        // The sizes are keyed by standardized path, so looking up the raw one could miss. With no
        // entry the report keeps its default width and height.
        if (const auto known = sizes.find(session::standardizedPath(photo->url)); known != sizes.end()) {
            report.width = std::llround(known->second.width);
            report.height = std::llround(known->second.height);
        }
    }
    return report;
}

std::int64_t FeedbackWorkspaceAdapter::photoCount() const { return std::int64_t(model_.photos().size()); }

std::string FeedbackWorkspaceAdapter::settingsSummary() const {
    return feedback::settingsSummaryText(model_.editor().settings());
}

bool FeedbackWorkspaceAdapter::batchIsBusy() const { return model_.batch().isBusy(); }

feedback::FeedbackWorkspace::PreviewRendering FeedbackWorkspaceAdapter::previewRendering(bool before, double scale) {
    const auto& open = model_.session();
    // Written as a negation so that a NaN scale is turned away along with zero and negative ones.
    if (!open || !open->session || !(scale > 0)) return {};
    const int width = int(open->width);
    const int height = int(open->height);
    if (width < 1 || height < 1) return {};
    scale = std::min(scale, 1.0);
    // `open` refers into the model, so the session and settings are captured by value; changes
    // made in the editor before the function runs do not reach the picture.
    return [session = open->session, settings = model_.editor().settings(), before, width, height,
            scale]() -> std::optional<engine::RenderedImage> {
        try {
            if (before) return renderAtScale(session->source().image, width, height, scale);
            // Neither the retouch nor the look is given the preview's scale; only their finished
            // result is shrunk.
            const imaging::Image retouched =
                session->applyLook(session->renderDavuroded(settings), settings, session->resolveLook(settings), 1.0);
            return renderAtScale(retouched, width, height, scale);
        } catch (const platform::ErrorIdentity&) {
            // The centre reports the photograph as unreadable.
            return std::nullopt;
        }
    };
}

std::optional<engine::RenderedImage> FeedbackWorkspaceAdapter::renderPreview(bool before, double scale) {
    const auto rendering = previewRendering(before, scale);
    // An empty function must not be called, so it is turned into an empty picture here.
    if (!rendering) return std::nullopt;
    return rendering();
}

}  // namespace zr::app
