/*
 * Rates how far a face is turned by comparing nose and mouth positions with the eye distance, then
 * uses that rating to decide which eyes can be marked.
 */
#include "analysis/FacePose.h"

#include <algorithm>
#include <cmath>

namespace zr::analysis {

FacePose assessPose(const FaceGeometry& face, const FaceFrame& frame) {
    FacePose pose;
    pose.width = face.bounds.width;
    const auto left = centroid(face.leftEye), right = centroid(face.rightEye);
    if (!left || !right) {
        pose.offAxis = pose.unreliable = true;
        return pose;
    }
    const double d = std::hypot(frame.u(*left) - frame.u(*right), frame.v(*left) - frame.v(*right));
    const double dd = std::max(1.0, d);
    const auto nose = centroid(face.nose);
    // With eyes 60 apart and the nose at u = 18, t is 18 / 30 = 0.6, which is off-axis but still
    // reliable. A missing nose counts as 0 and a missing mouth as 1, so neither trips a limit.
    const double t = nose ? frame.u(*nose) / (0.5 * dd) : 0;
    pose.noseOffset = t;
    auto mouth = centroid(face.outerLips);
    if (!mouth) mouth = centroid(face.innerLips);
    const double m = mouth ? -frame.v(*mouth) / dd : 1;
    if (0.2 * pose.width > dd || std::abs(t) > 0.95 || m > 2.9) {
        pose.offAxis = pose.unreliable = true;
        return pose;
    }
    pose.unreliable = false;
    pose.offAxis = std::abs(t) > 0.5 || m > 1.9;
    return pose;
}

bool isEyeVisible(const std::vector<Point>& eye, const FaceFrame& frame, bool offAxis, bool unreliable, double extent,
                  double noseOffset, double width) {
    if (unreliable || eye.empty()) return false;
    if (!offAxis) return true;
    const Point c = *centroid(eye);
    // A negative product means the eye and the nose offset lie on opposite sides.
    return frame.u(c) * noseOffset < 0 && extent > 0.12 * width;
}

}  // namespace zr::analysis
