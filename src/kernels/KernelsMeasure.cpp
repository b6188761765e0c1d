// Measurements of automatic settings.
#include "kernels/KernelFamilies.h"

namespace zr::kernels {

void addMeasureKernels(KernelRegistry&) {}

}  // namespace zr::kernels
