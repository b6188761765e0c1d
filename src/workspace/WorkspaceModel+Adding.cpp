// Adding photographs: files and folders are expanded and probed off the main thread; the
// insertions run one at a time, in the order the additions were asked for.
#include <QPointer>

#include <unordered_map>
#include <unordered_set>

#include "desktop/LocalizedText.h"
#include "engine/export/AppOutput.h"
#include "engine/export/InPlaceSaving.h"
#include "engine/loading/LoadedImage.h"
#include "session/StandardizedPath.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

void WorkspaceModel::addPhotos(std::vector<std::filesystem::path> files, PhotoItem::Origin origin,
                               bool selectFirstNew) {
    if (files.empty()) return;
    startAddition(std::move(files), origin == PhotoItem::Origin::editInPlace, selectFirstNew);
}

void WorkspaceModel::startAddition(std::vector<std::filesystem::path> files, bool editInPlace, bool selectFirstNew) {
    desktop::TaskHandle task;
    // The addition before this one; a finished stand-in when there was none.
    desktop::TaskHandle earlier;
    if (addTask_) {
        earlier = *addTask_;
    } else {
        earlier.finish();
    }
    addTask_ = task;
    desktop::runThenDeliver(
        *services_.probeLane, task.stopToken(), this,
        [files = std::move(files), editInPlace, isWritable = isWritable_] {
            return probeFiles(files, editInPlace, isWritable);
        },
        [self = QPointer<WorkspaceModel>(this), task, earlier,
         selectFirstNew](std::future<std::vector<ProbedFile>> outcome) mutable {
            std::vector<ProbedFile> probed;
            try {
                probed = outcome.get();
            } catch (const std::exception&) {
                // A cancelled probe adds nothing; the chain goes on.
            }
            auto insert = [self, task, probed = std::move(probed), selectFirstNew]() mutable {
                if (self) self->insertPhotos(probed, selectFirstNew);
                task.finish();
            };
            earlier.whenFinished(std::move(insert));
        });
}

std::vector<WorkspaceModel::ProbedFile> WorkspaceModel::probeFiles(
    const std::vector<std::filesystem::path>& files, bool editInPlace,
    const std::function<bool(const std::filesystem::path&)>& isWritable) {
    std::vector<ProbedFile> probed;
    for (std::filesystem::path& file : engine::LoadedImage::collectImageFiles(files)) {
        PhotoItem::Origin origin = PhotoItem::Origin::added;
        // A file that cannot be written back joins as an ordinary photograph, without a word.
        if (editInPlace && engine::inPlaceFormat(file) && isWritable(file) && isWritable(file.parent_path()))
            origin = PhotoItem::Origin::editInPlace;
        bool ownOutput = false;
        try {
            ownOutput = engine::isAppOutputFile(file);
        } catch (...) {
            // Unreadable here: the open tells why.
        }
        probed.push_back({std::move(file), origin, ownOutput});
    }
    return probed;
}

void WorkspaceModel::insertPhotos(const std::vector<ProbedFile>& probed, bool selectFirstNew) {
    if (probed.empty()) {
        postNotice(desktop::localizedText("В выбранном нет поддерживаемых фото").toStdString(), Notice::Tone::warning);
        return;
    }
    std::unordered_map<std::string, std::size_t> listed;
    listed.reserve(photos_.size() + probed.size());
    for (std::size_t i = 0; i < photos_.size(); ++i) listed.emplace(session::standardizedPath(photos_[i].url), i);

    std::unordered_set<std::string> seen;
    const PreviousEntries previous = previousEntries();
    std::vector<PhotoItem> added;
    std::optional<std::string> firstKey;
    for (const ProbedFile& file : probed) {
        std::string key = session::standardizedPath(file.file);
        if (!firstKey) firstKey = key;
        ownOutputs_[key] = file.ownOutput;
        if (const auto found = listed.find(key); found != listed.end()) {
            PhotoItem& photo = photos_[found->second];
            // Upgraded to edit in place, never back.
            if (file.origin == PhotoItem::Origin::editInPlace && photo.origin == PhotoItem::Origin::added) {
                photo.origin = PhotoItem::Origin::editInPlace;
                emit photosChanged();
                photosDidChange();
            }
            continue;
        }
        if (!seen.insert(std::move(key)).second) continue;
        PhotoItem photo;
        photo.url = file.file;
        photo.origin = file.origin;
        carryPreviousWork(photo, previous);
        added.push_back(std::move(photo));
    }

    if (!added.empty()) {
        const QUuid first = added.front().id;
        const auto count = static_cast<long long>(added.size());
        // One write of the list, appended in place.
        photos_.insert(photos_.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        emit photosChanged();
        photosDidChange();
        if (selectFirstNew) selectPhoto(first, false);
        if (count >= 2)
            postNotice(desktop::localizedText("Добавлено фото: %lld", {count}).toStdString(), Notice::Tone::info);
        return;
    }
    if (!selectFirstNew) return;
    const auto found = listed.find(*firstKey);
    if (found == listed.end()) return;
    PhotoItem& photo = photos_[found->second];
    // Read again from disk: the file may have changed since it was listed.
    if (services_.forgetThumbnails) services_.forgetThumbnails(photo.url);
    pixelSizes_.erase(*firstKey);
    services_.sessionCache->removeFile(photo.url);
    const QUuid id = photo.id;
    selectPhoto(id, selectedID_ == id);
}

}  // namespace zr::workspace
