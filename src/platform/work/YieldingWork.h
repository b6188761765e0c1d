#pragma once
// Work the person is not looking at yet (a full-size build behind a small retouch already on
// screen, a neighbour prepared ahead) shares the pool's workers with the work they are: the
// workers go first to what the canvas and the small retouch ask for, and back to this work
// whenever they are free. What the work computes does not change, only who runs it when.
#include <functional>

namespace zr::work {

// Runs `body` on the calling thread with every parallel loop inside it yielding the pool's
// workers to work started outside it; returns what it returns and rethrows what it throws.
void runYieldingWorkers(const std::function<void()>& body);

}  // namespace zr::work
