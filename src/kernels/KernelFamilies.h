#pragma once
// The kernel families compiled into the program, each in a file of its own, and the one way
// a family registers a body: under its signature row's name, kind and parameter codes.
#include <string_view>

#include "kernels/KernelRegistry.h"

namespace zr::kernels {

// Registers the body of the colour kernel `name` with its table row's parameter codes. Throws
// std::logic_error when the tables have no colour kernel of that name.
void addColorKernel(KernelRegistry& registry, std::string_view name, imaging::ColorBody body);
// The same for a general kernel.
void addGeneralKernel(KernelRegistry& registry, std::string_view name, imaging::GeneralBody body);

// zr_add, zr_mul, zr_max, zr_gain_clamp, zr_channel, zr_pack4, zr_apply_delta, zr_with_alpha, zr_overlay.
void addArithmeticKernels(KernelRegistry& registry);
// zr_to_lab, zr_from_lab.
void addLabKernels(KernelRegistry& registry);
// The weighted blur, push-pull and guided-filter passes.
void addFilterKernels(KernelRegistry& registry);
// zr_energy, zr_skin_prob, zr_teeth_prob.
void addAnalysisKernels(KernelRegistry& registry);
// The sixteen kernels of the lesion field (zr_field_base … zr_field_close).
void addFieldKernels(KernelRegistry& registry);
// zr_band_sq, zr_shape_weight, zr_edges.
void addStageKernels(KernelRegistry& registry);
// zr_dither.
void addDitherKernels(KernelRegistry& registry);
// zr_look, zr_look_protect.
void addLookKernels(KernelRegistry& registry);
// The heal stage's detection, fill, heal map and core field kernels, and zr_probe_split.
void addHealKernels(KernelRegistry& registry);
// Evenness and the heal halo.
void addEvennessKernels(KernelRegistry& registry);
// Mattify, powder, and dodge and burn.
void addSkinStageKernels(KernelRegistry& registry);
// The skin-tone stage, its field and references.
void addToneKernels(KernelRegistry& registry);
// Volume, fabric and backdrop.
void addShapeKernels(KernelRegistry& registry);
// zr_combine, zr_compose, zr_powder_mix.
void addComposeKernels(KernelRegistry& registry);
// zr_tone_measure, zr_mask_shape.
void addMeasureKernels(KernelRegistry& registry);

}  // namespace zr::kernels
