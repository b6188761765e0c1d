// Photographs handed over by host edit sessions: entered afresh, so the host's file on disk is
// opened anew while the person's own work on it is carried over.
#include "engine/export/InPlaceSaving.h"
#include "session/StandardizedPath.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

void WorkspaceModel::openWithPreset(const std::filesystem::path& url,
                                    const std::optional<settings::DavurodPreset>& preset, bool automatic) {
    openWithPreset(url, preset, automatic, engine::inPlaceFormat(url).has_value());
}

void WorkspaceModel::openWithPreset(const std::filesystem::path& url,
                                    const std::optional<settings::DavurodPreset>& preset, bool automatic,
                                    bool inPlaceFormat) {
    // Nothing cached from an earlier version of the file is reused.
    services_.sessionCache->removeFile(url);

    PhotoItem item;
    item.url = url;
    const bool writable = isWritable_ && isWritable_(url) && isWritable_(url.parent_path());
    item.origin = writable && inPlaceFormat ? PhotoItem::Origin::editInPlace : PhotoItem::Origin::added;

    const std::string key = session::standardizedPath(url);
    std::optional<std::size_t> listed;
    for (std::size_t i = 0; i < photos_.size(); ++i) {
        if (session::standardizedPath(photos_[i].url) != key) continue;
        listed = i;
        break;
    }

    // A photograph of the previous work still on offer comes with the state archived for it, as
    // if it were listed.
    std::optional<PhotoItem> carried;
    if (!listed) {
        PhotoItem earlier;
        earlier.url = url;
        if (carryPreviousWork(earlier, previousEntries())) carried = std::move(earlier);
    }

    const std::optional<std::string> automaticID =
        automatic ? std::optional<std::string>(settings::automaticPresetID) : std::nullopt;
    std::optional<QUuid> replaced;
    if (!listed && !carried) {
        if (preset) {
            item.settings = preset->settings;
            item.presetID = preset->id;
        } else {
            item.presetID = automaticID;
        }
        std::vector<PhotoItem> photos = photos_;
        photos.push_back(item);
        setPhotos(std::move(photos));
    } else {
        const PhotoItem& entry = listed ? photos_[*listed] : *carried;
        const bool selected = selectedID_ == entry.id;
        const std::optional<settings::DavurodSettings> base =
            selected ? std::optional<settings::DavurodSettings>(editor_.settings()) : entry.settings;
        const std::optional<std::string> currentPresetID = selected ? editor_.presetID() : entry.presetID;
        if (preset) {
            // The person's brush marks and face overrides survive a preset request.
            const settings::DavurodSettings marks = base.value_or(settings::DavurodSettings::defaults());
            settings::DavurodSettings next = preset->settings;
            next.heal.spots = marks.heal.spots;
            next.faces = marks.faces;
            item.settings = std::move(next);
            item.presetID = preset->id;
        } else if (base && !entry.ownSettings(base)) {
            // Written back and reset: not retouched a second time.
            item.presetID = automaticID;
        } else {
            item.settings = base;
            item.presetID = currentPresetID;
        }
        item.isEdited = entry.isEdited;
        std::vector<PhotoItem> photos = photos_;
        if (listed) {
            replaced = entry.id;
            photos[*listed] = item;
        } else {
            // The id the carried sync was kept under.
            item.id = entry.id;
            photos.push_back(item);
        }
        setPhotos(std::move(photos));
    }

    // A new id: the selection always changes and the photograph is opened from its file.
    selectPhoto(item.id, false);
    if (replaced) {
        editor_.forgetHistories({*replaced});
        reportedFailures_.erase(*replaced);
    }
}

}  // namespace zr::workspace
