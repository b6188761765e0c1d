/*
 * Gives the calling thread a name and a lower priority.
 */
#include "platform/work/LaneThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace zr::work {

// Linux rejects a longer name outright instead of cutting it.
void nameThisThread(const std::string& name) { pthread_setname_np(pthread_self(), name.substr(0, 15).c_str()); }

void lowerThisThreadPriority() {
    constexpr int steps = 5;
    const auto thread = static_cast<id_t>(gettid());
    // -1 is also a valid priority, so only errno, cleared beforehand, reveals a failure.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (errno == 0) setpriority(PRIO_PROCESS, thread, current + steps);
}

}  // namespace zr::work
