#pragma once
// Port: the question asked before quitting while a batch runs. The answer comes later, on the
// main thread: true to stop the batch and quit, false to keep processing.
#include <functional>

namespace zr::app {

class QuitQuestion {
public:
    virtual ~QuitQuestion() = default;
    virtual void askDuringBatch(std::function<void(bool stopAndQuit)> answer) = 0;
};

}  // namespace zr::app
