// The compose pass: layers combined onto the source.
#include "kernels/KernelFamilies.h"

namespace zr::kernels {

void addComposeKernels(KernelRegistry&) {}

}  // namespace zr::kernels
