// Selection, writing the editor back, and removing photographs from the list.
#include <QPointer>

#include <algorithm>
#include <future>
#include <stop_token>
#include <string>

#include "desktop/Lane.h"
#include "engine/export/AppOutput.h"
#include "session/StandardizedPath.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

namespace {

// The powder switch is cleared separately, so it is off here whatever makeAllOff() leaves in it.
settings::DavurodSettings allOffWithoutPowder() {
    settings::DavurodSettings off = settings::DavurodSettings::makeAllOff();
    off.powder.enabled = false;
    return off;
}

std::string fileNameOf(const PhotoItem& photo) { return photo.url.filename().string(); }

}  // namespace

// A linear search by id. The index holds only until photos_ is next replaced, so code that emits
// signals or waits looks the photograph up again.
std::optional<std::size_t> WorkspaceModel::indexOf(const QUuid& photo) const {
    for (std::size_t i = 0; i < photos_.size(); ++i)
        if (photos_[i].id == photo) return i;
    return std::nullopt;
}

// Empty both when nothing is selected and when the selected id is no longer in the list, as
// happens between setPhotos() and the new selection in removePhotos().
std::optional<std::size_t> WorkspaceModel::selectedIndex() const {
    if (!selectedID_) return std::nullopt;
    return indexOf(*selectedID_);
}

// Returns a copy: changing it does not change the list.
std::optional<PhotoItem> WorkspaceModel::selectedPhoto() const {
    const auto index = selectedIndex();
    if (!index) return std::nullopt;
    return photos_[*index];
}

// First half of a selection: puts away the state of the old photograph, then hands over to
// settleSelection(), either directly or after a file probe. With force the selected photograph can
// be opened again, and its cached snapshot is dropped instead of reused.
void WorkspaceModel::selectPhoto(const QUuid& photo, bool force) {
    if (!force && selectedID_ == photo) return;
    const auto found = indexOf(photo);
    // An unknown id returns before anything is committed or closed, so the current selection stays
    // intact.
    if (!found) return;
    const std::size_t index = *found;

    // Must run while selectedID_ still names the old photograph, because the editor's values are
    // written to whichever photograph is selected.
    commitEditorSettings();
    const std::optional<QUuid> previous = selectedID_;
    // Tells prefetchNeighbours() which way the person is moving: from index 4 to 2 gives -1, from
    // 4 to 7 gives 1. Reopening the same index also gives 1.
    if (const auto previousIndex = selectedIndex()) direction_ = index < *previousIndex ? -1 : 1;

    session::SessionCache& cache = *services_.sessionCache;
    const std::string key = photoKey(photo);
    std::shared_ptr<session::SessionSnapshot> snapshot;
    if (!force) {
        // Taken out of the cache: the open owns it from here.
        snapshot = cache.lookup(key, photos_[index].url);
        if (snapshot) cache.remove({key});
    }
    // Keys of the photographs on either side of the new one. At the start or end of the list there
    // is one, in a list of one there is none.
    std::set<std::string> neighbours;
    if (index > 0) neighbours.insert(photoKey(photos_[index - 1].id));
    if (index + 1 < photos_.size()) neighbours.insert(photoKey(photos_[index + 1].id));
    cache.setProtected(std::move(neighbours));
    if (force) {
        cache.remove({key});
    } else if (seams_.stashSession && session_) {
        // Has to come before closeSession() below, which resets session_ and would leave nothing
        // to stash.
        seams_.stashSession();
    }
    if (prefetcher_) prefetcher_->cancel();

    setSelectedID(photo);
    closeSession();
    clearPlaceholder();
    setMaskTool(std::nullopt);
    setMaskPowder(false);
    // Each selection takes a new number. Work started for an earlier one compares its own number
    // with this and stops when they differ.
    const std::int64_t generation = ++openGeneration_;
    setOpenFailure(std::nullopt);
    // Brings back the base that notePresetBase() recorded while this photograph was last selected;
    // a photograph without a record starts with none.
    const auto base = photoBases_.find(photo);
    setPresetBase(base == photoBases_.end() ? std::nullopt : std::optional<PresetBase>(base->second));

    const std::string fileKey = session::standardizedPath(photos_[index].url);
    // Only a photograph without settings is affected by the own-output answer, so one that has
    // them skips the probe and false is passed.
    if (photos_[index].settings) {
        settleSelection(photo, previous, generation, std::move(snapshot), false);
        return;
    }
    // An earlier probe of the same file answers at once. The map is keyed by path, so it outlives
    // the removal of a single photograph and is emptied in clearList().
    if (const auto known = ownOutputs_.find(fileKey); known != ownOutputs_.end()) {
        settleSelection(photo, previous, generation, std::move(snapshot), known->second);
        return;
    }
    // Whether the file is one of this program's outputs is read from the file, which may be slow
    // to read: on the probe lane, never on the main thread.
    setIsOpening(true);
    desktop::runThenDeliver(
        *services_.probeLane, std::stop_token{}, this,
        [url = photos_[index].url] {
            try {
                return engine::isAppOutputFile(url);
            } catch (...) {
                // Unreadable here: the open tells why.
                return false;
            }
        },
        [this, photo, previous, generation, fileKey,
         snapshot = std::move(snapshot)](std::future<bool> outcome) mutable {
            bool ownOutput = false;
            try {
                ownOutput = outcome.get();
                // Stored before settleSelection() checks the generation, so the answer is kept
                // even if another photograph has been selected meanwhile. If get() throws, nothing
                // is stored and the file is probed again next time.
                ownOutputs_[fileKey] = ownOutput;
            } catch (...) {
            }
            settleSelection(photo, previous, generation, std::move(snapshot), ownOutput);
        });
}

// Second half of a selection: decides the starting settings, switches the editor to them and asks
// for the open. The photograph's own settings win, then all-off for an own output, then the preset
// it names, then the one for new photographs, and automatic when none of these applies.
void WorkspaceModel::settleSelection(const QUuid& photo, std::optional<QUuid> previous, std::int64_t generation,
                                     std::shared_ptr<session::SessionSnapshot> snapshot, bool ownOutput) {
    // The probe may deliver after another selection or after clearSelection(); both raise
    // openGeneration_, and the late answer is dropped here.
    if (openGeneration_ != generation || selectedID_ != photo) return;
    // The list may have changed during the probe, so the index from selectPhoto() is not carried
    // over.
    const auto found = indexOf(photo);
    if (!found) return;
    const std::size_t index = *found;

    PhotoItem& item = photos_[index];
    // A result of this program is not retouched a second time by default.
    if (!item.settings && ownOutput) {
        item.settings = allOffWithoutPowder();
        item.presetID.reset();
        emit photosChanged();
        photosDidChange();
    }

    const PhotoItem& chosen = photos_[index];
    // A photograph that names a preset but has lost its settings (an archive entry kept without
    // them) starts from that preset again rather than from the one for new photographs.
    std::optional<settings::DavurodPreset> named;
    // The automatic id is left out because it stands for settings computed from the open session,
    // not for a stored preset.
    if (!chosen.settings && chosen.presetID && *chosen.presetID != settings::automaticPresetID)
        named = findPreset(*chosen.presetID);
    if (chosen.settings) {
        editor_.switchPhoto(*chosen.settings, chosen.presetID, photo, previous);
    } else if (auto preset = named                                              ? named
                             : chosen.presetID != settings::automaticPresetID ? newPhotoPreset()
                                                                               : std::nullopt) {
        // Photo marks belong to one picture and are stripped from the preset. The same value goes
        // to the list and to the editor, so the two start out equal.
        settings::DavurodSettings start = settings::withoutPhotoMarks(preset->settings);
        photos_[index].settings = start;
        photos_[index].presetID = preset->id;
        emit photosChanged();
        photosDidChange();
        editor_.switchPhoto(start, preset->id, photo, previous);
    } else {
        // Automatic: the tuned settings arrive with the open session.
        editor_.switchPhoto(settings::withoutPhotoMarks(editor_.settings()), std::string(settings::automaticPresetID),
                            photo, previous);
    }

    // Reopening the photograph already selected sends no event.
    if (previous != photo) events_.selectionChanged.send(photo);
    // A receiver of the event may itself have changed the selection; opening this photograph would
    // then work against the newer one.
    if (openGeneration_ != generation) return;
    requestRedraw();
    // Looked up once more, since the same receivers may have changed the list.
    if (const auto now = indexOf(photo); now && seams_.openPhoto) seams_.openPhoto(photos_[*now], generation, snapshot);
}

// Without a selection the start is -1, so a step of 1 goes to index 0 and a step of -1 gives -2,
// clamped to 0. At index 4 of 5 photographs a step of 1 gives 5, clamped to 4, and selectPhoto()
// returns because that one is already selected.
void WorkspaceModel::stepSelection(int offset) {
    if (photos_.empty()) return;
    const long long start = selectedIndex() ? static_cast<long long>(*selectedIndex()) : -1;
    const long long target = std::clamp(start + offset, 0LL, static_cast<long long>(photos_.size()) - 1);
    selectPhoto(photos_[static_cast<std::size_t>(target)].id, false);
}

// Copies the editor's settings and preset into the selected photograph. Selecting another one
// relies on this to keep the last edits.
void WorkspaceModel::commitEditorSettings() {
    const auto index = selectedIndex();
    if (!index) return;
    PhotoItem& photo = photos_[*index];
    // A photograph still on automatic has no settings. Unless its session is open and it is marked
    // as edited, the editor holds only provisional values, which must not become its own.
    if (!photo.settings && !(session_ && photo.isEdited)) return;
    // Returning on equal values avoids a needless signal, archive update and prefetch plan.
    if (photo.settings && photo.settings->isEqual(editor_.settings()) && photo.presetID == editor_.presetID()) return;
    photo.settings = editor_.settings();
    photo.presetID = editor_.presetID();
    emit photosChanged();
    photosDidChange();
}

// There must be a second photograph to receive the settings, and the selected one must have an
// open session or stored settings to give.
bool WorkspaceModel::canApplyToOthers() const {
    const auto selected = selectedPhoto();
    if (photos_.size() < 2 || !selected) return false;
    return session_.has_value() || selected->settings.has_value();
}

// Removes at once when nothing would be lost; one listed photograph with unsaved edits is enough
// to ask first. Ignored while a batch runs.
void WorkspaceModel::requestRemovePhotos(const std::set<QUuid>& photos) {
    if (photos.empty() || batch_.isBusy()) return;
    const bool unsaved = std::any_of(photos_.begin(), photos_.end(), [&](const PhotoItem& photo) {
        return photos.contains(photo.id) && photo.hasUnsavedEdits();
    });
    if (!unsaved) {
        removePhotos(photos);
        return;
    }
    std::optional<std::string> name;
    if (photos.size() == 1) {
        const auto first = std::find_if(photos_.begin(), photos_.end(),
                                        [&](const PhotoItem& photo) { return photos.contains(photo.id); });
        if (first != photos_.end()) name = fileNameOf(*first);
    }
    setConfirmation(Confirmation::removePhotos(photos, std::move(name)));
}

// A list of one takes the path of a single removal, which asks only about unsaved edits. Two or
// more photographs are always asked about, with the unsaved count in the question.
void WorkspaceModel::requestClearList() {
    if (photos_.empty() || batch_.isBusy()) return;
    if (photos_.size() == 1) {
        requestRemovePhotos({photos_.front().id});
        return;
    }
    const auto unsaved =
        std::count_if(photos_.begin(), photos_.end(), [](const PhotoItem& photo) { return photo.hasUnsavedEdits(); });
    setConfirmation(Confirmation::clearList(static_cast<int>(photos_.size()), static_cast<int>(unsaved)));
}

// Drops the records keyed by photograph id. Those keyed by file path, pixelSizes_ and ownOutputs_,
// are left alone.
void WorkspaceModel::forgetRecords(const std::set<QUuid>& photos) {
    editor_.forgetHistories(photos);
    for (const QUuid& photo : photos) {
        syncOrigins_.erase(photo);
        reportedFailures_.erase(photo);
        photoBases_.erase(photo);
        syncedPhotos_.erase(photo);
        pendingAdoptions_.erase(photo);
    }
}

void WorkspaceModel::removePhotos(const std::set<QUuid>& photos) {
    if (photos.empty() || batch_.isBusy()) return;
    const bool selectedRemoved = selectedID_ && photos.contains(*selectedID_);
    // Read before the list shrinks; afterwards the selected id can no longer be found.
    const std::size_t oldPosition = selectedIndex().value_or(0);

    std::set<std::string> keys;
    // Host sessions are found by file path, so they are ended while the list still holds the
    // paths.
    for (const PhotoItem& photo : photos_) {
        if (!photos.contains(photo.id)) continue;
        hostSessions_.endSessionFor(session::standardizedPath(photo.url));
    }
    forgetRecords(photos);
    for (const QUuid& photo : photos) keys.insert(photoKey(photo));
    services_.sessionCache->remove(keys);

    std::vector<PhotoItem> kept;
    kept.reserve(photos_.size());
    // The kept items are moved out, so photos_ must not be read again until setPhotos() replaces
    // it.
    for (PhotoItem& photo : photos_)
        if (!photos.contains(photo.id)) kept.push_back(std::move(photo));
    setPhotos(std::move(kept));

    if (!selectedRemoved) return;
    if (photos_.empty()) {
        clearSelection();
    } else {
        // Selects what moved into the old place: with index 2 of 5 removed, index 2 is the former
        // 3; with index 4 removed, min(3, 4) gives the new last one. The removed id is still
        // selected at this point, so commitEditorSettings() finds no photograph and writes
        // nothing.
        selectPhoto(photos_[std::min(photos_.size() - 1, oldPosition)].id, false);
    }
}

void WorkspaceModel::clearList() {
    // The batch lets go of the photographs before they leave.
    batch_.cancel();
    std::set<QUuid> all;
    for (const PhotoItem& photo : photos_) {
        hostSessions_.endSessionFor(session::standardizedPath(photo.url));
        all.insert(photo.id);
    }
    forgetRecords(all);
    // Clearing the maps whole also removes entries whose photograph had already left the list,
    // which forgetRecords() does not reach.
    reportedFailures_.clear();
    photoBases_.clear();
    syncedPhotos_.clear();
    syncOrigins_.clear();
    pendingAdoptions_.clear();
    pixelSizes_.clear();
    ownOutputs_.clear();
    services_.sessionCache->removeAll();
    setPhotos({});
    clearSelection();
}

void WorkspaceModel::clearSelection() {
    cancelOpen();
    if (prefetcher_) prefetcher_->cancel();
    // Results of openings under way are dropped by their generation.
    ++openGeneration_;
    setOpenFailure(std::nullopt);
    // Kept so that receivers hear of the change only if something had been selected.
    const std::optional<QUuid> previous = selectedID_;
    setSelectedID(std::nullopt);
    closeSession();
    clearPlaceholder();
    placeholderSize_ = {};
    setMaskTool(std::nullopt);
    setMaskPowder(false);
    // An opening dropped by its generation returns early and does not clear this flag itself.
    setIsOpening(false);
    requestRedraw();
    if (previous) events_.selectionChanged.send(std::nullopt);
}

}  // namespace zr::workspace
