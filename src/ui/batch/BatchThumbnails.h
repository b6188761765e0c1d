#pragma once
// The grid's pictures: a loader per photograph whose cell was painted lately, reading the
// thumbnail cache at the file's current revision. Cells that left the screen are let go, so
// memory follows the visible cells, not the length of the list.
#include <QHash>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QSet>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

#include "session/cache/ThumbnailCache.h"
#include "ui/photo/ThumbnailCellPainter.h"
#include "workspace/PhotoItem.h"

class QPainter;

namespace zr::ui::photo {
class ThumbnailLoader;
}

namespace zr::ui::batch {

class BatchThumbnails : public QObject {
    Q_OBJECT
public:
    explicit BatchThumbnails(session::ThumbnailCache& cache, QObject* parent = nullptr);

    // What the cell painter draws for the photograph now, its picture already scaled to fill a
    // cell of `cell` points at `ratio` device pixels each; starts its loading when needed.
    photo::ThumbnailCellLook look(const workspace::PhotoItem& photo, QSizeF cell, qreal ratio);
    // Paints the photograph's cell picture in `cell` as the cell painter would. A cell at rest is
    // painted once into a pixmap at device pixels and then drawn 1:1 until its picture, badge,
    // placeholder or place within a pixel changes: a scrolled frame blits each cell instead of
    // clipping and stroking it.
    void paintPicture(QPainter& painter, const QRectF& cell, const QUuid& photo, const photo::ThumbnailCellLook& look);
    // Lets go of every loader but those of `visible`.
    void keepOnly(const QSet<QUuid>& visible);
    qsizetype loaderCount() const { return loaders_.size(); }
    session::ThumbnailCache& cache() const { return cache_; }

signals:
    // A picture arrived or loading ended for the photograph.
    void changed(const QUuid& photo);

private:
    session::ThumbnailCache& cache_;
    // What a painted cell picture was painted from.
    struct PictureKey {
        qint64 image = 0;
        std::optional<photo::ThumbnailBadge> badge;
        bool unavailable = false;
        double spinnerPhase = 0;
        double opacity = 1;
        QSizeF cell;
        QPointF offset;  // the cell's place within its first device pixel
        qreal ratio = 1;
        friend bool operator==(const PictureKey&, const PictureKey&) = default;
    };
    struct Entry {
        photo::ThumbnailLoader* loader = nullptr;
        qint64 source = 0;  // the loader's picture the prepared one was made from
        QImage prepared;
        QSize pixels;  // the cell's picture in device pixels, as last painted
        std::optional<PictureKey> pictureKey;
        QPixmap picture;
    };
    void prepare(Entry& entry);

    QHash<QUuid, Entry> loaders_;
    // The photograph whose look is being made, while its loader is asked.
    QUuid looking_;
    // Placeholders by what they were painted from, the latest few.
    std::vector<std::pair<PictureKey, QPixmap>> placeholders_;
};

}  // namespace zr::ui::batch
