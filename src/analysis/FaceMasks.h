#pragma once
// Nine soft grey masks of the working size drawn from the faces (in working pixels, widest
// first), each blurred by a sigma that follows the median face width, and the widest face's
// width. White is 1, black 0; origin at the lower left, y up.
#include <optional>
#include <vector>

#include "analysis/FaceGeometry.h"
#include "analysis/MaskCanvas.h"
#include "platform/imaging/Image.h"

namespace zr::analysis {

struct FaceMasks {
    imaging::Image exclusion;   // features left out of skin sampling: eyes, inner corners, brows, lips, nose base
    imaging::Image faceZone;    // each face's skin: contour closed over the forehead
    imaging::Image underEye;    // an ellipse under each eye
    imaging::Image mouth;       // the mouth opening
    imaging::Image headZone;    // each face's head ellipse
    imaging::Image sclera;      // whites of the eyes: 0.5 at the rim, 1 inside, 0 over the iris
    imaging::Image iris;        // iris 0.55 with a core of 1, clipped to the eye
    imaging::Image faceShrink;  // each face's ellipse in its shrink value
    imaging::Image hairline;    // forehead band between brows and hairline
    double faceScale = 0;       // the widest face's bounds width, working pixels

    // None when a canvas of the size cannot be made (a size below 1, no memory), and for an
    // empty face list (there is nothing to draw; the analysis then uses its own fallbacks).
    static std::optional<FaceMasks> build(const std::vector<FaceGeometry>& faces, double width, double height);

    // The blur sigmas for a median face width m (the shrink layer's comes from fillFaceShrink).
    struct Sigmas {
        double exclusion, faceZone, underEye, mouth, headZone, sclera, iris, hairline;
    };
    static Sigmas sigmasFor(double medianWidth);
    // The element at index ⌊n / 2⌋ of the widths sorted ascending (the larger of two); 0 for no faces.
    static double medianWidth(const std::vector<FaceGeometry>& faces);
};

// Clamp to the extent, blur by sigma, crop back; unchanged for sigma 0.35 or less.
imaging::Image softenMask(const imaging::Image& image, double sigma);
// softenMask of the canvas's image, blurring only around what is drawn: the same red channel
// (the one every reader of a mask takes) over the canvas's extent, at a fraction of the cost
// for small features; the other channels are those of black where nothing drawn is in reach.
imaging::Image softenDrawing(const MaskCanvas& canvas, double sigma);

}  // namespace zr::analysis
