#pragma once
// What the donor planner hands the heal stage: one four-float record per pixel saying whether
// the pixel is left alone, kept, vetoed, copied from a donor offset or filled, the field
// lesions' records, the reported marks and the totals.
//
// A record (pixel p at 4p): (0, 0, 0, 0) unclaimed; (0, 0, 0, -2) kept; (0, 0, 0, -1) vetoed;
// (dx, -dy, 1, w) copy from dx columns and dy rows away with weight w; (0, 0, c, w) fill with
// code c (-0.25 large flat mark, -0.45 other marks, -1 manual mark without a donor).
#include <vector>

#include "corrections/planner/DonorPlannerRecords.h"
#include "corrections/planner/PixelAllocator.h"

namespace zr::corrections {

struct DonorPlan {
    PixelVector<float> offsets;  // 4 per pixel, rows from the top
    int width = 0;
    int height = 0;
    float maxDistance = 0;  // largest donor distance; 0 when none
    int components = 0;     // marks minus vetoed minus kept
    float coverage = 0;     // share of pixels whose weight is >= 0.25
    int donors = 0;
    int vetoed = 0;
    float meanCost = 0;
    float meanExtension = 0;
    int kept = 0;
    std::vector<DonorPlanner::Decision> decisions;  // component decisions in order, then field decisions
    PixelVector<float> fieldOffsets;                // 4 per pixel; empty without a lesion map
    int fieldLesions = 0;
    int fieldDonors = 0;
    std::vector<DonorPlanner::FieldEntry> fieldLog;
    friend bool operator==(const DonorPlan&, const DonorPlan&) = default;
};

}  // namespace zr::corrections
