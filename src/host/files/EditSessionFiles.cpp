/*
 * Writes and reads the JSON files of an edit session and clears out old sessions. The path of a
 * single session comes from sessionDirectory, which gives none for a refused id; writeRequest and
 * writeWaiter turn that into a SessionFileError, while the readers and writeResult just give up.
 * Nothing is held in memory between calls, so the files on disk are the only state. writeRequest
 * creates the folder and has to come first: writeResult does nothing when the folder is absent.
 */
#include "host/files/EditSessionFiles.h"

#include <sys/stat.h>

#include <chrono>
#include <system_error>

#include "host/files/SessionFileError.h"
#include "host/files/SessionIdentifier.h"
#include "platform/Files.h"
#include "platform/AppFolder.h"

namespace zr::host {
namespace {

namespace fs = std::filesystem;
using platform::ordered_json;

// Session files are a few hundred bytes; anything far larger is not one of ours.
constexpr std::size_t maxSessionFileBytes = 1 << 20;

// A failed read and a failed parse both come back as none, so callers cannot tell a file that is
// not there yet from a damaged one.
std::optional<ordered_json> readJsonFile(const fs::path& file) {
    platform::FileRead read = platform::readFile(file, maxSessionFileBytes);
    if (read.status != platform::ReadStatus::ok) return std::nullopt;
    try {
        return platform::parseJson(read.bytes);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// JSON text of a value; paths come from the command line as bytes and need not be UTF-8.
std::string encode(const ordered_json& value, const char* what) {
    try {
        return platform::writeJson(value);
    } catch (const nlohmann::json::exception&) {
        throw SessionFileError(std::string("cannot encode the edit session ") + what +
                               ": a text in it is not valid UTF-8");
    } catch (const platform::JsonWriteError&) {
        throw SessionFileError(std::string("cannot encode the edit session ") + what +
                               ": a number in it is not finite");
    }
}

void writeFile(const fs::path& file, const std::string& bytes) {
    try {
        platform::writeFixedFileAtomically(file, bytes);
    } catch (const fs::filesystem_error& error) {
        throw SessionFileError::fromFilesystem("cannot write", error);
    }
}

// For the writers that report failure: the none of sessionDirectory becomes an exception that
// quotes the id.
fs::path requireSessionDirectory(std::string_view id) {
    auto folder = EditSessionFiles::sessionDirectory(id);
    if (!folder) throw SessionFileError("invalid edit session id \"" + std::string(id) + "\"");
    return *folder;
}

}  // namespace

// Wall-clock time, so that it can be compared with the file modification times in
// removeStaleSessions; it jumps when the system clock is set.
double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

fs::path EditSessionFiles::sessionsDirectory() { return platform::appSupportDirectory() / "Sessions"; }

std::optional<fs::path> EditSessionFiles::sessionDirectory(std::string_view id) {
    if (!isValidSessionID(id)) return std::nullopt;
    // An accepted id holds no slash and no dot, so the result is a direct child of the Sessions
    // folder.
    return sessionsDirectory() / fs::path(std::string(id));
}

void EditSessionFiles::writeRequest(const EditSessionRequest& request) {
    fs::path folder = requireSessionDirectory(request.id);
    // Encoded before the folder is made, so a request that cannot become JSON throws without
    // leaving an empty session folder behind.
    std::string bytes = encode(request.toJson(), "request");
    try {
        // A folder that already exists is no error here, so a second request under the same id
        // replaces request.json and leaves the other files of the session as they were.
        fs::create_directories(folder);
    } catch (const fs::filesystem_error& error) {
        throw SessionFileError::fromFilesystem("cannot create the session folder", error);
    }
    writeFile(folder / requestFileName, bytes);
}

std::optional<EditSessionRequest> EditSessionFiles::readRequest(std::string_view id) {
    auto folder = sessionDirectory(id);
    if (!folder) return std::nullopt;
    auto value = readJsonFile(*folder / requestFileName);
    if (!value) return std::nullopt;
    // fromJson checks only that keys are present and of the right type; the tests after it judge
    // the values.
    auto request = EditSessionRequest::fromJson(*value);
    // Results go to the folder the request names, so it must be the one it was read from.
    if (!request || request->id != id) return std::nullopt;
    // A relative path would resolve against whatever folder the application runs in.
    if (!fs::path(request->input).is_absolute() || !fs::path(request->output).is_absolute()) return std::nullopt;
    return request;
}

void EditSessionFiles::writeWaiter(std::string_view id, const EditSessionWaiter& waiter) {
    fs::path folder = requireSessionDirectory(id);
    writeFile(folder / waiterFileName, encode(waiter.toJson(), "waiter"));
}

std::optional<EditSessionWaiter> EditSessionFiles::readWaiter(std::string_view id) {
    auto folder = sessionDirectory(id);
    if (!folder) return std::nullopt;
    auto value = readJsonFile(*folder / waiterFileName);
    if (!value) return std::nullopt;
    return EditSessionWaiter::fromJson(*value);
}

void EditSessionFiles::writeResult(std::string_view id, const std::string& status,
                                   const std::optional<std::string>& message) {
    writeResult(id, status, message, secondsSince1970());
}

void EditSessionFiles::writeResult(std::string_view id, const std::string& status,
                                   const std::optional<std::string>& message, double finishedAt) {
    auto folder = sessionDirectory(id);
    if (!folder) return;
    std::error_code error;
    // With an error code is_directory returns false instead of throwing, so a missing or
    // unreadable folder ends the call here, and a session already cleared away is not brought
    // back.
    if (!fs::is_directory(*folder, error)) return;
    ordered_json value = ordered_json::object();
    value["status"] = status;
    // Without a message the key is left out, and readResult then gives a result whose message is
    // none.
    if (message) value["message"] = *message;
    value["finishedAt"] = finishedAt;
    // The handlers drop a failed write, text that is not UTF-8 and a number that is not finite;
    // the caller is not told that no result was stored.
    try {
        platform::writeFixedFileAtomically(*folder / resultFileName, platform::writeJson(value));
    } catch (const fs::filesystem_error&) {
    } catch (const nlohmann::json::exception&) {
    } catch (const platform::JsonWriteError&) {
    }
}

std::optional<SessionResult> EditSessionFiles::readResult(std::string_view id) {
    auto folder = sessionDirectory(id);
    if (!folder) return std::nullopt;
    auto value = readJsonFile(*folder / resultFileName);
    if (!value || !value->is_object()) return std::nullopt;
    // Only a text status is required; finishedAt is not read back, so a file without it still
    // counts as a result.
    auto status = value->find("status");
    if (status == value->end() || !status->is_string()) return std::nullopt;
    SessionResult result{status->get<std::string>(), std::nullopt};
    if (auto message = value->find("message"); message != value->end() && message->is_string()) {
        result.message = message->get<std::string>();
    }
    return result;
}

void EditSessionFiles::removeStaleSessions() { removeStaleSessions(secondsSince1970()); }

void EditSessionFiles::removeStaleSessions(double now) {
    std::error_code error;
    fs::directory_iterator entries(sessionsDirectory(), error);
    // A Sessions folder that does not exist yet also ends here, with nothing to remove.
    if (error) return;
    // With now = 1000000 the cut-off is 740800: an entry modified at 740799.5 goes, one at exactly
    // 740800 stays.
    const double cutOff = now - staleAge;
    // A failure to advance is reported through error and ends the loop; entries removed before it
    // stay removed.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::directory_entry& entry = *entries;
        // stat follows symbolic links, so a link is judged by its target's date and a dangling one
        // counts as old; remove_all then deletes the link, not the target.
        struct stat info {};
        // A date that cannot be read counts as the most distant past.
        bool old = ::stat(entry.path().c_str(), &info) != 0 ||
                   static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) * 1e-9 < cutOff;
        // Kept apart from error, which the loop tests, so that one entry that cannot be removed
        // does not stop the others from being cleared.
        std::error_code ignored;
        if (old) fs::remove_all(entry.path(), ignored);
    }
}

}  // namespace zr::host
