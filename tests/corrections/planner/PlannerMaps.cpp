/*
 * Builds small synthetic planner maps for tests and reads records back from finished plans. A map
 * starts as uniform skin, the paint methods change pixels through at and set, and inputs hands the
 * three byte arrays to the planner. Pixels are stored row by row, so at and set must agree on the
 * channel layout.
 */
#include "PlannerMaps.h"

namespace zr::corrections::testing {

// The arrays must be sized and width_ set before the fill, because set indexes straight into them.
PlannerMaps::PlannerMaps(int width, int height, PlannerPixel skin) : width_(width), height_(height) {
    const auto n = std::size_t(width) * std::size_t(height);
    data.resize(4 * n);
    side.resize(4 * n);
    extra.resize(2 * n);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) set(x, y, skin);
    }
}

// Values are returned by position, so their order must match the members of PlannerPixel.
PlannerPixel PlannerMaps::at(int x, int y) const {
    const auto p = std::size_t(y) * std::size_t(width_) + std::size_t(x);
    return {data[4 * p],     data[4 * p + 1], data[4 * p + 2], side[4 * p],
            side[4 * p + 1], side[4 * p + 2], extra[2 * p],    extra[2 * p + 1]};
}

void PlannerMaps::set(int x, int y, const PlannerPixel& v) {
    const auto p = std::size_t(y) * std::size_t(width_) + std::size_t(x);
    data[4 * p] = v.heal;
    data[4 * p + 1] = v.weight;
    data[4 * p + 2] = v.L;
    data[4 * p + 3] = 0;
    side[4 * p] = v.warmth;
    side[4 * p + 1] = v.manual;
    side[4 * p + 2] = v.texture;
    side[4 * p + 3] = 0;
    extra[2 * p] = v.keep;
    extra[2 * p + 1] = v.red;
}

// Only map pixels are visited, so a centre on or beyond the border simply gives a cut disc. The
// rim is included: radius 2 around (80, 0) covers x 78 to 82 on row 0.
void PlannerMaps::paintDisc(float cx, float cy, float radius, const std::function<void(PlannerPixel&)>& change) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const float dx = float(x) - cx, dy = float(y) - cy;
            if (dx * dx + dy * dy > radius * radius) continue;
            PlannerPixel v = at(x, y);
            change(v);
            set(x, y, v);
        }
    }
}

// Both corners are included, so 100 to 110 paints 11 columns. Nothing is clipped: the corners must
// lie inside the map.
void PlannerMaps::paintRect(int x0, int y0, int x1, int y1, const std::function<void(PlannerPixel&)>& change) {
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            PlannerPixel v = at(x, y);
            change(v);
            set(x, y, v);
        }
    }
}

DonorPlanner::Inputs PlannerMaps::inputs() const {
    DonorPlanner::Inputs in;
    in.data = data;
    in.side = side;
    in.extra = DonorPlanner::Bytes(extra);
    in.width = width_;
    in.height = height_;
    // A default scale; tests may override it on the returned value.
    in.faceScale = 100;
    return in;
}

Record recordAt(const DonorPlan& plan, int x, int y) {
    const auto p = 4 * (std::size_t(y) * std::size_t(plan.width) + std::size_t(x));
    return {plan.offsets[p], plan.offsets[p + 1], plan.offsets[p + 2], plan.offsets[p + 3]};
}

// The plan must hold field offsets, four floats per pixel, as the index is not checked.
Record fieldRecordAt(const DonorPlan& plan, int x, int y) {
    const auto p = 4 * (std::size_t(y) * std::size_t(plan.width) + std::size_t(x));
    return {plan.fieldOffsets[p], plan.fieldOffsets[p + 1], plan.fieldOffsets[p + 2], plan.fieldOffsets[p + 3]};
}

}  // namespace zr::corrections::testing
