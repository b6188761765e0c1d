#pragma once
// The gate in front of optional kernels: a kernel is handed on only when the engine's current
// degradation (and its self-test, when it ran) allows it.
#include <memory>
#include <string_view>

#include "platform/imaging/Kernel.h"

namespace zr::engine {

class DavurodEngine;

// The kernel, or null when none was given or the engine refuses it.
std::shared_ptr<const imaging::ColorKernel> admitColorKernel(std::shared_ptr<const imaging::ColorKernel> kernel,
                                                             std::string_view name, const DavurodEngine& engine);
std::shared_ptr<const imaging::GeneralKernel> admitKernel(std::shared_ptr<const imaging::GeneralKernel> kernel,
                                                          std::string_view name, const DavurodEngine& engine);

}  // namespace zr::engine
