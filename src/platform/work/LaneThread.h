#pragma once
// Settings of the threads the session library starts, applied by each thread to itself.
#include <string>

namespace zr::work {

// Names the calling thread for debuggers and `top -H` (at most 15 characters are kept).
void nameThisThread(const std::string& name);
// Moves the calling thread a few steps down in scheduling share, for background work the
// user does not wait for (prefetching, thumbnails). Linux keeps a nice value per thread, and
// raising it needs no privilege.
void lowerThisThreadPriority();

}  // namespace zr::work
