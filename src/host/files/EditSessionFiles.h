#pragma once
// The folder of small JSON files through which a requester (the edit verb, the bridge) and the
// application share one edit session: Sessions/<id>/request.json, waiter.json and result.json in
// the application's folder. Each file is replaced atomically, so a reader in another process
// sees the old file or the whole new one. An id becomes part of a path only when
// isValidSessionID accepts it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/files/EditSessionRequest.h"
#include "host/files/EditSessionWaiter.h"

namespace zr::host {

// How a session ended, as result.json tells it.
struct SessionResult {
    std::string status;
    std::optional<std::string> message;

    friend bool operator==(const SessionResult&, const SessionResult&) = default;
};

class EditSessionFiles {
public:
    static constexpr double staleAge = 259200;  // seconds: sessions older than 3 days go at launch

    // <application folder>/Sessions
    static std::filesystem::path sessionsDirectory();
    // Sessions/<id>; none when the id breaks the identifier rule.
    static std::optional<std::filesystem::path> sessionDirectory(std::string_view id);

    // Creates the session folder (and its parents) and writes request.json. Throws
    // SessionFileError: a bad id, a path that is not UTF-8 text, a folder or file that cannot be
    // written. Nothing partial is left behind.
    static void writeRequest(const EditSessionRequest& request);
    // None for a bad id (the file system is not touched), a missing or unreadable file, a
    // request that does not decode, one that names another session, or one whose input or
    // output is not an absolute path.
    static std::optional<EditSessionRequest> readRequest(std::string_view id);

    // Writes waiter.json into the existing session folder. Throws SessionFileError.
    static void writeWaiter(std::string_view id, const EditSessionWaiter& waiter);
    // None for a bad id, a missing or unreadable file, or a waiter that does not decode.
    static std::optional<EditSessionWaiter> readWaiter(std::string_view id);

    // Writes result.json (status, the message when given, finishedAt = now), replacing an earlier
    // one. Creates no folder; every failure is swallowed.
    static void writeResult(std::string_view id, const std::string& status, const std::optional<std::string>& message);
    static void writeResult(std::string_view id, const std::string& status, const std::optional<std::string>& message,
                            double finishedAt);
    // None while there is no readable result: a bad id, a missing or unreadable file, not a JSON
    // object, or no text "status". A message that is not text reads as none.
    static std::optional<SessionResult> readResult(std::string_view id);

    // Removes every entry of Sessions (folders and stray files) last modified more than three
    // days before `now` (seconds since 1970), or whose date cannot be read. Never fails.
    static void removeStaleSessions();
    static void removeStaleSessions(double now);

    static constexpr const char* requestFileName = "request.json";
    static constexpr const char* waiterFileName = "waiter.json";
    static constexpr const char* resultFileName = "result.json";
};

// The current time in seconds since 1970, as the session files hold times.
double secondsSince1970();

}  // namespace zr::host
