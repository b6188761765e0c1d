// Evenness of blotchy skin and the halo left round healed red marks.
#include "kernels/KernelFamilies.h"

namespace zr::kernels {

void addEvennessKernels(KernelRegistry&) {}

}  // namespace zr::kernels
