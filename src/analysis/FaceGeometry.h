#pragma once
// A face in pixels of the image it was found in (origin at the lower left, y up) with its
// landmark regions, and the small geometry helpers the frame, the masks and the stages use.
#include <optional>
#include <utility>
#include <vector>

#include "platform/imaging/Image.h"
#include "platform/imaging/Rect.h"

namespace zr::vision {
struct FaceObservation;
}

namespace zr::analysis {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
    Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    Point operator-(Point o) const { return {x - o.x, y - o.y}; }
    Point operator*(double k) const { return {x * k, y * k}; }
    double dot(Point o) const { return x * o.x + y * o.y; }
};

struct FaceFrame;

struct FaceGeometry {
    imaging::Rect bounds;
    std::vector<Point> contour;
    std::vector<Point> leftEye;
    std::vector<Point> rightEye;
    std::vector<Point> leftBrow;
    std::vector<Point> rightBrow;
    std::vector<Point> nose;
    std::vector<Point> noseCrest;
    std::vector<Point> outerLips;
    std::vector<Point> innerLips;
    std::optional<Point> leftPupil;
    std::optional<Point> rightPupil;
    float confidence = 0;

    // Bounds as rectangles compare (null equals null), every landmark array element by
    // element, both pupils and the confidence.
    bool isEqual(const FaceGeometry& other) const;
    friend bool operator==(const FaceGeometry& a, const FaceGeometry& b) { return a.isEqual(b); }

    // The face a detector reported, in the pixels of the bitmap it analysed. Without
    // landmarks every array is empty and both pupils none.
    static FaceGeometry fromObservation(const vision::FaceObservation& observation);

    // Bounds become the bounding box of their four mapped corners; every point and pupil is
    // mapped; the confidence stays.
    FaceGeometry applyTransform(const imaging::Affine& t) const;
    // Centroids of the two eyes; none when either is empty.
    std::optional<std::pair<Point, Point>> eyeCenters() const;
    // Angle of the line from the eye centroid with the smaller x to the other, in
    // [−π/2, π/2]; 0 when either eye is empty.
    double rollAngle() const;
    // The face's own axes (FaceFrame.h).
    FaceFrame computeFrame() const;
};

// Mean of the points; none for no points.
std::optional<Point> centroid(const std::vector<Point>& points);
// (min x, min y, max x − min x, max y − min y); the null rectangle for no points.
imaging::Rect boundingRect(const std::vector<Point>& points);
Point apply(const imaging::Affine& t, Point p);

}  // namespace zr::analysis
