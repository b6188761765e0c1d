// Volume, fabric and backdrop.
#include "kernels/KernelFamilies.h"

namespace zr::kernels {

void addShapeKernels(KernelRegistry&) {}

}  // namespace zr::kernels
