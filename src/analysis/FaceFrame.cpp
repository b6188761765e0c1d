/*
 * Works in a face's own axes, taken from a FaceFrame, so that shapes follow a tilted head. Points
 * are projected to u and v, changed or measured there, and mapped back where needed. The ellipses
 * get their frames from computeFrame, while the polygon functions use the frame they are given.
 */
#include "analysis/FaceFrame.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zr::analysis {

std::vector<Point> scalePolygonInFrame(const std::vector<Point>& points, double a, double b, double c,
                                       const FaceFrame& frame) {
    const auto center = centroid(points);
    if (!center) return points;
    const double cu = frame.u(*center), cv = frame.v(*center);
    std::vector<Point> out;
    out.reserve(points.size());
    // The shift c is added after scaling, so b doesn't affect it: centroid v 10, point v 14, b 0.5
    // and c 3 give 15.
    for (const auto& p : points) out.push_back(frame.point(cu + a * (frame.u(p) - cu), cv + b * (frame.v(p) - cv) + c));
    return out;
}

std::pair<double, double> polygonExtentsInFrame(const std::vector<Point>& points, const FaceFrame& frame) {
    // Without this return the infinite starting limits would give extents of minus infinity.
    if (points.empty()) return {0, 0};
    double minU = std::numeric_limits<double>::infinity(), maxU = -minU, minV = minU, maxV = -minU;
    for (const auto& p : points) {
        const double u = frame.u(p), v = frame.v(p);
        minU = std::min(minU, u);
        maxU = std::max(maxU, u);
        minV = std::min(minV, v);
        maxV = std::max(maxV, v);
    }
    return {maxU - minU, maxV - minV};
}

std::vector<FaceEllipse> faceEllipses(const std::vector<FaceGeometry>& faces) {
    double maxW = 0;
    for (const auto& f : faces) maxW = std::max(maxW, f.bounds.width);
    // Keeps the shrink division finite when there is no width.
    maxW = std::max(maxW, 1.0);
    std::vector<const FaceGeometry*> order;
    for (const auto& f : faces) order.push_back(&f);
    std::stable_sort(order.begin(), order.end(),
                     [](const FaceGeometry* a, const FaceGeometry* b) { return a->bounds.width > b->bounds.width; });
    std::vector<FaceEllipse> out;
    for (const FaceGeometry* f : order) {
        const double w = f->bounds.width;
        const FaceFrame frame = f->computeFrame();
        const Point cb{f->bounds.midX(), f->bounds.midY()};
        const Point d = cb - frame.origin;
        FaceEllipse e;
        // Projecting the box centre onto the axes lets the lift of a tenth of the width follow the
        // head's tilt.
        e.center = frame.origin + frame.across * d.dot(frame.across) + frame.up * (d.dot(frame.up) + 0.1 * w);
        e.rx = 0.95 * w;
        e.ry = 1.3 * w;
        e.angle = std::atan2(frame.across.y, frame.across.x);
        // Beside a face 200 wide, one 100 wide gets 0.5.
        e.shrink = 1 - std::min(1.0, w / maxW);
        out.push_back(e);
    }
    return out;
}

}  // namespace zr::analysis
