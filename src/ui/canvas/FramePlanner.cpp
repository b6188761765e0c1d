#include "ui/canvas/FramePlanner.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <tuple>
#include <utility>

#include "platform/imaging/Rect.h"
#include "ui/canvas/TileCache.h"
#include "ui/canvas/detail/WholePixels.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::canvas {

namespace {

constexpr double frameAlpha = 0.35;
constexpr double splitLineGray = 0.95;
constexpr double splitLinePoints = 1.5;
constexpr int fallbackLayers = 3;
constexpr int tileSize = TileSupply::tileSize;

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

FramePlan FramePlanner::plan(const FrameInputs& view) {
    supply_.beginPass();
    const int dw = qRound(view.points.width() * view.ratio), dh = qRound(view.points.height() * view.ratio);
    const QRect drawable(0, 0, dw, dh);
    placement_ = TilePlacement{0, {}, {dw, dh}, {}};
    FramePlan frame;
    frame.drawable = drawable.size();
    // Black at 35 % over the backdrop, as one opaque colour.
    frame.surround = {gray(view.backgroundGray), {}, gray(view.backgroundGray * (1 - frameAlpha))};
    frame.bands = {drawable};

    if (supply_.provider() && view.imageSize.isPositive()) {
        const double px = dw / std::max(1.0, double(view.points.width()));
        const double s = view.zoom * px;
        const ZoomPoint f = view.focus;
        // Whole device pixels, so that pans move tiles without resampling them.
        const QPoint origin(int(std::lround(dw / 2.0 - f.x * s)), int(std::lround(dh / 2.0 - f.y * s)));
        placement_.scale = s;
        placement_.origin = origin;
        const imaging::Rect image(origin.x(), origin.y(), view.imageSize.width * s, view.imageSize.height * s);
        const imaging::Rect visible = image.intersected(imaging::Rect(0, 0, dw, dh));
        if (!visible.isEmpty()) {
            supply_.noteScale(s);
            const TileLayerKey shown{supply_.generation(), view.showOriginal, s};
            if (supply_.hasPicture(shown)) {
                const imaging::Rect whole = visible.integral();
                const QRect vis(int(whole.x), dh - int(whole.y + whole.height), int(whole.width), int(whole.height));
                placement_.visible = vis;
                frame.shownLayer = shown;
                frame.surround.frame =
                    QRectF(image.x - px, dh - (image.maxY() + px), image.width + 2 * px, image.height + 2 * px)
                        .intersected(QRectF(drawable));

                frame.layers.push_back(planLayer(shown, vis, 1, view.ratio));
                const TileLayerKey original{supply_.generation(), true, s};
                if (view.splitEnabled && !view.showOriginal && supply_.hasPicture(original)) {
                    const double splitX = view.splitFraction * dw;
                    const QRect left(vis.x(), vis.y(), std::max(0, int(std::lround(splitX)) - vis.x()), vis.height());
                    frame.layers.push_back(planLayer(original, left.intersected(vis), 1, view.ratio));
                    const double line = splitLinePoints * px;
                    frame.splitLine = FramePlan::SplitLine{QRectF(splitX - line / 2, 0, line, dh), gray(splitLineGray)};
                }
                // Outside the picture's whole pixels the surround is exact again, and the line
                // shows only over the picture.
                frame.bands = subtractRect(drawable, vis);

                if (!supply_.zoomMoving()) {
                    // Space and the split show at once when the other photograph is ready too;
                    // then whole tiles around the view make pans cheap.
                    const TileLayerKey other{supply_.generation(), !view.showOriginal, s};
                    if (supply_.hasRecipe(other)) supply_.want(placement_, other, vis, 2, false);
                    supply_.want(placement_, shown, vis, 3, true);
                }
            }
        }
    }
    frame.placement = placement_;
    // The lane starts on the missing tiles while the rest of the frame is worked out and goes on
    // screen.
    supply_.schedule();
    for (CanvasPresenter::LayerDraw& layer : frame.layers)
        if (!layer.standIn.missing.isEmpty()) standInFor(layer);
    return frame;
}

CanvasPresenter::LayerDraw FramePlanner::planLayer(const TileLayerKey& layer, const QRect& clip, int phase,
                                                   double ratio) {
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
            if (ratio > 1) {
                const TileLayerKey half{layer.generation, layer.original, layer.scale / 2};
                if (supply_.hasRecipe(half))
                    for (const QRect& rect : missing) supply_.want(placement_, half, rect, 0, false);
            }
            supply_.want(placement_, layer, clip, phase, false);
        }
    }
    return draw;
}

void FramePlanner::standInFor(CanvasPresenter::LayerDraw& draw) {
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

CanvasPresenter::StandIn FramePlanner::planStandIn(const TileLayerKey& layer, const QRegion& missing,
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
