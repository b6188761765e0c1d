/*
 * Runs a function in a forked child and carries its result and its standard error back through two
 * pipes. The constructor creates the pipes, sets one deadline and forks; in the child, enterChild
 * sets the limits before the body runs. The parent then calls read for the bytes it expects and
 * finish for the verdict, both measured against that same deadline. Error text gathers in
 * errorText_ along the way and leaves it as log lines. A pid_ or descriptor of -1 means there is
 * nothing left to reap or close.
 */
#include "engine/loading/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "engine/loading/ImageDecoder.h"

namespace zr::engine {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with this macro, while Clang is asked through __has_feature.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The address space the process maps now, in bytes (0 when it cannot be read).
std::uint64_t mappedBytes() {
    // The first number in statm is the total mapped size in pages: 50,000 pages of 4096 bytes give
    // 204,800,000.
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return 0;
    unsigned long long pages = 0;
    int got = std::fscanf(file, "%llu", &pages);
    std::fclose(file);
    return got == 1 ? std::uint64_t(pages) * std::uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

// Resetting the descriptor to -1 makes a second call harmless, so a number the system has since
// reused is not closed by mistake.
void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // The cap of 1 << 30 ms, about 12 days, keeps the value within int. Less than a whole
    // millisecond left counts as 0, which callers take as expired.
    return left <= 0 ? 0 : int(std::min<long long>(left, 1 << 30));
}

// In the child: the limits, a plain death on a fault (no handler of the parent's runs), and
// standard error into the pipe.
void enterChild(const ChildLimits& limits, int errorFd) {
    ::dup2(errorFd, 2);
    // A fork inherits handlers and ignored signals alike, so each is put back to its default,
    // which ends the process.
    for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGXCPU, SIGPIPE, SIGTERM}) {
        ::signal(signal, SIG_DFL);
    }
    // The soft limit raises SIGXCPU and the hard limit, a second later, kills outright: 10 seconds
    // give limits of 10 and 11.
    rlimit cpu{rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds + 1)};
    ::setrlimit(RLIMIT_CPU, &cpu);
    if (!kAddressSanitizer) {
        // The limit counts what was mapped before the fork too, so the allowance is added on top.
        // When the size is unknown no limit is set, since the bare allowance could lie below what
        // is already in use.
        const std::uint64_t mapped = mappedBytes();
        if (mapped > 0) {
            rlimit space{rlim_t(mapped + limits.extraAddressSpace), rlim_t(mapped + limits.extraAddressSpace)};
            ::setrlimit(RLIMIT_AS, &space);
        }
    }
}

}  // namespace

bool ChildProcess::limitsAddressSpace() { return !kAddressSanitizer; }

ChildProcess::ChildProcess(const ChildLimits& limits, std::string logName, const std::function<void(int)>& body)
    : logName_(std::move(logName)) {
    int result[2] = {-1, -1};
    int errors[2] = {-1, -1};
    if (::pipe2(result, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        closeIfOpen(result[0]);
        closeIfOpen(result[1]);
        throw std::runtime_error("no pipe");
    }
    // Taken before the fork, so the time covers the child's whole life, however many reads the
    // parent makes.
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wallSeconds);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(result[0]);
        ::close(errors[0]);
        enterChild(limits, errors[1]);
        // Only standard error and the result stay open: a pipe of another thread's child held
        // open here would keep that child's parent from seeing it end.
        int resultFd = result[1];
        // With the result at 3, everything from 4 up can be closed in one call.
        if (resultFd != 3) {
            ::dup2(resultFd, 3);
            resultFd = 3;
        }
        ::close_range(4, ~0U, 0);
        // An exception must not leave this branch: it would unwind into the child's copy of the
        // caller's stack and carry on as a second parent.
        int code = 0;
        try {
            body(resultFd);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            code = 1;
        } catch (...) {
            code = 1;
        }
        // No destructors, handlers or buffers of the parent's state run here.
        ::_exit(code);
    }
    ::close(result[1]);
    ::close(errors[1]);
    if (pid_ < 0) {
        ::close(result[0]);
        ::close(errors[0]);
        throw std::runtime_error("no child process");
    }
    // The parent has closed its write ends, otherwise read would not see end of file when the
    // child exits.
    resultFd_ = result[0];
    errorFd_ = errors[0];
}

ChildProcess::~ChildProcess() {
    // Killing comes first, so that the drain below collects everything the child managed to write.
    if (pid_ > 0) kill();
    closeIfOpen(resultFd_);
    if (errorFd_ >= 0) drainErrors(true);
    closeIfOpen(errorFd_);
    logErrorLines(true);
}

void ChildProcess::kill() {
    ::kill(pid_, SIGKILL);
    // Waiting after the kill reaps the child, so no zombie remains; a signal that interrupts the
    // wait only restarts it.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

// With all false it does a single read, which could block, so callers poll first. With all true it
// reads until a zero-timeout poll finds nothing more.
void ChildProcess::drainErrors(bool all) {
    char buffer[4096];
    do {
        if (all) {
            pollfd ready{errorFd_, POLLIN, 0};
            if (::poll(&ready, 1, 0) <= 0) break;
        }
        ssize_t n = ::read(errorFd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // At end of file errorFd_ becomes -1, which poll ignores; left open, the hang-up would
        // wake the loops in read and finish again and again.
        if (n <= 0) {
            closeIfOpen(errorFd_);
            break;
        }
        errorText_.append(buffer, std::size_t(n));
        // A child that floods its standard error is cut off, not stored.
        if (errorText_.size() > 1 << 16) errorText_.erase(0, errorText_.size() - (1 << 16));
    } while (all);
    logErrorLines(false);
}

// From "a\n\nb" it logs "a", skips the empty line and keeps "b" until its newline arrives or flush
// is set.
void ChildProcess::logErrorLines(bool flush) {
    std::size_t start = 0;
    for (std::size_t end; (end = errorText_.find('\n', start)) != std::string::npos; start = end + 1) {
        if (end > start) logLibraryWarning(logName_, errorText_.substr(start, end - start));
    }
    errorText_.erase(0, start);
    if (flush && !errorText_.empty()) {
        logLibraryWarning(logName_, errorText_);
        errorText_.clear();
    }
}

bool ChildProcess::read(void* out, std::size_t count) {
    auto* bytes = static_cast<std::uint8_t*>(out);
    std::size_t done = 0;
    while (done < count) {
        // Both pipes are watched together, because a child blocked on a full error pipe would
        // never get to write its result.
        pollfd ready[2] = {{resultFd_, POLLIN, 0}, {errorFd_, POLLIN, 0}};
        int n = ::poll(ready, 2, millisecondsUntil(deadline_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // the deadline
        if (ready[1].revents != 0) drainErrors(false);
        if (ready[0].revents == 0) continue;
        ssize_t got = ::read(resultFd_, bytes + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        // Zero is end of file before count bytes came; the part already read stays in out.
        if (got <= 0) return false;
        done += std::size_t(got);
    }
    return true;
}

bool ChildProcess::finish(std::string* why) {
    // A child still writing its result now gets SIGPIPE and ends, rather than blocking on a full
    // pipe until the deadline.
    closeIfOpen(resultFd_);
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) {
            // Reaped by someone else (SIGCHLD ignored): the complete result is all there is.
            pid_ = -1;
            return true;
        }
        if (millisecondsUntil(deadline_) == 0) {
            kill();
            if (why != nullptr) *why = "timed out";
            return false;
        }
        // The 5 ms poll also serves as the pause between two checks on the child, even once
        // errorFd_ is -1.
        pollfd ready{errorFd_, POLLIN, 0};
        if (::poll(&ready, 1, 5) > 0) drainErrors(false);
    }
    // The child is reaped and its number may be reused, so the destructor must not signal it.
    pid_ = -1;
    if (errorFd_ >= 0) drainErrors(true);
    logErrorLines(true);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (why != nullptr) {
        *why = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                   : "exit status " + std::to_string(WEXITSTATUS(status));
    }
    return false;
}

}  // namespace zr::engine
