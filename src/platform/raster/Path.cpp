/*
 * Supplies the affine transforms and the path storage that drawing builds on. A path gathers point
 * lists, each open or closed, and keeps ellipses apart as plain boxes. flattenEllipse() turns
 * those into polygons only once the final transform is known, so that maxScale() can set how many
 * sides they need.
 */
#include "platform/raster/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zr::raster {

Transform Transform::rotation(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

// The result applies `f` first and this transform second; the order matters as soon as one of them
// scales or rotates.
Transform Transform::after(const Transform& f) const {
    return {a * f.a + c * f.b, b * f.a + d * f.b,        a * f.c + c * f.d,
            b * f.c + d * f.d, a * f.tx + c * f.ty + tx, b * f.tx + d * f.ty + ty};
}

Transform Transform::inverted() const {
    const double det = a * d - b * c;
    // A transform that flattens the plane has no inverse. The all-zero result sends every point to
    // the origin instead of dividing by zero.
    if (det == 0 || !std::isfinite(det)) return {0, 0, 0, 0, 0, 0};
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

double Transform::maxScale() const {
    // The larger singular value of the 2 × 2 part.
    const double p = a * a + b * b + c * c + d * d;
    const double q = a * d - b * c;
    // For scale(3, 1), p = 10 and q = 3, so this is 4 and the result is √(5 + 4) = 3. Rounding can
    // push the difference just below zero, hence the max.
    const double disc = std::sqrt(std::max(0.0, p * p / 4 - q * q));
    return std::sqrt(std::max(0.0, p / 2 + disc));
}

void Path::moveTo(Point p) { subpaths_.push_back({{p}, false}); }

void Path::lineTo(Point p) {
    // After a close the new subpath begins at `p` itself, not at the closed one's first point.
    if (subpaths_.empty() || subpaths_.back().closed) subpaths_.push_back({{}, false});
    subpaths_.back().points.push_back(p);
}

void Path::closeSubpath() {
    if (!subpaths_.empty()) subpaths_.back().closed = true;
}

void Path::addPolygon(const std::vector<Point>& points) {
    if (points.empty()) return;
    subpaths_.push_back({points, true});
}

void Path::addLines(const std::vector<Point>& points) {
    if (points.empty()) return;
    subpaths_.push_back({points, false});
}

void Path::addRect(double x, double y, double width, double height) {
    addPolygon({{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}});
}

void Path::addEllipseInRect(double x, double y, double width, double height) {
    ellipses_.push_back({x, y, width, height});
}

std::vector<Point> flattenEllipse(const Path::Ellipse& e, const Transform& t, double tolerance) {
    const double rx = std::abs(e.width) / 2, ry = std::abs(e.height) / 2;
    const double cx = e.x + e.width / 2, cy = e.y + e.height / 2;
    const double r = std::max(rx, ry) * t.maxScale();
    if (!(r > 0) || !std::isfinite(r)) return {};
    // A chord of angle 2π/n strays r(1 − cos(π/n)) from the arc.
    int n = 16;
    if (r > tolerance) {
        // Radius 100 with tolerance 0.05 gives a step of about 0.0632 and so 100 sides.
        const double step = 2 * std::acos(std::max(-1.0, 1 - tolerance / r));
        n = std::max(16, int(std::ceil(2 * std::numbers::pi / step)));
    }
    n = std::min(n, 4096);
    // The inscribed n-gon holds (n/2)·sin(2π/n)·r²; scaling the radii keeps πr².
    const double k = std::sqrt(2 * std::numbers::pi / (n * std::sin(2 * std::numbers::pi / n)));
    std::vector<Point> out;
    out.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const double phi = 2 * std::numbers::pi * i / n;
        out.push_back(t.apply({cx + k * rx * std::cos(phi), cy + k * ry * std::sin(phi)}));
    }
    return out;
}

}  // namespace zr::raster
