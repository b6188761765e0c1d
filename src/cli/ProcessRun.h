#pragma once
// The process verb's run over photographs.
#include "cli/CommandLineRequest.h"
#include "cli/PrintLine.h"

namespace zr::cli {

// Exit codes: 4 without an image engine; 1 while the run over photographs is not built.
int runImages(const CommandLineRequest& request, const PrintLine& print);

}  // namespace zr::cli
