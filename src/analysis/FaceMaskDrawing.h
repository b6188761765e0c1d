#pragma once
// The per-face drawing steps the face masks are made of. Each draws white (grey 1) on the
// canvas of its mask, in the face's frame, sized by the face's width.
#include <vector>

#include "analysis/FaceFrame.h"
#include "analysis/MaskCanvas.h"

namespace zr::analysis {

// The skin of the face: the contour closed over the forehead by an arc reaching a little
// above the brows; a 0.55 × 0.72 face-width ellipse when the contour has 4 points or fewer.
void fillFaceShape(const FaceGeometry& face, const FaceFrame& frame, MaskCanvas& canvas);
// The head: an ellipse 0.92 × 1.18 face widths, raised 0.32 of a width.
void fillHeadEllipse(const FaceGeometry& face, const FaceFrame& frame, MaskCanvas& canvas);
// The forehead band between the brows and the hairline.
void fillHairlineBand(const FaceGeometry& face, const FaceFrame& frame, MaskCanvas& canvas);
// Five ellipses at the base of the nose: under the tip, at both wings and beside them.
void fillNoseZone(const FaceGeometry& face, const FaceFrame& frame, MaskCanvas& canvas);
// Each face's ellipse (faceEllipses) in grey = its shrink, widest first so narrower faces
// paint over; returns the layer's blur sigma, max(1, 0.08 × the narrowest face's width).
double fillFaceShrink(const std::vector<FaceGeometry>& faces, MaskCanvas& canvas);

}  // namespace zr::analysis
