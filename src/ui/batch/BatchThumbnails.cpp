#include "ui/batch/BatchThumbnails.h"

#include "ui/photo/ThumbnailBadge.h"
#include "ui/photo/ThumbnailCell.h"
#include "ui/photo/ThumbnailLoader.h"

namespace zr::ui::batch {

BatchThumbnails::BatchThumbnails(session::ThumbnailCache& cache, QObject* parent) : QObject(parent), cache_(cache) {}

photo::ThumbnailCellLook BatchThumbnails::look(const workspace::PhotoItem& photo) {
    photo::ThumbnailLoader*& loader = loaders_[photo.id];
    if (loader == nullptr) {
        loader = new photo::ThumbnailLoader(cache_, this);
        connect(loader, &photo::ThumbnailLoader::changed, this, [this, id = photo.id] { emit changed(id); });
    }
    // The revision is read as the cell is painted: a rewritten file loads again.
    loader->load(photo.url, cache_.revision(photo.url));
    photo::ThumbnailCellLook look;
    look.fileName = photo::ThumbnailCell::fileName(photo);
    look.badge = photo::ThumbnailBadge::of(photo);
    look.image = loader->image();
    look.unavailable = loader->isUnavailable();
    return look;
}

void BatchThumbnails::keepOnly(const QSet<QUuid>& visible) {
    for (auto it = loaders_.begin(); it != loaders_.end();) {
        if (visible.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->stop();
        it.value()->deleteLater();
        it = loaders_.erase(it);
    }
}

}  // namespace zr::ui::batch
