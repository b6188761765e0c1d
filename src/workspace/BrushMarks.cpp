/*
 * Edits the list of brush spots for one dab and maps the list back to pixels. Spots are stored as
 * fractions, the centre of width and height and the radius of the longer side, while overlap is
 * measured in pixels. An erasing dab only removes spots; any other may collapse into the last spot
 * and is otherwise appended.
 */
#include "workspace/BrushMarks.h"

#include <algorithm>
#include <cmath>

namespace zr::workspace {

namespace {

// Overlap of a removal spot with a protect dab that lets the protect mark replace it.
constexpr double protectReplacesWithin = 0.9;
// Successive dabs of one kind closer than this share of their radii collapse into the first.
constexpr double dabsCollapseWithin = 0.35;

}  // namespace

DabOutcome applyBrushDab(std::vector<settings::HealSpot>& spots, const BrushDab& dab, double width, double height) {
    // The negated comparisons also reject NaN sizes, which a test for <= 0 would let through.
    if (!(width > 0) || !(height > 0)) return DabOutcome::ignored;
    if (!std::isfinite(dab.x) || !std::isfinite(dab.y) || !std::isfinite(dab.radius)) return DabOutcome::ignored;
    if (dab.x < 0 || dab.x > width || dab.y < 0 || dab.y > height) return DabOutcome::ignored;

    const double r = std::max(dab.radius, 1.0);
    const double longSide = std::max(width, height);
    const double px = dab.x / width;
    const double py = dab.y / height;
    const auto distance = [&](const settings::HealSpot& spot) {
        return std::hypot((spot.x - px) * width, (spot.y - py) * height);
    };

    bool changed = false;
    const auto eraseWhere = [&](auto&& touched) {
        const auto removed = std::remove_if(spots.begin(), spots.end(), touched);
        if (removed != spots.end()) {
            spots.erase(removed, spots.end());
            changed = true;
        }
    };

    using settings::BrushMode;
    if (dab.mode == BrushMode::erase) {
        eraseWhere([&](const settings::HealSpot& spot) { return distance(spot) <= spot.radius * longSide + r; });
        return changed ? DabOutcome::changed : DabOutcome::unchanged;
    }
    const bool protect = dab.mode == BrushMode::protect;
    if (protect) {
        // With both radii 40, a removal spot up to 72 pixels away is dropped; one at 75 overlaps
        // only slightly and stays.
        eraseWhere([&](const settings::HealSpot& spot) {
            return !spot.protect && distance(spot) <= protectReplacesWithin * (spot.radius * longSide + r);
        });
    }
    if (!spots.empty()) {
        // Only the newest remaining spot is compared. With both radii 40, a dab within 28 pixels
        // of it adds nothing, but removals made above still count as a change.
        const settings::HealSpot& last = spots.back();
        if (last.protect == protect && distance(last) <= dabsCollapseWithin * (last.radius * longSide + r))
            return changed ? DabOutcome::changed : DabOutcome::unchanged;
    }
    // In a 4000 by 3000 image, a dab at (1000, 750) with radius 40 is stored as 0.25, 0.25 and
    // 0.01.
    spots.push_back({px, py, r / longSide, protect, std::nullopt});
    // New spots go to the back, so trimming the front drops the oldest.
    if (spots.size() > maxBrushSpots)
        spots.erase(spots.begin(), spots.begin() + static_cast<std::ptrdiff_t>(spots.size() - maxBrushSpots));
    return DabOutcome::changed;
}

std::vector<BrushMark> brushMarksInImage(const std::vector<settings::HealSpot>& spots, double width, double height) {
    std::vector<BrushMark> marks;
    marks.reserve(spots.size());
    const double longSide = std::max(width, height);
    for (const auto& spot : spots)
        marks.push_back({spot.x * width, spot.y * height, spot.radius * longSide, spot.protect});
    return marks;
}

}  // namespace zr::workspace
