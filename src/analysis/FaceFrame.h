#pragma once
// A face's own axes: `across` along the eye line and `up` from the mouth towards the eyes, and
// the per-face ellipses that say where the faces are and how much smaller than the widest.
#include <utility>
#include <vector>

#include "analysis/FaceGeometry.h"

namespace zr::analysis {

struct FaceFrame {
    Point origin;
    Point across{1, 0};
    Point up{0, 1};

    // Frame coordinates of an image point, and back.
    double u(Point p) const { return (p - origin).dot(across); }
    double v(Point p) const { return (p - origin).dot(up); }
    Point point(double u, double v) const { return origin + across * u + up * v; }
    friend bool operator==(const FaceFrame&, const FaceFrame&) = default;
};

// Scales the points by a along `across` and b along `up` about their centroid and moves them
// by c along `up` (pixels). Same count and order; no points give no points.
std::vector<Point> scalePolygonInFrame(const std::vector<Point>& points, double a, double b, double c,
                                       const FaceFrame& frame);
// (u extent, v extent) of the points in the frame; (0, 0) for no points.
std::pair<double, double> polygonExtentsInFrame(const std::vector<Point>& points, const FaceFrame& frame);

struct FaceEllipse {
    Point center;
    double rx = 0;      // along `across`
    double ry = 0;      // along `up`
    double angle = 0;   // of `across`, radians
    double shrink = 0;  // 0 for the widest face, towards 1 for narrower ones
    friend bool operator==(const FaceEllipse&, const FaceEllipse&) = default;
};

// One ellipse per face, widest first (stable for equal widths).
std::vector<FaceEllipse> faceEllipses(const std::vector<FaceGeometry>& faces);

}  // namespace zr::analysis
