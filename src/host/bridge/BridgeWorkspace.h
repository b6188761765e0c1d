#pragma once
// What the bridge asks of the application's workspace, and of its edit sessions. The workspace
// lives on the main thread and the bridge calls it only there; while none is attached the
// bridge answers "starting" where it needs one.
#include <optional>
#include <string>
#include <vector>

#include "host/bridge/BridgePathPolicy.h"
#include "settings/DavurodPreset.h"
#include "settings/DavurodSettings.h"

namespace zr::host::bridge {

class BridgeWorkspace {
public:
    virtual ~BridgeWorkspace() = default;

    // The user's presets in their shown order, and the workspace's built-in ones.
    virtual std::vector<settings::DavurodPreset> userPresets() const = 0;
    virtual std::vector<settings::DavurodPreset> builtInPresets() const = 0;
    // The preset chosen for new photographs.
    virtual std::string newPhotoPresetID() const = 0;
    // Settings whose master and mix hold the user's current taste.
    virtual settings::DavurodSettings tasteSource() const = 0;
    // A burst of bridge renders begins and ends: the workspace steps aside as for a batch.
    virtual void beginBatchWork() = 0;
    virtual void endBatchWork() = 0;
};

// Interactive jobs: the photograph is handed to the editor as an edit session.
class BridgeEditSessions {
public:
    struct Outcome {
        std::string status;  // "editing", "done", "cancelled" or "failed"
        std::optional<std::string> message;
    };

    virtual ~BridgeEditSessions() = default;
    // Hands the photograph to the editor; throws when the session cannot be started (the
    // job fails with the error's message).
    virtual void begin(const std::string& jobID, const ResolvedPaths& paths,
                       const std::optional<std::string>& presetID) = 0;
    // Where the job's session stands now; nothing while it has not changed.
    virtual std::optional<Outcome> refresh(const std::string& jobID) = 0;
    // The job has finished and its outcome is in the table: whatever its session kept on disk goes.
    virtual void forget(const std::string& /*jobID*/) {}
};

}  // namespace zr::host::bridge
