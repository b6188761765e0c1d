#pragma once
// The plain pieces of the heal stage: the read list, the planner's face regions, the decisions
// made of a plan and the manual spots, and the sub-stage timing lines.
#include <cstddef>
#include <string_view>
#include <vector>

#include "analysis/FaceFrame.h"
#include "corrections/detail/StepTimes.h"
#include "corrections/planner/DonorPlan.h"
#include "corrections/planner/HealDecision.h"
#include "engine/PixelRead.h"
#include "platform/imaging/Rect.h"
#include "settings/DavurodSettings.h"

namespace zr::corrections {

// Appends the read to the list and returns its index there.
int appendPixelRead(engine::PixelRead read, std::vector<engine::PixelRead>& list);

// The face ellipses in the planner's rows from the top: y flipped in the rectangle, the angle
// negated, ratio 1 − shrink.
std::vector<DonorPlanner::FaceRegion> makeFaceRegions(const std::vector<analysis::FaceEllipse>& ellipses,
                                                      const imaging::Rect& rect);

// A lesion of the field pass under a protect spot: the pass plans without the spots, but its hole
// is closed under them, so nothing is healed there; it is neither reported nor given a halo pass.
bool isFieldLesionUnderProtectSpot(const DonorPlanner::Decision& d, const DonorPlan& plan,
                                   const std::vector<settings::HealSpot>& spots);

// One decision per plan decision but field lesions under protect spots (positions as image
// fractions, y up), then one protected decision per group of overlapping protect spots among the
// newest 600 (their enclosing circle, radius × 0.62). Nothing for a plan below 1 pixel.
std::vector<HealDecision> decisionsFromPlan(const DonorPlan& plan, const std::vector<settings::HealSpot>& spots);

// The decisions kept as moles, kept as freckles, and protected, in order.
std::vector<HealDecision> keptMoleDecisions(const std::vector<HealDecision>& decisions);
std::vector<HealDecision> keptFreckleDecisions(const std::vector<HealDecision>& decisions);
std::vector<HealDecision> protectedDecisions(const std::vector<HealDecision>& decisions);

// The radius, in pixels, where a mark's redness ends, from the sums of a* and the pixel counts
// of the one-pixel rings round its centre (index = radius), the rings from five eighths of the
// way out being the skin beyond. 0 when it cannot tell.
double rednessReach(const std::vector<double>& sums, const std::vector<double>& counts);

// The bytes the planner's per-pixel arrays take on a plan of that many pixels (records, field
// records when a lesion field is read, labels, claims and two flag maps), with a huge page of
// rounding for each.
constexpr std::size_t planArrayBytes(std::size_t pixels, bool fieldRecords) {
    return pixels * (fieldRecords ? 40 : 24) + std::size_t(6) * (std::size_t(2) << 20);
}

// The planner writes its arrays on one thread, from the pixel pool. After an edit the pool is
// nearly empty (the edit's own images took it), and one thread faulting in some 180 MB of fresh
// pages took 0.3-0.8 s of a spot's rebuild. So what the pool lacks for a plan of that many
// pixels is faulted in across the cores and given to the pool, where the planner finds it; the
// peak is the same, since the planner would have mapped those pages itself. Nothing when the
// pool holds enough or the memory cannot be had.
void faultInPlanArrays(std::size_t pixels, bool fieldRecords);

// The "  heal.<name> <ms> ms" lines: each mark prints the time since the previous one (the
// stage's start for the first).
class HealStageTimer : public detail::LapTimer {
public:
    HealStageTimer() : LapTimer("heal.") {}
};

}  // namespace zr::corrections
