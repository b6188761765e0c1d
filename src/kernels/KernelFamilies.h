#pragma once
// The kernel families compiled into the program, each in a file of its own, and the one way
// a family registers a kernel: its declaration, its region rule when general, and its body.
#include <string_view>

#include "kernels/KernelRegistry.h"

namespace zr::kernels {

// A kernel's exact name, its parameter codes (per argument: "i" image, "1" float, "2"/"3"/"4"
// vector) and its feature (see KernelEntry::feature).
struct KernelDeclaration {
    std::string_view name;
    std::string_view parameters;
    std::string_view feature = {};
};

// Registers a colour kernel.
void addColorKernel(KernelRegistry& registry, const KernelDeclaration& declaration, imaging::ColorBody body);
// The same for a body that reads only some channels of its image arguments (reads[k]: of the
// k-th), so that what feeds it may skip the others.
void addColorKernel(KernelRegistry& registry, const KernelDeclaration& declaration,
                    std::vector<imaging::ChannelSet> reads, imaging::ColorBody body);
// Registers a general kernel with the region rule its body reads by (kernels/RegionRules.h).
void addGeneralKernel(KernelRegistry& registry, const KernelDeclaration& declaration, imaging::RegionRule region,
                      imaging::GeneralBody body);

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
