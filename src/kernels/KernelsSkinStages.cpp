// Mattify and shine, powder, and dodge and burn.
#include "kernels/KernelFamilies.h"

namespace zr::kernels {

void addSkinStageKernels(KernelRegistry&) {}

}  // namespace zr::kernels
