#pragma once
// The running application announces itself with its process id in a PID file; an instance is
// running when that process is alive and runs our executable (a stale file may name a process
// that has since been reused by another program).
#include <cstdint>
#include <filesystem>
#include <set>

namespace zr::host {

// $XDG_RUNTIME_DIR/zorvika-davurod.pid, or the same name in the cache folder when the runtime
// folder is not set.
std::filesystem::path applicationPidFile();

// The process named by the PID file when it is alive and its executable is `executable`;
// empty otherwise (no file, not a process id, a dead process, another program).
std::set<std::int32_t> runningApplicationPIDs(const std::filesystem::path& executable);

// The executable of the running process (/proc/self/exe resolved); empty when unreadable.
std::filesystem::path currentExecutable();

}  // namespace zr::host
