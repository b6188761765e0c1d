#include "ui/batch/BatchThumbnails.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "ui/photo/ThumbnailBadge.h"
#include "ui/photo/ThumbnailCell.h"
#include "ui/photo/ThumbnailLoader.h"
#include "ui/photo/ThumbnailPicture.h"

namespace zr::ui::batch {
namespace {

// Below the height at which Qt's raster engine hands a fill to its thread pool.
constexpr int bandRows = 64;

}  // namespace

BatchThumbnails::BatchThumbnails(session::ThumbnailCache& cache, QObject* parent) : QObject(parent), cache_(cache) {}

void BatchThumbnails::prepare(Entry& entry) {
    const QImage& source = entry.loader->image();
    if (source.isNull() || entry.pixels.isEmpty()) {
        entry.prepared = QImage();
        entry.source = 0;
        return;
    }
    if (entry.source == source.cacheKey() && entry.prepared.size() == entry.pixels) return;
    entry.source = source.cacheKey();
    // The loader brings the picture cut to the cell's size; only the one it showed before a
    // change of size or scale is cut here, until the new one comes.
    entry.prepared = source.size() == entry.pixels ? source : photo::filledPicture(source, entry.pixels);
}

photo::ThumbnailCellLook BatchThumbnails::look(const workspace::PhotoItem& photo, QSizeF cell, qreal ratio) {
    Entry& entry = loaders_[photo.id];
    entry.pixels = (cell * ratio).toSize();
    if (entry.loader == nullptr) {
        entry.loader = new photo::ThumbnailLoader(cache_, this);
        // A picture is made ready for its cell as it arrives, not while a frame is painted.
        connect(entry.loader, &photo::ThumbnailLoader::changed, this, [this, id = photo.id] {
            // A change while the cell is being painted (its load began, or the cache had it)
            // shows in this very paint: asking for another would paint each new cell twice.
            if (looking_ == id) return;
            const auto found = loaders_.find(id);
            if (found != loaders_.end()) prepare(found.value());
            emit changed(id);
        });
    }
    // The revision is read as the cell is painted: a rewritten file loads again, as does a cell
    // whose device size changed.
    entry.loader->setFill(entry.pixels);
    looking_ = photo.id;
    entry.loader->load(photo.url, cache_.revision(photo.url));
    looking_ = QUuid();
    prepare(entry);
    photo::ThumbnailCellLook look;
    look.fileName = photo::ThumbnailCell::fileName(photo);
    look.badge = photo::ThumbnailBadge::of(photo);
    look.image = entry.prepared;
    look.unavailable = entry.loader->isUnavailable();
    return look;
}

void BatchThumbnails::paintPicture(QPainter& painter, const QRectF& cell, const QUuid& photo,
                                   const photo::ThumbnailCellLook& look) {
    const QTransform& transform = painter.worldTransform();
    // A hovered or selected cell reaches past its edge: painted as it is.
    const bool still = look.hover == 0 && look.selection == 0;
    const auto found = loaders_.find(photo);
    if (!still || found == loaders_.end() || painter.device() == nullptr ||
        transform.type() > QTransform::TxTranslate) {
        photo::ThumbnailCellPainter::paint(painter, cell, look);
        return;
    }
    Entry& entry = found.value();
    const qreal ratio = painter.device()->devicePixelRatioF();
    // The cell's corner on the device, as whole pixels and the rest, so the pixmap's pixels are
    // the ones painting in place would give.
    const QPointF corner = transform.map(cell.topLeft()) * ratio;
    const QPointF whole(std::floor(corner.x()), std::floor(corner.y()));
    const QPointF offset = corner - whole;
    const PictureKey key{look.image.cacheKey(), look.badge, look.unavailable, look.spinnerPhase, painter.opacity(),
                         cell.size(), offset, ratio};
    const auto paint = [&] {
        QPixmap picture(QSize(int(std::ceil(cell.width() * ratio + offset.x())),
                              int(std::ceil(cell.height() * ratio + offset.y()))));
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter into(&picture);
        into.setOpacity(painter.opacity());
        // In bands of whole device rows: a taller fill is split into parts for Qt's painting
        // thread pool, and waking it costs more than the cell itself.
        const int rows = picture.height();
        for (int top = 0; top < rows; top += bandRows) {
            const int bottom = std::min(rows, top + bandRows);
            into.save();
            into.setClipRect(QRectF(0, top / ratio, picture.width() / ratio, (bottom - top) / ratio));
            photo::ThumbnailCellPainter::paint(into, QRectF(offset / ratio, cell.size()), look);
            into.restore();
        }
        into.end();
        return picture;
    };
    const QPixmap* picture = nullptr;
    if (look.image.isNull()) {
        // A placeholder is the same for every photograph that waits: one picture serves them all.
        auto kept = std::find_if(placeholders_.begin(), placeholders_.end(),
                                 [&](const auto& placeholder) { return placeholder.first == key; });
        if (kept == placeholders_.end()) {
            if (placeholders_.size() >= 8) placeholders_.erase(placeholders_.begin());
            placeholders_.emplace_back(key, paint());
            kept = std::prev(placeholders_.end());
        }
        picture = &kept->second;
    } else {
        if (entry.pictureKey != key) {
            entry.picture = paint();
            entry.pictureKey = key;
        }
        picture = &entry.picture;
    }
    painter.save();
    painter.resetTransform();
    painter.setOpacity(1);
    // Blitted in bands as well: a taller blit is handed to the same pool.
    const QPointF at = whole / ratio;
    const int width = picture->width();
    const int rows = picture->height();
    for (int top = 0; top < rows; top += bandRows) {
        const int height = std::min(bandRows, rows - top);
        painter.drawPixmap(QRectF(at.x(), at.y() + top / ratio, width / ratio, height / ratio), *picture,
                           QRectF(0, top, width, height));
    }
    painter.restore();
}

void BatchThumbnails::keepOnly(const QSet<QUuid>& visible) {
    for (auto it = loaders_.begin(); it != loaders_.end();) {
        if (visible.contains(it.key())) {
            ++it;
            continue;
        }
        it.value().loader->stop();
        it.value().loader->deleteLater();
        it = loaders_.erase(it);
    }
}

}  // namespace zr::ui::batch
