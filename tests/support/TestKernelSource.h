#pragma once
// A kernel source for engine tests: every function of both signature tables with a test
// double body, so engines can be made before the real bodies exist, and any function can
// be left out or given a body of the test's own.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "kernels/KernelRegistry.h"

namespace zr::engine::test {

// Doubles: a colour kernel returns its first image argument, a general kernel reads its first
// image argument at the same position (region of interest: the output region). zr_channel
// returns the channel its vector picks as grey, (v, v, v, 1).
std::shared_ptr<kernels::KernelRegistry> makeTestKernelSource(const std::set<std::string>& leaveOut = {},
                                                              std::map<std::string, kernels::KernelEntry> replace = {});

// The program's own bodies written so far, to pass as `replace` where a test needs real kernels.
std::map<std::string, kernels::KernelEntry> builtInBodies();

}  // namespace zr::engine::test
