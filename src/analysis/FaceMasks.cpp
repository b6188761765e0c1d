/*
 * Turns a list of faces into nine blurred grey layers. The build step makes one canvas per layer,
 * works out a frame and a pose for each face, lets parallel tasks draw the layers, and then blurs
 * every canvas with its own sigma. Frames and poses are finished before the tasks start and are
 * only read by them, while each canvas belongs to a single task, so no locking is needed. Eye
 * details and the mouth also depend on the pose, and the blur is limited to the drawn area to save
 * time.
 */
#include "analysis/FaceMasks.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "analysis/FaceFrame.h"
#include "analysis/FaceMaskDrawing.h"
#include "analysis/FacePose.h"
#include "analysis/MaskCanvas.h"
#include "platform/imaging/Filters.h"

namespace zr::analysis {

namespace {

// These values index the canvases, the sigmas and the softened images alike. kLayers must stay
// last, because it serves as their count.
enum Layer { kExclusion, kFaceZone, kUnderEye, kMouth, kHeadZone, kSclera, kIris, kHairline, kFaceShrink, kLayers };

// Two points or fewer enclose no area, so they are skipped.
void fillPolygonIfArea(MaskCanvas& canvas, const std::vector<Point>& points, double value) {
    if (points.size() > 2) canvas.fillPolygon(points, value);
}

void drawEyeMarks(const std::vector<Point>& eye, const FaceFrame& frame, double w, double theta, MaskCanvas& exclusion,
                  MaskCanvas& underEye) {
    if (eye.size() < 4) return;
    const auto [eu, ev] = polygonExtentsInFrame(eye, frame);
    const Point c = *centroid(eye);
    const double cu = frame.u(c), cv = frame.v(c);
    // Widened eye: 1.32 times wider, twice as tall, lifted by 12 % of its height.
    std::vector<Point> widened;
    // Scaling is about the centroid in face axes. A point 10 across and 4 above the centroid of an
    // eye 8 tall moves to 13.2 across and 8 + 0.96 = 8.96 above.
    for (const auto& p : eye)
        widened.push_back(frame.point(cu + 1.32 * (frame.u(p) - cu), cv + 2 * (frame.v(p) - cv) + 0.12 * ev));
    fillPolygonIfArea(exclusion, widened, 1);
    // Inner corner: the eye point nearest the face's centre line.
    const Point* inner = &eye[0];
    for (const auto& p : eye)
        if (std::abs(frame.u(p)) < std::abs(frame.u(*inner))) inner = &p;
    const double bu = frame.u(*inner), bv = frame.v(*inner);
    // The floor of 0.12 face widths keeps the corner and under-eye marks from vanishing on a
    // nearly closed or foreshortened eye.
    const double e = std::max(eu, 0.12 * w);
    if (0.34 * e > 0.2 && 0.30 * e > 0.2) {
        // s points from the inner corner towards the centre line, whichever side the eye is on.
        // With bu = 15 and e = 30 the ellipse is centred at u = 12, with radii 10.2 and 9.
        const double s = bu > 0 ? -e : e;
        exclusion.fillEllipse(frame.point(bu + 0.1 * s, bv + 0.03 * e), 0.34 * e, 0.30 * e, theta, 1);
    }
    // The ellipse covers 0.22 e to 0.82 e below the eye's centroid. For e = 30 that is 6.6 to 24.6
    // pixels down and 18.6 to either side.
    if (0.62 * e > 0.2 && 0.30 * e > 0.2)
        underEye.fillEllipse(frame.point(cu, cv - 0.52 * e), 0.62 * e, 0.30 * e, theta, 1);
}

// The eye must not be empty, since the centroid is dereferenced; the caller passes only eyes of at
// least 4 points.
void drawEyeDetails(const std::vector<Point>& eye, const std::optional<Point>& pupil, const FaceFrame& frame, double w,
                    MaskCanvas& sclera, MaskCanvas& iris) {
    const auto [eu, ev] = polygonExtentsInFrame(eye, frame);
    // Tiny or nearly shut eyes get no marks. On a face 200 wide the eye must be more than 14
    // across, and an eye 20 across must be more than 4 tall. The negated test turns away NaN
    // extents too.
    if (!(eu > 2.0 && eu > 0.07 * w && ev > 0.2 * eu)) return;
    const Point c = *centroid(eye);
    Point center = c;
    // A detected pupil is used only when it lies plausibly near the middle of the eye; otherwise
    // the centroid stands in. For an eye 40 by 15 the limits are 12.8 across and 9 up or down.
    if (pupil && std::abs(frame.u(*pupil) - frame.u(c)) <= 0.32 * eu &&
        std::abs(frame.v(*pupil) - frame.v(c)) <= 0.6 * ev)
        center = *pupil;
    const double r = 0.215 * eu;
    // The order matters: the grey rim goes first, the smaller white shape over it, and the black
    // disc last to cut out the iris. The disc is a tenth wider than the iris, which leaves a small
    // gap between the two layers.
    fillPolygonIfArea(sclera, scalePolygonInFrame(eye, 0.9, 0.74, 0, frame), 0.5);
    fillPolygonIfArea(sclera, scalePolygonInFrame(eye, 0.74, 0.52, 0, frame), 1);
    if (1.1 * r > 0.2) sclera.fillEllipse(center, 1.1 * r, 1.1 * r, 0, 0);
    const auto clip = scalePolygonInFrame(eye, 1.0, 0.9, 0, frame);
    if (clip.size() <= 2) return;
    // The clip cuts the iris discs off at the lids. It has to be undone afterwards, or the next
    // eye drawn on this canvas would be clipped to this one. The early return above comes before
    // the save, so saves and restores stay paired.
    iris.context().saveState();
    iris.clipToPolygon(clip);
    if (r > 0.2) iris.fillEllipse(center, r, r, 0, 0.55);
    if (0.8 * r > 0.2) iris.fillEllipse(center, 0.8 * r, 0.8 * r, 0, 1);
    iris.context().restoreState();
}

void drawBrow(const std::vector<Point>& brow, double w, MaskCanvas& exclusion, const FaceFrame& frame) {
    if (brow.size() < 3) return;
    // Three or four points are taken as an open line and stroked with a pen 0.055 face widths
    // thick, 11 pixels for a width of 200. More points are taken as a closed outline, which is
    // enlarged about its centroid and filled.
    if (brow.size() <= 4) {
        auto& ctx = exclusion.context();
        ctx.saveState();
        ctx.setStrokeColor(raster::Color::gray(1));
        ctx.setLineWidth(0.055 * w);
        ctx.setLineCap(raster::LineCap::Round);
        ctx.setLineJoin(raster::LineJoin::Round);
        raster::Path path;
        std::vector<raster::Point> pts;
        for (const auto& p : brow) pts.push_back({p.x, p.y});
        path.addLines(pts);
        ctx.strokePath(path);
        ctx.restoreState();
        return;
    }
    const Point c = *centroid(brow);
    const double cu = frame.u(c), cv = frame.v(c);
    std::vector<Point> widened;
    for (const auto& p : brow)
        widened.push_back(frame.point(cu + 1.12 * (frame.u(p) - cu), cv + 1.7 * (frame.v(p) - cv)));
    fillPolygonIfArea(exclusion, widened, 1);
}

}  // namespace

// Every sigma grows with the face but has a floor, so small faces still get soft edges. For m =
// 200 exclusion is 2.4 and faceZone 7; for m = 20 both sit at their floors, 0.8 and 1. The values
// are positional and must follow the field order of Sigmas.
FaceMasks::Sigmas FaceMasks::sigmasFor(double m) {
    return {std::max(0.8, 0.012 * m), std::max(1.0, 0.035 * m),  std::max(1.0, 0.03 * m),  std::max(0.6, 0.004 * m),
            std::max(1.0, 0.08 * m),  std::max(0.6, 0.0045 * m), std::max(0.6, 0.004 * m), std::max(1.0, 0.02 * m)};
}

double FaceMasks::medianWidth(const std::vector<FaceGeometry>& faces) {
    if (faces.empty()) return 0;
    // Only this copy is sorted, so the caller's face order stays. Widths 300, 200, 100 and 80 give
    // index 2 of the ascending list, which is 200.
    std::vector<double> widths;
    for (const auto& f : faces) widths.push_back(f.bounds.width);
    std::sort(widths.begin(), widths.end());
    return widths[widths.size() / 2];
}

imaging::Image softenMask(const imaging::Image& image, double sigma) {
    // Written as a negation so that a NaN sigma also returns the image unblurred.
    if (!(sigma > 0.35)) return image;
    return imaging::gaussianBlur(image, sigma, imaging::Border::replicate);
}

namespace {

// The rows and columns of the canvas holding a non-zero level (y up, as the image it makes);
// empty when nothing was drawn.
imaging::Rect drawnBounds(const MaskCanvas& canvas) {
    const int w = canvas.width(), h = canvas.height();
    const std::uint8_t* pixels = canvas.context().bottomRowFirst().data();
    int minX = w, maxX = -1, minY = h, maxY = -1;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = pixels + std::size_t(y) * std::size_t(w);
        // Most rows are black: an OR over the row tells so without a branch per pixel.
        std::uint8_t any = 0;
        for (int x = 0; x < w; ++x) any |= row[x];
        if (any == 0) continue;
        // The row is known to hold a non-zero byte, so this search succeeds and the backward loop
        // below stops without a bounds check.
        const std::uint8_t* first = std::find_if(row, row + w, [](std::uint8_t v) { return v != 0; });
        int last = w - 1;
        while (row[last] == 0) --last;
        minX = std::min(minX, int(first - row));
        maxX = std::max(maxX, last);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    if (maxX < 0) return imaging::Rect();
    // The maxima are inclusive, hence the + 1: a single drawn pixel at (5, 7) gives the rectangle
    // (5, 7, 1, 1).
    return imaging::Rect(minX, minY, maxX + 1 - minX, maxY + 1 - minY);
}

}  // namespace

imaging::Image softenDrawing(const MaskCanvas& canvas, double sigma) {
    if (!(sigma > 0.35)) return canvas.makeImage();
    // A mask is mostly black, and its blur is black wherever the blur cannot reach a drawn
    // pixel. The reach allowed for is wider than the blur's own (3.5 sigma directly, a few
    // coarse pixels more on a coarser grid), so the edge of the part blurred is black as well
    // and the replicated border sees what the whole canvas has there.
    const imaging::Rect whole(0, 0, canvas.width(), canvas.height());
    const imaging::Image black = imaging::Image::constant(0, 0, 0, 1).cropped(whole);
    const imaging::Rect bounds = drawnBounds(canvas);
    if (bounds.isEmpty()) return black;
    // For sigma 2 the reach is 32, so a drawn box 10 wide grows to 74 before it is cut to the
    // canvas.
    const double reach = std::ceil(12 * sigma) + 8;
    const imaging::Rect area =
        imaging::Rect(bounds.x - reach, bounds.y - reach, bounds.width + 2 * reach, bounds.height + 2 * reach)
            .intersected(whole);
    const imaging::Image drawn = canvas.makeImage();
    if (area == whole) return softenMask(drawn, sigma);
    // Compositing over black brings the blurred part back to the full canvas extent.
    return softenMask(drawn.cropped(area), sigma).compositedOver(black);
}

std::optional<FaceMasks> FaceMasks::build(const std::vector<FaceGeometry>& faces, double width, double height) {
    // Nothing to draw without faces; the one caller passes at least one.
    if (faces.empty() || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
    // Clamping comes before the cast because converting a double outside the int range is
    // undefined. Fractions are dropped, so 640.7 becomes 640, and 0.5 becomes 0, for which no
    // canvas is made.
    const int w = int(std::clamp(width, -1.0, 1e9)), h = int(std::clamp(height, -1.0, 1e9));
    // Clearing nine canvases of the working size costs more than drawing on them: it is shared out too.
    std::array<std::optional<MaskCanvas>, kLayers> made;
    tbb::parallel_for(0, int(kLayers), [&](int i) { made[std::size_t(i)] = MaskCanvas::make(w, h); });
    std::vector<MaskCanvas> canvases;
    for (auto& canvas : made) {
        // One failed canvas gives up the whole build, so a caller never gets a partial set of
        // masks.
        if (!canvas) return std::nullopt;
        canvases.push_back(std::move(*canvas));
    }
    // Each canvas is drawn by one task, in the order of the faces, so the layers come out the
    // same as drawn one after another; the frames and poses are shared.
    std::vector<FaceFrame> frames;
    std::vector<FacePose> poses;
    for (const auto& face : faces) {
        frames.push_back(face.computeFrame());
        poses.push_back(assessPose(face, frames.back()));
    }
    auto eachFace = [&](auto draw) {
        for (std::size_t i = 0; i < faces.size(); ++i) draw(faces[i], frames[i], poses[i]);
    };
    // Written by the last task alone and read only after parallel_invoke has returned.
    double shrinkSigma = 1;
    tbb::parallel_invoke(
        [&] {
            eachFace([&](const FaceGeometry& face, const FaceFrame& frame, const FacePose&) {
                fillFaceShape(face, frame, canvases[kFaceZone]);
            });
        },
        [&] {
            eachFace([&](const FaceGeometry& face, const FaceFrame& frame, const FacePose&) {
                fillHeadEllipse(face, frame, canvases[kHeadZone]);
            });
        },
        [&] {
            eachFace([&](const FaceGeometry& face, const FaceFrame& frame, const FacePose&) {
                fillHairlineBand(face, frame, canvases[kHairline]);
            });
        },
        [&] {
            eachFace([&](const FaceGeometry& face, const FaceFrame& frame, const FacePose&) {
                const double fw = face.bounds.width;
                const double theta = std::atan2(frame.across.y, frame.across.x);
                drawEyeMarks(face.leftEye, frame, fw, theta, canvases[kExclusion], canvases[kUnderEye]);
                drawEyeMarks(face.rightEye, frame, fw, theta, canvases[kExclusion], canvases[kUnderEye]);
                drawBrow(face.leftBrow, fw, canvases[kExclusion], frame);
                drawBrow(face.rightBrow, fw, canvases[kExclusion], frame);
                if (face.outerLips.size() >= 5)
                    fillPolygonIfArea(canvases[kExclusion], scalePolygonInFrame(face.outerLips, 1.07, 1.12, 0, frame),
                                      1);
                fillNoseZone(face, frame, canvases[kExclusion]);
            });
        },
        [&] {
            eachFace([&](const FaceGeometry& face, const FaceFrame& frame, const FacePose& pose) {
                const double fw = face.bounds.width;
                const double eL = face.leftEye.size() >= 4 ? polygonExtentsInFrame(face.leftEye, frame).first : 0;
                const double eR = face.rightEye.size() >= 4 ? polygonExtentsInFrame(face.rightEye, frame).first : 0;
                const double big = std::max(eL, eR);
                for (const auto& [eye, pupil, e] : {std::tuple{&face.leftEye, &face.leftPupil, eL},
                                                    std::tuple{&face.rightEye, &face.rightPupil, eR}}) {
                    // An eye much narrower than the other is skipped: with extents 40 and 24 the
                    // limit is 24.8, so the second gets no details. Eyes with fewer than 4 points
                    // have extent 0 and fail the strict comparison even when both are missing.
                    if (e > 0.62 * big &&
                        isEyeVisible(*eye, frame, pose.offAxis, pose.unreliable, e, pose.noseOffset, fw) &&
                        eye->size() >= 4)
                        drawEyeDetails(*eye, *pupil, frame, fw, canvases[kSclera], canvases[kIris]);
                }
            });
        },
        [&] {
            eachFace([&](const FaceGeometry& face, const FaceFrame& frame, const FacePose& pose) {
                if (face.innerLips.size() >= 4 && !pose.unreliable)
                    fillPolygonIfArea(canvases[kMouth], scalePolygonInFrame(face.innerLips, 0.98, 1.0, 0, frame), 1);
            });
        },
        [&] { shrinkSigma = fillFaceShrink(faces, canvases[kFaceShrink]); });
    const double m = medianWidth(faces);
    const Sigmas s = sigmasFor(m);
    std::array<double, kLayers> sigmas{};
    sigmas[kExclusion] = s.exclusion;
    sigmas[kFaceZone] = s.faceZone;
    sigmas[kUnderEye] = s.underEye;
    sigmas[kMouth] = s.mouth;
    sigmas[kHeadZone] = s.headZone;
    sigmas[kSclera] = s.sclera;
    sigmas[kIris] = s.iris;
    sigmas[kHairline] = s.hairline;
    // This sigma follows the narrowest face instead of the median, so it comes from the drawing
    // step.
    sigmas[kFaceShrink] = shrinkSigma;
    std::array<imaging::Image, kLayers> softened;
    tbb::parallel_for(0, int(kLayers), [&](int i) {
        softened[std::size_t(i)] = softenDrawing(canvases[std::size_t(i)], sigmas[std::size_t(i)]);
    });
    FaceMasks masks;
    masks.exclusion = softened[kExclusion];
    masks.faceZone = softened[kFaceZone];
    masks.underEye = softened[kUnderEye];
    masks.mouth = softened[kMouth];
    masks.headZone = softened[kHeadZone];
    masks.sclera = softened[kSclera];
    masks.iris = softened[kIris];
    masks.faceShrink = softened[kFaceShrink];
    masks.hairline = softened[kHairline];
    masks.faceScale = faces.front().bounds.width;
    for (const auto& face : faces) masks.faceScale = std::max(masks.faceScale, face.bounds.width);
    return masks;
}

}  // namespace zr::analysis
