/*
 * Answers the bridge's questions about presets, new-photo preset and taste straight from the store
 * and the user defaults it was given, keeping no copy, so each call reads them afresh.
 */
#include "app/PresetStoreWorkspace.h"

#include "platform/UserDefaults.h"
#include "platform/work/BatchMemoryGate.h"
#include "settings/PresetStore.h"
#include "settings/StickyTaste.h"

namespace zr::app {

std::vector<settings::DavurodPreset> PresetStoreWorkspace::userPresets() const { return presets_.loadAll(); }

std::vector<settings::DavurodPreset> PresetStoreWorkspace::builtInPresets() const {
    return settings::DavurodPreset::makeBuiltIns();
}

std::string PresetStoreWorkspace::newPhotoPresetID() const { return presets_.newPhotoPresetID(defaults_); }

settings::DavurodSettings PresetStoreWorkspace::tasteSource() const { return settings::StickyTaste::load(defaults_); }

// Enters the memory gate; the matching leave is in endBatchWork, so callers have to pair the two
// calls.
void PresetStoreWorkspace::beginBatchWork() { gate_.enter(); }

void PresetStoreWorkspace::endBatchWork() { gate_.leave(); }

}  // namespace zr::app
