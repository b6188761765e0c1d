/*
 * Carries a detected face from the detector's types into FaceGeometry and then between coordinate
 * systems. fromObservation copies the box, outlines and pupils, and applyTransform returns a moved
 * copy, leaving the original unchanged. Centroids of the eye outlines give the eye centres, from
 * which the roll angle follows. Missing landmarks stay empty or unset throughout, and the derived
 * values report that as no result or a zero angle.
 */
#include "analysis/FaceGeometry.h"

#include <algorithm>
#include <cmath>

#include "platform/vision/FaceDetector.h"

namespace zr::analysis {

namespace {

std::vector<Point> convert(const std::vector<vision::Point>& points) {
    std::vector<Point> out;
    out.reserve(points.size());
    for (const auto& p : points) out.push_back({p.x, p.y});
    return out;
}

std::vector<Point> mapped(const std::vector<Point>& points, const imaging::Affine& t) {
    std::vector<Point> out;
    out.reserve(points.size());
    for (const auto& p : points) out.push_back(apply(t, p));
    return out;
}

}  // namespace

Point apply(const imaging::Affine& t, Point p) {
    Point out;
    t.apply(p.x, p.y, out.x, out.y);
    return out;
}

// The mean of the vertices, not of the enclosed area, so closely spaced points pull it towards
// them.
std::optional<Point> centroid(const std::vector<Point>& points) {
    if (points.empty()) return std::nullopt;
    Point sum;
    for (const auto& p : points) sum = sum + p;
    return Point{sum.x / double(points.size()), sum.y / double(points.size())};
}

imaging::Rect boundingRect(const std::vector<Point>& points) {
    // The null rectangle marks "no points"; a single point instead gives a rectangle of zero size
    // at that point.
    if (points.empty()) return imaging::Rect::null();
    double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (const auto& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

bool FaceGeometry::isEqual(const FaceGeometry& o) const {
    return bounds == o.bounds && contour == o.contour && leftEye == o.leftEye && rightEye == o.rightEye &&
           leftBrow == o.leftBrow && rightBrow == o.rightBrow && nose == o.nose && noseCrest == o.noseCrest &&
           outerLips == o.outerLips && innerLips == o.innerLips && leftPupil == o.leftPupil &&
           rightPupil == o.rightPupil && confidence == o.confidence;
}

FaceGeometry FaceGeometry::fromObservation(const vision::FaceObservation& o) {
    FaceGeometry f;
    f.bounds = {o.bounds.x, o.bounds.y, o.bounds.width, o.bounds.height};
    f.confidence = o.confidence;
    // A face without landmarks keeps its box and confidence, so it can still be mapped and sorted
    // by width.
    if (!o.landmarks) return f;
    const auto& r = *o.landmarks;
    f.contour = convert(r.contour);
    f.leftEye = convert(r.leftEye);
    f.rightEye = convert(r.rightEye);
    f.leftBrow = convert(r.leftBrow);
    f.rightBrow = convert(r.rightBrow);
    f.nose = convert(r.nose);
    f.noseCrest = convert(r.noseCrest);
    f.outerLips = convert(r.outerLips);
    f.innerLips = convert(r.innerLips);
    if (r.leftPupil) f.leftPupil = Point{r.leftPupil->x, r.leftPupil->y};
    if (r.rightPupil) f.rightPupil = Point{r.rightPupil->x, r.rightPupil->y};
    return f;
}

// The result starts from an empty geometry, so a field added to the type must be carried over here
// or it is lost on every mapping.
FaceGeometry FaceGeometry::applyTransform(const imaging::Affine& t) const {
    FaceGeometry f;
    if (bounds.isNull()) {
        f.bounds = bounds;
    } else {
        // All four corners are needed because a turn changes which ones are extreme: a 40 × 60 box
        // turned a quarter becomes 60 × 40.
        f.bounds = boundingRect({apply(t, {bounds.minX(), bounds.minY()}), apply(t, {bounds.maxX(), bounds.minY()}),
                                 apply(t, {bounds.minX(), bounds.maxY()}), apply(t, {bounds.maxX(), bounds.maxY()})});
    }
    f.contour = mapped(contour, t);
    f.leftEye = mapped(leftEye, t);
    f.rightEye = mapped(rightEye, t);
    f.leftBrow = mapped(leftBrow, t);
    f.rightBrow = mapped(rightBrow, t);
    f.nose = mapped(nose, t);
    f.noseCrest = mapped(noseCrest, t);
    f.outerLips = mapped(outerLips, t);
    f.innerLips = mapped(innerLips, t);
    if (leftPupil) f.leftPupil = apply(t, *leftPupil);
    if (rightPupil) f.rightPupil = apply(t, *rightPupil);
    f.confidence = confidence;
    return f;
}

std::optional<std::pair<Point, Point>> FaceGeometry::eyeCenters() const {
    auto l = centroid(leftEye), r = centroid(rightEye);
    // One eye alone gives no result, since callers need the pair for a midpoint or a direction.
    if (!l || !r) return std::nullopt;
    return std::make_pair(*l, *r);
}

double FaceGeometry::rollAngle() const {
    const auto eyes = eyeCenters();
    if (!eyes) return 0;
    const auto [l, r] = *eyes;
    // Running from the smaller x to the larger keeps the angle within a quarter turn of level,
    // whichever eye is on which side: l (10, 0) and r (0, 0) give 0, not π.
    const Point d = r.x >= l.x ? r - l : l - r;
    return std::atan2(d.y, d.x);
}

}  // namespace zr::analysis
