#pragma once
// The heal family in two files: detection (scores, weights, the maps read back to the planner)
// and fill (donor copy, fills, the heal delta, the heal map and the field path).
#include "kernels/KernelRegistry.h"

namespace zr::kernels {

// zr_heal_extend … zr_field_map, zr_bumps, zr_fill_merge and zr_probe_split.
void addHealFillKernels(KernelRegistry& registry);

}  // namespace zr::kernels
