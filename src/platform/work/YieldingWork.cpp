#include "platform/work/YieldingWork.h"

#include <tbb/task_arena.h>

namespace zr::work {

void runYieldingWorkers(const std::function<void()>& body) {
    // One per thread: a lane's bodies run one after another, and lanes never share one.
    thread_local tbb::task_arena arena(tbb::task_arena::automatic, 1, tbb::task_arena::priority::low);
    arena.execute(body);
}

}  // namespace zr::work
