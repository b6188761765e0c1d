// Presets from the workspace's side: the preset bar's state, applying, saving, overwriting,
// renaming, duplicating, deleting and exporting presets, and the names the sheets propose.
#include <QPointer>
#include <QtGlobal>

#include <chrono>
#include <mutex>

#include "desktop/LocalizedText.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/TextCompare.h"
#include "settings/look/NameSanitizer.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

namespace {

// Carries out the preset commands and works out what the preset bar shows. Changes go to the
// preset store first; the model's list is then reloaded from it, and only after that do the
// editor, the base and the choice for new photos follow. Storage failures that are caught here
// become a warning notice and leave those references as they were. What the bar shows is derived
// on demand from the editor's preset id, or from the remembered base once the editor names none.
constexpr const char* presetExtension = "zrpreset";

std::string presetText(const char* key, const std::string& name) {
    return desktop::localizedText(key, {QString::fromStdString(name)}).toStdString();
}

// The form in which names are compared, never shown or stored: both the typed and the existing
// name pass through it, so differences that sanitizing or folding removes do not make two names
// distinct.
std::string presetNameKey(std::string_view name) { return platform::foldForComparison(looks::sanitizeName(name)); }

bool isAutomatic(const std::string& presetID) { return presetID == settings::automaticPresetID; }

}  // namespace

void WorkspaceModel::setPresetSheet(std::optional<PresetSheet> sheet) {
    presetSheet_ = std::move(sheet);
    emit presetSheetChanged();
}

// Replaces the model's list with what the store holds now. The lock must not be held by the
// caller, as it is taken here, and it is let go before setUserPresets.
void WorkspaceModel::reloadUserPresets() {
    std::vector<settings::DavurodPreset> presets;
    {
        std::lock_guard guard(services_.presets->lock());
        presets = services_.presets->loadAll();
    }
    setUserPresets(std::move(presets));
}

void WorkspaceModel::postPresetFailure(const char* text) {
    postNotice(desktop::localizedText(text).toStdString(), Notice::Tone::warning);
}

// An id in the editor means its settings are that preset's as they stand, so `modified` stays
// false. Without one, the base tells which preset the edits started from. With neither, the
// default state is returned.
PresetState WorkspaceModel::presetState() const {
    std::string presetID;
    bool modified = false;
    if (editor_.presetID()) {
        presetID = *editor_.presetID();
    } else if (presetBase_) {
        presetID = presetBase_->id;
        // Marks belonging to the photograph are left out of the comparison, so they alone do not
        // make the preset look modified.
        modified = settings::withoutPhotoMarks(editor_.settings()) != presetBase_->settings;
    } else {
        return {};
    }

    if (isAutomatic(presetID)) {
        PresetState state{PresetState::Kind::automatic, std::nullopt, modified, std::nullopt};
        // The photograph the settings were synced from is told only while they are untouched; once
        // modified, the state no longer names it.
        if (!modified && selectedID_) {
            const auto origin = syncOrigins_.find(*selectedID_);
            if (origin != syncOrigins_.end()) state.syncedFrom = origin->second;
        }
        return state;
    }
    auto preset = findPreset(presetID);
    // The id may outlive its preset, for example in a base whose preset cannot be found any more;
    // the state then falls back to the default one.
    if (!preset) return {};
    const auto kind = preset->isBuiltIn ? PresetState::Kind::builtIn : PresetState::Kind::user;
    return {kind, std::move(preset), modified, std::nullopt};
}

// The automatic preset has no stored settings to apply: it runs the auto settings hook, and does
// nothing if none is set. For others the preset is applied on top of the current settings, and the
// editor receives the result together with the id, which presetState then reports as unmodified.
void WorkspaceModel::applyPreset(const std::string& presetID) {
    if (isAutomatic(presetID)) {
        if (seams_.runAutoSettings) seams_.runAutoSettings();
        return;
    }
    const auto preset = findPreset(presetID);
    if (!preset) return;
    editor_.apply(preset->apply(editor_.settings()), preset->id);
}

// An id that finds no preset means the automatic one. Choosing what is already chosen posts no
// notice.
void WorkspaceModel::setNewPhotoPreset(const std::string& presetID) {
    const std::string chosen = findPreset(presetID) ? presetID : std::string(settings::automaticPresetID);
    if (chosen == newPhotoPresetID_) return;
    setNewPhotoPresetID(chosen);
    // The name is asked for after the new id is set, so the notice names the new choice.
    // QT_TRANSLATE_NOOP only marks the literal for the translation tools; presetText does the
    // lookup.
    postNotice(
        presetText(QT_TRANSLATE_NOOP("zr::desktop", "Новые фото будут открываться с «%@»"), newPhotoPresetName()),
        Notice::Tone::success);
}

std::string WorkspaceModel::suggestedPresetName() const {
    const PresetState state = presetState();
    std::string proposal;
    switch (state.kind) {
        case PresetState::Kind::automatic:
            proposal = desktop::localizedText("Мой стиль").toStdString();
            break;
        case PresetState::Kind::builtIn:
            // presetState reports builtIn only with the preset it found, so the dereference holds.
            proposal = presetText(QT_TRANSLATE_NOOP("zr::desktop", "%@ — моя версия"), shownPresetName(*state.preset));
            break;
        case PresetState::Kind::user:
            proposal = state.preset ? state.preset->name : desktop::localizedText("Мои настройки").toStdString();
            break;
        case PresetState::Kind::custom:
            proposal = desktop::localizedText("Мои настройки").toStdString();
            break;
    }
    return settings::PresetStore::uniqueName(proposal, userPresets_);
}

// Returns a copy of the first user preset with an equal name key; built-in presets marked as such
// elsewhere are not searched here, only userPresets_. `ignoringID` lets a preset being renamed
// keep its own name, or change only its case, without conflicting with itself.
std::optional<settings::DavurodPreset> WorkspaceModel::conflictingPreset(
    std::string_view name, const std::optional<std::string>& ignoringID) const {
    const std::string key = presetNameKey(name);
    for (const auto& preset : userPresets_) {
        if (ignoringID && preset.id == *ignoringID) continue;
        if (presetNameKey(preset.name) == key) return preset;
    }
    return std::nullopt;
}

// Saves the editor's current settings as a new preset under a fresh id. A name with nothing left
// after sanitizing returns nothing and posts no notice; a caught write failure returns nothing
// after a warning.
std::optional<settings::DavurodPreset> WorkspaceModel::savePreset(std::string_view name, bool forNewPhotos) {
    const std::string cleaned = looks::sanitizeName(name);
    if (cleaned.empty()) return std::nullopt;
    settings::DavurodPreset preset;
    preset.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    preset.name = cleaned;
    // Marks that belong to this photograph must not travel to others through the preset.
    preset.settings = settings::withoutPhotoMarks(editor_.settings());
    try {
        // The guard ends with the try block, before reloadUserPresets takes the same lock.
        std::lock_guard guard(services_.presets->lock());
        preset.createdAt = std::chrono::system_clock::now();
        services_.presets->save(preset);
    } catch (const std::filesystem::filesystem_error&) {
        postPresetFailure(QT_TRANSLATE_NOOP("zr::desktop", "Не удалось сохранить пресет"));
        return std::nullopt;
    } catch (const platform::JsonWriteError&) {
        postPresetFailure(QT_TRANSLATE_NOOP("zr::desktop", "Не удалось сохранить пресет"));
        return std::nullopt;
    }
    // Reloaded before the editor and the choice for new photos take the new id, so that the list
    // already holds the preset they name.
    reloadUserPresets();
    if (editor_.presetID() != preset.id) editor_.setPresetID(preset.id);
    if (forNewPhotos) setNewPhotoPresetID(preset.id);
    postNotice(
        presetText(forNewPhotos ? QT_TRANSLATE_NOOP("zr::desktop", "Пресет «%@» сохранён — новые фото откроются с ним")
                                : QT_TRANSLATE_NOOP("zr::desktop", "Пресет «%@» сохранён"),
                   cleaned),
        Notice::Tone::success);
    return preset;
}

// Overwrites at once when the bar already shows this preset, modified or not, since the edits
// began from it. For another preset, or when the state carries none, the user is asked first.
void WorkspaceModel::requestUpdatePreset(const settings::DavurodPreset& preset) {
    if (preset.isBuiltIn) return;
    const PresetState state = presetState();
    if (state.preset && state.preset->id == preset.id) {
        updatePreset(preset);
        return;
    }
    setConfirmation(Confirmation::overwritePreset(preset));
}

void WorkspaceModel::updatePreset(const settings::DavurodPreset& preset) {
    if (preset.isBuiltIn) return;
    settings::DavurodPreset updated;
    try {
        updated = services_.presets->updateSettings(preset.id, editor_.settings());
    } catch (const settings::PresetStoreError&) {
        // The list is reloaded on failure as well, so it shows what the store really holds, such
        // as a preset that has meanwhile gone.
        reloadUserPresets();
        postPresetFailure(QT_TRANSLATE_NOOP("zr::desktop", "Не удалось обновить пресет"));
        return;
    } catch (const std::filesystem::filesystem_error&) {
        reloadUserPresets();
        postPresetFailure(QT_TRANSLATE_NOOP("zr::desktop", "Не удалось обновить пресет"));
        return;
    } catch (const platform::JsonWriteError&) {
        reloadUserPresets();
        postPresetFailure(QT_TRANSLATE_NOOP("zr::desktop", "Не удалось обновить пресет"));
        return;
    }
    reloadUserPresets();
    if (editor_.presetID() != updated.id) editor_.setPresetID(updated.id);
    // Needed even when the id was set already: the preset keeps its id while its settings change,
    // and presetState compares later edits with the settings held in the base.
    notePresetBase(updated.id);
    postNotice(presetText(QT_TRANSLATE_NOOP("zr::desktop", "Пресет «%@» обновлён"), updated.name),
               Notice::Tone::success);
}

void WorkspaceModel::replacePreset(const settings::DavurodPreset& preset, bool forNewPhotos) {
    updatePreset(preset);
    // updatePreset returns no result, so the lookup after its reload decides: a preset that is no
    // longer there does not become the one for new photos.
    if (forNewPhotos && findPreset(preset.id)) setNewPhotoPresetID(preset.id);
}

// The list is reloaded whether or not renaming worked. Success is told only through the return
// value; failure also posts a warning.
bool WorkspaceModel::renamePreset(const settings::DavurodPreset& preset, std::string_view name) {
    bool renamed = true;
    try {
        services_.presets->rename(preset.id, name);
    } catch (const settings::PresetStoreError&) {
        renamed = false;
    } catch (const std::filesystem::filesystem_error&) {
        renamed = false;
    } catch (const platform::JsonWriteError&) {
        renamed = false;
    }
    reloadUserPresets();
    if (!renamed) postPresetFailure(QT_TRANSLATE_NOOP("zr::desktop", "Не удалось переименовать пресет"));
    return renamed;
}

// Copies the preset's own settings and note, not the editor's current ones, and leaves the editor
// on the preset it had.
void WorkspaceModel::duplicatePreset(const settings::DavurodPreset& preset) {
    const std::string proposal = presetText(preset.isBuiltIn ? QT_TRANSLATE_NOOP("zr::desktop", "%@ — моя версия")
                                                             : QT_TRANSLATE_NOOP("zr::desktop", "%@ копия"),
                                            shownPresetName(preset));
    const std::string name = settings::PresetStore::uniqueName(proposal, userPresets_);
    settings::DavurodPreset copy;
    try {
        copy = services_.presets->create(preset.settings, name, preset.note);
    } catch (const settings::PresetStoreError&) {
        postPresetFailure(QT_TRANSLATE_NOOP("zr::desktop", "Не удалось создать копию пресета"));
        return;
    } catch (const std::filesystem::filesystem_error&) {
        postPresetFailure(QT_TRANSLATE_NOOP("zr::desktop", "Не удалось создать копию пресета"));
        return;
    } catch (const platform::JsonWriteError&) {
        postPresetFailure(QT_TRANSLATE_NOOP("zr::desktop", "Не удалось создать копию пресета"));
        return;
    }
    reloadUserPresets();
    postNotice(presetText(QT_TRANSLATE_NOOP("zr::desktop", "Создан пресет «%@»"), copy.name), Notice::Tone::success);
}

void WorkspaceModel::requestDeletePreset(const settings::DavurodPreset& preset) {
    if (preset.isBuiltIn) return;
    setConfirmation(Confirmation::deletePreset(preset));
}

void WorkspaceModel::deletePreset(const settings::DavurodPreset& preset) {
    if (preset.isBuiltIn) return;
    try {
        services_.presets->remove(preset);
    } catch (const std::filesystem::filesystem_error&) {
        // The preset is still there: everything that names it keeps naming it.
        reloadUserPresets();
        postPresetFailure(QT_TRANSLATE_NOOP("zr::desktop", "Не удалось удалить пресет"));
        return;
    }
    reloadUserPresets();
    // From here on everything that names the id lets go of it: the editor, the current base, the
    // bases kept for photographs, the choice for new photos and the batch. The picture's settings
    // are not touched; with editor id and base cleared, presetState has nothing to name. A new
    // holder of preset ids needs its own step here.
    if (editor_.presetID() == preset.id) editor_.setPresetID(std::nullopt);
    if (presetBase_ && presetBase_->id == preset.id) setPresetBase(std::nullopt);
    std::erase_if(photoBases_, [&](const auto& entry) { return entry.second.id == preset.id; });
    if (newPhotoPresetID_ == preset.id) setNewPhotoPresetID(std::string(settings::automaticPresetID));
    batch_.forgetSourcePreset(preset.id);
    postNotice(presetText(QT_TRANSLATE_NOOP("zr::desktop", "Пресет «%@» удалён"), preset.name), Notice::Tone::info);
}

void WorkspaceModel::exportPreset(const settings::DavurodPreset& preset) {
    if (!services_.dialogs) return;
    desktop::SaveFileRequest request;
    request.title = desktop::localizedText("Экспорт пресета");
    request.suggestedName = QString::fromStdString(preset.exportFileName());
    request.extensions = {QString::fromLatin1(presetExtension)};
    request.prompt = desktop::localizedText("Экспортировать");
    services_.dialogs->chooseSaveLocation(
        request, [self = QPointer<WorkspaceModel>(this), preset](std::optional<std::filesystem::path> file) {
            if (!self || !file || file->empty()) return;
            try {
                // The bytes are complete before the file is written, so a preset that cannot be
                // encoded leaves the chosen file as it was.
                const std::string bytes = preset.makeExchangeData();
                platform::writeFileAtomically(*file, [&](platform::FileSink& sink) { sink.write(bytes); });
            } catch (const platform::JsonWriteError&) {
                self->postPresetFailure(QT_TRANSLATE_NOOP("zr::desktop", "Не удалось экспортировать пресет"));
                return;
            } catch (const std::filesystem::filesystem_error&) {
                self->postPresetFailure(QT_TRANSLATE_NOOP("zr::desktop", "Не удалось экспортировать пресет"));
                return;
            }
            self->postNotice(
                presetText(QT_TRANSLATE_NOOP("zr::desktop", "Пресет сохранён в файл «%@»"), file->filename().string()),
                Notice::Tone::success);
        });
}

void WorkspaceModel::revealPresetsFolder() {
    const std::filesystem::path& folder = services_.presets->directory();
    // The folder may not exist yet. The error_code overload does not throw on failure, and the
    // folder is handed to the file manager either way.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    if (services_.fileManager) services_.fileManager->reveal({folder});
}

}  // namespace zr::workspace
