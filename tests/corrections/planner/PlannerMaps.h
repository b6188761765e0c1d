#pragma once
// Hand-built planner maps: an even skin everywhere, with marks, features and spots painted in.
#include <cstdint>
#include <functional>
#include <vector>

#include "corrections/planner/DonorPlanner.h"

namespace zr::corrections::testing {

// The bytes of one planner pixel, by meaning.
struct PlannerPixel {
    std::uint8_t heal = 0;      // data 0
    std::uint8_t weight = 255;  // data 1: donor weight (skin)
    std::uint8_t L = 150;       // data 2
    std::uint8_t warmth = 140;  // side 0
    std::uint8_t manual = 0;    // side 1: >= 243 painted by a heal spot
    std::uint8_t texture = 64;  // side 2
    std::uint8_t keep = 0;      // extra 0
    std::uint8_t red = 128;     // extra 1
};

class PlannerMaps {
public:
    PlannerMaps(int width, int height, PlannerPixel skin = {});

    int width() const { return width_; }
    int height() const { return height_; }
    PlannerPixel at(int x, int y) const;
    void set(int x, int y, const PlannerPixel& pixel);
    // Changes every pixel within radius of (cx, cy) (distance <= radius).
    void paintDisc(float cx, float cy, float radius, const std::function<void(PlannerPixel&)>& change);
    // Changes every pixel of the rectangle [x0, x1] × [y0, y1].
    void paintRect(int x0, int y0, int x1, int y1, const std::function<void(PlannerPixel&)>& change);

    std::vector<std::uint8_t> data, side, extra;

    // Inputs over these maps; every option off, no faces, face scale 100.
    DonorPlanner::Inputs inputs() const;

private:
    int width_;
    int height_;
};

// The four floats of pixel (x, y) of a plan's offsets.
struct Record {
    float dx, negDy, code, weight;
};
Record recordAt(const DonorPlan& plan, int x, int y);
Record fieldRecordAt(const DonorPlan& plan, int x, int y);

}  // namespace zr::corrections::testing
