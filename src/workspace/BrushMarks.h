#pragma once
// What one dab of the heal brush does to a photograph's manual spots. Kept apart from the model
// so that the rule can be checked case by case and timed without a window.
#include <cstddef>
#include <vector>

#include "settings/DavurodSettings.h"
#include "settings/DavurodTool.h"

namespace zr::workspace {

inline constexpr std::size_t maxBrushSpots = 600;

struct BrushDab {
    settings::BrushMode mode = settings::BrushMode::remove;
    double x = 0;  // image pixels
    double y = 0;
    double radius = 0;  // image pixels; below 1 counts as 1
};

enum class DabOutcome {
    ignored,    // no image, a point outside it, a point or radius that is not finite
    unchanged,  // the spots stay as they were
    changed,
};

// Applies the dab to `spots` of a width × height image. An infinite radius is ignored too: its
// spot could not be written to JSON, so the photograph's settings would drop out of the archive.
DabOutcome applyBrushDab(std::vector<settings::HealSpot>& spots, const BrushDab& dab, double width, double height);

struct BrushMark {
    double x = 0;  // image pixels
    double y = 0;
    double radius = 0;
    bool protect = false;
    friend bool operator==(const BrushMark&, const BrushMark&) = default;
};

// The spots in image pixels, in spot order.
std::vector<BrushMark> brushMarksInImage(const std::vector<settings::HealSpot>& spots, double width, double height);

}  // namespace zr::workspace
