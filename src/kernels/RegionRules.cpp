/*
 * Answers which part of an input a kernel needs for a given output rectangle, by growing, scaling
 * or keeping that rectangle. The builders return callbacks that capture their margins and factors
 * by value, so nothing is shared between them. A rule first takes the kernel's arguments and
 * yields such a callback, which is then asked per input index.
 */
#include "kernels/RegionRules.h"

namespace zr::kernels {

using imaging::Rect;

namespace {

bool passesThrough(const Rect& r) { return r.isNull() || r.isInfinite(); }

// A negative inset moves each edge outwards: with m = 2, a 10 × 10 rectangle at (5, 5) becomes 14
// × 14 at (3, 3).
Rect grown(const Rect& r, double m) { return passesThrough(r) ? r : r.insetBy(-m, -m); }

}  // namespace

float floatArgument(const KernelArguments& arguments, std::size_t index) {
    // An index past the end or an argument of another type throws.
    return std::get<float>(arguments.at(index));
}

imaging::Vector vectorArgument(const KernelArguments& arguments, std::size_t index) {
    return std::get<imaging::Vector>(arguments.at(index));
}

imaging::RegionRule fixedRegion(imaging::RoiCallback rule) {
    return [rule = std::move(rule)](const KernelArguments&) { return rule; };
}

imaging::RegionRule regionGivenByCaller() { return {}; }

imaging::RoiCallback insetTwoRegion() {
    return [](int, const Rect& r) { return grown(r, 2); };
}

imaging::RoiCallback insetOneRegion() {
    return [](int, const Rect& r) { return grown(r, 1); };
}

imaging::RoiCallback scaledRegion(double f) {
    return [f](int, const Rect& r) { return passesThrough(r) ? r : Rect(r.x * f, r.y * f, r.width * f, r.height * f); };
}

imaging::RoiCallback scaledMarginRegion(double sx, double sy, double m) {
    return [sx, sy, m](int, const Rect& r) {
        // The margin is added after scaling, so m counts input pixels: with sx = 0.5 and m = 3, x
        // = 100 and width 200 become 50 and 100, then 47 and 106.
        return passesThrough(r) ? r : grown(Rect(r.x * sx, r.y * sy, r.width * sx, r.height * sy), m);
    };
}

imaging::RoiCallback firstInputMarginRegion(double m) {
    return [m](int index, const Rect& r) { return index == 0 ? grown(r, m) : r; };
}

imaging::RoiCallback twoInputMarginRegion(double m0, double m1) {
    return [m0, m1](int index, const Rect& r) { return index == 0 ? grown(r, m0) : index == 1 ? grown(r, m1) : r; };
}

imaging::RoiCallback exceptSecondMarginRegion(double m) {
    return [m](int index, const Rect& r) { return index == 1 ? r : grown(r, m); };
}

}  // namespace zr::kernels
