#pragma once
// The person matte: OpenCV's GrabCut at no more than 200 px on the long side, seeded from
// face, head and torso priors and the standard skin colour. A photograph without faces is
// seeded from skin colour alone; a frame that is almost all skin takes its matte from skin
// colour without GrabCut.
//
// A matte is delivered only when its foreground covers at least 3 % of the frame in one
// connected region that holds a face or, without faces, at least 20 % skin-coloured pixels.
#include <optional>
#include <vector>

#include "platform/vision/FaceDetector.h"

namespace zr::vision {

inline constexpr int kMatteSide = 200;

// Faces in the bitmap's pixels, y up. Never throws for pixels; none when no person is found.
std::optional<PersonMatte> segmentPerson(const RgbBitmap& image, const std::vector<FaceObservation>& faces);

}  // namespace zr::vision
