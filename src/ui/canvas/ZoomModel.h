#pragma once
// The canvas's zoom: fit mode, the zoom, the image point at the view's centre, the fit zoom, the
// zoom limits, zooming about an anchor and keeping the image over the view. Plain values, y up
// like the image (origin at the bottom left); the widget converts at its edge.
#include <optional>

namespace zr::ui::canvas {

struct ZoomPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const ZoomPoint&, const ZoomPoint&) = default;
};

struct ZoomSize {
    double width = 0;
    double height = 0;
    bool isPositive() const { return width > 0 && height > 0; }
    friend bool operator==(const ZoomSize&, const ZoomSize&) = default;
};

class ZoomModel {
public:
    // Points of margin around a fitted image, shared by both sides of the tighter direction.
    static constexpr double fitMargin = 48;
    // The upper zoom limit in points per image pixel, unless the fit is larger.
    static constexpr double maxZoom = 8;
    // A zoom this close to the fit (relative) is the fit.
    static constexpr double fitTolerance = 0.001;
    // Where the view is no larger than the margin, the image still gets this many points.
    static constexpr double minFitRoom = 1;

    // ---- The state the widget gives.
    void setViewSize(ZoomSize points) { view_ = points; }
    ZoomSize viewSize() const { return view_; }
    void setImageSize(ZoomSize pixels) { image_ = pixels; }
    ZoomSize imageSize() const { return image_; }
    // Device pixels per view point.
    void setBackingScale(double scale) { backingScale_ = scale > 0 ? scale : 1; }
    double backingScale() const { return backingScale_; }

    bool fitMode() const { return fitMode_; }
    double zoom() const { return zoom_; }
    ZoomPoint focus() const { return focus_; }
    void setFocus(ZoomPoint focus) { focus_ = focus; }

    // View points per image pixel that fit the image with the margin; 1 without an image or
    // without room. Always positive.
    double fitZoom() const;
    // The fit zoom in fit mode, else the zoom.
    double effectiveZoom() const { return fitMode_ ? fitZoom() : zoom_; }
    // Device pixels per image pixel, as the controller shows it.
    double reportedScale() const { return effectiveZoom() * backingScale_; }
    // One device pixel per image pixel, in points.
    double unitZoom() const { return backingScale_ > 1 ? 1 / backingScale_ : 1; }
    double lowerLimit() const;
    double upperLimit() const;

    // Fit mode, the image centred.
    void fit();
    // Zooms to `requested` (clamped to the limits) keeping the image point under `anchor` (view
    // points, y up) in place, or about the centre. Landing within the tolerance of the fit
    // enters fit mode. False, with nothing changed, when there is no image.
    bool setZoom(double requested, std::optional<ZoomPoint> anchor = std::nullopt);
    // Keeps the image over the view on each axis, or centred where it is smaller than the view.
    void clampFocus();

    // Conversions between view points (y up) and image pixels at the effective zoom.
    ZoomPoint imagePoint(ZoomPoint viewPoint) const;
    ZoomPoint viewPoint(ZoomPoint imagePoint) const;

private:
    ZoomPoint imageCentre() const { return {image_.width / 2, image_.height / 2}; }

    ZoomSize view_;
    ZoomSize image_;
    double backingScale_ = 1;
    bool fitMode_ = true;
    double zoom_ = 1;
    ZoomPoint focus_;
};

}  // namespace zr::ui::canvas
