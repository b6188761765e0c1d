#pragma once
// The starts of one executable a test makes: each start's output and errors go to
// `<folder>/start<N>.out` and `.err`, N counting from 0; children still running at the end are
// killed and reaped, so a failed expectation leaves no process behind.
#include <signal.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/FileText.h"
#include "support/RunningApplication.h"

namespace zr::test {

class ProgramStarts {
public:
    ProgramStarts(std::filesystem::path executable, std::filesystem::path folder)
        : executable_(std::move(executable)), folder_(std::move(folder)) {}
    ~ProgramStarts() {
        for (pid_t child : children_) {
            if (!waitForExit(child, std::chrono::milliseconds(0))) {
                ::kill(child, SIGKILL);
                waitForExit(child);
            }
        }
    }
    ProgramStarts(const ProgramStarts&) = delete;
    ProgramStarts& operator=(const ProgramStarts&) = delete;

    // The child, or -1 when it could not start.
    pid_t start(const std::vector<std::string>& arguments = {}) {
        const pid_t child = spawnProgram(executable_, arguments, folder_, nameOf(children_.size()));
        children_.push_back(child);
        return child;
    }
    std::string outputOf(std::size_t start) const { return readFileText(folder_ / (nameOf(start) + ".out")); }
    std::string errorsOf(std::size_t start) const { return readFileText(folder_ / (nameOf(start) + ".err")); }

private:
    static std::string nameOf(std::size_t start) { return "start" + std::to_string(start); }

    std::filesystem::path executable_;
    std::filesystem::path folder_;
    std::vector<pid_t> children_;
};

}  // namespace zr::test
