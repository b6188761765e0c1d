/*
 * Runs a bridge job as an edit session under the same id. begin() writes the request file and
 * hands the id to the centre, refresh() is the poll for the outcome, and forget() cleans up
 * afterwards. No job state is kept here: everything is read from the session files and the
 * centre's active sessions.
 */
#include "host/BridgeSessionJobs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace zr::host {

void BridgeSessionJobs::begin(const std::string& jobID, const bridge::ResolvedPaths& paths,
                              const std::optional<std::string>& presetID) {
    EditSessionRequest request;
    request.id = jobID;
    request.input = paths.input.string();
    request.output = paths.output.string();
    request.host = hostName;
    request.returnBundleID = hostBundleID;
    request.preset = presetID;
    request.createdAt = wallTime_();
    // The file must be written first, because accept() gets only the id and reads the request back
    // from it. If writing throws, the centre never hears of the job.
    EditSessionFiles::writeRequest(request);
    center_.accept(jobID);
}

std::optional<bridge::BridgeEditSessions::Outcome> BridgeSessionJobs::refresh(const std::string& jobID) {
    // A written result decides before the active sessions are looked at; any status other than
    // "saved" or "cancelled" counts as failed.
    if (const auto result = EditSessionFiles::readResult(jobID)) {
        if (result->status == "saved") return Outcome{"done", result->message};
        if (result->status == "cancelled") return Outcome{"cancelled", result->message};
        return Outcome{"failed", result->message};
    }
    const auto& active = center_.active();
    const bool open =
        std::any_of(active.begin(), active.end(), [&](const auto& entry) { return entry.second.id == jobID; });
    // No outcome yet: the editor still has the photograph. Neither a result nor an open session
    // means the job can no longer finish, so it fails below.
    if (open) return std::nullopt;
    return Outcome{"failed", std::string("session closed")};
}

void BridgeSessionJobs::forget(const std::string& jobID) {
    // A session still open in the editor keeps its folder: its end is written there.
    const auto& active = center_.active();
    if (std::any_of(active.begin(), active.end(), [&](const auto& entry) { return entry.second.id == jobID; })) return;
    if (const auto folder = EditSessionFiles::sessionDirectory(jobID)) {
        // The error_code overload reports a failed removal without throwing, and the folder is
        // then simply left behind.
        std::error_code ignored;
        std::filesystem::remove_all(*folder, ignored);
    }
}

}  // namespace zr::host
