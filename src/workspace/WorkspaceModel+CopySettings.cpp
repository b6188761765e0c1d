// Passing the selected photograph's settings on to the other photographs of the list: apply to
// all, and sync of chosen parts. The list is edited as a copy and assigned back once, so its
// observers run once per operation whatever the number of photographs.
#include "desktop/LocalizedText.h"
#include "engine/export/AppOutput.h"
#include "session/StandardizedPath.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

namespace {

// Taken from the table of tool names, so a new tool counts at once. syncSettings compares it with
// the size of a set, which holds no duplicates.
constexpr std::size_t toolCount = settings::RawValues<settings::DavurodTool>::names.size();

// Edits of its own: neither untouched nor received from an earlier copy.
bool isUntouchedForSync(const PhotoItem& photo, const std::set<QUuid>& synced) {
    // Receiving a copy sets isEdited too, so the flag alone cannot tell a received copy from work
    // done by hand. The synced set can: editorDidEdit takes a photograph out of it when anything
    // but its marks changes.
    return !photo.isEdited || synced.contains(photo.id);
}

// Wider than the sync test: an edited photograph whose settings already equal the source, marks
// aside, also counts as untouched, since overwriting it loses nothing. The source must come
// without its marks, or the comparison would fail on them.
bool isUntouchedForApplyToAll(const PhotoItem& photo, const std::set<QUuid>& synced,
                              const settings::DavurodSettings& sourceWithoutMarks) {
    if (isUntouchedForSync(photo, synced)) return true;
    return photo.settings && settings::withoutPhotoMarks(*photo.settings) == sourceWithoutMarks;
}

// The source's settings with the photograph's own heal spots and face overrides.
settings::DavurodSettings withOwnMarks(const settings::DavurodSettings& source,
                                       const std::optional<settings::DavurodSettings>& own) {
    settings::DavurodSettings result = source;
    // A photograph with no settings yet gets empty lists, not the source's: the caller passes the
    // source with its marks still in it, and they must not reach another picture.
    result.heal.spots = own ? own->heal.spots : std::vector<settings::HealSpot>{};
    result.faces = own ? own->faces : std::vector<settings::FaceOverride>{};
    return result;
}

}  // namespace

bool WorkspaceModel::isOwnOutput(const std::filesystem::path& file) const {
    // Known for every photograph listed through the probe; read here only for the rest.
    if (const auto known = ownOutputs_.find(session::standardizedPath(file)); known != ownOutputs_.end())
        return known->second;
    // This reads the file on each call, because the answer is not stored in ownOutputs_.
    return engine::isAppOutputFile(file);
}

// Only counts and asks; confirm() later calls applyToAll. With three other photographs, one never
// edited, one synced and one edited by hand to different values, the question is given 1 edited
// and 2 untouched.
void WorkspaceModel::requestApplyToAll() {
    if (!canApplyToOthers()) return;
    const settings::DavurodSettings source = settings::withoutPhotoMarks(editor_.settings());
    int edited = 0;
    int untouched = 0;
    for (const PhotoItem& photo : photos_) {
        if (photo.id == selectedID_) continue;
        ++(isUntouchedForApplyToAll(photo, syncedPhotos_, source) ? untouched : edited);
    }
    setConfirmation(Confirmation::applyToAll(edited, untouched));
}

// Gives the other photographs the editor's whole settings while each keeps its own marks. With
// onlyUntouched, those with differing edits of their own are skipped.
void WorkspaceModel::applyToAll(bool onlyUntouched) {
    if (!canApplyToOthers()) return;
    const settings::DavurodSettings& source = editor_.settings();
    const settings::DavurodSettings sourceWithoutMarks = settings::withoutPhotoMarks(source);
    const std::optional<std::string> sourcePresetID = editor_.presetID();
    const auto selected = selectedPhoto();
    const std::optional<std::string> sourceName =
        selected ? std::optional(selected->url.filename().string()) : std::nullopt;
    const std::optional<PresetBase> base = presetBase_;
    long long received = 0;

    // Taken, edited and assigned back whole: nothing reads the list in between.
    std::vector<PhotoItem> photos = std::move(photos_);
    for (PhotoItem& photo : photos) {
        // The source photograph stores the editor's settings with marks included. It is neither
        // counted as received nor recorded as synced.
        if (photo.id == selectedID_) {
            photo.settings = source;
            photo.presetID = sourcePresetID;
            photo.isEdited = true;
            photo.isSaved = false;
            continue;
        }
        if (onlyUntouched && !isUntouchedForApplyToAll(photo, syncedPhotos_, sourceWithoutMarks)) continue;
        settings::DavurodSettings next = withOwnMarks(source, photo.settings);
        // An undo step is kept only where the values really change. It takes the old settings by
        // move together with the old preset ID, so it has to come before both are overwritten
        // below.
        if (photo.settings && *photo.settings != next)
            editor_.pushUndoForPhoto(std::move(*photo.settings), photo.presetID, photo.id);
        photo.settings = std::move(next);
        photo.presetID = sourcePresetID;
        photo.isEdited = true;
        photo.isSaved = false;
        ++received;
        // The base goes along with the settings. When the source has none, the entry is erased so
        // that a base from earlier settings does not stay behind.
        if (base)
            photoBases_[photo.id] = *base;
        else
            photoBases_.erase(photo.id);
        syncedPhotos_.insert(photo.id);
        if (sourceName)
            syncOrigins_[photo.id] = *sourceName;
        else
            syncOrigins_.erase(photo.id);
    }
    // Until this call photos_ is moved from, so leaving the function between the move and here
    // would lose the list.
    setPhotos(std::move(photos));

    const std::string text =
        onlyUntouched
            ? desktop::localizedText("Настройки применены к фото без своих правок: %lld", {received}).toStdString()
            : desktop::localizedText("Настройки применены ко всем фото").toStdString();
    postNotice(text, Notice::Tone::success);
}

void WorkspaceModel::syncSettings(const std::set<settings::DavurodTool>& tools, bool taste, bool powder, bool look,
                                  SyncScope scope) {
    if (!canApplyToOthers()) return;
    const auto selected = selectedPhoto();
    if (!selected) return;
    if (tools.empty() && !taste && !powder && !look) return;

    settings::SettingsAdoption adoption;
    adoption.tools = tools;
    adoption.taste = taste;
    adoption.powder = powder;
    adoption.look = look;
    adoption.source = settings::withoutPhotoMarks(editor_.settings());
    // A sync is full when taste, powder and every tool are chosen; the look may be left out only
    // if the source has none. Only a full sync carries the preset ID. After a partial one the
    // values are a mixture, so the ID is cleared.
    const bool fullSync = taste && powder && tools.size() == toolCount && (look || adoption.source.look.id.empty());
    const std::optional<std::string> carriedPresetID = fullSync ? editor_.presetID() : std::nullopt;
    const std::string sourceName = selected->url.filename().string();
    const auto presetForNewPhotos = newPhotoPreset();
    const auto newPhotoSettings =
        presetForNewPhotos ? std::optional(settings::withoutPhotoMarks(presetForNewPhotos->settings)) : std::nullopt;
    long long received = 0;

    // Taken, edited and assigned back whole: nothing reads the list in between.
    std::vector<PhotoItem> photos = std::move(photos_);
    for (PhotoItem& photo : photos) {
        if (photo.id == selectedID_) continue;
        if (scope == SyncScope::untouched && !isUntouchedForSync(photo, syncedPhotos_)) continue;
        // Read before the branches below overwrite presetID.
        const bool startsAutomatic = photo.presetID == settings::automaticPresetID;
        // Stored settings take the chosen parts and keep the rest. This is the only branch with
        // earlier values to put into undo.
        if (photo.settings) {
            settings::DavurodSettings next = adoption.apply(*photo.settings);
            if (*photo.settings != next) editor_.pushUndoForPhoto(std::move(*photo.settings), photo.presetID, photo.id);
            photo.settings = std::move(next);
            photo.presetID = carriedPresetID;
        } else if (!startsAutomatic && newPhotoSettings) {
            // With no settings stored, the preset for new photographs serves as the base and the
            // chosen parts are laid over it.
            photo.settings = adoption.apply(*newPhotoSettings);
            photo.presetID = carriedPresetID;
        } else if (fullSync && !isOwnOutput(photo.url)) {
            // A full sync needs no base to merge into, so the source is stored as it is and an
            // adoption still waiting is dropped. The app's own output files do not take this path;
            // theirs waits below.
            photo.settings = adoption.source;
            photo.presetID = carriedPresetID;
            pendingAdoptions_.erase(photo.id);
        } else {
            // Its automatic settings are made when it is opened; the adoption waits for them.
            pendingAdoptions_[photo.id] = adoption;
            // This ID also makes a later sync see the photograph as automatic, so it passes over
            // the preset for new photographs again.
            photo.presetID = std::string(settings::automaticPresetID);
        }
        photo.isEdited = true;
        photo.isSaved = false;
        // Unlike applyToAll, a sync drops the preset base whichever parts were chosen.
        photoBases_.erase(photo.id);
        syncedPhotos_.insert(photo.id);
        syncOrigins_[photo.id] = sourceName;
        // Counts photographs whose values came out equal and those whose adoption is still
        // waiting, not only the changed ones.
        ++received;
    }
    setPhotos(std::move(photos));
    postNotice(desktop::localizedText("Настройки синхронизированы: фото %lld", {received}).toStdString(),
               Notice::Tone::success);
}

}  // namespace zr::workspace
