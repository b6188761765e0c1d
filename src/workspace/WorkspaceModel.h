#pragma once
// The application's central model: the photographs the person works on, the selected one and
// its open session, the editor state, the user's choices that persist (brush size, export
// options, backdrop, the preset new photographs start with) and every operation the editor,
// batch processing and the host integration call on them.
//
// Main thread only. Every published field has a getter, a setter and a changed signal; the
// observers run inside the setter, before it returns. Callbacks that outlive a call (lane
// results, timers, the prefetcher's hooks, the relief handler) reach the model only while it
// lives. Opening the selected photograph and building its corrections are handed to the seams
// the owner installs.
#include <QObject>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/CanvasRedraw.h"
#include "desktop/Clock.h"
#include "desktop/FileDialogs.h"
#include "desktop/FileManager.h"
#include "desktop/InputActivity.h"
#include "desktop/Lane.h"
#include "desktop/TaskHandle.h"
#include "corrections/WorkCorrections.h"
#include "engine/export/ExportOptions.h"
#include "engine/export/ExportTarget.h"
#include "looks/LookChoice.h"
#include "platform/UserDefaults.h"
#include "platform/imaging/Image.h"
#include "session/DavurodSession.h"
#include "session/cache/DetailLevel.h"
#include "session/cache/SessionCache.h"
#include "session/cache/SessionPrefetcher.h"
#include "session/cache/ThumbnailCache.h"
#include "settings/DavurodPreset.h"
#include "settings/DavurodSettings.h"
#include "settings/DavurodTool.h"
#include "settings/PresetStore.h"
#include "settings/SettingsAdoption.h"
#include "workspace/BrushMarks.h"
#include "workspace/CanvasController.h"
#include "workspace/CanvasImageProvider.h"
#include "workspace/DecisionMap.h"
#include "workspace/DecisionMapSource.h"
#include "workspace/DropDelivery.h"
#include "workspace/EditorState.h"
#include "workspace/PhotoItem.h"
#include "workspace/RecentCorrections.h"
#include "workspace/WorkspaceArchive.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspacePorts.h"
#include "workspace/WorkspaceValues.h"

namespace zr::engine {
class DavurodEngine;
class ImageIOError;
class PerformanceMonitor;
}  // namespace zr::engine
namespace zr::session {
class DavurodSession;
}
namespace zr::looks {
class LookLibrary;
}
namespace zr::work {
class BatchMemoryGate;
}
class QMimeData;

namespace zr::workspace {

class SessionBackend;
struct OpenSession;

// What the model is built on. The process passes the standard services; tests pass fakes.
struct WorkspaceServices {
    platform::UserDefaults* defaults = nullptr;           // required
    settings::PresetStore* presets = nullptr;             // required
    std::filesystem::path appFolder;                      // where Workspace.json lives
    std::shared_ptr<engine::DavurodEngine> engine;        // none when it could not be made
    std::shared_ptr<session::SessionCache> sessionCache;  // required
    // Makes the prefetcher on first use, over the model's cache and engine.
    std::function<std::shared_ptr<session::SessionPrefetcher>(session::SessionCache&,
                                                              std::shared_ptr<engine::DavurodEngine>)>
        makePrefetcher;
    desktop::Lane* interactiveLane = nullptr;  // opening, builds, automatic settings, saving
    desktop::Lane* detailLane = nullptr;       // canvas detail images
    // An edit's small retouch, so that it need not wait for a full-size build under way; none:
    // on the interactive lane, ahead of the edit's full-size build.
    desktop::Lane* smallRetouchLane = nullptr;
    desktop::Lane* probeLane = nullptr;        // required: expands and probes added files
    desktop::Clock* clock = nullptr;           // required
    desktop::CanvasRedraw* canvas = nullptr;
    desktop::InputActivity* input = nullptr;
    BatchPort* batch = nullptr;                    // none: never busy
    HostEditSessionsPort* hostSessions = nullptr;  // none: no host waits
    // Whether the file can be written in place (the process checks access(2) on the file and on
    // its folder). Called off the main thread.
    std::function<bool(const std::filesystem::path&)> isWritable;
    // A file changed on disk: its thumbnails are stale.
    std::function<void(const std::filesystem::path&)> forgetThumbnails;
    // How long the relief handler, called off the main thread, waits for the relief.
    std::chrono::milliseconds reliefWait{1000};
    // Whether construction adds the relief handler to the engine's process-wide registry.
    bool registerRelief = true;

    // ---- Keeping the work: batch and memory coordination.
    work::BatchMemoryGate* gate = nullptr;  // none: the process's gate
    // Bytes of physical memory; none: the machine's.
    std::function<std::uint64_t()> physicalMemory;

    // ---- Saving, preset and look import and export.
    desktop::FileDialogs* dialogs = nullptr;  // none: no panel is shown
    // Where imported .cube files are stored, on the probe lane; none: no look is imported.
    looks::LookLibrary* looks = nullptr;
    // Writes the open photograph on the interactive lane; none: the session's own export.
    std::function<engine::ExportResult(const std::shared_ptr<session::DavurodSession>&,
                                       const settings::DavurodSettings&, const std::filesystem::path&,
                                       const engine::ExportOptions&)>
        exportPhoto;
    // A temporary folder of the program's own: its photographs will be gone at the next start and
    // are never archived (nor are those of the edit sessions' folder); empty: none besides that.
    std::filesystem::path temporaryFolder;
    // Where dropped image data is stored; empty: the import folder in Pictures.
    std::filesystem::path dropFolder;
    // The open photograph's source as loaded; none: the session's own source.
    std::function<const engine::LoadedImage*(const OpenSession&)> openSource;

    // ---- Presets and commands.
    desktop::FileManager* fileManager = nullptr;  // none: nothing is revealed
    // Thumbnails for the placeholder of a photograph that opens; none: no placeholder.
    session::ThumbnailCache* thumbnails = nullptr;
    // Keeps the durations of corrections builds (on the model's clock) while it is enabled.
    engine::PerformanceMonitor* performance = nullptr;
};

// The photograph's session as the workspace holds it while the photograph is open.
struct OpenSession {
    std::shared_ptr<session::DavurodSession> session;  // none only for stand-ins
    double width = 0;                                  // source pixels
    double height = 0;
    // What the inspector's notes read of the analysis, copied when the session was installed.
    int faces = 0;
    bool hasPerson = false;
    bool skinFrame = false;
};

// Where selection and editing hand over to the opening pipeline.
struct WorkspaceSeams {
    // Opens the selected photograph (`generation` is the open generation it belongs to; the
    // snapshot is the session cache's entry, already taken out of the cache, or none).
    std::function<void(const PhotoItem& photo, std::int64_t generation,
                       std::shared_ptr<session::SessionSnapshot> snapshot)>
        openPhoto;
    // Builds the open photograph's corrections for the editor's settings.
    std::function<void()> startBuild;
    // Keeps the open session in the cache before another photograph is selected.
    std::function<void()> stashSession;
    // Starts the automatic-settings run of the open photograph.
    std::function<void()> runAutoSettings;
};

class WorkspaceModel : public QObject, public CanvasImageProvider, public DecisionMapSource {
    Q_OBJECT
    Q_PROPERTY(bool isOpening READ isOpening WRITE setIsOpening NOTIFY isOpeningChanged)
    Q_PROPERTY(bool isAutoRunning READ isAutoRunning WRITE setIsAutoRunning NOTIFY isAutoRunningChanged)
    Q_PROPERTY(bool isSaving READ isSaving WRITE setIsSaving NOTIFY isSavingChanged)
    Q_PROPERTY(bool maskPowder READ maskPowder WRITE setMaskPowder NOTIFY maskPowderChanged)
    Q_PROPERTY(bool compareSplit READ compareSplit WRITE setCompareSplit NOTIFY compareSplitChanged)
    Q_PROPERTY(bool showOriginal READ showOriginal WRITE setShowOriginal NOTIFY showOriginalChanged)
    Q_PROPERTY(bool dropTargeted READ dropTargeted WRITE setDropTargeted NOTIFY dropTargetedChanged)
    Q_PROPERTY(bool brushActive READ brushActive WRITE setBrushActive NOTIFY brushActiveChanged)
    Q_PROPERTY(double brushSize READ brushSize WRITE setBrushSize NOTIFY brushSizeChanged)
    Q_PROPERTY(bool decisionMap READ decisionMap WRITE setDecisionMap NOTIFY decisionMapChanged)

public:
    static constexpr double defaultBrushSize = 36;
    static constexpr double minBrushSize = 2;
    static constexpr double maxBrushSize = 400;
    static constexpr std::chrono::milliseconds noticeLifetime{3600};
    // Prefetching pauses this long after memory relief.
    static constexpr double reliefPauseSeconds = 60;

    explicit WorkspaceModel(WorkspaceServices services, QObject* parent = nullptr);
    ~WorkspaceModel() override;
    WorkspaceModel(const WorkspaceModel&) = delete;
    WorkspaceModel& operator=(const WorkspaceModel&) = delete;

    void setSeams(WorkspaceSeams seams) { seams_ = std::move(seams); }

    // ---- Published fields.
    WorkspaceMode mode() const { return mode_; }
    void setMode(WorkspaceMode mode);
    const std::vector<PhotoItem>& photos() const { return photos_; }
    // Every assignment, of an equal list too, marks the archive dirty, prunes the session cache
    // and plans prefetching again.
    void setPhotos(std::vector<PhotoItem> photos);
    // The previous work offered for resumption: read from the archive at construction.
    const std::optional<WorkspaceArchive>& resumable() const { return resumable_; }
    void setResumable(std::optional<WorkspaceArchive> archive);
    const std::optional<QUuid>& selectedID() const { return selectedID_; }
    bool isOpening() const { return isOpening_; }
    void setIsOpening(bool value);
    bool isAutoRunning() const { return isAutoRunning_; }
    void setIsAutoRunning(bool value);
    bool isSaving() const { return isSaving_; }
    void setIsSaving(bool value);
    const std::optional<settings::DavurodTool>& maskTool() const { return maskTool_; }
    void setMaskTool(std::optional<settings::DavurodTool> tool);
    bool maskPowder() const { return maskPowder_; }
    void setMaskPowder(bool value);
    bool compareSplit() const { return compareSplit_; }
    void setCompareSplit(bool value);
    bool showOriginal() const { return showOriginal_; }
    void setShowOriginal(bool value);
    bool dropTargeted() const { return dropTargeted_; }
    void setDropTargeted(bool value);
    bool brushActive() const { return brushActive_; }
    void setBrushActive(bool value);
    settings::BrushMode brushMode() const { return brushMode_; }
    void setBrushMode(settings::BrushMode mode);
    double brushSize() const { return brushSize_; }
    // Clamped to 2…400 and stored; a value that is not finite is refused.
    void setBrushSize(double size);
    bool decisionMap() const { return decisionMap_; }
    void setDecisionMap(bool value);
    const std::optional<std::string>& analysisSummary() const { return analysisSummary_; }
    const std::optional<Notice>& notice() const { return notice_; }
    const std::vector<settings::DavurodPreset>& userPresets() const { return userPresets_; }
    void setUserPresets(std::vector<settings::DavurodPreset> presets);
    const engine::ExportOptions& exportOptions() const { return exportOptions_; }
    void setExportOptions(const engine::ExportOptions& options);
    CanvasBackdrop canvasBackdrop() const { return canvasBackdrop_; }
    void setCanvasBackdrop(CanvasBackdrop backdrop);
    const std::string& newPhotoPresetID() const { return newPhotoPresetID_; }
    void setNewPhotoPresetID(const std::string& id);
    const std::optional<PresetBase>& presetBase() const { return presetBase_; }
    const std::optional<Confirmation>& confirmation() const { return confirmation_; }
    void setConfirmation(std::optional<Confirmation> confirmation);
    const std::optional<OpenFailure>& openFailure() const { return openFailure_; }
    void setOpenFailure(std::optional<OpenFailure> failure);

    // ---- Owned parts and counters.
    EditorState& editor() { return editor_; }
    WorkspaceEvents& events() { return events_; }
    session::SessionCache& sessionCache() { return *services_.sessionCache; }
    const BatchPort& batch() const { return batch_; }
    // The input port the model yields to; none when the services gave none.
    desktop::InputActivity* inputActivity() const { return services_.input; }
    // The file choosers; none when the services gave none.
    desktop::FileDialogs* fileDialogs() const { return services_.dialogs; }
    const std::vector<settings::DavurodPreset>& builtInPresets() const { return builtInPresets_; }
    std::int64_t openGeneration() const { return openGeneration_; }
    std::int64_t autoGeneration() const { return autoGeneration_; }
    int direction() const { return direction_; }
    bool archiveDirty() const { return archiveDirty_; }
    void setArchiveDirty(bool dirty) { archiveDirty_ = dirty; }
    const settings::DavurodSettings& tasteSource() const { return tasteSource_; }
    bool editedWhileOpening() const { return editedWhileOpening_; }
    void setEditedWhileOpening(bool value) { editedWhileOpening_ = value; }
    bool buildPending() const { return buildPending_; }
    void setBuildPending(bool value);
    bool buildRunning() const { return buildRunning_; }
    void setBuildRunning(bool value);
    const std::map<QUuid, PresetBase>& photoBases() const { return photoBases_; }
    const std::set<QUuid>& syncedPhotos() const { return syncedPhotos_; }
    const std::map<QUuid, std::string>& syncOrigins() const { return syncOrigins_; }
    // The photograph's settings came from a sync with the named source.
    void noteSynced(const QUuid& photo, std::string sourceName);
    const std::set<QUuid>& reportedFailures() const { return reportedFailures_; }
    void noteReportedFailure(const QUuid& photo) { reportedFailures_.insert(photo); }
    std::optional<settings::SettingsAdoption> pendingAdoption(const QUuid& photo) const;
    void setPendingAdoption(const QUuid& photo, settings::SettingsAdoption adoption);
    const std::map<std::string, engine::LoadedImage::Size>& pixelSizes() const { return pixelSizes_; }
    void notePixelSize(const std::filesystem::path& file, engine::LoadedImage::Size size);

    // ---- The open photograph.
    const std::optional<OpenSession>& session() const { return session_; }
    // The opening pipeline delivers the selected photograph's session.
    void installOpenSession(OpenSession session);
    // Drops the open photograph's session and what was made from it; the selection stays.
    void closeSession();
    // The corrections built for the open photograph; the opening and build pipeline sets them.
    const std::optional<corrections::WorkCorrections>& corrections() const { return corrections_; }
    // Shows `corrections`, under `serial` when they were shown before (kept for an undo).
    void setCorrections(std::optional<corrections::WorkCorrections> corrections, std::uint64_t serial = 0);

    // ---- Photo list and selection.
    std::optional<PhotoItem> selectedPhoto() const;
    std::optional<std::size_t> selectedIndex() const;
    void selectPhoto(const QUuid& photo, bool force = false);
    void stepSelection(int offset);
    void commitEditorSettings();
    bool canApplyToOthers() const;
    void requestRemovePhotos(const std::set<QUuid>& photos);
    void requestClearList();
    void removePhotos(const std::set<QUuid>& photos);
    void clearList();
    void clearSelection();

    // ---- Adding photographs: files and folders, one addition after another in call order.
    void addPhotos(std::vector<std::filesystem::path> files, PhotoItem::Origin origin, bool selectFirstNew);
    // The last addition started, for callers that need the list complete.
    const std::optional<desktop::TaskHandle>& addTask() const { return addTask_; }

    // ---- Notices.
    void postNotice(const std::string& text, Notice::Tone tone);
    // A notice the person must not miss: when newer ones replace it before its time is up, it
    // comes back for its full time once they are gone.
    void postNoticeShownInFull(const std::string& text, Notice::Tone tone);

    // ---- Presets for new photographs.
    std::optional<settings::DavurodPreset> findPreset(const std::string& id) const;
    std::optional<settings::DavurodPreset> newPhotoPreset() const;
    std::string newPhotoPresetName() const;
    // A built-in preset's name in the interface language; the user's names as written.
    static std::string shownPresetName(const settings::DavurodPreset& preset);

    // ---- Why a photograph did not open.
    struct FailureTexts {
        std::string reason;
        std::string advice;
    };
    // A loading failure's reason and advice in the interface language (the core words them in
    // Russian); none for the errors that are not loading failures.
    static std::optional<FailureTexts> loadingFailureTexts(const engine::ImageIOError& loading);
    // Records the base of the preset the editor now names; none leaves the base alone.
    void notePresetBase(const std::optional<std::string>& presetID);

    // ---- Brush marks and the decision map.
    void applyBrushMark(settings::BrushMode mode, double x, double y, double radius);
    std::vector<BrushMark> brushMarksInImage() const;
    void clearBrushMarks();
    void toggleDecisionMap() override { setDecisionMap(!decisionMap_); }
    // Recounts the decisions of `corrections`; publishes only when a count changed, so the
    // legend is not redrawn for nothing. Whatever sets or clears the corrections calls it.
    void refreshDecisionCounts();
    // The map is on and the open photograph's corrections are built.
    bool canShowDecisionMap() const override;
    // Empty while the map cannot be shown.
    std::vector<DecisionMarker> decisionMarkers() const override;
    // The legend's counts of the open photograph's decisions; all zero without corrections.
    const DecisionCounts& decisionCounts() const { return decisionCounts_; }
    // A click on a marker reverses its decision through the manual spots, as one undo step.
    void toggleDecision(const DecisionMarker& marker) override;
    // A click on the map beside every marker: a removal mark of half the brush size.
    void addRemovalMark(double x, double y) override;

    // ---- Editing.
    // The editor's edit hook.
    void editorDidEdit(const settings::DavurodSettings& before, const settings::DavurodSettings& after);
    // The first edit of the selected photograph is recorded in its item.
    void markSelectedEdited();

    // ---- Prefetching and memory.
    bool isBusyForPrefetch() const;
    // Refreshes what the prefetcher's busy test reads; the batch calls it when it starts, pauses
    // or ends (the model's own flags refresh it themselves).
    void refreshBusyForPrefetch();
    // Made on first use; none when the services give no maker.
    std::shared_ptr<session::SessionPrefetcher> prefetcher();
    void prefetchNeighbours();
    std::optional<session::SessionPrefetcher::Request> prefetchRequest(int offset, std::size_t baseIndex) const;
    // The handler registered with the engine: posts relieveMemory to the main thread and, off
    // it, waits for it at most the services' relief wait.
    std::function<void()> reliefHandler() const;
    void relieveMemory();

    // ---- Keeping the work: batch and memory coordination.
    // Below this much physical memory a batch also takes the photograph being opened.
    static constexpr std::uint64_t roomyMemoryBytes = std::uint64_t(24) << 30;
    // From this much physical memory the first look's session is kept for the edits of the open
    // photograph (about a gigabyte more at the peak with the bench portrait).
    static constexpr std::uint64_t smallRetouchMemoryBytes = std::uint64_t(16) << 30;
    static constexpr double batchPrefetchPauseSeconds = 3600;
    // Heavy work (a batch, a burst of bridge renders) begins and ends. Holders share the
    // process's gate: the first one makes the workspace shed memory, the last one restores it.
    // Each begin is matched by exactly one end.
    void beginBatchWork();
    void endBatchWork();
    // A result of the photograph was written (`written` false: the exporter found nothing to
    // write). Written over the photograph's own file, the photograph starts over from it.
    void markPhotoWritten(const QUuid& photo, const std::filesystem::path& output, bool written);
    // The engine runs with features off: said once in the workspace's lifetime.
    void announceDegradation();

    // ---- Keeping the work: saving.
    static constexpr double hostOutputQuality = 0.98;
    static constexpr double inPlaceLeastQuality = 0.95;
    // Writes the selected photograph with the editor's settings as they are now, on the
    // interactive lane; nothing without an open session or when the photograph is not the
    // selected one. A failure is told and changes nothing else.
    void save(const PhotoItem& photo, const std::filesystem::path& destination, const engine::ExportOptions& options,
              session::DavurodSession::DestinationLinks links = session::DavurodSession::DestinationLinks::follow);
    // To the output a host asked for, else over the photograph's own file when it can be
    // written back, else through the export panel.
    void saveSelectedPhoto();
    void showExportPanel();
    // Called after every successful save.
    void setOnSaved(std::function<void()> hook) { onSaved_ = std::move(hook); }

    // ---- Keeping the work: the archive and resuming.
    // While anything changed, the archive is written this often.
    static constexpr std::chrono::seconds archiveInterval{10};
    // Writes the photographs that will still be there at the next start (not a host's, not
    // temporary ones), merged with the previous work still on offer; clears archiveDirty.
    void writeArchive();
    // Reads the archive file at the start: its shown photographs become the offer to resume,
    // the rest is carried; a file that cannot be used is set aside first.
    void loadArchive();
    // One photograph as archived: the selected open one with the editor's live settings.
    WorkspaceArchive::Photo archivedPhoto(const PhotoItem& photo) const;
    // Restores the offered photographs whose files are still there, after the current ones.
    void resumePreviousWork();
    void discardPreviousWork();

    // ---- Keeping the work: preset import.
    static constexpr const char* presetFileExtension = "zrpreset";
    // Whether the file's extension, in any letter case, is that of preset files.
    static bool isPresetFile(const std::filesystem::path& file);
    // Imports the preset files among the files, off the main thread; the others are ignored.
    // The task finishes once the import was reported; none when there was nothing to import.
    std::optional<desktop::TaskHandle> importPresets(const std::vector<std::filesystem::path>& files);
    void showImportPresetsPanel();
    // Reloads the user presets and tells in one notice what the import did.
    void reportPresetImport(const settings::PresetImportResult& result);

    // ---- Keeping the work: look import.
    // Imports the .cube files among the files (the extension in any letter case) into the look
    // library's store, one after another, off the main thread; the others are ignored. Each file
    // that cannot be added gives a warning notice, then looksImported tells what was added. The
    // task finishes once that was told; none when there was nothing to import or no library.
    std::optional<desktop::TaskHandle> importLooks(const std::vector<std::filesystem::path>& files);

    // ---- Keeping the work: drops.
    // A drop that takes longer than this shows that it is being received.
    static constexpr std::chrono::milliseconds dropWaitDelay{700};
    static constexpr const char* dropWaitText = QT_TRANSLATE_NOOP("zr::desktop", "Получаем фото из перетаскивания…");
    void beginDropWait();
    // The drop arrived (on the main thread): presets are imported, photographs added, and what
    // went missing is told once the photographs are in the list.
    void receiveDrop(const DropDelivery& delivery);
    void acceptDroppedFiles(const std::vector<std::filesystem::path>& files, std::optional<std::string> message);
    // A drop on the window: its data read now, image data stored off the main thread in the
    // import folder, and the delivery received back here.
    void importDrop(const QMimeData& data);

    // ---- Opening the selected photograph.
    // Opens the selected photograph again from its file (its cached session, if any, is dropped).
    // With `forceReload` false it does so only while no session is open and none is opening (the
    // reopen after a batch); with true always (a retry, or its file was written over). Nothing
    // without a selection.
    void openSelectedPhoto(bool forceReload);
    // Computes the open photograph's automatic settings on the interactive lane and applies them
    // as one undo step with the preset "auto", keeping master, mix, look, brush marks and face
    // overrides; nothing without an open session or while a run is going.
    void runAutoSettings();
    // From now on the model opens photographs, builds their corrections and keeps their
    // sessions through `backend`; none: no engine could be made, and an open only says why.
    void useSessionBackend(std::shared_ptr<SessionBackend> backend);
    // The open failure to show now: its photograph is selected, not open and not opening.
    std::optional<OpenFailure> currentOpenFailure() const;
    // The failure card's retry: the failed photograph is loaded again from its file.
    void retryOpen();
    // Builds the open photograph's corrections for the editor's settings, one build at a time.
    void startBuild();
    // A retouch step of the photograph failed: one warning per photograph; a cancellation and a
    // call without a photograph say nothing.
    void reportDavurodFailure(const std::exception_ptr& error, const std::optional<QUuid>& photo);
    // The key of the settings the shown corrections were built for.
    const std::optional<settings::DavurodSettings>& correctionsKey() const { return correctionsKey_; }
    // The corrections of the open photograph's last states, kept for undo and redo.
    const RecentCorrections& recentCorrections() const { return recentCorrections_; }
    const std::vector<session::SessionPreview>& previews() const { return previews_; }
    const std::optional<desktop::TaskHandle>& openTask() const { return openTask_; }
    // The canvas needs more than the previews give: the open photograph's detail level is built
    // on the detail lane, once per opened photograph (a failed build is not tried again until
    // the photograph is opened again).
    void requestDetailLevel();
    const std::optional<session::DetailLevel>& detailLevel() const { return detail_; }
    // What the canvas draws, in source pixels: the open photograph's preview at `scale` display
    // pixels per source pixel, retouched unless `before`. Until a photograph is open, its
    // placeholder; nothing while an open failure is shown, whose card stands in its place.
    std::optional<imaging::Image> renderPreview(bool before, double scale) override;
    // The open photograph's source size, else the size its placeholder stands for, else zero.
    engine::LoadedImage::Size imageSize() const override;
    // Equal while the preview's sources, the shown corrections, the settings and the highlight
    // are: an undo back to a state drawn before names the same picture.
    std::optional<std::uint64_t> pictureKey() const override;
    // The canvas's zoom state and commands; the workspace's redraws reach its registered view.
    CanvasController& canvas() { return *canvas_; }
    // ---- Presets in the workspace.
    const std::optional<PresetSheet>& presetSheet() const { return presetSheet_; }
    void setPresetSheet(std::optional<PresetSheet> sheet);
    PresetState presetState() const;
    // "auto" starts the automatic settings; any other preset is applied as one undo step.
    void applyPreset(const std::string& presetID);
    void setNewPhotoPreset(const std::string& presetID);
    std::string suggestedPresetName() const;
    // The first user preset whose cleaned, folded name equals the name's; built-ins never.
    std::optional<settings::DavurodPreset> conflictingPreset(std::string_view name,
                                                             const std::optional<std::string>& ignoringID) const;
    std::optional<settings::DavurodPreset> savePreset(std::string_view name, bool forNewPhotos);
    void requestUpdatePreset(const settings::DavurodPreset& preset);
    void updatePreset(const settings::DavurodPreset& preset);
    void replacePreset(const settings::DavurodPreset& preset, bool forNewPhotos);
    bool renamePreset(const settings::DavurodPreset& preset, std::string_view name);
    void duplicatePreset(const settings::DavurodPreset& preset);
    // The gallery's delete action: asks first, for user presets only.
    void requestDeletePreset(const settings::DavurodPreset& preset);
    void deletePreset(const settings::DavurodPreset& preset);
    void exportPreset(const settings::DavurodPreset& preset);
    void revealPresetsFolder();
    // Reads the store's presets under its lock into userPresets.
    void reloadUserPresets();

    // ---- Settings across photos.
    // Raises the apply-to-all question with the counts of photographs with and without edits.
    void requestApplyToAll();
    void applyToAll(bool onlyUntouched);
    void syncSettings(const std::set<settings::DavurodTool>& tools, bool taste, bool powder, bool look,
                      SyncScope scope);
    const std::optional<SyncRequest>& syncRequest() const { return syncRequest_; }
    void setSyncRequest(std::optional<SyncRequest> request);

    // ---- Commands.
    const std::optional<settings::DavurodSettings>& copiedSettings() const { return copiedSettings_; }
    const std::optional<std::string>& copiedPresetID() const { return copiedPresetID_; }
    void revealSelectedPhoto();
    // The add panel: files and folders of the accepted image types, added as sources and the
    // first new one selected; a cancelled panel adds nothing.
    void showAddPhotosPanel();
    void copySettings();
    void pasteSettings();
    void requestSync();
    void requestResetAll();
    void requestSavePreset(bool forNewPhotos);

    // ---- Confirmations.
    // Clears the question, then carries out the given one (the value decides, not the field).
    void confirm(Confirmation confirmation);
    // The default settings with the preset "natural", as one undo step.
    void resetAll();

    // ---- Host edit sessions.
    // Adds the file to the list, or re-enters its entry under a new id in the same place (its
    // brush marks and face overrides kept under a preset, its undo history forgotten), with the
    // preset's settings or the automatic preset, and selects it so that it opens from its file.
    void openWithPreset(const std::filesystem::path& url, const std::optional<settings::DavurodPreset>& preset,
                        bool automatic);
    // The same, with whether the file can be written back in its own format already read from
    // its header by the caller (off the main thread).
    void openWithPreset(const std::filesystem::path& url, const std::optional<settings::DavurodPreset>& preset,
                        bool automatic, bool inPlaceFormat);

    // ---- The placeholder while a photograph opens.
    // The photograph's thumbnail, drawn `scale` times its own size so that it covers the
    // photograph's pixel size.
    struct Placeholder {
        session::ThumbnailCache::Thumbnail image;
        double scale = 1;
        // What the canvas draws: the thumbnail in the working colour space, enlarged by `scale`;
        // none when the thumbnail holds no pixels.
        std::optional<imaging::Image> picture;
        // The photograph retouched at a small size, enlarged the same way: drawn instead of the
        // thumbnail, except as the original, once it is made.
        std::optional<imaging::Image> retouched;
    };
    static constexpr int placeholderThumbnailSize = 1600;
    static constexpr int smallThumbnailSize = 320;
    // The long side a never-opened photograph of at least twice that is first retouched at,
    // before its full-size work: the large thumbnail's, which serves the canvas at fit.
    static constexpr int firstLookLongSide = placeholderThumbnailSize;
    // The placeholder shows the photograph retouched.
    bool showsFirstLook() const { return placeholder_ && placeholder_->retouched; }
    // The canvas, at a scale the first look serves, shows the present settings retouched small
    // while their full-size build runs.
    bool showsSmallRetouch() const;
    const std::optional<Placeholder>& placeholder() const { return placeholder_; }
    // The pixel size the placeholder stands for; zero when it is not known.
    engine::LoadedImage::Size placeholderSize() const { return placeholderSize_; }
    // Shows what is cached at once and fetches the rest (the large thumbnail, the pixel size).
    void showPlaceholder(const std::filesystem::path& url, std::int64_t generation);
    void setPlaceholder(session::ThumbnailCache::Thumbnail image, engine::LoadedImage::Size size);
    // The first look, at `size` pixels of the photograph.
    void setFirstLook(const imaging::Image& image, engine::LoadedImage::Size size);
    // An image file's pixel size from its header alone, turned as its orientation says; none
    // when the header cannot be read. Any thread.
    static std::optional<engine::LoadedImage::Size> imagePixelSize(const std::filesystem::path& url);

signals:
    void modeChanged();
    void photosChanged();
    void resumableChanged();
    void selectedIDChanged();
    void isOpeningChanged();
    void isAutoRunningChanged();
    void isSavingChanged();
    void maskToolChanged();
    void maskPowderChanged();
    void compareSplitChanged();
    void showOriginalChanged();
    void dropTargetedChanged();
    void brushActiveChanged();
    void brushModeChanged();
    void brushSizeChanged();
    void decisionMapChanged();
    void decisionCountsChanged();
    void analysisSummaryChanged();
    void noticeChanged();
    void userPresetsChanged();
    void exportOptionsChanged();
    void canvasBackdropChanged();
    void newPhotoPresetIDChanged();
    void presetBaseChanged();
    void confirmationChanged();
    void openFailureChanged();
    // The retouched first look came to stand in for the photograph that opens.
    void firstLookChanged();
    // ---- Presets, settings across photos, commands.
    void presetSheetChanged();
    void syncRequestChanged();
    void copiedSettingsChanged();
    // A photograph's session was installed, or the open one closed.
    void sessionChanged();
    // An import of .cube files ended: the looks added, in the order of their files (none when
    // every file failed). The user looks are listed anew from the store.
    void looksImported(const std::vector<looks::LookChoice>& added);

private:
    struct PrefetchView;
    struct ReliefLink;

    void readPreferences();
    // A redraw whose picture may differ in anything; the canvas draws it afresh.
    void requestRedraw();
    // A redraw for a change of settings or of the corrections shown alone: a state shown before
    // can be named again by pictureKey().
    void requestSettingsRedraw();
    // The shown corrections, kept for a return to their state.
    void rememberCorrections();
    void photosDidChange();
    void setSelectedID(std::optional<QUuid> id);
    void setPresetBase(std::optional<PresetBase> base);
    void setAnalysisSummary(std::optional<std::string> summary);
    void setNotice(std::optional<Notice> notice);
    void showNotice(Notice notice);
    void noticeExpired();
    void startAddition(std::vector<std::filesystem::path> files, bool editInPlace, bool selectFirstNew);
    struct ProbedFile {
        std::filesystem::path file;
        PhotoItem::Origin origin = PhotoItem::Origin::added;
        bool ownOutput = false;  // one of this program's outputs
    };
    static std::vector<ProbedFile> probeFiles(const std::vector<std::filesystem::path>& files, bool editInPlace,
                                              const std::function<bool(const std::filesystem::path&)>& isWritable);
    void insertPhotos(const std::vector<ProbedFile>& probed, bool selectFirstNew);
    // A photograph listed afresh takes what the previous work, still waiting (the offer not yet
    // answered, or a photograph missing at the start), holds for its file: settings, preset,
    // flags and a waiting sync. Otherwise the next archive write would put a fresh state in
    // place of unsaved edits. Whether the previous work held the file.
    using PreviousEntries = std::unordered_map<std::string, const WorkspaceArchive::Photo*>;
    bool carryPreviousWork(PhotoItem& photo, const PreviousEntries& entries);
    // The previous work still waiting, by standardised path; valid until it changes.
    PreviousEntries previousEntries() const;
    // Removes what saves killed in the folders of the previous work's photographs left there.
    void sweepInterruptedSaves(const WorkspaceArchive& previous);
    // The folders whose photographs will be gone at the next start.
    std::vector<std::filesystem::path> ownTemporaryFolders() const;
    void resumeEditor();
    std::optional<std::size_t> indexOf(const QUuid& photo) const;
    void forgetRecords(const std::set<QUuid>& photos);
    // The rest of a selection once it is known whether the photograph's file is one of this
    // program's outputs: its starting settings, the editor and the open. Nothing when a newer
    // selection overtook it.
    // Whether the file is one of this program's outputs, as remembered, else read.
    bool isOwnOutput(const std::filesystem::path& file) const;
    void settleSelection(const QUuid& photo, std::optional<QUuid> previous, std::int64_t generation,
                         std::shared_ptr<session::SessionSnapshot> snapshot, bool ownOutput);

    WorkspaceServices services_;
    WorkspaceSeams seams_;
    std::unique_ptr<CanvasController> canvas_;
    BatchPort& batch_;
    HostEditSessionsPort& hostSessions_;
    std::function<bool(const std::filesystem::path&)> isWritable_;

    WorkspaceMode mode_ = WorkspaceMode::editor;
    std::vector<PhotoItem> photos_;
    std::optional<WorkspaceArchive> resumable_;
    // Entries of the archive file that are not shown (missing photographs, entries that could not
    // be decoded): every write of the file carries them along until the previous work is let go.
    WorkspaceArchive archiveCarry_;
    // The file could not be used and could not be set aside either: it is never written over.
    bool archiveFileHeld_ = false;
    std::map<QUuid, settings::SettingsAdoption> pendingAdoptions_;
    settings::DavurodSettings tasteSource_;
    bool archiveDirty_ = false;
    std::optional<QUuid> selectedID_;
    bool isOpening_ = false;
    bool isAutoRunning_ = false;
    bool isSaving_ = false;
    std::optional<settings::DavurodTool> maskTool_;
    bool maskPowder_ = false;
    bool compareSplit_ = false;
    bool showOriginal_ = false;
    bool dropTargeted_ = false;
    bool brushActive_ = false;
    settings::BrushMode brushMode_ = settings::BrushMode::remove;
    double brushSize_ = defaultBrushSize;
    bool decisionMap_ = false;
    std::optional<std::string> analysisSummary_;
    std::optional<Notice> notice_;
    std::optional<Notice> noticeShownInFull_;
    std::vector<settings::DavurodPreset> userPresets_;
    engine::ExportOptions exportOptions_;
    CanvasBackdrop canvasBackdrop_ = CanvasBackdrop::dark;
    std::string newPhotoPresetID_ = std::string(settings::automaticPresetID);
    std::optional<PresetBase> presetBase_;
    std::optional<Confirmation> confirmation_;
    std::optional<OpenFailure> openFailure_;
    std::map<QUuid, std::string> syncOrigins_;
    WorkspaceEvents events_;
    EditorState editor_;
    std::vector<settings::DavurodPreset> builtInPresets_;
    std::optional<OpenSession> session_;
    std::optional<corrections::WorkCorrections> corrections_;
    std::uint64_t correctionsSerial_ = 0;  // 0: none shown
    std::uint64_t lastCorrectionsSerial_ = 0;
    RecentCorrections recentCorrections_;
    // Pictures named by pictureKey(): what the preview showed, and its number.
    struct PictureState {
        std::uint64_t epoch = 0;
        std::uint64_t corrections = 0;
        settings::DavurodSettings settings;
        std::optional<settings::DavurodTool> maskTool;
        bool maskPowder = false;
        std::uint64_t small = 0;  // the small retouch shown, 0: none
        friend bool operator==(const PictureState&, const PictureState&) = default;
    };
    // The open photograph's first-look session: an edit's build there comes before the
    // full-size one, and its picture stands in at the scales it serves until that one ends.
    struct SmallRetouch {
        std::shared_ptr<session::DavurodSession> session;
        double scale = 1;  // its pixels per photograph pixel
        std::optional<corrections::WorkCorrections> corrections;
        std::optional<settings::DavurodSettings> key;  // the corrections key they were built for
        std::uint64_t serial = 0;                      // one for each build's arrival
        bool building = false;                         // a build is on its lane
        bool again = false;                            // an edit came meanwhile
    };
    std::optional<SmallRetouch> small_;
    void buildSmallFirst(const settings::DavurodSettings& wanted, bool besideFullSize);
    std::optional<imaging::Image> smallRetouchPicture(double scale);
    std::uint64_t pictureEpoch_ = 0;
    mutable std::vector<std::pair<PictureState, std::uint64_t>> pictureKeys_;
    mutable std::uint64_t lastPictureKey_ = 0;
    DecisionCounts decisionCounts_;
    std::map<std::string, engine::LoadedImage::Size> pixelSizes_;
    // Whether the file is one of this program's outputs, by standardised path, as read off the
    // main thread when the file was listed or first selected; forgotten when the file is written.
    std::map<std::string, bool> ownOutputs_;
    std::optional<desktop::TaskHandle> addTask_;
    bool buildPending_ = false;
    bool buildRunning_ = false;
    std::int64_t openGeneration_ = 0;
    std::int64_t autoGeneration_ = 0;
    bool editedWhileOpening_ = false;
    std::set<QUuid> reportedFailures_;
    std::map<QUuid, PresetBase> photoBases_;
    std::set<QUuid> syncedPhotos_;
    std::unique_ptr<desktop::Clock::Timer> noticeTimer_;
    int direction_ = 1;

    std::shared_ptr<session::SessionPrefetcher> prefetcher_;
    // What the prefetcher's hooks read on its own thread: never the model itself.
    std::shared_ptr<PrefetchView> prefetchView_;
    std::unique_ptr<desktop::InputActivity::Subscription> inputWatch_;
    std::shared_ptr<ReliefLink> reliefLink_;

    // ---- Opening the selected photograph.
    struct OpenTicket;
    struct OpenRun;
    void openPhoto(const PhotoItem& photo, std::int64_t generation, std::shared_ptr<session::SessionSnapshot> cached);
    // Stops the open under way: lane work it has not started is skipped, and its load body does
    // not touch the file.
    void cancelOpen();
    void runOpen(const std::shared_ptr<OpenRun>& run);
    void loadForOpen(const std::shared_ptr<OpenRun>& run);
    void makeFirstLookForOpen(const std::shared_ptr<OpenRun>& run);
    // Shows the photograph's first look the prefetcher made, when it is of this file and tuned as
    // this open would tune it; then the open makes none of its own.
    void showPreparedFirstLook(OpenRun& run);
    void makePreviewsForOpen(const std::shared_ptr<OpenRun>& run);
    void checkOpen(const std::shared_ptr<OpenRun>& run);
    void buildTunedCorrections(const std::shared_ptr<OpenRun>& run);
    void finishOpen(const std::shared_ptr<OpenRun>& run);
    void adoptCachedSession(const std::shared_ptr<session::SessionSnapshot>& snapshot, const QUuid& photo,
                            const std::filesystem::path& url);
    void installSession(const std::shared_ptr<session::DavurodSession>& session,
                        std::vector<session::SessionPreview> previews, std::optional<session::FileIdentity> identity,
                        const QUuid& photo, const std::filesystem::path& url,
                        std::optional<settings::DavurodSettings> tuned,
                        std::optional<corrections::WorkCorrections> cachedCorrections,
                        std::optional<settings::DavurodSettings> cachedKey);
    void stashOpenSession();
    void keepInCache(const std::shared_ptr<session::DavurodSession>& session,
                     const std::optional<session::FileIdentity>& identity,
                     const std::vector<session::SessionPreview>& previews,
                     const std::optional<corrections::WorkCorrections>& corrections,
                     const std::optional<settings::DavurodSettings>& settings,
                     const std::optional<settings::DavurodSettings>& tuned, const QUuid& photo,
                     const std::filesystem::path& url);
    void recordOpenFailure(const std::exception_ptr& error, const QUuid& photo, const std::filesystem::path& url,
                           std::int64_t generation);
    static settings::DavurodSettings withTasteAndAdoption(settings::DavurodSettings automatic,
                                                          const settings::DavurodSettings& taste,
                                                          const std::optional<settings::SettingsAdoption>& adoption);

    std::shared_ptr<SessionBackend> backend_;
    std::optional<desktop::TaskHandle> openTask_;
    std::shared_ptr<OpenTicket> openTicket_;
    std::optional<session::FileIdentity> sessionIdentity_;
    std::vector<session::SessionPreview> previews_;
    std::optional<settings::DavurodSettings> correctionsKey_;
    std::optional<session::DetailLevel> detail_;
    std::optional<desktop::TaskHandle> detailTask_;
    // The last corrections build and automatic-settings run: closing the session cancels them,
    // so lane work not yet started never runs against a session that is gone.
    std::optional<desktop::TaskHandle> buildTask_;
    std::optional<desktop::TaskHandle> smallTask_;
    std::optional<desktop::TaskHandle> autoTask_;
    // ---- Keeping the work.
    work::BatchMemoryGate& gate_;
    std::uint64_t physicalMemoryBytes() const;
    bool degradationAnnounced_ = false;
    std::function<void()> onSaved_;
    std::unique_ptr<desktop::Clock::Timer> archiveTimer_;
    std::filesystem::path archiveFile() const;
    void startArchiveTimer();
    std::unique_ptr<desktop::Clock::Timer> dropWaitTimer_;
    const engine::LoadedImage* openSourceImage() const;
    void finishSave(const QUuid& photo, const std::filesystem::path& photoFile,
                    const std::filesystem::path& destination, std::future<engine::ExportResult> outcome);
    // ---- Presets, settings across photos, commands.
    void postPresetFailure(const char* text);
    std::optional<PresetSheet> presetSheet_;
    std::optional<SyncRequest> syncRequest_;
    std::optional<settings::DavurodSettings> copiedSettings_;
    std::optional<std::string> copiedPresetID_;

    // ---- The placeholder while a photograph opens.
    void fetchPlaceholder(const std::filesystem::path& url, std::int64_t generation,
                          std::optional<engine::LoadedImage::Size> known);
    void fetchPlaceholderThumbnail(const std::filesystem::path& url, std::int64_t generation,
                                   std::optional<engine::LoadedImage::Size> size);
    void takePlaceholderThumbnail(const std::filesystem::path& url, std::int64_t generation,
                                  std::optional<engine::LoadedImage::Size> size,
                                  session::ThumbnailCache::Thumbnail thumbnail);
    void clearPlaceholder() { placeholder_.reset(); }
    std::optional<Placeholder> placeholder_;
    engine::LoadedImage::Size placeholderSize_;
};

// The cache's key of a photograph.
std::string photoKey(const QUuid& photo);

}  // namespace zr::workspace
