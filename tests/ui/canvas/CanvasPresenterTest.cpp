// What the draw pass hands its presenter, recorded by a fake: which tiles go where, the split's
// clip and line, the surround's bands and the stand-in during a zoom; the pixel probes cannot
// tell a tile drawn twice, or one drawn and then covered, from one drawn once.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CanvasFixture.h"
#include "ui/canvas/CanvasPresenter.h"

namespace zr::ui::canvas::test {
namespace {

// One tile as it was handed over. The valid rectangle is copied out of the tile, so the record can
// be read without going back to the tile cache.
struct RecordedTile {
    TileLayerKey layer;
    TileCache::Position position;
    QRectF target;
    imaging::PixelRect valid;
};
struct RecordedLayer {
    TileLayerKey key;
    QRect clip;
    QRegion missing;
    std::vector<RecordedTile> tiles;
    std::vector<std::vector<RecordedTile>> standIn;
    bool smooth = false;
};
// One pass. The steps hold the order of calls across all kinds, while the other vectors hold the
// arguments of each kind in turn.
struct RecordedFrame {
    QSize drawable;
    CanvasPresenter::Surround surround;
    std::vector<std::string> steps;
    std::vector<RecordedLayer> layers;
    std::vector<std::pair<QRectF, QColor>> fills;
    std::vector<QRect> surroundBands;
};

// Draws nothing and writes every call into the last recorded frame, so beginFrame has to come
// before any other call. The frames belong to the caller and outlast the presenter.
class RecordingPresenter final : public CanvasPresenter {
public:
    explicit RecordingPresenter(std::vector<RecordedFrame>& frames) : frames_(frames) {}

    void beginFrame(QWidget&, QSize drawable, qreal, const Surround& surround) override {
        frames_.push_back({drawable, surround, {"begin"}, {}, {}, {}});
    }
    void fill(const QRectF& rect, const QColor& color) override {
        frames_.back().steps.push_back("fill");
        frames_.back().fills.emplace_back(rect, color);
    }
    void fillSurround(const QRect& rect) override {
        frames_.back().steps.push_back("surround");
        frames_.back().surroundBands.push_back(rect);
    }
    void drawLayer(const LayerDraw& layer) override {
        frames_.back().steps.push_back("layer");
        RecordedLayer recorded{layer.layer,         layer.clip, layer.standIn.missing,
                               record(layer.tiles), {},         layer.standIn.smooth};
        for (const auto& tiles : layer.standIn.layers) recorded.standIn.push_back(record(tiles));
        frames_.back().layers.push_back(std::move(recorded));
    }
    QPainter& overlayPainter() override {
        frames_.back().steps.push_back("overlays");
        // The overlays need a working painter, but what they paint on this one-pixel image is not
        // looked at. The new painter is built before the old one is released, and an image takes
        // one active painter at a time, so endFrame has to reset it between passes.
        painter_ = std::make_unique<QPainter>(&scratch_);
        return *painter_;
    }
    void endFrame() override {
        frames_.back().steps.push_back("end");
        painter_.reset();
    }

private:
    static std::vector<RecordedTile> record(const std::vector<TileDraw>& tiles) {
        std::vector<RecordedTile> out;
        for (const TileDraw& t : tiles) out.push_back({t.layer, t.position, t.target, t.tile->valid});
        return out;
    }

    std::vector<RecordedFrame>& frames_;
    // Declared before the painter, so it is destroyed after it: a QPainter must not outlive the
    // image it paints on.
    QImage scratch_{1, 1, QImage::Format_ARGB32_Premultiplied};
    std::unique_ptr<QPainter> painter_;
};

class CanvasPresenting : public CanvasFixture {
protected:
    std::vector<RecordedFrame> frames;

    // The next pass, recorded.
    const RecordedFrame& record() {
        // The recorder is installed for a single pass; repaint draws at once rather than queueing
        // an update, so the frame is complete when the presenter is taken out again. The returned
        // reference points into the vector and may dangle after the next call.
        view->setPresenter(std::make_unique<RecordingPresenter>(frames));
        view->repaint();
        view->setPresenter(nullptr);
        return frames.back();
    }
    // The grid squares of the layer that meet a device rectangle, as the placement lays it out.
    std::set<TileCache::Position> squaresUnder(const QRect& device) const {
        const auto& placed = view->placement();
        const int size = CanvasRasterView::tileSize;
        const int x0 = device.x() - placed.origin.x();
        // Device rows count down from the top and layer rows up from the origin, so the
        // rectangle's bottom edge becomes its lowest layer row. With a drawable 600 high, an
        // origin at y 50 and a rectangle at y 100 that is 200 high, y0 is 600 - 300 - 50 = 250.
        const int y0 = placed.drawable.height() - (device.y() + device.height()) - placed.origin.y();
        std::set<TileCache::Position> squares;
        // Rounding down rather than towards zero keeps squares left of or below the origin right.
        // With a size of 100, the span from 250 to 450 gives rows 2, 3 and 4; a row that starts
        // exactly at the end is left out.
        for (int row = int(std::floor(double(y0) / size)); row * size < y0 + device.height(); ++row)
            for (int column = int(std::floor(double(x0) / size)); column * size < x0 + device.width(); ++column)
                squares.insert({column, row});
        return squares;
    }
    // The reverse mapping, from layer pixels to the device: the top edge comes from maxY. With a
    // drawable 600 high and an origin at y 50, layer rows 250 to 450 land at device y 600 - 50 -
    // 450 = 100.
    QRectF deviceRectOf(const imaging::PixelRect& r) const {
        const auto& placed = view->placement();
        return {double(placed.origin.x() + r.x), double(placed.drawable.height() - placed.origin.y() - r.maxY()),
                double(r.width), double(r.height)};
    }
};

TEST_F(CanvasPresenting, ThePassHandsTheVisibleTilesOnceThenTheSplitThenTheSurround) {
    struct Case {
        double zoom;  // points per pixel; 0: fit
        double split;
    };
    // Fitted with margins, enlarged about a point off the centre, and enlarged with the line at
    // the left edge, where the original has nothing to show.
    for (const Case c : {Case{0, 0.3}, Case{0.3, 0.45}, Case{0.3, 0.0}}) {
        pictures.setFlat();
        make(800, 600);
        if (c.zoom > 0) view->setZoom(c.zoom, QPointF(500, 200));
        view->setSplitEnabled(true);
        view->setSplitFraction(c.split);
        settle();
        const RecordedFrame& frame = record();
        const auto& placed = view->placement();
        const QRect vis = placed.visible;
        const int dw = frame.drawable.width(), dh = frame.drawable.height();
        ASSERT_EQ(frame.drawable, placed.drawable);

        // The retouched layer, then the original's left of the line, the line, the surround.
        const double splitX = c.split * dw;
        // The line is rounded to a whole device pixel and measured from the picture's left edge:
        // at 0.3 of 800 pixels, with the picture starting at x 24, the width is 240 - 24 = 216. A
        // line left of the picture gives zero, and the intersection cuts one that lies beyond its
        // right edge.
        const QRect left =
            QRect(vis.x(), vis.y(), std::max(0, int(std::lround(splitX)) - vis.x()), vis.height()).intersected(vis);
        // The original's layer is expected even when its clip is empty, as in the last case.
        ASSERT_EQ(frame.layers.size(), 2u);
        std::vector<std::string> expected{"begin", "layer", "layer", "fill"};
        const std::vector<QRect> bands = frame.surroundBands;
        // The number of bands is taken from the record, since it depends on the margins; this
        // comparison checks only their place in the order, and the region check further down
        // checks their shapes.
        expected.insert(expected.end(), bands.size(), "surround");
        expected.insert(expected.end(), {"overlays", "end"});
        EXPECT_EQ(frame.steps, expected) << c.zoom;

        for (std::size_t l = 0; l < 2; ++l) {
            const RecordedLayer& layer = frame.layers[l];
            const bool original = l == 1;
            EXPECT_EQ(layer.key, (TileLayerKey{view->generation(), original, placed.scale}));
            EXPECT_EQ(layer.clip, original ? left : vis) << c.zoom << " layer " << l;
            EXPECT_TRUE(layer.missing.isEmpty());
            // Every square under the clip, each once, each where its pixels belong, 1:1.
            std::set<TileCache::Position> handed;
            for (const RecordedTile& tile : layer.tiles) {
                EXPECT_TRUE(handed.insert(tile.position).second) << "twice: " << tile.position.first;
                EXPECT_EQ(tile.layer, (TileLayerKey{view->generation(), original, placed.scale}));
                EXPECT_EQ(tile.target, deviceRectOf(tile.valid));
                EXPECT_TRUE(tile.target.toRect().intersects(layer.clip));
            }
            // An empty clip is handled apart because squaresUnder would still return a column for
            // a rectangle of zero width whose edge falls inside a square.
            EXPECT_EQ(handed, layer.clip.isEmpty() ? std::set<TileCache::Position>{} : squaresUnder(layer.clip))
                << c.zoom << " layer " << l;
        }

        // The line: 1.5 points wide, the drawable's height, centred on the split.
        ASSERT_EQ(frame.fills.size(), 1u);
        // Device pixels per point, as the view is 800 points wide; at a ratio of 2 the line is 3
        // pixels wide.
        const double px = dw / 800.0;
        EXPECT_NEAR(frame.fills[0].first.center().x(), splitX, 1e-9);
        EXPECT_NEAR(frame.fills[0].first.width(), 1.5 * px, 1e-9);
        EXPECT_EQ(frame.fills[0].first.height(), dh);

        // The bands and the picture tile the drawable exactly.
        QRegion covered(vis);
        // Testing each band before adding it catches an overlap; comparing the sum with the whole
        // drawable afterwards catches a gap.
        for (const QRect& band : bands) {
            EXPECT_FALSE(covered.intersects(band)) << c.zoom;
            covered += band;
        }
        EXPECT_EQ(covered, QRegion(QRect(0, 0, dw, dh)));
        // The frame is one point around the picture.
        const QRectF image(placed.origin.x(), dh - placed.origin.y() - 4000 * placed.scale, 6000 * placed.scale,
                           4000 * placed.scale);
        // Cut to the drawable, because at the larger zoom the picture reaches beyond the view.
        EXPECT_EQ(frame.surround.frame, image.adjusted(-px, -px, px, px).intersected(QRectF(0, 0, dw, dh)));
    }
}

TEST_F(CanvasPresenting, AZoomHandsTheOldScaleAsAStandInWithTheFastTransformUntilItsOwnTilesCome) {
    pictures.setFlat();
    make(800, 600);
    view->repaint();
    if (ratio() > 1) {
        // Nothing older to show: the half-resolution tiles come first, a preview shown smoothly.
        lane.runNext();
        // A finished tile reaches the view through the event loop, so the events have to run
        // before the next pass can use it.
        zr::test::processPendingEvents();
        const RecordedFrame& frame = record();
        ASSERT_EQ(frame.layers.size(), 1u);
        ASSERT_FALSE(frame.layers[0].standIn.empty());
        EXPECT_TRUE(frame.layers[0].smooth);
        EXPECT_EQ(frame.layers[0].standIn.front().front().layer.scale, view->placement().scale / 2);
    }
    settle();
    // Kept by value, to recognise the old scale's tiles once the view has moved on.
    const TileLayerKey before = view->shownLayer();
    view->setZoom(view->effectiveZoom() * 1.25);
    // Shared by the moving and the resting frame. A failed ASSERT leaves only this lambda, and the
    // test goes on.
    const auto checkOldScale = [&](const RecordedFrame& frame, const char* when) {
        ASSERT_EQ(frame.layers.size(), 1u) << when;
        const RecordedLayer& layer = frame.layers[0];
        EXPECT_FALSE(layer.smooth) << when;
        EXPECT_TRUE(layer.tiles.empty()) << when;
        EXPECT_EQ(layer.missing, QRegion(view->placement().visible)) << when;
        ASSERT_FALSE(layer.standIn.empty()) << when;
        // Only the old scale's tiles, each enlarged by the zoom's 1.25.
        for (const RecordedTile& tile : layer.standIn.front()) {
            EXPECT_EQ(tile.layer, before) << when;
            // The ratio of the two scales is the 1.25 of the zoom, so a tile 100 pixels wide is
            // drawn 125 wide.
            EXPECT_NEAR(tile.target.width(), tile.valid.width * view->placement().scale / before.scale, 1e-6);
        }
    };
    checkOldScale(record(), "moving");
    // While the zoom is moving, no tiles at the new scale are asked for.
    EXPECT_EQ(lane.waitingCount(), 0u);
    // At rest the same frame is shown until the render it asks for comes in.
    clock.advance(CanvasRasterView::zoomRestDelay);
    checkOldScale(record(), "resting");
    EXPECT_GT(lane.waitingCount(), 0u);
    settle();
    // Once the new scale's own tiles cover the view, nothing older is handed over.
    EXPECT_TRUE(record().layers[0].standIn.empty());
}

}  // namespace
}  // namespace zr::ui::canvas::test
