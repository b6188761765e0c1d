#pragma once
// The shapes of the general kernels' region rules: for an output rectangle, the rectangle each
// image input (counted from 0) is read over. Null and infinite rectangles pass through
// unchanged. Each kernel's registration picks its shape and sizes it from its arguments.
#include <cstddef>
#include <vector>

#include "platform/imaging/Kernel.h"

namespace zr::kernels {

using KernelArguments = std::vector<imaging::Argument>;

// Argument `index` (counted over all arguments) of an apply, a float or a vector; the
// registration's parameter codes guarantee its type.
float floatArgument(const KernelArguments& arguments, std::size_t index);
imaging::Vector vectorArgument(const KernelArguments& arguments, std::size_t index);

// How far round a healed place zr_compose reads the output-resolution inputs for the skin's
// grain there, in work pixels (its widest circle).
constexpr double kHealPlaceReach = 1.4 * 12.0;

// At or below this skin weight the heal detection's skin gate is 0: it reads nothing round such
// a pixel, so its inputs may be left clear there.
inline constexpr float kSkinGateLow = 0.1f;

// The same callback whatever the arguments.
imaging::RegionRule fixedRegion(imaging::RoiCallback rule);
// No rule: the reach depends on data the arguments do not carry (a plan's longest offset, a
// padding, a table's extent), so every caller names the region.
imaging::RegionRule regionGivenByCaller();

// Every input within 2 pixels (the heal map's seam cleanup).
imaging::RoiCallback insetTwoRegion();
// Every input within 1 pixel (the skin-tone regions).
imaging::RoiCallback insetOneRegion();
// Every input over the rectangle with origin and size times f (a block reduction by f).
imaging::RoiCallback scaledRegion(double f);
// x and width times sx, y and height times sy, then grown by m (tensors of a reduced level).
imaging::RoiCallback scaledMarginRegion(double sx, double sy, double m);
// Input 0 within m; every other input at the output rectangle.
imaging::RoiCallback firstInputMarginRegion(double m);
// Input 0 within m0, input 1 within m1; every other input at the output rectangle.
imaging::RoiCallback twoInputMarginRegion(double m0, double m1);
// Input 1 at the output rectangle; every other input within m.
imaging::RoiCallback exceptSecondMarginRegion(double m);

}  // namespace zr::kernels
