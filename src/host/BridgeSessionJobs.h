#pragma once
// The bridge's interactive jobs as edit sessions: the job's id is the session's id, its request
// is written to the session files and accepted by the centre, and its outcome is read back from
// the session's result (or from the session having left the centre without one).
#include <functional>

#include "host/EditSessionCenter.h"
#include "host/bridge/BridgeWorkspace.h"

namespace zr::host {

class BridgeSessionJobs final : public bridge::BridgeEditSessions {
public:
    static constexpr const char* hostName = "Photoshop";
    static constexpr const char* hostBundleID = "com.adobe.Photoshop";

    // `wallTime`: seconds since 1970, the request's creation time.
    BridgeSessionJobs(EditSessionCenter& center, std::function<double()> wallTime)
        : center_(center), wallTime_(std::move(wallTime)) {}

    // Throws SessionFileError when the request cannot be written.
    void begin(const std::string& jobID, const bridge::ResolvedPaths& paths,
               const std::optional<std::string>& presetID) override;
    std::optional<Outcome> refresh(const std::string& jobID) override;
    // Removes the session's folder (its request and result), once the bridge has its outcome.
    void forget(const std::string& jobID) override;

private:
    EditSessionCenter& center_;
    std::function<double()> wallTime_;
};

}  // namespace zr::host
