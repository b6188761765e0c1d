#pragma once
// The compose pass: the retouched photograph from the source, its analysis and the correction
// layers built for one settings value. The work-resolution layers are weighed by the settings'
// strengths and merged in one pass at working resolution; one general kernel then renders the
// output at the requested scale, where the merged corrections, the heal map and the eye, teeth,
// backdrop, dust and grain corrections meet the source. Nothing renders here: the result is a
// recipe, rendered later by the caller's context.
#include <optional>

#include "analysis/PhotoAnalysis.h"
#include "corrections/WorkCorrections.h"
#include "platform/imaging/Image.h"
#include "settings/DavurodSettings.h"

namespace zr::engine {
class DavurodEngine;
}

namespace zr::compose {

// source: the photograph at the output scale (the full-size source or a reduced preview level);
// base: a copy of the source blurred as the pass would blur it (the canvas keeps one per preview
// level), made here when absent; scale: output size over full size (1 for a full-size render).
// settings: the effective settings the corrections were built with (corrections::effectiveSettings
// of one degradation read for both). The result has the source's extent. Settings without effect
// give back the very source image. Throws EngineError::kernelFailed when one of the three kernel
// passes yields no image (recorded in the bound KernelFaults).
imaging::Image composeCorrections(const imaging::Image& source, const std::optional<imaging::Image>& base,
                                  const analysis::PhotoAnalysis& analysis,
                                  const corrections::WorkCorrections& corrections,
                                  const settings::DavurodSettings& settings, const engine::DavurodEngine& engine,
                                  double scale);

}  // namespace zr::compose
