#pragma once
// How far a face is turned, judged from its eyes, nose and mouth in its own frame.
#include <vector>

#include "analysis/FaceFrame.h"

namespace zr::analysis {

struct FacePose {
    bool offAxis = false;     // turned or foreshortened
    bool unreliable = false;  // eyes missing or the pose extreme: no sclera, iris or mouth marks
    double noseOffset = 0;    // across-offset of the nose centre over half the eye distance
    double width = 0;         // the face's bounds width
    friend bool operator==(const FacePose&, const FacePose&) = default;
};

FacePose assessPose(const FaceGeometry& face, const FaceFrame& frame);

// Whether an eye of across extent `extent` can be marked on a face of width `width`: on an
// off-axis face only the eye on the side away from the nose's offset, and only when it is not
// too narrow.
bool isEyeVisible(const std::vector<Point>& eye, const FaceFrame& frame, bool offAxis, bool unreliable, double extent,
                  double noseOffset, double width);

}  // namespace zr::analysis
