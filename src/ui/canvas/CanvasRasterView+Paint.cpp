// The draw pass: decides what the frame shows (backdrop and frame, the picture from tiles and
// the best older ones where tiles are missing, the split with the unretouched photograph left of
// its line, the surround again outside the picture's whole pixels), asks the lane for the tiles
// it lacks, then hands the frame to the presenter and the overlays after it. Nothing here renders.
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/canvas/CanvasOverlay.h"
#include "ui/canvas/CanvasPresenter.h"
#include "ui/canvas/CanvasRasterView.h"
#include "ui/canvas/detail/WholePixels.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::canvas {

namespace {

constexpr double frameAlpha = 0.35;
constexpr double splitLineGray = 0.95;
constexpr double splitLinePoints = 1.5;
constexpr int fallbackLayers = 3;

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

QColor gray(double value) { return design::ZRPalette::backdrop(value); }

}  // namespace

void CanvasRasterView::paintEvent(QPaintEvent* event) {
    exposed_ = event->region();
    drawPass();
    exposed_ = QRegion();
}

void CanvasRasterView::drawPass() {
    const double start = seconds_();
    ++drawCount_;
    supply_.beginPass();
    const double ratio = devicePixelRatioF();
    // Widgets get no event when the ratio changes: each pass checks it.
    if (ratio != reportedRatio_) reportZoom();
    takeImageSize();

    const int dw = qRound(width() * ratio), dh = qRound(height() * ratio);
    const QRect drawable(0, 0, dw, dh);
    placement_ = Placement{0, {}, {dw, dh}, {}};
    // Black at 35 % over the backdrop, as one opaque colour.
    CanvasPresenter::Surround surround{gray(backgroundGray_), {}, gray(backgroundGray_ * (1 - frameAlpha))};
    std::vector<CanvasPresenter::LayerDraw> layers;
    std::optional<QRectF> splitLine;
    std::vector<QRect> bands{drawable};

    if (provider() && lastImageSize_.isPositive()) {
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
            supply_.noteScale(s);
            const TileLayerKey shown{supply_.generation(), showOriginal_, s};
            if (supply_.hasPicture(shown)) {
                const imaging::Rect whole = visible.integral();
                const QRect vis(int(whole.x), dh - int(whole.y + whole.height), int(whole.width), int(whole.height));
                placement_.visible = vis;
                shownLayer_ = shown;
                surround.frame =
                    QRectF(image.x - px, dh - (image.maxY() + px), image.width + 2 * px, image.height + 2 * px)
                        .intersected(QRectF(drawable));

                layers.push_back(planLayer(shown, vis, 1));
                const TileLayerKey original{supply_.generation(), true, s};
                if (splitEnabled_ && !showOriginal_ && supply_.hasPicture(original)) {
                    const double splitX = splitFraction_ * dw;
                    const QRect left(vis.x(), vis.y(), std::max(0, int(std::lround(splitX)) - vis.x()), vis.height());
                    layers.push_back(planLayer(original, left.intersected(vis), 1));
                    const double line = splitLinePoints * px;
                    splitLine = QRectF(splitX - line / 2, 0, line, dh);
                }
                // Outside the picture's whole pixels the surround is exact again, and the line
                // shows only over the picture.
                bands = subtractRect(drawable, vis);

                if (!supply_.zoomMoving()) {
                    // Space and the split show at once when the other photograph is ready too;
                    // then whole tiles around the view make pans cheap.
                    const TileLayerKey other{supply_.generation(), !showOriginal_, s};
                    if (supply_.hasRecipe(other)) supply_.want(placement_, other, vis, 2, false);
                    supply_.want(placement_, shown, vis, 3, true);
                }
            }
        }
    }
    // The lane starts on the missing tiles while the rest of the frame is worked out and goes on
    // screen.
    supply_.schedule();
    for (CanvasPresenter::LayerDraw& layer : layers)
        if (!layer.standIn.missing.isEmpty()) standInFor(layer);

    presenter_->beginFrame(*this, drawable.size(), ratio, surround);
    for (const CanvasPresenter::LayerDraw& layer : layers) presenter_->drawLayer(layer);
    if (splitLine) presenter_->fill(*splitLine, gray(splitLineGray));
    for (const QRect& band : bands) presenter_->fillSurround(band);
    QPainter& painter = presenter_->overlayPainter();
    for (CanvasOverlay* overlay : overlays_) overlay->paintOverlay(painter, *this);
    presenter_->endFrame();
    emit drawPassTimed(start);
}

CanvasPresenter::LayerDraw CanvasRasterView::planLayer(const TileLayerKey& layer, const QRect& clip, int phase) {
    CanvasPresenter::LayerDraw draw{layer, clip, {}, {}};
    if (clip.isEmpty()) return draw;
    const imaging::PixelRect area = placement_.layerRect(clip);
    QRegion missing;
    const int c0 = int(std::floor(double(area.x) / tileSize)), c1 = int(std::floor(double(area.maxX() - 1) / tileSize));
    const int r0 = int(std::floor(double(area.y) / tileSize)), r1 = int(std::floor(double(area.maxY() - 1) / tileSize));
    for (int row = r0; row <= r1; ++row) {
        for (int column = c0; column <= c1; ++column) {
            const imaging::PixelRect square{column * tileSize, row * tileSize, tileSize, tileSize};
            const imaging::PixelRect needed = square.intersected(area);
            if (needed.isEmpty()) continue;
            const TileCache::Tile* tile = supply_.cache().find(layer, {column, row});
            if (tile) draw.tiles.push_back({layer, {column, row}, tile, placement_.deviceRect(tile->valid)});
            if (!tile || !tile->valid.contains(needed)) missing += placement_.deviceRect(needed).toRect();
        }
    }
    if (!missing.isEmpty()) {
        // Which older tiles stand in is worked out once the lane has the missing ones.
        draw.standIn.missing = missing;
        if (!supply_.zoomMoving()) {
            // On a high-density screen a pass at half resolution comes first.
            if (devicePixelRatioF() > 1) {
                const TileLayerKey half{layer.generation, layer.original, layer.scale / 2};
                if (supply_.hasRecipe(half))
                    for (const QRect& rect : missing) supply_.want(placement_, half, rect, 0, false);
            }
            supply_.want(placement_, layer, clip, phase, false);
        }
    }
    return draw;
}

void CanvasRasterView::standInFor(CanvasPresenter::LayerDraw& draw) {
    const QRegion missing = draw.standIn.missing;
    QRegion uncovered;
    draw.standIn = planStandIn(draw.layer, missing, draw.layer.generation, &uncovered);
    if (uncovered.isEmpty()) return;
    // Half a new picture beside half the old one would show a seam: the latest generation shown
    // before that still covers the whole clip stays instead, without any of the new tiles.
    const std::vector<std::int64_t>& order = supply_.generationOrder();
    for (auto older = order.rbegin(); older != order.rend(); ++older) {
        if (*older == draw.layer.generation) continue;
        QRegion left;
        CanvasPresenter::StandIn whole = planStandIn(draw.layer, QRegion(draw.clip), *older, &left);
        if (whole.layers.empty() || !left.isEmpty()) continue;
        draw.tiles.clear();
        draw.standIn = std::move(whole);
        return;
    }
    // Nothing whole to keep (a first picture, or evicted tiles): the new tiles, and older ones
    // where they are missing.
    draw.standIn = planStandIn(draw.layer, missing);
}

CanvasPresenter::StandIn CanvasRasterView::planStandIn(const TileLayerKey& layer, const QRegion& missing,
                                                       std::optional<std::int64_t> generation, QRegion* uncovered) {
    CanvasPresenter::StandIn standIn;
    standIn.missing = missing;
    standIn.bare = missing;
    if (uncovered) *uncovered = missing;
    std::vector<TileLayerKey> candidates;
    for (const TileLayerKey& key : supply_.cache().layers())
        if (key.original == layer.original && !(key == layer) && (!generation || key.generation == *generation))
            candidates.push_back(key);
    // The current generation at the nearest scale first, then older generations, newest first.
    const auto rank = [&](const TileLayerKey& key) {
        return std::tuple(key.generation != layer.generation, std::abs(std::log(key.scale / layer.scale)),
                          -key.generation);
    };
    std::sort(candidates.begin(), candidates.end(),
              [&](const TileLayerKey& a, const TileLayerKey& b) { return rank(a) < rank(b); });
    if (candidates.size() > std::size_t(fallbackLayers)) candidates.resize(fallbackLayers);

    std::vector<std::vector<CanvasPresenter::TileDraw>> placed;
    const QRectF bounds(missing.boundingRect());
    for (const TileLayerKey& key : candidates) {
        const TileCache::Layer* tiles = supply_.cache().layer(key);
        if (!tiles) continue;
        std::vector<CanvasPresenter::TileDraw> hits;
        for (const auto& [position, tile] : *tiles) {
            const QRectF target = placement_.deviceRect(tile.valid, layer.scale / key.scale);
            if (target.intersects(bounds)) hits.push_back({key, position, &tile, target});
        }
        if (!hits.empty()) placed.push_back(std::move(hits));
    }
    if (placed.empty()) return standIn;
    // The half-resolution pass is a preview worth smoothing. Anything else stands in for a
    // moment only: during a zoom, and after it until the render at its rest comes in (smoothing
    // a whole drawable then took the cores from that render); at the same scale nothing is
    // scaled.
    standIn.smooth = !supply_.zoomMoving() &&
                     placed.front().front().layer == TileLayerKey{layer.generation, layer.original, layer.scale / 2};

    // The surround goes only where the best layer's opaque tiles leave pixels uncovered (a
    // gesture frame would otherwise fill the whole picture once more); then the best layer, and
    // a worse one only where the better ones leave a gap.
    QRegion inside;
    for (const CanvasPresenter::TileDraw& p : placed.front()) {
        if (!p.tile->opaque) continue;
        const QRectF& t = p.target;
        const int x0 = int(std::ceil(t.left())), y0 = int(std::ceil(t.top()));
        const int x1 = int(std::floor(t.right())), y1 = int(std::floor(t.bottom()));
        if (x1 > x0 && y1 > y0) inside += QRect(x0, y0, x1 - x0, y1 - y0);
    }
    standIn.bare -= inside;

    QRegion remaining = missing;
    for (std::vector<CanvasPresenter::TileDraw>& hits : placed) {
        if (remaining.isEmpty()) break;
        const QRectF within(remaining.boundingRect());
        std::vector<CanvasPresenter::TileDraw> shown;
        QRegion covered;
        for (const CanvasPresenter::TileDraw& p : hits) {
            if (!p.target.intersects(within)) continue;
            shown.push_back(p);
            // Where the tile is drawn: a worse layer fills exactly what it leaves.
            covered += detail::wholePixels(p.target).toRect();
        }
        standIn.clips.push_back(remaining);
        standIn.layers.push_back(std::move(shown));
        remaining -= covered;
    }
    if (uncovered) *uncovered = remaining;
    return standIn;
}

}  // namespace zr::ui::canvas
