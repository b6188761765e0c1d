/*
 * Holds the shared state of the workspace and announces changes to it through Qt signals.
 * Construction checks the services, reads the stored preferences, hooks up the editor and loads
 * the archive when there is an application folder. List changes end in photosDidChange(), which
 * marks the archive for writing, prunes the session cache and plans the prefetch of neighbours;
 * opening and closing a session replace or drop what was derived from it. The model belongs to the
 * main thread: the prefetcher reads a locked copy of the list, and memory relief requests from
 * other threads are queued to the main one.
 */
#include "workspace/WorkspaceModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "desktop/FileManager.h"
#include "desktop/LocalizedText.h"
#include "engine/DavurodEngine.h"
#include "platform/work/BatchMemoryGate.h"
#include "session/DavurodSession.h"
#include "platform/Json.h"
#include "session/StandardizedPath.h"
#include "settings/StickyTaste.h"
#include "workspace/SessionBackend.h"

namespace zr::workspace {

namespace {

// Names under which preferences are stored: changing one makes the value saved under the old name
// unreachable.
constexpr const char* brushSizeKey = "brushSize";
constexpr const char* exportOptionsKey = "exportOptions";
constexpr const char* canvasBackdropKey = "canvasBackdrop";
constexpr const char* newPhotoPresetKey = "newPhotoPreset";

BatchPort& batchOrNone(BatchPort* batch) {
    static NoBatch none;
    return batch ? *batch : none;
}

HostEditSessionsPort& hostSessionsOrNone(HostEditSessionsPort* sessions) {
    static NoHostEditSessions none;
    return sessions ? *sessions : none;
}

// Rejects missing services at construction, which is what allows the rest of the model to
// dereference these five without a check. The other services are optional and tested where they
// are used.
WorkspaceServices checkedServices(WorkspaceServices services) {
    if (!services.defaults || !services.presets || !services.sessionCache || !services.probeLane || !services.clock)
        throw std::invalid_argument("the workspace needs its defaults, presets, cache, probe lane and clock");
    return services;
}

// A stored number that is finite, else the default.
double storedBrushSize(const platform::UserDefaults& defaults) {
    // Absent, non-numeric and non-finite values give the default; a finite number outside the
    // brush limits is returned unchanged.
    const auto value = defaults.value(brushSizeKey);
    if (!value || !value->is_number()) return WorkspaceModel::defaultBrushSize;
    const double size = value->get<double>();
    return std::isfinite(size) ? size : WorkspaceModel::defaultBrushSize;
}

// Missing data, text that does not parse and valid JSON that is not an object, such as [1, 2], all
// give default options.
engine::ExportOptions storedExportOptions(const platform::UserDefaults& defaults) {
    const auto data = defaults.data(exportOptionsKey);
    if (!data) return {};
    try {
        const platform::ordered_json value = platform::parseJson(*data);
        if (!value.is_object()) return {};
        return engine::ExportOptions::fromJson(value);
    } catch (const std::exception&) {
        // Not JSON: the defaults, and the stored data stays until the options change.
        return {};
    }
}

}  // namespace

// Gives the 36-character upper-case form without braces, which is the key of a photograph in the
// session cache and the prefetcher. Both sides must use this function, since keys are compared as
// text.
std::string photoKey(const QUuid& photo) {
    // Written by hand: through QString this costs more than the rest of a long list's update.
    static constexpr char digits[] = "0123456789ABCDEF";
    const QByteArray bytes = photo.toRfc4122();
    std::string key;
    key.reserve(36);
    for (int i = 0; i < bytes.size(); ++i) {
        // The dashes fall before bytes 4, 6, 8 and 10, giving groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) key.push_back('-');
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // High half first: the byte 0x3F gives 3 and then 15, written as "3F".
        key.push_back(digits[byte >> 4]);
        key.push_back(digits[byte & 0xF]);
    }
    return key;
}

// The prefetcher's hooks run on its thread: they read this copy, which the model refreshes on
// the main thread.
struct WorkspaceModel::PrefetchView {
    // Atomic, so the hook that asks whether to pause reads both flags without taking the lock.
    std::atomic<bool> busy{false};
    std::atomic<bool> alive{true};
    mutable std::mutex lock;
    // Guarded by lock; replaced as a whole by photosDidChange().
    std::map<std::string, std::filesystem::path> files;  // photo key to its file as listed
};

// The relief handler's way back to the model: copied on any thread, dereferenced on the main one.
struct WorkspaceModel::ReliefLink {
    // Becomes null when the model is destroyed, so a relief call still in the queue then does
    // nothing to it.
    QPointer<WorkspaceModel> model;
    // The longest time a thread other than the main one is held in the relief handler.
    std::chrono::milliseconds wait{1000};
};

// Members are built from services_ after checkedServices() has accepted it. In the body,
// preferences are read before the archive is loaded, and callbacks hold a QPointer because they
// may fire after the model is gone.
WorkspaceModel::WorkspaceModel(WorkspaceServices services, QObject* parent)
    : QObject(parent), services_(checkedServices(std::move(services))), canvas_(std::make_unique<CanvasController>()),
      batch_(batchOrNone(services_.batch)), hostSessions_(hostSessionsOrNone(services_.hostSessions)),
      isWritable_(services_.isWritable), tasteSource_(settings::StickyTaste::load(*services_.defaults)),
      editor_(*services_.clock), builtInPresets_(settings::DavurodPreset::makeBuiltIns()),
      noticeTimer_(services_.clock->makeTimer()), prefetchView_(std::make_shared<PrefetchView>()),
      reliefLink_(std::make_shared<ReliefLink>()),
      gate_(services_.gate ? *services_.gate : work::BatchMemoryGate::shared()) {
    // Without a check from outside, no file counts as writable.
    if (!isWritable_) isWritable_ = [](const std::filesystem::path&) { return false; };
    readPreferences();
    // Preferences that could not be read start over from their defaults: the person is told so,
    // and where the old file was kept.
    if (const auto aside = services_.defaults->takeSetAsideFile())
        postNoticeShownInFull(
            desktop::localizedText("Настройки не удалось прочитать, они сброшены; прежний файл сохранён как «%@»",
                                   {QString::fromStdString(aside->string())})
                .toStdString(),
            Notice::Tone::warning);

    // The link is filled in before the handler is registered, because a relief request may come as
    // soon as it is.
    reliefLink_->model = this;
    reliefLink_->wait = services_.reliefWait;
    if (services_.registerRelief) engine::DavurodEngine::registerRelief(reliefHandler());

    editor_.setOnEdit([self = QPointer<WorkspaceModel>(this)](const settings::DavurodSettings& before,
                                                              const settings::DavurodSettings& after) {
        if (self) self->editorDidEdit(before, after);
    });
    connect(&editor_, &EditorState::presetIDChanged, this, [this] { notePresetBase(editor_.presetID()); });
    // The connection above reports later changes only, so the preset the editor starts with is
    // recorded by hand.
    notePresetBase(editor_.presetID());
    if (services_.fileManager)
        services_.fileManager->setFailureHandler([self = QPointer<WorkspaceModel>(this)] {
            if (self)
                self->postNotice(desktop::localizedText("Не удалось открыть файловый менеджер").toStdString(),
                                 Notice::Tone::warning);
        });
    // An empty folder means there is nowhere to load an archive from.
    if (!services_.appFolder.empty()) loadArchive();
    refreshBusyForPrefetch();
    startArchiveTimer();
}

WorkspaceModel::~WorkspaceModel() {
    if (services_.fileManager) services_.fileManager->setFailureHandler(nullptr);
    // The prefetcher's hooks share ownership of this view and may still run after the model is
    // gone. From here they refuse every photograph and report busy.
    prefetchView_->alive = false;
    prefetchView_->busy = true;
    if (prefetcher_) prefetcher_->cancel();
    // Lane work not yet started is skipped: nobody is left to take its result.
    cancelOpen();
    // Each handle may be empty, since a task exists only once it has been started.
    for (auto* task : {&buildTask_, &smallTask_, &autoTask_, &detailTask_})
        if (*task) (*task)->cancel();
}

// Assigns most fields directly, so reading the preferences neither emits their signals nor writes
// the values back. User presets go through their setter and do emit.
void WorkspaceModel::readPreferences() {
    platform::UserDefaults& defaults = *services_.defaults;
    // Taken as stored: the clamp applies to later assignments only.
    brushSize_ = storedBrushSize(defaults);
    exportOptions_ = storedExportOptions(defaults);
    const auto backdrop = defaults.string(canvasBackdropKey);
    // A missing or unrecognised name both mean the dark backdrop.
    canvasBackdrop_ = backdrop ? canvasBackdropFromRaw(*backdrop).value_or(CanvasBackdrop::dark) : CanvasBackdrop::dark;

    const std::string stored = services_.presets->newPhotoPresetID(defaults);
    std::vector<settings::DavurodPreset> users;
    {
        // Held just for the loading; the search and the signal below run without it.
        std::lock_guard guard(services_.presets->lock());
        users = services_.presets->loadAll();
    }
    // Built-in and user presets are searched together, so the stored id may name either kind. If
    // it names neither, new photographs use automatic settings for this run.
    std::vector<settings::DavurodPreset> all = builtInPresets_;
    all.insert(all.end(), users.begin(), users.end());
    // Not written back: a preset that comes back later is found again.
    newPhotoPresetID_ =
        settings::DavurodPreset::findByID(stored, all) ? stored : std::string(settings::automaticPresetID);
    setUserPresets(std::move(users));
}

// For changes to the picture itself: raising the epoch marks what was made for the earlier picture
// as out of date. requestSettingsRedraw() draws again without that.
void WorkspaceModel::requestRedraw() {
    ++pictureEpoch_;
    requestSettingsRedraw();
}

void WorkspaceModel::requestSettingsRedraw() {
    canvas_->requestDraw();
    if (services_.canvas) services_.canvas->requestRedraw();
}

// ---- Published fields.

void WorkspaceModel::setMode(WorkspaceMode mode) {
    const WorkspaceMode old = mode_;
    mode_ = mode;
    emit modeChanged();
    // Only entering the editor resumes it; setting the same mode again does not.
    if (mode == WorkspaceMode::editor && old != WorkspaceMode::editor) resumeEditor();
}

// Makes sure the editor does not stand empty while there are photographs, by selecting the first
// one. If photographs are still being added, this waits for that task to finish.
void WorkspaceModel::resumeEditor() {
    auto resume = [self = QPointer<WorkspaceModel>(this)] {
        // Checked when it runs, not when it is queued: by then the model may be gone, the mode
        // changed or a photograph selected.
        if (!self || self->mode_ != WorkspaceMode::editor) return;
        if (!self->selectedID_ && !self->photos_.empty()) self->selectPhoto(self->photos_.front().id, false);
    };
    if (addTask_ && !addTask_->isFinished()) {
        desktop::TaskHandle pending = *addTask_;
        pending.whenFinished(std::move(resume));
    } else {
        resume();
    }
}

// Replaces the whole list. The signal goes out before the cache and the prefetcher are brought
// into line.
void WorkspaceModel::setPhotos(std::vector<PhotoItem> photos) {
    photos_ = std::move(photos);
    emit photosChanged();
    photosDidChange();
}

void WorkspaceModel::setResumable(std::optional<WorkspaceArchive> archive) {
    resumable_ = std::move(archive);
    emit resumableChanged();
}

// Must follow every change to photos_, including edits to a single item. Otherwise the archive is
// not marked for writing, and the cache and prefetcher go on working from the old list.
void WorkspaceModel::photosDidChange() {
    archiveDirty_ = true;
    std::set<std::string> keys;
    std::map<std::string, std::filesystem::path> files;
    for (const PhotoItem& photo : photos_) {
        std::string key = photoKey(photo.id);
        keys.insert(key);
        // Standardised by the hook, on the prefetcher's thread.
        files.emplace(std::move(key), photo.url);
    }
    // Sessions of photographs no longer listed have no further use, so the cache is given the keys
    // that remain.
    services_.sessionCache->pruneToWorkspace(keys);
    {
        // The new map is built before the lock is taken, so the prefetcher's thread waits only for
        // a move.
        std::lock_guard guard(prefetchView_->lock);
        prefetchView_->files = std::move(files);
    }
    prefetchNeighbours();
}

void WorkspaceModel::setSelectedID(std::optional<QUuid> id) {
    selectedID_ = id;
    emit selectedIDChanged();
}

void WorkspaceModel::setIsOpening(bool value) {
    // The flags that count as busy each refresh the prefetcher's view after changing, so it gives
    // way while the workspace is working.
    isOpening_ = value;
    emit isOpeningChanged();
    refreshBusyForPrefetch();
}

void WorkspaceModel::setIsAutoRunning(bool value) {
    isAutoRunning_ = value;
    emit isAutoRunningChanged();
    refreshBusyForPrefetch();
}

void WorkspaceModel::setIsSaving(bool value) {
    isSaving_ = value;
    emit isSavingChanged();
    refreshBusyForPrefetch();
}

// No signal here: the pending and running states of a build serve only to refresh the busy flag in
// this setter.
void WorkspaceModel::setBuildPending(bool value) {
    buildPending_ = value;
    refreshBusyForPrefetch();
}

void WorkspaceModel::setBuildRunning(bool value) {
    buildRunning_ = value;
    refreshBusyForPrefetch();
}

void WorkspaceModel::setMaskTool(std::optional<settings::DavurodTool> tool) {
    const auto old = maskTool_;
    maskTool_ = tool;
    emit maskToolChanged();
    // The signal is sent on every call, the redraw only on a real change, because it raises the
    // picture epoch.
    if (old != tool) requestRedraw();
}

void WorkspaceModel::setMaskPowder(bool value) {
    const bool old = maskPowder_;
    maskPowder_ = value;
    emit maskPowderChanged();
    if (old != value) requestRedraw();
}

void WorkspaceModel::setCompareSplit(bool value) {
    compareSplit_ = value;
    emit compareSplitChanged();
    // The split and the brush exclude each other.
    if (value && brushActive_) setBrushActive(false);
}

void WorkspaceModel::setShowOriginal(bool value) {
    showOriginal_ = value;
    emit showOriginalChanged();
}

void WorkspaceModel::setDropTargeted(bool value) {
    dropTargeted_ = value;
    emit dropTargetedChanged();
}

void WorkspaceModel::setBrushActive(bool value) {
    const bool old = brushActive_;
    brushActive_ = value;
    emit brushActiveChanged();
    // Setting the same value again must not switch healing on or ask for a redraw.
    if (old == value) return;
    if (value) {
        setCompareSplit(false);
        // Marks must take effect: healing goes on, as an ordinary edit.
        if (!editor_.settings().heal.enabled) {
            // The settings are changed as a copy and handed back whole, so the editor sees one
            // complete edit from before to after.
            settings::DavurodSettings healing = editor_.settings();
            healing.heal.enabled = true;
            editor_.setSettings(healing);
        }
    }
    // The circle and the outlines lie over the picture; healing switched on redraws it itself.
    canvas_->requestOverlayDraw();
    if (services_.canvas) services_.canvas->requestRedraw();
}

void WorkspaceModel::setBrushMode(settings::BrushMode mode) {
    brushMode_ = mode;
    emit brushModeChanged();
}

// A size outside the limits is assigned and announced first, then the call repeats with the
// clamped value. For maxBrushSize + 5 observers hear that size and then maxBrushSize, and only the
// second is stored.
void WorkspaceModel::setBrushSize(double size) {
    // Not a size at all: kept out, so it is neither stored nor bounced between clamp and observer.
    if (!std::isfinite(size)) return;
    brushSize_ = size;
    emit brushSizeChanged();
    const double clamped = std::clamp(size, minBrushSize, maxBrushSize);
    if (clamped != brushSize_) {
        setBrushSize(clamped);
        return;
    }
    services_.defaults->set(brushSizeKey, platform::ordered_json(clamped));
}

void WorkspaceModel::setDecisionMap(bool value) {
    const bool old = decisionMap_;
    decisionMap_ = value;
    emit decisionMapChanged();
    // Observers are told in either case, but an unchanged value needs no drawing.
    if (old == value) return;
    // The map lies over the picture: its tiles stay.
    canvas_->requestOverlayDraw();
    if (services_.canvas) services_.canvas->requestRedraw();
}

void WorkspaceModel::setAnalysisSummary(std::optional<std::string> summary) {
    analysisSummary_ = std::move(summary);
    emit analysisSummaryChanged();
}

void WorkspaceModel::setNotice(std::optional<Notice> notice) {
    notice_ = std::move(notice);
    emit noticeChanged();
}

void WorkspaceModel::setUserPresets(std::vector<settings::DavurodPreset> presets) {
    userPresets_ = std::move(presets);
    emit userPresetsChanged();
}

void WorkspaceModel::setExportOptions(const engine::ExportOptions& options) {
    exportOptions_ = options;
    emit exportOptionsChanged();
    // Written on every assignment, which also replaces stored data that could not be read at the
    // start.
    services_.defaults->set(exportOptionsKey, options.toJson());
}

void WorkspaceModel::setCanvasBackdrop(CanvasBackdrop backdrop) {
    canvasBackdrop_ = backdrop;
    emit canvasBackdropChanged();
    services_.defaults->setString(canvasBackdropKey, rawValue(backdrop));
}

void WorkspaceModel::setNewPhotoPresetID(const std::string& id) {
    // Compared with the id in use, not the stored one. If a stored preset was not found at the
    // start, assigning automatic again leaves the stored id in place, and the preset can still be
    // found on a later run.
    const bool changed = id != newPhotoPresetID_;
    newPhotoPresetID_ = id;
    emit newPhotoPresetIDChanged();
    if (changed) services_.defaults->setString(newPhotoPresetKey, id);
}

void WorkspaceModel::setPresetBase(std::optional<PresetBase> base) {
    presetBase_ = std::move(base);
    emit presetBaseChanged();
}

void WorkspaceModel::setConfirmation(std::optional<Confirmation> confirmation) {
    confirmation_ = std::move(confirmation);
    emit confirmationChanged();
}

void WorkspaceModel::setOpenFailure(std::optional<OpenFailure> failure) {
    openFailure_ = std::move(failure);
    emit openFailureChanged();
}

// ---- Records.

void WorkspaceModel::noteSynced(const QUuid& photo, std::string sourceName) {
    // Both records are kept by photograph id and removed together in forgetRecords().
    syncedPhotos_.insert(photo);
    syncOrigins_[photo] = std::move(sourceName);
}

// Returns a copy and leaves the record in place, so a prefetch and a later open can both read it.
std::optional<settings::SettingsAdoption> WorkspaceModel::pendingAdoption(const QUuid& photo) const {
    const auto found = pendingAdoptions_.find(photo);
    if (found == pendingAdoptions_.end()) return std::nullopt;
    return found->second;
}

void WorkspaceModel::setPendingAdoption(const QUuid& photo, settings::SettingsAdoption adoption) {
    pendingAdoptions_[photo] = std::move(adoption);
}

void WorkspaceModel::notePixelSize(const std::filesystem::path& file, engine::LoadedImage::Size size) {
    // Keyed by the standardised path, so different spellings of one file share an entry. The entry
    // stays when a photograph is removed and goes in clearList().
    pixelSizes_[session::standardizedPath(file)] = size;
}

// ---- The open photograph.

void WorkspaceModel::installOpenSession(OpenSession session) {
    // Set first: prefetchNeighbours() below plans nothing without an open session, and receivers
    // of the signals already see the new one.
    session_ = std::move(session);
    setIsOpening(false);
    setOpenFailure(std::nullopt);
    requestRedraw();
    prefetchNeighbours();
    emit sessionChanged();
}

// Drops the session and all that was derived from it, and may be called when nothing is open.
// selectPhoto() and clearSelection() call it after changing selectedID_, so receivers of
// sessionChanged() already see the new selection.
void WorkspaceModel::closeSession() {
    // Remembered before the reset, so sessionChanged() is sent only if there was a session to
    // close.
    const bool wasOpen = session_.has_value();
    session_.reset();
    sessionIdentity_.reset();
    previews_.clear();
    // The corrections, their serial and their key describe one result and are reset together; a
    // key left behind could match a result that no longer exists.
    corrections_.reset();
    correctionsSerial_ = 0;
    correctionsKey_.reset();
    recentCorrections_.clear();
    small_.reset();
    detail_.reset();
    if (detailTask_) detailTask_->cancel();
    detailTask_.reset();
    // Builds and automatic settings not yet started would only run for a result that is dropped.
    if (buildTask_) buildTask_->cancel();
    if (smallTask_) smallTask_->cancel();
    if (autoTask_) autoTask_->cancel();
    refreshDecisionCounts();
    setAnalysisSummary(std::nullopt);
    // Automatic settings still being computed belong to the closed session.
    ++autoGeneration_;
    setIsAutoRunning(false);
    if (wasOpen) emit sessionChanged();
}

// ---- Notices.

void WorkspaceModel::postNotice(const std::string& text, Notice::Tone tone) {
    showNotice(Notice{QUuid::createUuid(), text, tone});
}

// For messages that must not be lost when another notice replaces them: a copy is kept until it
// has had its full time on screen.
void WorkspaceModel::postNoticeShownInFull(const std::string& text, Notice::Tone tone) {
    noticeShownInFull_ = Notice{QUuid::createUuid(), text, tone};
    showNotice(*noticeShownInFull_);
}

// One timer serves all notices. It is stopped and started again, so a new notice is not ended
// early by the time left from the one before.
void WorkspaceModel::showNotice(Notice notice) {
    noticeTimer_->stop();
    setNotice(std::move(notice));
    noticeTimer_->startOnce(noticeLifetime, [self = QPointer<WorkspaceModel>(this)] {
        if (self) self->noticeExpired();
    });
}

// Suppose A must be shown in full and B replaces it. When B runs out the ids differ, so A is shown
// again under a new id; when that runs out the ids match and both are cleared. With no kept
// notice, the current one simply ends.
void WorkspaceModel::noticeExpired() {
    if (!noticeShownInFull_ || (notice_ && notice_->id == noticeShownInFull_->id)) {
        noticeShownInFull_.reset();
        setNotice(std::nullopt);
        return;
    }
    // Cut short by a newer notice: shown again, as a new one, for its full time.
    noticeShownInFull_->id = QUuid::createUuid();
    showNotice(*noticeShownInFull_);
}

// ---- Presets for new photographs.

std::optional<settings::DavurodPreset> WorkspaceModel::findPreset(const std::string& id) const {
    // The user's presets are searched first, so they win if an id occurs in both lists.
    if (auto user = settings::DavurodPreset::findByID(id, userPresets_)) return user;
    return settings::DavurodPreset::findByID(id, builtInPresets_);
}

// Empty when the id is in neither list, as after the fallback to automatic; callers then leave the
// settings to be computed.
std::optional<settings::DavurodPreset> WorkspaceModel::newPhotoPreset() const {
    if (auto builtIn = settings::DavurodPreset::findByID(newPhotoPresetID_, builtInPresets_)) return builtIn;
    return settings::DavurodPreset::findByID(newPhotoPresetID_, userPresets_);
}

std::string WorkspaceModel::newPhotoPresetName() const {
    if (auto preset = newPhotoPreset()) return shownPresetName(*preset);
    return desktop::localizedText("Авто").toStdString();
}

std::string WorkspaceModel::shownPresetName(const settings::DavurodPreset& preset) {
    // The built-in names are catalogue keys; a user's name is never looked up.
    if (!preset.isBuiltIn) return preset.name;
    return desktop::localizedText(preset.name.c_str()).toStdString();
}

// Records the preset and settings that later edits start from, both for display and for the
// selected photograph, so that selectPhoto() can bring them back.
void WorkspaceModel::notePresetBase(const std::optional<std::string>& presetID) {
    // A manual edit clears the editor's preset: the recorded base stays.
    if (!presetID) return;
    // Takes the editor's current settings rather than the preset's own, without the marks, which
    // belong to one picture.
    PresetBase base{*presetID, settings::withoutPhotoMarks(editor_.settings())};
    // base is copied here and moved from only in the next statement, so the order of the two
    // matters.
    if (presetBase_ != base) setPresetBase(base);
    if (selectedID_) photoBases_[*selectedID_] = std::move(base);
}

// ---- Prefetching and memory.

bool WorkspaceModel::isBusyForPrefetch() const {
    // The batch is asked directly and has no setter here to refresh the view, so
    // prefetchNeighbours() refreshes it each time it is called.
    return isOpening_ || isAutoRunning_ || isSaving_ || buildPending_ || buildRunning_ || batch_.isBusy();
}

void WorkspaceModel::refreshBusyForPrefetch() { prefetchView_->busy = isBusyForPrefetch(); }

// Built on first use. It can return null, when there is no factory or the factory gives nothing,
// so callers test the result.
std::shared_ptr<session::SessionPrefetcher> WorkspaceModel::prefetcher() {
    if (prefetcher_ || !services_.makePrefetcher) return prefetcher_;
    prefetcher_ = services_.makePrefetcher(*services_.sessionCache, services_.engine);
    if (!prefetcher_) return prefetcher_;
    refreshBusyForPrefetch();
    // The hooks capture the shared view and not the model, because they run on another thread and
    // may outlast it.
    prefetcher_->setIsBusy([view = prefetchView_] { return !view->alive || view->busy; });
    prefetcher_->setAccepts([view = prefetchView_](const std::string& photo, const std::filesystem::path& url) {
        if (!view->alive) return false;
        std::lock_guard guard(view->lock);
        const auto found = view->files.find(photo);
        // Accepted only if the photograph is still listed with the same file; a request planned
        // before a removal is turned away here. Both paths are standardised, so a different
        // spelling does not count as another file.
        return found != view->files.end() && session::standardizedPath(found->second) == session::standardizedPath(url);
    });
    if (services_.input)
        inputWatch_ =
            services_.input->watch([] { session::SessionPrefetcher::lastInputTime = session::monotonicSeconds(); });
    return prefetcher_;
}

void WorkspaceModel::prefetchNeighbours() {
    refreshBusyForPrefetch();
    const auto index = selectedIndex();
    // Without an open session the selected photograph itself is still to be opened, and that comes
    // before its neighbours.
    if (!index || !session_ || batch_.isBusy()) return;
    const int limit = services_.sessionCache->limits().count;
    // Scales the plan to the cache, so prefetched sessions do not push each other out: a limit of
    // 2 or less plans 1 neighbour, 3 plans 2, and 4 or more plans 3.
    const std::size_t used = limit <= 2 ? 1 : limit == 3 ? 2 : 3;
    // In order of likely need. Moving forward from index 4 gives 5, 3 and 6; moving backward gives
    // 3, 5 and 2.
    const int offsets[] = {direction_, -direction_, 2 * direction_};
    std::vector<session::SessionPrefetcher::Request> plan;
    for (std::size_t i = 0; i < used; ++i)
        if (auto request = prefetchRequest(offsets[i], *index)) plan.push_back(std::move(*request));
    const auto prefetching = prefetcher();
    if (!prefetching) return;
    // The engine behind the open session is named as the one to avoid, so work ahead does not
    // compete with the photograph on screen.
    const engine::DavurodEngine* avoid =
        backend_ && session_->session ? backend_->engineOf(session_->session) : nullptr;
    prefetching->schedule(std::move(plan), avoid);
}

std::optional<session::SessionPrefetcher::Request> WorkspaceModel::prefetchRequest(int offset,
                                                                                   std::size_t baseIndex) const {
    // Computed as signed, because a step back from index 0 would wrap around in std::size_t.
    const long long target = static_cast<long long>(baseIndex) + offset;
    if (target < 0 || target >= static_cast<long long>(photos_.size())) return std::nullopt;
    const PhotoItem& photo = photos_[static_cast<std::size_t>(target)];
    std::optional<settings::DavurodSettings> settings = photo.settings;
    // A photograph without settings is prepared with the preset for new ones, stripped of marks as
    // in settleSelection(). If its preset is automatic or none is found, settings stays empty and
    // the branch for automatic below applies.
    if (!settings && photo.presetID != settings::automaticPresetID) {
        if (auto preset = newPhotoPreset()) settings = settings::withoutPhotoMarks(preset->settings);
    }
    session::SessionPrefetcher::Request request;
    request.photo = photoKey(photo.id);
    request.url = photo.url;
    request.settings = settings;
    if (settings) {
        // Fixed settings are not tuned to a taste, so the request carries the defaults; an
        // automatic one needs the person's taste and any adoption waiting for it.
        request.taste = settings::DavurodSettings::defaults();
    } else {
        request.taste = tasteSource_;
        request.adoption = pendingAdoption(photo.id);
        // An open of a photograph never opened shows its first look; made ahead, at once.
        if (!photo.settings && backend_ && backend_->makesFirstLooks()) request.firstLookSide = firstLookLongSide;
    }
    return request;
}

// Returns a function that can be called from any thread. It queues relieveMemory() on the main
// thread and, when called elsewhere, waits a limited time so that memory is likely to be free on
// return.
std::function<void()> WorkspaceModel::reliefHandler() const {
    return [link = reliefLink_] {
        struct Signal {
            std::mutex lock;
            std::condition_variable done;
            bool ran = false;
        };
        // Shared, because a caller that stops waiting returns while the queued call still has to
        // set the signal.
        auto signal = std::make_shared<Signal>();
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;
        QMetaObject::invokeMethod(
            application,
            [link, signal] {
                if (link->model) link->model->relieveMemory();
                std::lock_guard guard(signal->lock);
                // Set even if the model is gone, so the waiting thread does not sit out the full
                // time for nothing.
                signal->ran = true;
                signal->done.notify_all();
            },
            Qt::QueuedConnection);
        // The main thread never waits for itself.
        if (QThread::currentThread() == application->thread()) return;
        std::unique_lock guard(signal->lock);
        // The condition covers a call that finished before the wait began, and wake-ups without a
        // signal. After the time limit the caller goes on regardless, which avoids a lasting
        // deadlock if the main thread is itself waiting for it.
        signal->done.wait_for(guard, link->wait, [&] { return signal->ran; });
    };
}

// Runs on the main thread. It gives up what can be made again: cached sessions, older corrections,
// the small retouch and the prefetcher's engines.
void WorkspaceModel::relieveMemory() {
    services_.sessionCache->relieve(true);
    // The states kept for undo are a convenience, and so is the small retouch; the one on
    // screen stays.
    recentCorrections_.clear();
    small_.reset();
    const auto prefetching = prefetcher();
    if (!prefetching) return;
    // Extends a pause but does not shorten one: if prefetching is already paused until 500 and now
    // plus the relief pause is 130, it stays at 500.
    prefetching->pauseUntil(std::max(prefetching->pausedUntil(), session::monotonicSeconds() + reliefPauseSeconds));
    // The pause is set before the cancel and the release, so no new prefetch starts in between and
    // takes the memory back.
    prefetching->cancel();
    session::PrefetchEngines::releaseInBackground(prefetching->engines());
}

}  // namespace zr::workspace

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_WorkspaceModel.cpp"
