#pragma once
// Geometry handed to a canvas: subpaths of straight lines and ellipses, in user coordinates
// (y up). Ellipses are kept exact and flattened only when drawn, at the canvas's scale.
#include <vector>

namespace zr::raster {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Transform translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    static Transform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Transform rotation(double radians);
    // `first` applied, then this one.
    Transform after(const Transform& first) const;
    Transform inverted() const;
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The largest factor by which the map stretches a length.
    double maxScale() const;
};

class Path {
public:
    struct Subpath {
        std::vector<Point> points;
        bool closed = false;
    };
    struct Ellipse {
        double x, y, width, height;  // the rectangle it is inscribed in
    };

    void moveTo(Point p);
    void lineTo(Point p);
    void closeSubpath();
    // A closed subpath through the points, in their order.
    void addPolygon(const std::vector<Point>& points);
    // An open subpath through the points.
    void addLines(const std::vector<Point>& points);
    void addRect(double x, double y, double width, double height);
    void addEllipseInRect(double x, double y, double width, double height);

    bool isEmpty() const { return subpaths_.empty() && ellipses_.empty(); }
    const std::vector<Subpath>& subpaths() const { return subpaths_; }
    const std::vector<Ellipse>& ellipses() const { return ellipses_; }

private:
    std::vector<Subpath> subpaths_;
    std::vector<Ellipse> ellipses_;
};

// The closed polygon standing for an ellipse of radii (rx, ry) about a centre, in device
// space after `t`, with enough vertices that no edge strays more than `tolerance` pixels and
// its vertices pushed out so that the polygon keeps the ellipse's area.
std::vector<Point> flattenEllipse(const Path::Ellipse& ellipse, const Transform& t, double tolerance = 0.05);

}  // namespace zr::raster
