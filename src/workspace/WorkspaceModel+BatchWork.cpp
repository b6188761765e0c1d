// Heavy work beside the editor: the batch and the bridge's renders hold the process's memory
// gate, and a photograph's result written to disk.
#include <QtGlobal>

#include <algorithm>

#include "engine/DavurodEngine.h"
#include "engine/routes/Degradation.h"
#include "platform/MachineFacts.h"
#include "platform/work/BatchMemoryGate.h"
#include "session/StandardizedPath.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

namespace {

// The core words the degraded engine's notice and the titles of the tools it names in Russian
// and looks them up in the catalogue; marked here so that the catalogue keeps them.
[[maybe_unused]] constexpr const char* degradationTexts[] = {
    QT_TRANSLATE_NOOP("zr::desktop", "На этом компьютере процессор не выполняет часть инструментов, они отключены: %@"),
    QT_TRANSLATE_NOOP("zr::desktop", "Пудра"),
    QT_TRANSLATE_NOOP("zr::desktop", "Ореолы вокруг прыщей"),
    QT_TRANSLATE_NOOP("zr::desktop", "Выравнивание пятен"),
    QT_TRANSLATE_NOOP("zr::desktop", "Мелкие высыпания"),
    QT_TRANSLATE_NOOP("zr::desktop", "Матирование"),
    QT_TRANSLATE_NOOP("zr::desktop", "Тон кожи"),
    QT_TRANSLATE_NOOP("zr::desktop", "Объём"),
    QT_TRANSLATE_NOOP("zr::desktop", "Ткань"),
    QT_TRANSLATE_NOOP("zr::desktop", "Фон"),
    QT_TRANSLATE_NOOP("zr::desktop", "Дизеринг 8 бит"),
    QT_TRANSLATE_NOOP("zr::desktop", "Лук"),
};

settings::DavurodSettings startOverSettings() {
    settings::DavurodSettings off = settings::DavurodSettings::makeAllOff();
    off.powder.enabled = false;
    return off;
}

}  // namespace

std::uint64_t WorkspaceModel::physicalMemoryBytes() const {
    if (services_.physicalMemory) return services_.physicalMemory();
    static const std::uint64_t machine = platform::physicalMemory();
    return machine;
}

void WorkspaceModel::beginBatchWork() {
    if (!gate_.enter()) return;
    if (const auto prefetching = prefetcher()) {
        prefetching->pauseUntil(
            std::max(prefetching->pausedUntil(), session::monotonicSeconds() + batchPrefetchPauseSeconds));
        prefetching->cancel();
        session::PrefetchEngines::releaseInBackground(prefetching->engines());
    }
    services_.sessionCache->removeAll();
    recentCorrections_.clear();
    small_.reset();
    refreshBusyForPrefetch();
    if (physicalMemoryBytes() >= roomyMemoryBytes) return;
    // A smaller machine gives the batch the photograph on screen too; its late open result is
    // dropped because the generation moved on.
    cancelOpen();
    ++openGeneration_;
    setIsOpening(false);
    closeSession();
    requestRedraw();
}

void WorkspaceModel::endBatchWork() {
    if (!gate_.leave()) return;
    if (const auto prefetching = prefetcher()) {
        prefetching->resetPause();
        prefetching->clearFailures();
    }
    refreshBusyForPrefetch();
    if (!session_ && !isOpening_ && selectedID_) {
        const bool failedOnItsOwn = openFailure_ && openFailure_->photo == *selectedID_ && !openFailure_->duringBatch;
        if (!failedOnItsOwn) {
            openSelectedPhoto(true);
            return;
        }
    }
    prefetchNeighbours();
}

void WorkspaceModel::markPhotoWritten(const QUuid& photo, const std::filesystem::path& output, bool written) {
    if (services_.forgetThumbnails) services_.forgetThumbnails(output);
    services_.sessionCache->removeFile(output);
    ownOutputs_.erase(session::standardizedPath(output));
    const auto index = indexOf(photo);
    if (!index) return;
    PhotoItem& item = photos_[*index];
    item.status = PhotoItem::Status::done(output);
    // The same file by identity, never by a folded path: "IMG.JPG" beside "img.jpg" is a copy.
    if (!written || !item.isSameFile(output)) {
        item.isSaved = true;
        setPhotos(std::move(photos_));
        return;
    }
    // The file now holds the retouched pixels: the photograph starts over from it.
    item.settings = startOverSettings();
    item.presetID.reset();
    item.isEdited = false;
    item.isSaved = true;
    setPhotos(std::move(photos_));
    pendingAdoptions_.erase(photo);
    syncOrigins_.erase(photo);
    editor_.forgetHistories({photo});
    if (selectedID_ != photo) return;
    editor_.switchPhoto(startOverSettings(), std::nullopt, photo, std::nullopt);
    openSelectedPhoto(true);
}

void WorkspaceModel::announceDegradation() {
    if (degradationAnnounced_ || !services_.engine) return;
    const auto message = services_.engine->degradation().userMessage();
    if (!message) return;
    degradationAnnounced_ = true;
    postNotice(*message, Notice::Tone::warning);
}

}  // namespace zr::workspace
