// The session's renders: the retouched image, and the colour look laid over it with the skin
// protected.
#include <algorithm>

#include "compose/ComposePass.h"
#include "corrections/EffectiveSettings.h"
#include "engine/EngineError.h"
#include "engine/routes/KernelAdmission.h"
#include "engine/routes/OptionalKernelCache.h"
#include "looks/LookRender.h"
#include "looks/LookError.h"
#include "platform/PlatformError.h"
#include "platform/imaging/PixelFormat.h"
#include "session/DavurodSession.h"

namespace zr::session {

using imaging::Image;

namespace {

// Below this a look's amount or protection counts as none.
constexpr double kLookThreshold = 0.005;

// 1 at a mean skin lightness of 0.56 or below, 0 from 0.66 up, smooth between: light skin
// needs less protection from a look than dark skin.
float protectionDepth(float meanL) {
    // For example, a mean of 0.61 gives t = 0.5 and a result of 1 - 0.25 * 2 = 0.5, while 0.585
    // gives t = 0.25 and about 0.84. The clamp keeps means outside the band at exactly 1 or 0.
    const float t = std::clamp((meanL - 0.56f) / (0.66f - 0.56f), 0.0f, 1.0f);
    return 1.0f - t * t * (3.0f - 2.0f * t);
}

}  // namespace

// A default-made token never reports a stop, so callers that pass none run to the end.
void DavurodSession::throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw platform::CancellationError{};
}

// Failed kernels are noted in the fault record instead of being thrown where they fail, so a
// render has to call this before it hands its image out. Only the first recorded name is reported.
void DavurodSession::throwRecordedFault() const {
    if (auto name = faults_->firstName()) throw engine::EngineError::kernelFailed(*name);
}

// Leaves the fault record unread: the caller binds the scope and calls throwRecordedFault
// afterwards. The scale is the image's width over the source's, 1.0 for the full render; a
// 6000-pixel-wide source reduced to 256 gives about 0.043.
Image DavurodSession::compose(const Image& image, const corrections::WorkCorrections& corrections,
                              const settings::DavurodSettings& settings, const analysis::PhotoAnalysis& analysis,
                              double scale, const std::optional<Image>& merged) const {
    return zr::compose::composeCorrections(image, std::nullopt, analysis, corrections, settings, *engine_, scale,
                                           merged);
}

std::optional<Image> DavurodSession::storedMerge(const settings::DavurodSettings& settings, const State& state,
                                                 const corrections::WorkCorrections& corrections) const {
    // With no effect there is nothing to merge, and the empty result goes on to compose as it is.
    if (!settings.hasEffect()) return std::nullopt;
    engine::KernelFaults::Scope scope(faults_);
    // A failure here is the export's render failing, for its recovery to take up.
    return engine_->materialize(zr::compose::mergedCorrections(*state.analysis, corrections, settings, *engine_),
                                imaging::PixelFormat::RGBA16F, true);
}

// Expects settings already passed through effectiveSettings with this same degradation.
corrections::WorkCorrections DavurodSession::build(const settings::DavurodSettings& effective,
                                                   const engine::Degradation& degradation, const State& state,
                                                   std::stop_token stop) {
    engine::KernelFaults::Scope scope(faults_);
    throwIfStopped(stop);
    corrections::WorkCorrections built = state.builder->build(effective, degradation, false, stop);
    // A stop that arrives during the build ends here as a cancellation, so its corrections never
    // reach a render.
    throwIfStopped(stop);
    return built;
}

Image DavurodSession::renderDavuroded(const settings::DavurodSettings& settings, std::stop_token stop) {
    // State and degradation are read once and passed on, so the build and the composition work
    // from the same analysis.
    const State current = state();
    const engine::Degradation degradation = engine_->degradation();
    const settings::DavurodSettings effective = corrections::effectiveSettings(settings, degradation);
    return renderDavuroded(effective, current, build(effective, degradation, current, stop));
}

Image DavurodSession::renderDavuroded(const settings::DavurodSettings& settings, const State& state,
                                      const corrections::WorkCorrections& corrections,
                                      const std::optional<Image>& merged) {
    engine::KernelFaults::Scope scope(faults_);
    Image composed = compose(source_.image, corrections, settings, *state.analysis, 1.0, merged);
    throwRecordedFault();
    return composed;
}

// The lock is held while the mask is made, so concurrent renders of one analysis wait and then
// reuse it.
Image DavurodSession::protectionMask(const State& state) {
    std::lock_guard guard(maskLock_);
    // The stored analysis is held weakly: once it is gone, lock() gives null, which matches no
    // live analysis, and the mask is made anew.
    if (maskAnalysis_.lock() == state.analysis && !mask_.isEmpty()) return mask_;
    const Image made = looks::makeLookProtectionMask(*state.analysis, engine_, lookCaches_.kernels);
    try {
        // The analysis is noted only after the mask is stored. If materialize throws, the earlier
        // mask and its analysis stay paired.
        mask_ = engine_->materialize(made, imaging::PixelFormat::R16F, true);
        maskAnalysis_ = state.analysis;
        return mask_;
    } catch (const std::exception&) {
        // Not stored: this render computes the mask as it goes, the next one tries again.
        return made;
    }
}

bool DavurodSession::lookApplies(const settings::DavurodSettings& settings) const {
    return looksOn_ && !settings.look.id.empty() && settings.look.amount >= kLookThreshold;
}

std::optional<looks::ResolvedLook> DavurodSession::resolveLook(const settings::DavurodSettings& settings) const {
    // A look that is switched off or too faint is not looked up, so an id that cannot be resolved
    // does no harm then.
    if (!lookApplies(settings)) return std::nullopt;
    return looks::resolveLook(settings.look, looks_);
}

Image DavurodSession::applyLook(const Image& image, const settings::DavurodSettings& settings,
                                const std::optional<looks::ResolvedLook>& look, double scale) {
    // Checked before state() is called, so an image without a look needs no state.
    if (!look || !lookApplies(settings)) return image;
    return applyLook(image, settings, look, scale, state());
}

Image DavurodSession::applyLook(const Image& image, const settings::DavurodSettings& settings,
                                const std::optional<looks::ResolvedLook>& look, double scale, const State& state) {
    if (!look || !look->lut || !lookApplies(settings)) return image;
    engine::KernelFaults::Scope scope(faults_);
    const analysis::PhotoAnalysis& analysis = *state.analysis;

    looks::LookProtection protection = looks::LookProtection::none();
    // Protection is built only for a colour look on a colour photograph that shows skin or a
    // person; otherwise it stays none and the look covers the whole image evenly.
    const bool showsSkin = !analysis.faces.empty() || analysis.hasPerson || analysis.skinFrame;
    if (settings.look.protect >= kLookThreshold && !look->monochrome && !analysis.monochrome && showsSkin) {
        // Protection that cannot run must not pass silently as a look without it.
        auto made = lookCaches_.kernels.kernel("zr_look_protect", false, engine_);
        if (!engine::admitColorKernel(std::dynamic_pointer_cast<const imaging::ColorKernel>(made), "zr_look_protect",
                                      *engine_))
            throw looks::LookError::unavailable();
        const Image mask = protectionMask(state);
        // Relates the analysis grid to the image being rendered: a work scale of 0.5 gives 0.5 at
        // full size and 10 at a scale of 0.05. The floor keeps a zero scale from dividing by zero.
        const double maskScale = analysis.workScale / (scale <= 0.000001 ? 0.000001 : scale);
        // When only hasPerson is set, the skin's mean lightness is not consulted and the depth is
        // 0.
        const float depth =
            (!analysis.faces.empty() || analysis.skinFrame) ? protectionDepth(analysis.skin.meanL) : 0.0f;
        protection = looks::LookProtection::fromMask(mask, maskScale, depth);
    }
    Image rendered = looks::renderLook(image, *look->lut, look->monochrome, settings.look, protection, engine_,
                                       lookCaches_, looksOn_);
    throwRecordedFault();
    return rendered;
}

}  // namespace zr::session
