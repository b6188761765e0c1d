#pragma once
// How a canvas frame reaches the screen. The draw pass decides what the frame shows (the
// backdrop and the frame around the picture, which tiles go where, the older tiles standing in
// for missing ones, the split line) and hands it over in that order; a presenter puts it on
// screen. Rectangles in device pixels, y down, except the overlays' painter. Main thread.
#include <QColor>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSize>

#include <vector>

#include "ui/canvas/TileCache.h"
#include "ui/canvas/TileLayerKey.h"

class QPainter;
class QWidget;

namespace zr::ui::canvas {

class CanvasPresenter {
public:
    // Around the picture: the backdrop, and over it the frame (black at 35 % given as the one
    // opaque colour it makes on the backdrop).
    struct Surround {
        QColor backdrop;
        QRectF frame;
        QColor frameColor;
    };
    // A tile onto its place: all of its image (its rendered part) onto `target`. An opaque tile
    // covers its target; one with transparency lies over the surround.
    struct TileDraw {
        TileLayerKey layer;
        TileCache::Position position;
        const TileCache::Tile* tile = nullptr;
        QRectF target;
    };
    // Older tiles standing in where a layer's own are missing: the surround goes into `bare`,
    // then each layer of `layers`, best first, into its `clips` entry only; scaled smoothly or
    // with the fast transform.
    struct StandIn {
        QRegion missing;
        QRegion bare;
        std::vector<QRegion> clips;
        std::vector<std::vector<TileDraw>> layers;
        bool smooth = false;
    };
    // One layer of the picture inside `clip`: the stand-in, then its own tiles.
    struct LayerDraw {
        TileLayerKey layer;
        QRect clip;
        StandIn standIn;
        std::vector<TileDraw> tiles;
    };

    virtual ~CanvasPresenter() = default;
    // A frame of `drawable` device pixels onto `widget` at `ratio` device pixels per point.
    virtual void beginFrame(QWidget& widget, QSize drawable, qreal ratio, const Surround& surround) = 0;
    virtual void fill(const QRectF& rect, const QColor& color) = 0;
    // The backdrop with the frame where it meets `rect`.
    virtual void fillSurround(const QRect& rect) = 0;
    virtual void drawLayer(const LayerDraw& layer) = 0;
    // After the picture: the painter the overlays draw with, in the widget's points.
    virtual QPainter& overlayPainter() = 0;
    virtual void endFrame() = 0;
};

}  // namespace zr::ui::canvas
