// The canvas preview of a real session: the chosen level with the corrections composed over it,
// the colour look and the highlight of one tool's mask, scaled into source pixels.
#include <exception>

#include "compose/ComposePass.h"
#include "engine/ImageOps.h"
#include "engine/KernelFaults.h"
#include "workspace/DavurodSessionBackend.h"

namespace zr::workspace {

namespace {

constexpr float highlightStrength = 0.72f;
constexpr double fullScale = 0.999;
constexpr double tinyScale = 1e-6;

// The tool's mask laid over the image in the highlight colour; the image itself when there is
// no overlay kernel or the mask cannot be had.
imaging::Image withHighlight(const imaging::Image& image, session::DavurodSession& session, session::OverlayKind kind,
                             const corrections::WorkCorrections& corrections) {
    const auto& kernels = session.engine()->kernels();
    if (kernels.overlay == kernels.standIn) return image;
    const imaging::Image mask = session.toolMask(kind, corrections);
    if (mask.isEmpty()) return image;
    const imaging::Rect extent = image.extent();
    try {
        return session.ops().apply(kernels.overlay,
                                   {image, engine::ImageOps::stretchToRect(mask, extent),
                                    imaging::Vector(0.2f, 0.9f, 0.85f, 1.0f), highlightStrength},
                                   extent);
    } catch (const std::exception&) {
        // A failed highlight must not blank the open photograph: it is shown without one.
        return image;
    }
}

}  // namespace

imaging::Image DavurodSessionBackend::composePreview(const Session& session, const PreviewRequest& request) {
    imaging::Image image = request.level.image ? *request.level.image : session->source().image;
    const double scale = request.level.scale > tinyScale ? request.level.scale : tinyScale;
    if (!request.before) {
        const auto state = session->state();
        if (request.corrections && state.analysis) {
            try {
                engine::KernelFaults::Scope faults(session->faults());
                image = compose::composeCorrections(image, request.level.blur, *state.analysis, *request.corrections,
                                                    request.settings, *session->engine(), scale);
            } catch (const std::exception&) {
                // The preview keeps the uncorrected level.
            }
        }
        try {
            image = session->applyLook(image, request.settings, session->resolveLook(request.settings), scale);
        } catch (const std::exception&) {
            // A look that cannot be resolved, or whose skin protection cannot run, is left out.
        }
        if (request.highlight && request.corrections)
            image = withHighlight(image, *session, *request.highlight, *request.corrections);
    }
    if (scale < fullScale) image = image.transformed(imaging::Affine::scale(1 / scale, 1 / scale));
    return image;
}

}  // namespace zr::workspace
