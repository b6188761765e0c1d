#pragma once
// The process log, shared by every engine and every subsystem: a ring of the latest lines for
// diagnostics reports, the system log, and standard error when diagnostics are on.
#include <cstddef>
#include <string>
#include <vector>

namespace zr::engine {

inline constexpr std::size_t logRingCapacity = 24;

// Keeps the line in the ring, writes it to the system log and, with diagnostics on (ZR_DIAG),
// to standard error. Any thread.
void logLine(const std::string& line);
// A copy of the ring, oldest line first.
std::vector<std::string> recentLog();

}  // namespace zr::engine
