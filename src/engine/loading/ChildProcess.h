#pragma once
// Work a library cannot be trusted with, done in a forked child under limits: an address-space
// limit (so an allocation a hostile file claims fails in the child), a processor-time limit and
// a wall-clock deadline. The child sends its result through a pipe; whatever it writes to
// standard error goes to the engine log, line by line.
//
// Built with AddressSanitizer the address-space limit is left out (the sanitizer reserves
// terabytes of shadow memory at start); the time limits and the checks made before the fork
// still hold.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zr::engine {

struct ChildLimits {
    std::uint64_t extraAddressSpace = 0;  // bytes beyond what the process maps at the fork
    int cpuSeconds = 10;
    int wallSeconds = 30;
};

class ChildProcess {
public:
    // Forks; the child runs `body` with the descriptor it writes its result to and exits with
    // 0 when body returns, 1 when it throws. Throws std::runtime_error when no child can be made.
    ChildProcess(const ChildLimits& limits, std::string logName, const std::function<void(int resultFd)>& body);
    // A child still running is killed and reaped.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads exactly `count` bytes of the result; false when the child ended or fell silent past
    // the deadline first.
    bool read(void* out, std::size_t count);
    // Waits (within the deadline) for the child to end; true when it exited with 0. The reason
    // otherwise ("killed by signal 24", "exit status 1", "timed out").
    bool finish(std::string* why = nullptr);

    // Whether the address-space limit is applied in this build.
    static bool limitsAddressSpace();

private:
    void drainErrors(bool all);
    void logErrorLines(bool flush);
    void kill();

    std::string logName_;
    pid_t pid_ = -1;
    int resultFd_ = -1;
    int errorFd_ = -1;
    std::string errorText_;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace zr::engine
