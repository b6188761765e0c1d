#pragma once
// What a canvas frame shows, worked out from the view's state as plain values and the tiles on
// hand: the backdrop and the frame, the picture from tiles and the best older ones where tiles
// are missing, the split with the unretouched photograph left of its line, the surround again
// outside the picture's whole pixels. Planning a frame also tells the tile supply which tiles
// the frame lacks and hands them to the lane. No widget: the view gathers the values and paints
// the plan. Main thread.
#include <QColor>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSize>

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/canvas/CanvasPresenter.h"
#include "ui/canvas/TileLayerKey.h"
#include "ui/canvas/TilePlacement.h"
#include "ui/canvas/TileSupply.h"
#include "ui/canvas/ZoomModel.h"

namespace zr::ui::canvas {

// The view as a frame sees it.
struct FrameInputs {
    // The view's size in points, and device pixels per point.
    QSize points;
    double ratio = 1;
    // Points per image pixel, and the image point (pixels, y up) at the view's centre.
    double zoom = 1;
    ZoomPoint focus;
    ZoomSize imageSize;
    double backgroundGray = 0;
    bool showOriginal = false;
    bool splitEnabled = false;
    double splitFraction = 0.5;
};

// A frame in the order it goes to the presenter: the surround, the layers, the split line, then
// the surround's bands outside the picture. Rectangles in device pixels, y down.
struct FramePlan {
    struct SplitLine {
        QRectF rect;
        QColor color;
    };

    QSize drawable;
    TilePlacement placement;
    CanvasPresenter::Surround surround;
    std::vector<CanvasPresenter::LayerDraw> layers;
    std::optional<SplitLine> splitLine;
    std::vector<QRect> bands;
    // The layer the picture is drawn from; none when the frame shows no picture.
    std::optional<TileLayerKey> shownLayer;
};

class FramePlanner {
public:
    explicit FramePlanner(TileSupply& supply) : supply_(supply) {}

    FramePlan plan(const FrameInputs& view);

private:
    // The layer's tiles inside the device rectangle, the stand-in where they are missing; the
    // missing ones are wanted at `phase`.
    CanvasPresenter::LayerDraw planLayer(const TileLayerKey& layer, const QRect& clip, int phase, double ratio);
    // Older tiles for the missing region, of `generation` alone when given; what they leave
    // uncovered goes to `uncovered`.
    CanvasPresenter::StandIn planStandIn(const TileLayerKey& layer, const QRegion& missing,
                                         std::optional<std::int64_t> generation = std::nullopt,
                                         QRegion* uncovered = nullptr);
    // The stand-in of a layer with missing tiles: its own generation at other scales, else a
    // generation shown before that covers the whole clip in place of the layer's own tiles.
    void standInFor(CanvasPresenter::LayerDraw& draw);

    TileSupply& supply_;
    // The plan under way's placement.
    TilePlacement placement_;
};

}  // namespace zr::ui::canvas
