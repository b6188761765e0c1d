// The three soft masks of face parts that several stages treat apart from open skin. They
// depend on the analysis alone. Drawn on a canvas reduced by a whole divisor (about one
// canvas pixel per working pixel for faces up to 440 px wide), blurred there and stretched
// back, so that large working images stay cheap.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/FaceFrame.h"
#include "analysis/FaceMasks.h"
#include "analysis/MaskCanvas.h"
#include "corrections/CorrectionBuilder.h"
#include "engine/DavurodEngine.h"

namespace zr::corrections {

using analysis::FaceFrame;
using analysis::FaceGeometry;
using analysis::MaskCanvas;
using analysis::Point;
using imaging::Image;

namespace {

using DrawFace =
    std::function<void(const FaceGeometry& face, const FaceFrame& frame, double width, MaskCanvas& canvas)>;

// Draws every working face, scaled onto the reduced canvas, blurs by max(0.8, k × the upper
// median face width) and stretches the result over the working rectangle.
Image drawFaceMask(const analysis::PhotoAnalysis& a, double k, const DrawFace& draw) {
    const imaging::Rect rect(0, 0, a.workSize.width, a.workSize.height);
    const Image clear = engine::ImageOps::transparentImage(rect);
    if (a.workFaces.empty()) return clear;
    const double d = std::max(1.0, std::floor(a.faceScale / 220));
    const int cw = std::max(16, int(std::round(rect.width / d)));
    const int ch = std::max(16, int(std::round(rect.height / d)));
    auto canvas = MaskCanvas::make(cw, ch);
    if (!canvas) return clear;
    const imaging::Affine t = imaging::Affine::scale(cw / rect.width, ch / rect.height);
    std::vector<double> widths;
    for (const FaceGeometry& face : a.workFaces) {
        const FaceGeometry g = face.applyTransform(t);
        const FaceFrame frame = g.computeFrame();
        const double w = g.bounds.width;
        widths.push_back(w);
        draw(g, frame, w, *canvas);
    }
    std::sort(widths.begin(), widths.end());
    const double sigma = std::max(0.8, k * widths[widths.size() / 2]);
    return engine::ImageOps::stretchToRect(analysis::softenMask(canvas->makeImage(), sigma), rect);
}

// An open polyline in white, round caps and joins, inside a saved graphics state.
void stroke(MaskCanvas& canvas, const std::vector<Point>& points, double lineWidth) {
    auto& ctx = canvas.context();
    ctx.saveState();
    ctx.setStrokeColor(raster::Color::gray(1));
    ctx.setLineWidth(lineWidth);
    ctx.setLineCap(raster::LineCap::Round);
    ctx.setLineJoin(raster::LineJoin::Round);
    std::vector<raster::Point> pts;
    pts.reserve(points.size());
    for (const Point& p : points) pts.push_back({p.x, p.y});
    raster::Path path;
    path.addLines(pts);
    ctx.strokePath(path);
    ctx.restoreState();
}

void fillIfPolygon(MaskCanvas& canvas, const std::vector<Point>& points) {
    if (points.size() >= 3) canvas.fillPolygon(points, 1);
}

void drawEye(const std::vector<Point>& eye, const FaceFrame& frame, double w, MaskCanvas& canvas) {
    if (eye.size() < 4) return;
    const Point c = *analysis::centroid(eye);
    const double eu = analysis::polygonExtentsInFrame(eye, frame).first;
    const double rx = std::max(0.95 * eu, 0.15 * w), ry = 0.72 * rx;
    if (rx > 0.2 && ry > 0.2) canvas.fillEllipse(c, rx, ry, std::atan2(frame.across.y, frame.across.x), 1);
}

// The eye widened and stretched upwards over the brow, and a band under it.
void drawEyeGuard(const std::vector<Point>& eye, const FaceFrame& frame, MaskCanvas& canvas) {
    if (eye.size() < 4) return;
    const double ev = analysis::polygonExtentsInFrame(eye, frame).second;
    const Point c = *analysis::centroid(eye);
    const double cu = frame.u(c), cv = frame.v(c);
    std::vector<Point> brow, under;
    for (const Point& p : eye) {
        const double pu = frame.u(p), pv = frame.v(p);
        brow.push_back(frame.point(cu + 1.8 * (pu - cu), cv + 4.4 * (pv - cv) + 1.2 * ev));
        under.push_back(frame.point(cu + 1.6 * (pu - cu), cv + 3.4 * (pv - cv) - 1.4 * ev));
    }
    fillIfPolygon(canvas, brow);
    fillIfPolygon(canvas, under);
}

// The first point of the smallest and of the largest u.
std::pair<Point, Point> extremesInU(const std::vector<Point>& points, const FaceFrame& frame) {
    std::size_t lo = 0, hi = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (frame.u(points[i]) < frame.u(points[lo])) lo = i;
        if (frame.u(points[i]) > frame.u(points[hi])) hi = i;
    }
    return {points[lo], points[hi]};
}

void drawForm(const FaceGeometry& g, const FaceFrame& frame, double w, MaskCanvas& canvas) {
    if (g.contour.size() >= 3) stroke(canvas, g.contour, 0.09 * w);
    if (g.noseCrest.size() >= 2) stroke(canvas, g.noseCrest, 0.12 * w);
    if (g.nose.size() < 3) return;
    fillIfPolygon(canvas, analysis::scalePolygonInFrame(g.nose, 1.3, 1.3, 0, frame));
    if (g.outerLips.size() < 5) return;
    const auto [nL, nR] = extremesInU(g.nose, frame);
    const auto [lL, lR] = extremesInU(g.outerLips, frame);
    // Each fold starts just outside a nose wing, passes just outside the mouth corner and runs
    // on past it by 30 % of its length.
    for (const auto& [a, b, side] : {std::tuple{nL, lL, -1.0}, std::tuple{nR, lR, 1.0}}) {
        const double u0 = frame.u(a) + 0.03 * side * w, v0 = frame.v(a);
        const double u1 = frame.u(b) + 0.05 * side * w, v1 = frame.v(b);
        const double u2 = u1 + 0.3 * (u1 - u0), v2 = v1 + 0.3 * (v1 - v0);
        stroke(canvas, {frame.point(u0, v0), frame.point(u1, v1), frame.point(u2, v2)}, 0.075 * w);
    }
    std::vector<Point> outline = analysis::scalePolygonInFrame(g.outerLips, 1.25, 1.45, 0, frame);
    if (!outline.empty()) outline.push_back(outline.front());
    if (outline.size() > 1) stroke(canvas, outline, 0.05 * w);
}

}  // namespace

Image CorrectionBuilder::makeEyeMask() const {
    return drawFaceMask(analysis_, 0.04,
                        [](const FaceGeometry& g, const FaceFrame& frame, double w, MaskCanvas& canvas) {
                            drawEye(g.leftEye, frame, w, canvas);
                            drawEye(g.rightEye, frame, w, canvas);
                        });
}

Image CorrectionBuilder::makeGuardMask() const {
    return drawFaceMask(
        analysis_, 0.04, [](const FaceGeometry& g, const FaceFrame& frame, double w, MaskCanvas& canvas) {
            if (g.nose.size() >= 3)
                fillIfPolygon(canvas, analysis::scalePolygonInFrame(g.nose, 1.7, 1.4, -0.02 * w, frame));
            if (g.outerLips.size() >= 5)
                fillIfPolygon(canvas, analysis::scalePolygonInFrame(g.outerLips, 1.3, 1.6, 0, frame));
            drawEyeGuard(g.leftEye, frame, canvas);
            drawEyeGuard(g.rightEye, frame, canvas);
        });
}

Image CorrectionBuilder::makeFormMask() const { return drawFaceMask(analysis_, 0.035, drawForm); }

Image CorrectionBuilder::cachedGuardMask() {
    if (!guardCache_) guardCache_ = engine_->materialize(makeGuardMask(), imaging::PixelFormat::R16F, false);
    return *guardCache_;
}

Image CorrectionBuilder::cachedFormMask() {
    if (!formCache_) formCache_ = makeFormMask();
    return *formCache_;
}

}  // namespace zr::corrections
