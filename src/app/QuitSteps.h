#pragma once
// What the application does on its way out, in the order the steps were registered; run once.
#include <functional>
#include <string>
#include <vector>

namespace zr::app {

class QuitSteps {
public:
    void add(std::string name, std::function<void()> step);
    // Runs every step once, in order; a later call does nothing. A step that throws is logged
    // and the next one still runs.
    void run();
    bool haveRun() const { return ran_; }

private:
    struct Step {
        std::string name;
        std::function<void()> body;
    };
    std::vector<Step> steps_;
    bool ran_ = false;
};

}  // namespace zr::app
