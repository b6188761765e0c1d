// The skin-tone stage, its tone field and references.
#include "kernels/KernelFamilies.h"

namespace zr::kernels {

void addToneKernels(KernelRegistry&) {}

}  // namespace zr::kernels
