#include <cmath>

#include "analysis/FaceFrame.h"
#include "analysis/FaceGeometry.h"

namespace zr::analysis {

FaceFrame FaceGeometry::computeFrame() const {
    const auto eyes = eyeCenters();
    auto mouth = centroid(outerLips);
    if (!mouth) mouth = centroid(innerLips);
    FaceFrame frame;
    if (eyes && mouth) {
        frame.origin = (eyes->first + eyes->second) * 0.5;
        const Point d = frame.origin - *mouth;
        // The floor keeps the division finite when eyes and mouth coincide; `up` is then
        // shorter than 1 and consumers use it as it is.
        const double len = std::max(std::hypot(d.x, d.y), 0.001);
        frame.up = d * (1 / len);
    } else {
        const double a = rollAngle();
        frame.origin = {bounds.midX(), bounds.midY()};
        frame.up = {-std::sin(a), std::cos(a)};
    }
    frame.across = {frame.up.y, -frame.up.x};
    return frame;
}

}  // namespace zr::analysis
