#include "app/QuitSteps.h"

#include <exception>

#include "platform/SystemLog.h"

namespace zr::app {

void QuitSteps::add(std::string name, std::function<void()> step) {
    steps_.push_back({std::move(name), std::move(step)});
}

void QuitSteps::run() {
    if (ran_) return;
    ran_ = true;
    for (Step& step : steps_) {
        try {
            step.body();
        } catch (const std::exception& error) {
            // The process is ending: the other steps matter more than this one's failure.
            platform::systemLog("quit step " + step.name + " failed: " + error.what());
        }
    }
}

}  // namespace zr::app
