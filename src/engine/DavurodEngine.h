#pragma once
// The process's render service: contexts, kernels, route state, and the process-wide
// diagnostics (log ring and relief handlers).
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zr::engine {

class DavurodEngine {
public:
    // ---- Diagnostics log, shared by every engine and every subsystem.

    static constexpr std::size_t logRingCapacity = 24;

    // Keeps the line in the ring, writes it to the system log and, when ZR_DIAG is present in
    // the environment, to standard error. Any thread.
    static void log(const std::string& line);
    // A copy of the ring, oldest line first.
    static std::vector<std::string> recentLog();
    // Guards the log ring and the relief handlers.
    static std::mutex& diagnosticsLock();

    // ---- Relief handlers: operations that give memory back when a render runs short.

    // Registered for the life of the process; a handler captures its owner weakly and does
    // nothing once the owner is gone. Any thread, also from inside a handler.
    static void registerRelief(std::function<void()> handler);

private:
    // Runs every registered handler on the calling thread, outside the diagnostics lock.
    static void runReliefHandlers();
};

}  // namespace zr::engine
