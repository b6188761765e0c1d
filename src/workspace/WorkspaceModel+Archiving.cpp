// The archive that carries the photo list across a restart: written every few seconds while
// something changed, offered back at the next start.
#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "desktop/Lane.h"
#include "desktop/LocalizedText.h"
#include "engine/export/InPlaceSaving.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/SystemLog.h"
#include "session/StandardizedPath.h"
#include "settings/DavurodPreset.h"
#include "settings/SettingsDecodeError.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

namespace {

// An adoption that cannot be written (a non-finite number) is left out rather than losing the
// whole archive.
std::optional<settings::SettingsAdoption> writableAdoption(std::optional<settings::SettingsAdoption> adoption) {
    if (!adoption) return std::nullopt;
    // The encoding is a trial whose result is thrown away: it raises JsonWriteError on a value
    // JSON cannot hold, and the same adoption would raise it again when the whole archive is
    // encoded.
    try {
        (void)adoption->encode();
        return adoption;
    } catch (const platform::JsonWriteError&) {
        return std::nullopt;
    }
}

// Absent data and data that cannot be decoded both give none, so a damaged entry costs a
// photograph its settings but not its place in the list.
std::optional<settings::DavurodSettings> restoredSettings(const std::optional<std::string>& data) {
    if (!data) return std::nullopt;
    try {
        return settings::DavurodSettings::initFromPartialJSON(*data);
    } catch (const settings::SettingsDecodeError&) {
        return std::nullopt;
    }
}

// The preset a restored photograph started from; none when the entry names none, or names one
// whose settings can be told neither from the entry nor from the photograph's own.
std::optional<PresetBase> restoredBase(const WorkspaceArchive::Photo& entry,
                                       const std::optional<settings::DavurodSettings>& photoSettings) {
    if (!entry.presetBaseID) return std::nullopt;
    // Stored base settings that cannot be decoded give no base at all. Falling back to the
    // photograph's own settings would make one changed by hand look as if it still matched its
    // preset.
    if (entry.presetBaseSettingsData) {
        auto settings = restoredSettings(entry.presetBaseSettingsData);
        if (!settings) return std::nullopt;
        return PresetBase{*entry.presetBaseID, settings::withoutPhotoMarks(std::move(*settings))};
    }
    // An entry with a base name but no base settings is how archivedPhoto records that both were
    // equal once the photograph's marks were taken out. Taking them out again here gives the base
    // back.
    if (!photoSettings) return std::nullopt;
    return PresetBase{*entry.presetBaseID, settings::withoutPhotoMarks(*photoSettings)};
}

// The overload with an error code answers false instead of throwing, so a file that cannot be
// examined counts as missing and its entry is kept rather than dropped.
bool archivedFileExists(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::exists(file, error);
}

}  // namespace

std::filesystem::path WorkspaceModel::archiveFile() const { return services_.appFolder / WorkspaceArchive::fileName; }

void WorkspaceModel::startArchiveTimer() {
    archiveTimer_ = services_.clock->makeTimer();
    // The guarded pointer lets a tick that comes after the model is gone do nothing. While nothing
    // has changed, a tick costs one look at the flag.
    archiveTimer_->startRepeating(archiveInterval, [self = QPointer<WorkspaceModel>(this)] {
        if (self && self->archiveDirty_) self->writeArchive();
    });
}

WorkspaceArchive::Photo WorkspaceModel::archivedPhoto(const PhotoItem& photo) const {
    // The editor may hold settings not yet written back into the open photograph.
    const bool live = selectedID_ == photo.id && session_;
    // Settings and preset name must come from the same side, editor or list item. Mixed, they
    // could archive new settings under the preset of the old ones.
    const std::optional<settings::DavurodSettings> settings = live ? editor_.settings() : photo.settings;
    WorkspaceArchive::Photo archived;
    archived.path = photo.url.string();
    archived.origin = photo.origin;
    if (settings) archived.settingsData = WorkspaceArchive::Photo::encodeSettings(*settings);
    archived.presetID = live ? editor_.presetID() : photo.presetID;
    if (const auto base = photoBases_.find(photo.id); base != photoBases_.end()) {
        // Most often the base is the photograph's settings as they stand: then only its name.
        const bool implied = settings && settings::withoutPhotoMarks(*settings) == base->second.settings;
        if (!implied) archived.presetBaseSettingsData = WorkspaceArchive::Photo::encodeSettings(base->second.settings);
        // The name is written only if restoredBase can find the settings again. A base that
        // differs from the photograph and cannot be encoded is left out whole, since a bare name
        // would be read back as "same as the photograph's own settings".
        if (implied || archived.presetBaseSettingsData) archived.presetBaseID = base->second.id;
    }
    archived.isEdited = photo.isEdited;
    archived.isSaved = photo.isSaved;
    // Kept so that a sync waiting for a photograph never opened survives a restart.
    archived.pendingAdoption = writableAdoption(pendingAdoption(photo.id));
    if (const auto origin = syncOrigins_.find(photo.id); origin != syncOrigins_.end())
        archived.syncOrigin = origin->second;
    return archived;
}

void WorkspaceModel::loadArchive() {
    const std::filesystem::path file = archiveFile();
    if (const auto aside = WorkspaceArchive::setAsideIfUnusable(file)) {
        // Getting the file's own path back means that the rename did not happen. The flag then
        // keeps writeArchive and discardPreviousWork from replacing or deleting the file.
        archiveFileHeld_ = *aside == file;
        if (archiveFileHeld_) {
            platform::systemLog("workspace: the previous work in " + file.string() +
                                " could not be read, nor set aside; it is left as it is");
            return;
        }
        platform::systemLog("workspace: the previous work in " + file.string() + " could not be read; it was kept as " +
                            aside->string());
        postNoticeShownInFull(desktop::localizedText("Прошлую работу не удалось прочитать, она сохранена как «%@»",
                                                     {QString::fromStdString(aside->string())})
                                  .toStdString(),
                              Notice::Tone::warning);
        return;
    }
    std::optional<WorkspaceArchive> loaded = WorkspaceArchive::load(file);
    if (!loaded) return;
    // Has to come before the list is handed to setResumable below, which moves the photographs out
    // of the loaded archive.
    sweepInterruptedSaves(*loaded);
    // The entries not shown leave the offer here and live in archiveCarry_. They are therefore
    // written back whether the offer is still open, taken up or absent.
    archiveCarry_.missingPhotos = std::exchange(loaded->missingPhotos, {});
    archiveCarry_.undecodedPhotos = std::exchange(loaded->undecodedPhotos, {});
    // With only missing or undecoded entries there is nothing to resume, so no offer is made, yet
    // the carried entries still reach the next write.
    if (!loaded->photos.empty()) setResumable(std::move(loaded));
}

void WorkspaceModel::sweepInterruptedSaves(const WorkspaceArchive& previous) {
    // A set, so that a hundred photographs from one folder cause one sweep of it, not a hundred.
    std::set<std::filesystem::path> folders;
    for (const auto& photo : previous.photos) folders.insert(std::filesystem::path(photo.path).parent_path());
    if (folders.empty()) return;
    // Saves write beside the photograph; one killed a moment before this start left its
    // temporary there. Off the main thread: a folder may be on a slow drive.
    desktop::runThenDeliver(
        *services_.probeLane, {}, this,
        [folders = std::move(folders)] {
            // The work uses only its own copy of the folders and no member of the model, because
            // it runs off the main thread. The delivery ignores the future, so neither the count
            // nor a failure is reported.
            int removed = 0;
            for (const auto& folder : folders)
                removed += platform::removeStaleTemporaries(folder, std::chrono::seconds(0));
            return removed;
        },
        [](std::future<int>) {});
}

void WorkspaceModel::writeArchive() {
    // Sent before the list is read, so that what a listener changes during the call goes into this
    // same write.
    events_.archiving.send();
    // Cleared ahead of the early returns below: a tick that ends without writing is not repeated
    // until something changes again.
    archiveDirty_ = false;
    if (services_.appFolder.empty()) return;
    const std::vector<std::filesystem::path> temporaryFolders = ownTemporaryFolders();
    WorkspaceArchive archive;
    for (const PhotoItem& photo : photos_) {
        if (hostSessions_.isActive(session::standardizedPath(photo.url))) continue;
        if (WorkspaceArchive::isTemporary(photo.url, temporaryFolders)) continue;
        // The index counts archived photographs, not listed ones. With A, B and C listed, B
        // temporary and C selected, the archive holds A and C and the index is 1, not 2. If the
        // selected photograph is itself skipped, no index is stored.
        if (selectedID_ == photo.id) archive.selectedIndex = static_cast<std::int64_t>(archive.photos.size());
        archive.photos.push_back(archivedPhoto(photo));
    }
    if (archiveFileHeld_) return;
    // Carried entries count as content. Otherwise emptying the list would delete the file, and
    // with it the work on photographs whose drive is not mounted.
    const bool carrying = !archiveCarry_.missingPhotos.empty() || !archiveCarry_.undecodedPhotos.empty();
    if (archive.photos.empty() && !carrying) {
        // The offer of the previous work survives until it is answered.
        if (!resumable_) WorkspaceArchive::remove(archiveFile());
        return;
    }
    archive.savedAt = WorkspaceArchive::secondsSinceReferenceDate(std::chrono::system_clock::now());
    // The offered photographs are appended after the current ones, so selectedIndex stays right:
    // with two listed and three offered, index 1 still means the second listed. The merge also
    // precedes the path check below, so that a missing entry is dropped if either the list or the
    // offer has its path.
    archive = WorkspaceArchive::mergingPrevious(std::move(archive), resumable_);
    // A missing photograph listed again (its drive is back) is written as it is listed now.
    std::set<std::string> listed;
    for (const auto& photo : archive.photos) listed.insert(session::standardizedPath(photo.path));
    for (const auto& photo : archiveCarry_.missingPhotos)
        if (!listed.count(session::standardizedPath(photo.path))) archive.missingPhotos.push_back(photo);
    // These entries are raw text without a known path, so they cannot be compared with the list
    // and are written back whole.
    archive.undecodedPhotos = archiveCarry_.undecodedPhotos;
    WorkspaceArchive::save(archive, archiveFile());
}

std::vector<std::filesystem::path> WorkspaceModel::ownTemporaryFolders() const {
    std::vector<std::filesystem::path> folders;
    if (!services_.temporaryFolder.empty()) folders.push_back(services_.temporaryFolder);
    // The edit sessions' folder, where hosts' requests and results live.
    if (!services_.appFolder.empty()) folders.push_back(services_.appFolder / "Sessions");
    return folders;
}

// The map holds pointers into resumable_ and archiveCarry_, so it must be used up before either of
// them changes. Keys are standardised paths, and emplace keeps the first entry when a path occurs
// twice.
WorkspaceModel::PreviousEntries WorkspaceModel::previousEntries() const {
    PreviousEntries entries;
    // The offer first; the first entry of a path stands for it.
    if (resumable_)
        for (const auto& entry : resumable_->photos) entries.emplace(session::standardizedPath(entry.path), &entry);
    for (const auto& entry : archiveCarry_.missingPhotos)
        entries.emplace(session::standardizedPath(entry.path), &entry);
    return entries;
}

// Fills a photograph being added with what the offer or the carried entries know of its path. The
// photograph's id must already be final, since base, waiting sync and sync origin are stored under
// it. Its origin stays as the caller set it. Without a matching entry nothing is changed and the
// result is false.
bool WorkspaceModel::carryPreviousWork(PhotoItem& photo, const PreviousEntries& entries) {
    if (entries.empty()) return false;
    const auto found = entries.find(session::standardizedPath(photo.url));
    if (found == entries.end()) return false;
    const WorkspaceArchive::Photo& entry = *found->second;
    photo.settings = restoredSettings(entry.settingsData);
    photo.presetID = entry.presetID;
    photo.isEdited = entry.isEdited;
    photo.isSaved = entry.isSaved;
    // Needs photo.settings restored first, because the base may have to be derived from them.
    if (auto base = restoredBase(entry, photo.settings)) photoBases_[photo.id] = std::move(*base);
    if (entry.pendingAdoption) pendingAdoptions_[photo.id] = *entry.pendingAdoption;
    if (entry.syncOrigin) syncOrigins_[photo.id] = *entry.syncOrigin;
    return true;
}

void WorkspaceModel::resumePreviousWork() {
    if (!resumable_) return;
    // A copy, because the next line clears resumable_ while the records collected below point into
    // these photographs until the end. Clearing the offer first also makes a second call return at
    // once.
    const WorkspaceArchive previous = *resumable_;
    setResumable(std::nullopt);

    std::set<std::filesystem::path> listed;
    for (const PhotoItem& photo : photos_) listed.insert(session::standardizedPath(photo.url));
    std::vector<PhotoItem> restored;
    std::vector<std::pair<QUuid, const WorkspaceArchive::Photo*>> records;
    std::vector<std::pair<QUuid, PresetBase>> bases;
    for (const WorkspaceArchive::Photo& entry : previous.photos) {
        const std::filesystem::path url(entry.path);
        const std::filesystem::path standardized = session::standardizedPath(url);
        // A photograph already in the list keeps its present state. As each accepted path joins
        // the set, an archive that names a path twice restores it once.
        if (listed.count(standardized)) continue;
        if (!archivedFileExists(url)) {
            // Gone since the start: kept in the file, not shown.
            const auto& carried = archiveCarry_.missingPhotos;
            if (std::none_of(carried.begin(), carried.end(), [&](const auto& kept) { return kept.path == entry.path; }))
                archiveCarry_.missingPhotos.push_back(entry);
            continue;
        }
        listed.insert(standardized);
        // A file that can no longer be written back is only added.
        const bool inPlace = entry.origin == PhotoItem::Origin::editInPlace && engine::inPlaceFormat(url).has_value() &&
                             isWritable_(url);
        PhotoItem photo;
        // The archive stores no ids, so each restored photograph gets a new one, and the former
        // selection has to be found by path.
        photo.id = QUuid::createUuid();
        photo.url = url;
        photo.origin = inPlace ? PhotoItem::Origin::editInPlace : PhotoItem::Origin::added;
        photo.settings = restoredSettings(entry.settingsData);
        photo.presetID = entry.presetID;
        photo.isEdited = entry.isEdited;
        photo.isSaved = entry.isSaved;
        records.emplace_back(photo.id, &entry);
        if (auto base = restoredBase(entry, photo.settings)) bases.emplace_back(photo.id, std::move(*base));
        restored.push_back(std::move(photo));
    }
    if (restored.empty()) {
        postNotice(desktop::localizedText("Фото из прошлой работы больше не найдены").toStdString(),
                   Notice::Tone::warning);
        // The offer is gone and entries may have moved to the carried ones, so the file has to be
        // written anew.
        archiveDirty_ = true;
        return;
    }
    // Bases, waiting syncs and origins are in place before setPhotos, so that whatever follows the
    // list change finds them.
    for (auto& [id, base] : bases) photoBases_[id] = std::move(base);
    for (const auto& [id, entry] : records) {
        if (entry->pendingAdoption) pendingAdoptions_[id] = *entry->pendingAdoption;
        if (entry->syncOrigin) syncOrigins_[id] = *entry->syncOrigin;
    }
    // The first restored photograph is selected unless the former selection is among the restored
    // ones. It is not if its file is gone or it was already listed.
    std::optional<QUuid> chosen = restored.front().id;
    // The index comes from a file and is checked before use: 3 with three photographs is out of
    // range and leaves the first one chosen.
    if (previous.selectedIndex && *previous.selectedIndex >= 0 &&
        *previous.selectedIndex < static_cast<std::int64_t>(previous.photos.size())) {
        // The index counts the archive's entries, and skipped ones shift the restored list. With
        // A, B and C archived, index 2 and A gone, C is at position 1 of the restored list, so its
        // path is compared instead.
        const std::string& selectedPath = previous.photos[static_cast<std::size_t>(*previous.selectedIndex)].path;
        for (const PhotoItem& photo : restored)
            if (photo.url.string() == selectedPath) chosen = photo.id;
    }
    const std::size_t count = restored.size();
    // The list is built aside and set once, with the current photographs first, so followers see
    // one change instead of one for each photograph.
    std::vector<PhotoItem> list = photos_;
    list.insert(list.end(), std::make_move_iterator(restored.begin()), std::make_move_iterator(restored.end()));
    setPhotos(std::move(list));
    selectPhoto(*chosen, false);
    // The count is passed as Qt's numerus argument, which replaces %n and picks the plural form of
    // the language in use.
    postNotice(QCoreApplication::translate("zr::desktop", "Работа восстановлена: фото %n", nullptr, int(count))
                   .toStdString(),
               Notice::Tone::success);
    // Sent last, when list, selection and side records already show the restored work.
    events_.resumed.send();
}

void WorkspaceModel::discardPreviousWork() {
    setResumable(std::nullopt);
    // The user lets the previous work go, the photographs not shown with it.
    archiveCarry_ = {};
    // A file that could be neither read nor set aside stays on the disk even now.
    if (!archiveFileHeld_) WorkspaceArchive::remove(archiveFile());
}

}  // namespace zr::workspace
