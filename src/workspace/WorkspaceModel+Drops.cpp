// The workspace's side of a drop on the window: a wait notice when receiving takes a moment,
// presets imported, photographs added, and what went missing told afterwards.
#include <QPointer>

#include "desktop/Lane.h"
#include "desktop/LocalizedText.h"
#include "workspace/DropImport.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

void WorkspaceModel::beginDropWait() {
    // The timer is made at the first wait and reused. It fires once, so a drop received within the
    // delay shows no wait notice at all.
    if (!dropWaitTimer_) dropWaitTimer_ = services_.clock->makeTimer();
    // Starting afresh replaces the previous drop's wait.
    dropWaitTimer_->startOnce(dropWaitDelay, [self = QPointer<WorkspaceModel>(this)] {
        if (self) self->postNotice(desktop::localizedText(dropWaitText).toStdString(), Notice::Tone::info);
    });
}

void WorkspaceModel::importDrop(const QMimeData& data) {
    DroppedItems items = readDroppedItems(data);
    // Without image data there is nothing to write to disk, so the drop is received at once, with
    // no lane, folder or wait notice.
    if (items.images.empty()) {
        receiveDrop(storeDroppedItems(items, {}));
        return;
    }
    beginDropWait();
    const std::filesystem::path folder = services_.dropFolder.empty() ? dropImportFolder() : services_.dropFolder;
    // The lost count is used only if storing fails as a whole, and then every image counts as
    // missing: one unreadable item and two images give 3. The plain files of the drop are still
    // delivered.
    desktop::runThenDeliver(
        *services_.probeLane, {}, this, [items, folder] { return storeDroppedItems(items, folder); },
        [self = QPointer<WorkspaceModel>(this), files = items.files,
         lost = items.unreadable + static_cast<int>(items.images.size())](std::future<DropDelivery> outcome) {
            if (!self) return;
            try {
                self->receiveDrop(outcome.get());
            } catch (const std::exception&) {
                // The lane stopped before storing: the image data did not arrive.
                self->receiveDrop(DropDelivery{files, lost, false});
            }
        });
}

void WorkspaceModel::receiveDrop(const DropDelivery& delivery) {
    // Stopped first, so that the wait notice cannot appear after the drop has arrived.
    if (dropWaitTimer_) dropWaitTimer_->stop();
    // The wait notice is recognised by its text; any other notice shown meanwhile is left alone.
    if (notice_ && notice_->text == desktop::localizedText(dropWaitText).toStdString()) setNotice(std::nullopt);
    acceptDroppedFiles(delivery.urls, delivery.problemText());
}

void WorkspaceModel::acceptDroppedFiles(const std::vector<std::filesystem::path>& files,
                                        std::optional<std::string> message) {
    setDropTargeted(false);
    std::vector<std::filesystem::path> presets;
    std::vector<std::filesystem::path> photos;
    for (const auto& file : files) (isPresetFile(file) ? presets : photos).push_back(file);
    const std::optional<desktop::TaskHandle> importing = presets.empty() ? std::nullopt : importPresets(presets);
    // Nothing usable arrived, so the message is told at once, or a general one if the delivery
    // brought none.
    if (presets.empty() && photos.empty()) {
        postNotice(message.value_or(desktop::localizedText("Не удалось получить фото из перетаскивания").toStdString()),
                   Notice::Tone::warning);
        return;
    }
    if (!photos.empty()) addPhotos(std::move(photos), PhotoItem::Origin::added, mode_ == WorkspaceMode::editor);
    if (!message) return;
    // Told after the addition and the import, so that it replaces their own notices.
    auto tell = [self = QPointer<WorkspaceModel>(this), text = *message] {
        if (self) self->postNotice(text, Notice::Tone::warning);
    };
    // Runs once the addition is over. With no import it tells the message directly; otherwise it
    // waits for the import to finish too, so the order is addition, import, message.
    auto afterImport = [importing, tell = std::move(tell)]() mutable {
        if (!importing) return tell();
        desktop::TaskHandle pending = *importing;
        pending.whenFinished(std::move(tell));
    };
    // Looked at only after addPhotos above, so that an addition started by this drop is waited
    // for.
    if (addTask_) {
        desktop::TaskHandle pending = *addTask_;
        pending.whenFinished(std::move(afterImport));
    } else {
        afterImport();
    }
}

}  // namespace zr::workspace
