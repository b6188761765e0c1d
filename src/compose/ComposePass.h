#pragma once
// The compose pass: the retouched photograph from the source, its analysis and the correction
// layers built for one settings value. The work-resolution layers are weighed by the settings'
// strengths and merged in one pass at working resolution; one general kernel then renders the
// output at the requested scale, where the merged corrections, the heal map and the eye, teeth,
// backdrop, dust and grain corrections meet the source. Nothing renders here: the result is a
// recipe, rendered later by the caller's context.
#include <optional>

#include <vector>

#include "analysis/PhotoAnalysis.h"
#include "compose/ComposeParameters.h"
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
// passes yields no image (recorded in the bound KernelFaults). merged: the merge of the layers
// mergedCorrections gives for the same analysis, layers and settings (stored once for several
// composes), made here when absent.
imaging::Image composeCorrections(const imaging::Image& source, const std::optional<imaging::Image>& base,
                                  const analysis::PhotoAnalysis& analysis,
                                  const corrections::WorkCorrections& corrections,
                                  const settings::DavurodSettings& settings, const engine::DavurodEngine& engine,
                                  double scale, const std::optional<imaging::Image>& merged = std::nullopt);

// The work-resolution layers weighed by the settings' strengths and merged, as the pass merges
// them at any output scale (a recipe: nothing renders here).
imaging::Image mergedCorrections(const analysis::PhotoAnalysis& analysis,
                                 const corrections::WorkCorrections& corrections,
                                 const settings::DavurodSettings& settings, const engine::DavurodEngine& engine);

// Where the pass reads the blurred base: only a healed pixel and one an eye, teeth or backdrop
// mask reaches read it (within the pad round them); the rest take the merged changes alone.
// Output rectangles holding every such pixel, from the values the heal map and the region masks
// hold; none when a map searched is not held in memory as halves (the base is then read
// everywhere). A base blurred by the pass is blurred only there.
std::optional<std::vector<imaging::Rect>> baseReadersOf(const ComposeParameters& parameters,
                                                        const corrections::WorkCorrections& corrections);

}  // namespace zr::compose
