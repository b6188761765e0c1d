// The draw pass: backdrop and frame, the picture from tiles (the best older ones where tiles
// are missing), the split with the unretouched photograph left of its line, the surround again
// outside the picture's whole pixels, then the overlays. Nothing here renders.
// oneTBB before Qt: Qt defines `emit`, which oneTBB uses as a name.
#include <tbb/parallel_for.h>

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "engine/PerformanceMonitor.h"
#include "ui/canvas/CanvasOverlay.h"
#include "ui/canvas/CanvasRasterView.h"

namespace zr::ui::canvas {

namespace {

constexpr double frameAlpha = 0.35;
constexpr double splitLineGray = 0.95;
constexpr double splitLinePoints = 1.5;
constexpr int fallbackLayers = 3;
// A stand-in is drawn in bands of at least this many rows, at most this many.
constexpr int minStandInBandRows = 64;
constexpr int maxStandInBands = 16;

// The outer rectangle less the inner one, in up to four bands: left, right, then below and above
// the inner one's columns.
std::vector<QRect> subtractRect(const QRect& outer, const QRect& inner) {
    const QRect i = outer.intersected(inner);
    if (i.isEmpty()) return {outer};
    std::vector<QRect> bands;
    const auto keep = [&bands](int x, int y, int w, int h) {
        if (w > 0 && h > 0) bands.emplace_back(x, y, w, h);
    };
    keep(outer.x(), outer.y(), i.x() - outer.x(), outer.height());
    keep(i.x() + i.width(), outer.y(), outer.x() + outer.width() - (i.x() + i.width()), outer.height());
    keep(i.x(), outer.y(), i.width(), i.y() - outer.y());
    keep(i.x(), i.y() + i.height(), i.width(), outer.y() + outer.height() - (i.y() + i.height()));
    return bands;
}

QColor gray(double value) {
    const double v = std::clamp(value, 0.0, 1.0);
    return QColor::fromRgbF(float(v), float(v), float(v));
}

}  // namespace

void CanvasRasterView::paintEvent(QPaintEvent* event) {
    exposed_ = event->region();
    QPainter painter(this);
    drawPass(painter);
    exposed_ = QRegion();
}

QRectF CanvasRasterView::deviceRect(const imaging::PixelRect& r, double factor) const {
    const QPoint o = placement_.origin;
    const double top = placement_.drawable.height() - (o.y() + (r.y + r.height) * factor);
    return {o.x() + r.x * factor, top, r.width * factor, r.height * factor};
}

imaging::PixelRect CanvasRasterView::layerRect(const QRect& device, double factor) const {
    const QPoint o = placement_.origin;
    const double x0 = (device.x() - o.x()) / factor;
    const double x1 = (device.x() + device.width() - o.x()) / factor;
    const double y0 = (placement_.drawable.height() - (device.y() + device.height()) - o.y()) / factor;
    const double y1 = (placement_.drawable.height() - device.y() - o.y()) / factor;
    const int left = int(std::floor(x0)), bottom = int(std::floor(y0));
    return {left, bottom, int(std::ceil(x1)) - left, int(std::ceil(y1)) - bottom};
}

void CanvasRasterView::fillSurround(QPainter& painter, const QRect& rect) const {
    painter.fillRect(rect, gray(backgroundGray_));
    // Black at 35 % over the backdrop, as one opaque colour.
    const QRectF frame = frame_.intersected(QRectF(rect));
    if (!frame.isEmpty()) painter.fillRect(frame, gray(backgroundGray_ * (1 - frameAlpha)));
}

void CanvasRasterView::drawPass(QPainter& painter) {
    const double start = seconds_();
    ++drawCount_;
    wanted_.clear();
    const double ratio = devicePixelRatioF();
    // Widgets get no event when the ratio changes: each pass checks it.
    if (ratio != reportedRatio_) reportZoom();
    takeImageSize();

    const int dw = qRound(width() * ratio), dh = qRound(height() * ratio);
    const QRect drawable(0, 0, dw, dh);
    placement_ = Placement{0, {}, {dw, dh}, {}};
    painter.save();
    // Device pixels from here on: tiles land 1:1.
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));

    bool drew = false;
    if (provider_ && lastImageSize_.isPositive()) {
        const double px = dw / std::max(1.0, double(width()));
        const double s = zoom_.effectiveZoom() * px;
        const ZoomPoint f = zoom_.focus();
        // Whole device pixels, so that pans move tiles without resampling them.
        const QPoint origin(int(std::lround(dw / 2.0 - f.x * s)), int(std::lround(dh / 2.0 - f.y * s)));
        placement_.scale = s;
        placement_.origin = origin;
        const imaging::Rect image(origin.x(), origin.y(), lastImageSize_.width * s, lastImageSize_.height * s);
        const imaging::Rect visible = image.intersected(imaging::Rect(0, 0, dw, dh));
        if (!visible.isEmpty()) {
            noteScale(s);
            const TileLayerKey shown{generation_, showOriginal_, s};
            if (hasPicture(shown)) {
                const imaging::Rect whole = visible.integral();
                const QRect vis(int(whole.x), dh - int(whole.y + whole.height), int(whole.width), int(whole.height));
                placement_.visible = vis;
                shownLayer_ = shown;
                frame_ = QRectF(image.x - px, dh - (image.maxY() + px), image.width + 2 * px, image.height + 2 * px)
                             .intersected(QRectF(drawable));
                painter.setRenderHint(QPainter::SmoothPixmapTransform, !zoomMoving_);

                paintLayer(painter, shown, vis, 1);
                const TileLayerKey original{generation_, true, s};
                if (splitEnabled_ && !showOriginal_ && hasPicture(original)) {
                    const double splitX = splitFraction_ * dw;
                    const QRect left(vis.x(), vis.y(), std::max(0, int(std::lround(splitX)) - vis.x()), vis.height());
                    paintLayer(painter, original, left.intersected(vis), 1);
                    const double line = splitLinePoints * px;
                    painter.fillRect(QRectF(splitX - line / 2, 0, line, dh), gray(splitLineGray));
                }
                // Outside the picture's whole pixels the surround is exact again, and the line
                // shows only over the picture.
                for (const QRect& band : subtractRect(drawable, vis)) fillSurround(painter, band);

                if (!zoomMoving_) {
                    // Space and the split show at once when the other photograph is ready too;
                    // then whole tiles around the view make pans cheap.
                    const TileLayerKey other{generation_, !showOriginal_, s};
                    if (recipe(other)) want(other, vis, 2, false);
                    want(shown, vis, 3, true);
                }
                drew = true;
            }
        }
    }
    if (!drew) painter.fillRect(drawable, gray(backgroundGray_));
    painter.restore();

    for (CanvasOverlay* overlay : overlays_) overlay->paintOverlay(painter, *this);
    schedule();
    if (monitor_) monitor_->recordDraw(start);
}

void CanvasRasterView::paintLayer(QPainter& painter, const TileLayerKey& layer, const QRect& clip, int phase) {
    if (clip.isEmpty()) return;
    const imaging::PixelRect area = layerRect(clip);
    painter.save();
    painter.setClipRect(clip, Qt::IntersectClip);

    struct Draw {
        const TileCache::Tile* tile;
        TileCache::Position position;
    };
    std::vector<Draw> draws;
    QRegion missing;
    const int c0 = int(std::floor(double(area.x) / tileSize)), c1 = int(std::floor(double(area.maxX() - 1) / tileSize));
    const int r0 = int(std::floor(double(area.y) / tileSize)), r1 = int(std::floor(double(area.maxY() - 1) / tileSize));
    for (int row = r0; row <= r1; ++row) {
        for (int column = c0; column <= c1; ++column) {
            const imaging::PixelRect square{column * tileSize, row * tileSize, tileSize, tileSize};
            const imaging::PixelRect needed = square.intersected(area);
            if (needed.isEmpty()) continue;
            const TileCache::Tile* tile = cache_.find(layer, {column, row});
            if (tile) draws.push_back({tile, {column, row}});
            if (!tile || !tile->valid.contains(needed)) missing += deviceRect(needed).toRect();
        }
    }
    if (!missing.isEmpty()) {
        painter.save();
        painter.setClipRegion(missing, Qt::IntersectClip);
        paintFallback(painter, layer, missing);
        painter.restore();
        if (!zoomMoving_) {
            // On a high-density screen a pass at half resolution comes first.
            if (devicePixelRatioF() > 1) {
                const TileLayerKey half{layer.generation, layer.original, layer.scale / 2};
                if (recipe(half))
                    for (const QRect& rect : missing) want(half, rect, 0, false);
            }
            want(layer, clip, phase, false);
        }
    }
    for (const Draw& draw : draws) {
        const imaging::PixelRect& valid = draw.tile->valid;
        const int left = draw.position.first * tileSize, top = (draw.position.second + 1) * tileSize;
        const QRect target = deviceRect(valid).toRect();
        drawTile(painter, *draw.tile, target, QRect(valid.x - left, top - valid.maxY(), valid.width, valid.height));
    }
    painter.restore();
}

void CanvasRasterView::drawTile(QPainter& painter, const TileCache::Tile& tile, const QRectF& target,
                                const QRectF& source) const {
    const bool scaled = target.size() != source.size();
    if (!tile.opaque) {
        // Edges and photographs with transparency lie over the surround.
        fillSurround(painter, target.toAlignedRect());
    } else if (!scaled) {
        // A copy, the cheapest blit there is; scaled draws are fastest blended.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    if (target.size() == source.size() && source.topLeft().isNull() && source.size() == QSizeF(tile.image.size())) {
        painter.drawImage(target.topLeft(), tile.image);
    } else {
        painter.drawImage(target, tile.image, source);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void CanvasRasterView::paintFallback(QPainter& painter, const TileLayerKey& layer, const QRegion& missing) {
    std::vector<TileLayerKey> candidates;
    for (const TileLayerKey& key : cache_.layers())
        if (key.original == layer.original && !(key == layer)) candidates.push_back(key);
    // The current generation at the nearest scale first, then older generations, newest first.
    const auto rank = [&](const TileLayerKey& key) {
        return std::tuple(key.generation != layer.generation, std::abs(std::log(key.scale / layer.scale)),
                          -key.generation);
    };
    std::sort(candidates.begin(), candidates.end(),
              [&](const TileLayerKey& a, const TileLayerKey& b) { return rank(a) < rank(b); });
    if (candidates.size() > std::size_t(fallbackLayers)) candidates.resize(fallbackLayers);

    struct Placed {
        const TileCache::Tile* tile;
        TileCache::Position position;
        QRectF target;
    };
    std::vector<std::pair<TileLayerKey, std::vector<Placed>>> placed;
    const QRectF bounds(missing.boundingRect());
    for (const TileLayerKey& key : candidates) {
        const TileCache::Layer* tiles = cache_.layer(key);
        if (!tiles) continue;
        std::vector<Placed> hits;
        for (const auto& [position, tile] : *tiles) {
            const QRectF target = deviceRect(tile.valid, layer.scale / key.scale);
            if (target.intersects(bounds)) hits.push_back({&tile, position, target});
        }
        if (!hits.empty()) placed.emplace_back(key, std::move(hits));
    }

    // The surround goes only where the best layer's opaque tiles leave pixels uncovered (a
    // gesture frame would otherwise fill the whole picture once more); then the best layer, and
    // a worse one only where the better ones leave a gap.
    QRegion bare = missing;
    if (!placed.empty()) {
        QRegion inside;
        for (const Placed& p : placed.front().second) {
            if (!p.tile->opaque) continue;
            const QRectF& t = p.target;
            const int x0 = int(std::ceil(t.left())), y0 = int(std::ceil(t.top()));
            const int x1 = int(std::floor(t.right())), y1 = int(std::floor(t.bottom()));
            if (x1 > x0 && y1 > y0) inside += QRect(x0, y0, x1 - x0, y1 - y0);
        }
        bare -= inside;
    }

    // What each layer draws into: what the better ones left.
    std::vector<QRegion> clips;
    QRegion remaining = missing;
    for (const auto& entry : placed) {
        if (remaining.isEmpty()) break;
        clips.push_back(remaining);
        const QRectF within(remaining.boundingRect());
        QRegion covered;
        // Rounded out: neighbours share their edges, and a partly covered rim pixel shows the
        // tile over the surround filled first.
        for (const Placed& p : entry.second)
            if (p.target.intersects(within)) covered += p.target.toAlignedRect();
        remaining -= covered;
    }
    const auto draw = [&](QPainter& onto) {
        for (const QRect& rect : bare) fillSurround(onto, rect);
        for (std::size_t l = 0; l < clips.size(); ++l) {
            const QRectF within(clips[l].boundingRect());
            onto.save();
            onto.setClipRegion(clips[l], Qt::IntersectClip);
            for (const Placed& p : placed[l].second) {
                if (!p.target.intersects(within)) continue;
                const imaging::PixelRect& valid = p.tile->valid;
                const int left = p.position.first * tileSize, top = (p.position.second + 1) * tileSize;
                drawTile(onto, *p.tile, p.target,
                         QRectF(valid.x - left, top - valid.maxY(), valid.width, valid.height));
            }
            onto.restore();
        }
    };

    const QRect box = missing.boundingRect();
    const int bands = std::min(maxStandInBands, box.height() / minStandInBandRows);
    if (bands < 2 || clips.empty()) {
        draw(painter);
        return;
    }
    // A large stand-in (a zoom under way) is scaled in bands on all cores into a picture of its
    // own, then blitted: scaling every pixel on one core took several blits' time.
    if (standIn_.width() < box.width() || standIn_.height() < box.height())
        standIn_ = QImage(box.size().expandedTo(standIn_.size()), QImage::Format_RGB32);
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    // Taken once: the bands must not detach the picture from their threads.
    uchar* const bits = standIn_.bits();
    const qsizetype stride = standIn_.bytesPerLine();
    tbb::parallel_for(0, bands, [&](int band) {
        const int y0 = box.height() * band / bands, y1 = box.height() * (band + 1) / bands;
        QImage rows(bits + y0 * stride, box.width(), y1 - y0, stride, QImage::Format_RGB32);
        QPainter onto(&rows);
        onto.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        onto.translate(-box.x(), -(box.y() + y0));
        onto.setClipRegion(missing);
        draw(onto);
    });
    painter.drawImage(box.topLeft(), standIn_, QRect(QPoint(0, 0), box.size()));
}

}  // namespace zr::ui::canvas
