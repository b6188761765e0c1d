#pragma once
// What the bridge sees of the workspace until the workspace model takes over: the presets of
// the runtime's store, the preset for new photographs and the taste from the user defaults,
// and bursts of bridge renders held in the runtime's memory gate. Main thread only.
#include "host/bridge/BridgeWorkspace.h"

namespace zr::settings {
class PresetStore;
}
namespace zr::platform {
class UserDefaults;
}
namespace zr::work {
class BatchMemoryGate;
}

namespace zr::app {

class PresetStoreWorkspace final : public host::bridge::BridgeWorkspace {
public:
    PresetStoreWorkspace(settings::PresetStore& presets, platform::UserDefaults& defaults, work::BatchMemoryGate& gate)
        : presets_(presets), defaults_(defaults), gate_(gate) {}

    std::vector<settings::DavurodPreset> userPresets() const override;
    std::vector<settings::DavurodPreset> builtInPresets() const override;
    std::string newPhotoPresetID() const override;
    settings::DavurodSettings tasteSource() const override;
    void beginBatchWork() override;
    void endBatchWork() override;

private:
    settings::PresetStore& presets_;
    platform::UserDefaults& defaults_;
    work::BatchMemoryGate& gate_;
};

}  // namespace zr::app
