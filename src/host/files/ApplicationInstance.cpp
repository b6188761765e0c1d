/*
 * Finds the running application through the process id in its PID file. The text is parsed
 * strictly, the process is probed for life, and its /proc link is compared with the expected path.
 * A failure at any of these steps gives the same empty set, so a caller cannot tell the reasons
 * apart.
 */
#include "host/files/ApplicationInstance.h"

#include <signal.h>

#include <cerrno>
#include <limits>
#include <string>
#include <system_error>

#include "platform/Files.h"
#include "platform/Paths.h"

namespace zr::host {
namespace {

constexpr const char* pidFileName = "zorvika-davurod.pid";

// Decimal digits with optional surrounding whitespace; a positive 32-bit value.
std::int32_t parsePid(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return 0;
    std::size_t end = text.find_last_not_of(" \t\r\n") + 1;
    long long value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        // Checked after each digit, so value cannot overflow however long the text is: 2147483647
        // passes, 2147483648 returns 0.
        if (value > std::numeric_limits<std::int32_t>::max()) return 0;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::filesystem::path applicationPidFile() {
    std::filesystem::path runtime = platform::runtimeDirectory();
    return (runtime.empty() ? platform::cacheHome() : runtime) / pidFileName;
}

std::set<std::int32_t> runningApplicationPIDs(const std::filesystem::path& executable) {
    platform::FileRead read = platform::readFile(applicationPidFile(), 64);
    if (read.status != platform::ReadStatus::ok) return {};
    std::int32_t pid = parsePid(read.bytes);
    if (pid <= 0) return {};
    // Signal 0 delivers nothing and only tests that the process exists; EPERM means that it does,
    // but belongs to another user.
    if (::kill(pid, 0) != 0 && errno != EPERM) return {};
    std::error_code error;
    auto running = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    // An empty expected path, which currentExecutable gives on failure, matches no process.
    if (error || executable.empty() || running != executable) return {};
    return {pid};
}

std::filesystem::path currentExecutable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : path;
}

}  // namespace zr::host
