#pragma once
// The heal family in two files: detection (scores, weights, the maps read back to the planner)
// and fill (donor copy, fills, the heal delta, the heal map and the field path).
#include <cmath>

#include "kernels/KernelRegistry.h"
#include "kernels/RegionRules.h"
#include "platform/imaging/Float4.h"

namespace zr::kernels {

// Skin weights are soft: grain keeps clean cheeks near 0.4. From about 0.35 on a pixel is skin.
inline float skinGate(float weight) { return imaging::smoothstep(kSkinGateLow, 0.35f, weight); }

// d · (1 − smoothstep(c, 2c, |d|)): detail within the level c passes, a mark beyond 2c goes.
// Keeps detail up to c and fades it out by 2c; a reach of 0 keeps nothing (the step's 0/0 would
// otherwise turn a zero detail into NaN).
inline float keepWithin(float d, float c) {
    if (!(c > 0.0f)) return 0.0f;
    return d * (1.0f - imaging::smoothstep(c, 2.0f * c, std::fabs(d)));
}

// zr_heal_extend … zr_field_map, zr_bumps, zr_fill_merge and zr_probe_split.
void addHealFillKernels(KernelRegistry& registry);

}  // namespace zr::kernels
