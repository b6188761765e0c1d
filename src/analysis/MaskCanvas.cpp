/*
 * Wraps an 8-bit grey raster canvas for drawing masks and copies the result out as an image. Each
 * fill sets its own grey first, so calls do not depend on the colour left by an earlier one. Clips
 * do persist, so callers bracket clipToPolygon with saveState and restoreState on the context.
 */
#include "analysis/MaskCanvas.h"

#include <memory>
#include <new>

#include "platform/imaging/PixelVector.h"

namespace zr::analysis {

namespace {

raster::Path polygonPath(const std::vector<Point>& points) {
    std::vector<raster::Point> pts;
    pts.reserve(points.size());
    for (const auto& p : points) pts.push_back({p.x, p.y});
    raster::Path path;
    path.addPolygon(pts);
    return path;
}

}  // namespace

std::optional<MaskCanvas> MaskCanvas::make(int width, int height) {
    auto canvas = raster::Canvas::make(width, height, raster::PixelMode::Gray);
    if (!canvas) return std::nullopt;
    canvas->setShouldAntialias(true);
    canvas->setFillColor(raster::Color::gray(1));
    return MaskCanvas(std::move(*canvas));
}

void MaskCanvas::fill(double value) {
    canvas_.setFillColor(raster::Color::gray(float(value)));
    canvas_.fillAll();
}

void MaskCanvas::fillPolygon(const std::vector<Point>& points, double value) {
    canvas_.setFillColor(raster::Color::gray(float(value)));
    canvas_.fillPath(polygonPath(points));
}

void MaskCanvas::fillEllipse(Point center, double rx, double ry, double angle, double value) {
    canvas_.saveState();
    canvas_.setFillColor(raster::Color::gray(float(value)));
    // Moving to the centre before rotating makes the ellipse turn about its own centre. Radii 10
    // and 4 then fill the box (-10, -4, 20, 8) around the new origin.
    canvas_.translate(center.x, center.y);
    canvas_.rotate(angle);
    canvas_.fillEllipseInRect(-rx, -ry, 2 * rx, 2 * ry);
    canvas_.restoreState();
}

void MaskCanvas::clipToPolygon(const std::vector<Point>& points) { canvas_.clip(polygonPath(points)); }

imaging::Image MaskCanvas::makeImage() const {
    const int w = width(), h = height();
    try {
        // In the pixel pool: the copy lands in memory already faulted in where there is some.
        auto pixels = std::make_shared<imaging::PixelVector<std::uint8_t>>(std::size_t(w) * std::size_t(h));
        canvas_.copyTopRowFirst(pixels->data());
        // The shared pointer goes along with the raw address so that the buffer can outlive this
        // function. Rows are w bytes apart, one byte per pixel without padding.
        return imaging::Image::fromMemory(pixels->data(), w, h, std::size_t(w),
                                          {imaging::SampleType::U8, imaging::ChannelLayout::Gray}, pixels);
    } catch (const std::bad_alloc&) {
        // No memory for the copy: a black image of the canvas's size stands in.
        return imaging::Image::constant(0, 0, 0, 1).cropped({0, 0, double(w), double(h)});
    }
}

}  // namespace zr::analysis
