#pragma once
// The heal family in two files: detection (scores, weights, the maps read back to the planner)
// and fill (donor copy, fills, the heal delta, the heal map and the field path).
#include "kernels/KernelRegistry.h"
#include "platform/imaging/Float4.h"

namespace zr::kernels {

// Skin weights are soft: grain keeps clean cheeks near 0.4. From about 0.35 on a pixel is skin.
inline float skinGate(float weight) { return imaging::smoothstep(0.1f, 0.35f, weight); }

// zr_heal_extend … zr_field_map, zr_bumps, zr_fill_merge and zr_probe_split.
void addHealFillKernels(KernelRegistry& registry);

}  // namespace zr::kernels
