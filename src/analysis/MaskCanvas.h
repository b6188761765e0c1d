#pragma once
// The raster masks are drawn on: 8-bit grey, antialiased, y up like the working images, so a
// point drawn at (x, y) lands on pixel (x, y) of the image it makes. Starts black with white
// as the fill colour. Used by one thread at a time.
#include <optional>
#include <vector>

#include "analysis/FaceGeometry.h"
#include "platform/imaging/Image.h"
#include "platform/raster/Canvas.h"

namespace zr::analysis {

class MaskCanvas {
public:
    // None for a width or height of 0 or less, or when the memory cannot be had.
    static std::optional<MaskCanvas> make(int width, int height);

    int width() const { return canvas_.width(); }
    int height() const { return canvas_.height(); }
    // The drawing context: transform, clip stack, colours, line settings.
    raster::Canvas& context() { return canvas_; }
    const raster::Canvas& context() const { return canvas_; }

    // Fills the whole canvas in grey `value`, the clip applied.
    void fill(double value);
    // Fills the polygon through the points in grey `value` (non-zero winding).
    void fillPolygon(const std::vector<Point>& points, double value);
    // Fills the ellipse of radii (rx, ry) turned by `angle` about the centre in grey `value`;
    // the graphics state is saved and restored around it.
    void fillEllipse(Point center, double rx, double ry, double angle, double value);
    // Intersects the clip with the polygon (non-zero winding).
    void clipToPolygon(const std::vector<Point>& points);

    // The grey levels as an image over (0, 0, width, height): level k reads k/255 in every
    // colour channel, alpha 1, without colour management. The canvas can be drawn on further.
    imaging::Image makeImage() const;

private:
    explicit MaskCanvas(raster::Canvas canvas) : canvas_(std::move(canvas)) {}
    raster::Canvas canvas_;
};

}  // namespace zr::analysis
