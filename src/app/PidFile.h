#pragma once
// The running application's PID file (host::applicationPidFile()): written atomically once the
// instance listens, and removed at the end only while it still names this process.
#include <filesystem>

namespace zr::app {

class PidFile {
public:
    explicit PidFile(std::filesystem::path file) : file_(std::move(file)) {}

    // Throws std::filesystem::filesystem_error.
    void writeOwnPID();
    // Removes the file when it names this process; leaves any other content alone.
    void removeIfOwn();

private:
    std::filesystem::path file_;
};

}  // namespace zr::app
