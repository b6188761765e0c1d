// The heal stage: blob scores, closed and crest maps, donor fill, heal map and decisions.
#include "kernels/KernelFamilies.h"

namespace zr::kernels {

void addHealKernels(KernelRegistry&) {}

}  // namespace zr::kernels
