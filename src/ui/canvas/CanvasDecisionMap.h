#pragma once
// The canvas view's decision map: the markers its source gives, placed over the retouched side
// of the picture, the hovered marker with its focus ring and tag, the legend, and what a click on
// the map changes in the source. A part of the canvas view, which draws it over the picture and
// hands it the pointer and the keys that walk the markers.
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <cstddef>
#include <optional>
#include <vector>

#include "ui/canvas/DecisionMapOverlay.h"
#include "ui/canvas/ZoomModel.h"
#include "workspace/DecisionMap.h"
#include "workspace/DecisionMapSource.h"

class QPainter;
class QRegion;

namespace zr::ui::canvas {

class CanvasHost;

class CanvasDecisionMap {
public:
    // A press on a marker that moves further than this (points) is a press beside the markers.
    static constexpr double pressSlop = 5;

    explicit CanvasDecisionMap(CanvasHost& view) : view_(view) {}

    // None shows no map.
    void setSource(workspace::DecisionMapSource* source);
    workspace::DecisionMapSource* source() const { return source_; }
    // The source's markers may have changed: they are read again at the next pass.
    void markDirty() { markersDirty_ = true; }

    const DecisionMapOverlay& overlay() const { return map_; }
    const std::optional<workspace::DecisionMarker>& hovered() const { return hovered_; }

    // Before a pass: places the markers, or hides the map when it cannot show.
    void refresh();
    void paint(QPainter& painter, const QRegion& exposed);
    // The pointer moved, or what it may hover changed.
    void updateHover();

    // Switches the map in the source; false without a source.
    bool toggle();
    // A press at `point` taken by the map: one on a marker, or with `markersOnly` false one
    // anywhere on the map (which then never pans or zooms).
    bool press(QPointF point, bool markersOnly);
    // The pointer moved: it shows the marker under it again, not the one walked to.
    void pointerMoved() { walked_.reset(); }

    // ---- The keyboard: the markers shown, in reading order (top to bottom, then left to right).
    // The walked marker shows as a hovered one does, with its ring and tag, until the pointer moves.
    std::vector<const DecisionMapOverlay::Placed*> readingOrder() const;
    // Its place in the reading order, if a marker shown is walked to.
    std::optional<std::size_t> walkedIndex() const;
    // Walks `offset` markers on (back when negative), staying at the ends; from none, forward
    // starts at the first and back at the last. False while the map shows no marker.
    bool walk(int offset);
    // Reverses the decision of the marker at `index` of the reading order, which stays walked to;
    // false when there is none.
    bool reverse(std::size_t index);

    // A drag of the map's press; false when the press was not the map's.
    bool drag(QPointF point);
    // The release of the map's press: a click toggles its marker's decision, or beside the
    // markers adds a removal mark; the second release of a double click, and with the brush on a
    // click beside the markers, do nothing. False when the press was not the map's.
    bool release(int clickCount, bool brushActive);

private:
    struct Press {
        std::optional<workspace::DecisionMarker> marker;
        QPointF point;
    };
    struct Layout {
        double zoom = 0;
        ZoomPoint focus;
        QSize size;
        QRectF clip;
        friend bool operator==(const Layout&, const Layout&) = default;
    };

    void hide();
    const DecisionMapOverlay::Placed* walkedPlaced() const;
    // Tells screen readers of the walked marker once per marker.
    void tellWalked();
    void setHovered(const DecisionMapOverlay::Placed* placed);

    CanvasHost& view_;
    workspace::DecisionMapSource* source_ = nullptr;
    DecisionMapOverlay map_;
    std::vector<workspace::DecisionMarker> markers_;
    bool markersDirty_ = true;
    std::optional<Layout> placedLayout_;
    std::optional<workspace::DecisionMarker> hovered_;
    std::optional<Press> press_;
    // The walked marker's centre in image pixels: its decision changes when reversed, its place
    // does not.
    std::optional<workspace::DecisionMarker::Point> walked_;
    std::optional<workspace::DecisionMarker> toldWalk_;
};

}  // namespace zr::ui::canvas
