#pragma once
// Something drawn over the canvas's picture (markers, outlines): painted after the picture in
// the view's own coordinates (points, y down), each pass.
class QPainter;

namespace zr::ui::canvas {

class CanvasRasterView;

class CanvasOverlay {
public:
    virtual ~CanvasOverlay() = default;
    virtual void paintOverlay(QPainter& painter, const CanvasRasterView& view) = 0;
};

}  // namespace zr::ui::canvas
