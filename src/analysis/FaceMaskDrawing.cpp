/*
 * Paints mask shapes in the axes of a face: frame.u and frame.v turn landmark pixels into across
 * and up offsets, sizes are worked out there, and frame.point turns the result back into canvas
 * pixels, so the shapes tilt with the head. Missing landmarks fall back to proportions of the
 * bounds width or leave the canvas as it was. Nothing is kept between calls but the drawing
 * itself, so several faces can share one canvas.
 */
#include "analysis/FaceMaskDrawing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zr::analysis {

namespace {

double thetaOf(const FaceFrame& frame) { return std::atan2(frame.across.y, frame.across.x); }

// Ellipses are drawn only when both radii exceed a fifth of a pixel.
void ellipseIfVisible(MaskCanvas& canvas, Point center, double rx, double ry, const FaceFrame& frame) {
    if (rx > 0.2 && ry > 0.2) canvas.fillEllipse(center, rx, ry, thetaOf(frame), 1);
}

}  // namespace

void fillFaceShape(const FaceGeometry& face, const FaceFrame& frame, MaskCanvas& canvas) {
    const double w = face.bounds.width;
    const Point cb{face.bounds.midX(), face.bounds.midY()};
    if (face.contour.size() <= 4) {
        ellipseIfVisible(canvas, cb, 0.55 * w, 0.72 * w, frame);
        return;
    }
    std::vector<std::pair<double, double>> uv;
    for (const auto& p : face.contour) uv.push_back({frame.u(p), frame.v(p)});
    std::sort(uv.begin(), uv.end());
    const double uMin = uv.front().first, uMax = uv.back().first;
    double top = -std::numeric_limits<double>::infinity();
    for (const auto* brow : {&face.leftBrow, &face.rightBrow})
        for (const auto& p : *brow) top = std::max(top, frame.v(p));
    double bottom = std::numeric_limits<double>::infinity(), contourTop = -bottom;
    for (const auto& [u, v] : uv) {
        bottom = std::min(bottom, v);
        contourTop = std::max(contourTop, v);
    }
    // With no brow points, top is still minus infinity here, so the contour's highest point
    // replaces it.
    if (face.leftBrow.empty() && face.rightBrow.empty()) top = contourTop;
    const Point first = face.contour.front(), last = face.contour.back();
    const bool rightwards = frame.u(last) > frame.u(first);
    const double mid = (frame.v(first) + frame.v(last)) / 2;
    const double rx = (uMax - uMin) * 0.5 * 1.02;
    const double cu = (uMin + uMax) / 2;
    // The arc peaks 42 % of the brow-to-bottom height above the brows, and ry is at least 30 % of
    // that height. With top 40, bottom -60 and mid 30, ry is max(40 + 42 - 30, 30) = 52, which
    // puts the peak at v = 82.
    const double ry = std::max(top + 0.42 * (top - bottom) - mid, 0.3 * (top - bottom));
    std::vector<Point> arc;
    for (int k = 0; k <= 16; ++k) {
        const double phi = k * 0.0625 * std::numbers::pi;
        arc.push_back(frame.point(cu + std::cos(phi) * rx, mid + std::sin(phi) * ry));
    }
    // The arc runs from high u to low u, which carries on from a contour that ends at high u. For
    // one that ends at low u it must be reversed, or the closed outline would cross itself.
    if (!rightwards) std::reverse(arc.begin(), arc.end());
    std::vector<Point> polygon = face.contour;
    polygon.insert(polygon.end(), arc.begin(), arc.end());
    if (polygon.size() > 2) canvas.fillPolygon(polygon, 1);
}

void fillHeadEllipse(const FaceGeometry& face, const FaceFrame& frame, MaskCanvas& canvas) {
    const double w = face.bounds.width;
    const Point cb{face.bounds.midX(), face.bounds.midY()};
    ellipseIfVisible(canvas, frame.point(frame.u(cb), frame.v(cb) + 0.32 * w), 0.92 * w, 1.18 * w, frame);
}

void fillHairlineBand(const FaceGeometry& face, const FaceFrame& frame, MaskCanvas& canvas) {
    const double w = face.bounds.width;
    const Point cb{face.bounds.midX(), face.bounds.midY()};
    double top;
    if (face.leftBrow.empty() && face.rightBrow.empty()) {
        top = 0.12 * w + frame.v(cb);
    } else {
        top = -std::numeric_limits<double>::infinity();
        for (const auto* brow : {&face.leftBrow, &face.rightBrow})
            for (const auto& p : *brow) top = std::max(top, frame.v(p));
    }
    // For w = 100 and top = 20 the band spans v 26 to 175 and u -102 to 102. Without the save and
    // restore below, its clip would also cut whatever is drawn next on this canvas.
    const double low = top + 0.06 * w, high = top + 1.55 * w, h = 1.02 * w;
    auto& context = canvas.context();
    context.saveState();
    canvas.clipToPolygon({frame.point(-h, low), frame.point(h, low), frame.point(h, high), frame.point(-h, high)});
    ellipseIfVisible(canvas, frame.point(frame.u(cb), frame.v(cb) + 0.34 * w), 0.96 * w, 1.22 * w, frame);
    context.restoreState();
}

void fillNoseZone(const FaceGeometry& face, const FaceFrame& frame, MaskCanvas& canvas) {
    if (face.nose.size() < 3) return;
    const double w = face.bounds.width;
    double uMin = std::numeric_limits<double>::infinity(), uMax = -uMin, vMin = uMin;
    for (const auto& p : face.nose) {
        uMin = std::min(uMin, frame.u(p));
        uMax = std::max(uMax, frame.u(p));
        vMin = std::min(vMin, frame.v(p));
    }
    // The floor keeps the spots from shrinking away on a very narrow nose. With w = 200 and a nose
    // 24 wide, wn is 30, and the first spot sits 3.6 above the lowest nose point with radii 13.2
    // and 4.2.
    const double wn = std::max(0.15 * w, uMax - uMin);
    const double b = (uMin + uMax) / 2;
    struct Spot {
        double du, dv, rx, ry;
    };
    for (const Spot& s : {Spot{0, 0.12, 0.44, 0.14}, Spot{-0.22, 0.15, 0.2, 0.14}, Spot{-0.5, 0.3, 0.08, 0.2},
                          Spot{0.22, 0.15, 0.2, 0.14}, Spot{0.5, 0.3, 0.08, 0.2}})
        ellipseIfVisible(canvas, frame.point(b + s.du * wn, vMin + s.dv * wn), s.rx * wn, s.ry * wn, frame);
}

double fillFaceShrink(const std::vector<FaceGeometry>& faces, MaskCanvas& canvas) {
    for (const auto& e : faceEllipses(faces))
        if (e.rx > 0.2 && e.ry > 0.2) canvas.fillEllipse(e.center, e.rx, e.ry, e.angle, e.shrink);
    // Without this exit the infinite start value would come back as the blur sigma.
    if (faces.empty()) return 1;
    double narrowest = std::numeric_limits<double>::infinity();
    for (const auto& f : faces) narrowest = std::min(narrowest, f.bounds.width);
    return std::max(1.0, 0.08 * narrowest);
}

}  // namespace zr::analysis
