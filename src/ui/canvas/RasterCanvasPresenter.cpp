// oneTBB before Qt: Qt defines `emit`, which oneTBB uses as a name.
#include <tbb/parallel_for.h>

#include "ui/canvas/RasterCanvasPresenter.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

#include "ui/canvas/detail/WholePixels.h"

namespace zr::ui::canvas {

namespace {

// A stand-in taller than this is drawn in bands of at most this many rows: within a band no fill
// reaches the hundred spans at which Qt would hand its parts to the painting's one helper thread,
// where the bands would wait for each other.
constexpr int standInBandRows = 64;

}  // namespace

void RasterCanvasPresenter::beginFrame(QWidget& widget, QSize, qreal ratio, const Surround& surround) {
    surround_ = surround;
    painter_.emplace(&widget);
    painter_->save();
    // Device pixels until the overlays: tiles land 1:1.
    painter_->setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    inDevicePixels_ = true;
}

void RasterCanvasPresenter::fill(const QRectF& rect, const QColor& color) { painter_->fillRect(rect, color); }

void RasterCanvasPresenter::fillSurround(const QRect& rect) { fillSurroundOn(*painter_, surround_, rect); }

void RasterCanvasPresenter::fillSurroundOn(QPainter& painter, const Surround& surround, const QRect& rect) {
    painter.fillRect(rect, surround.backdrop);
    const QRectF frame = surround.frame.intersected(QRectF(rect));
    if (!frame.isEmpty()) painter.fillRect(frame, surround.frameColor);
}

void RasterCanvasPresenter::drawTile(QPainter& painter, const Surround& surround, const TileDraw& draw) {
    const QImage& image = draw.tile->image;
    const bool scaled = draw.target.size() != QSizeF(image.size());
    // Only the pixels the tile covers: a fill rounded out would wipe its neighbour's rim.
    const QRectF target = scaled ? detail::wholePixels(draw.target) : draw.target;
    if (!draw.tile->opaque) {
        // Edges and photographs with transparency lie over the surround.
        fillSurroundOn(painter, surround, target.toAlignedRect());
    } else if (!scaled) {
        // A copy, the cheapest blit there is; scaled draws are fastest blended.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    if (scaled) {
        painter.drawImage(target, image);
    } else {
        painter.drawImage(draw.target.topLeft(), image);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void RasterCanvasPresenter::drawLayer(const LayerDraw& layer) {
    if (layer.clip.isEmpty()) return;
    QPainter& painter = *painter_;
    painter.save();
    painter.setClipRect(layer.clip, Qt::IntersectClip);
    if (!layer.standIn.missing.isEmpty()) {
        painter.save();
        painter.setClipRegion(layer.standIn.missing, Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, layer.standIn.smooth);
        drawStandIn(layer.standIn);
        painter.restore();
    }
    for (const TileDraw& draw : layer.tiles) drawTile(painter, surround_, draw);
    painter.restore();
}

void RasterCanvasPresenter::drawStandIn(const StandIn& standIn) {
    const auto draw = [&](QPainter& onto) {
        for (const QRect& rect : standIn.bare) fillSurroundOn(onto, surround_, rect);
        for (std::size_t l = 0; l < standIn.clips.size(); ++l) {
            const QRectF within(standIn.clips[l].boundingRect());
            onto.save();
            onto.setClipRegion(standIn.clips[l], Qt::IntersectClip);
            for (const TileDraw& tile : standIn.layers[l])
                if (tile.target.intersects(within)) drawTile(onto, surround_, tile);
            onto.restore();
        }
    };
    QPainter& painter = *painter_;
    const QRect box = standIn.missing.boundingRect();
    const int bands = (box.height() + standInBandRows - 1) / standInBandRows;
    if (bands < 2 || standIn.clips.empty()) {
        draw(painter);
        return;
    }
    // A large stand-in (a zoom under way) is scaled in bands on all cores into a picture of its
    // own, then blitted: scaling every pixel on one core took several blits' time.
    if (standIn_.width() < box.width() || standIn_.height() < box.height())
        standIn_ = QImage(box.size().expandedTo(standIn_.size()), QImage::Format_RGB32);
    const bool smooth = standIn.smooth;
    // Taken once: the bands must not detach the picture from their threads.
    uchar* const bits = standIn_.bits();
    const qsizetype stride = standIn_.bytesPerLine();
    tbb::parallel_for(0, bands, [&](int band) {
        const int y0 = box.height() * band / bands, y1 = box.height() * (band + 1) / bands;
        QImage rows(bits + y0 * stride, box.width(), y1 - y0, stride, QImage::Format_RGB32);
        QPainter onto(&rows);
        onto.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        onto.translate(-box.x(), -(box.y() + y0));
        onto.setClipRegion(standIn.missing);
        draw(onto);
    });
    painter.drawImage(box.topLeft(), standIn_, QRect(QPoint(0, 0), box.size()));
}

QPainter& RasterCanvasPresenter::overlayPainter() {
    if (inDevicePixels_) {
        painter_->restore();
        inDevicePixels_ = false;
    }
    return *painter_;
}

void RasterCanvasPresenter::endFrame() {
    if (inDevicePixels_) painter_->restore();
    inDevicePixels_ = false;
    painter_.reset();
}

}  // namespace zr::ui::canvas
