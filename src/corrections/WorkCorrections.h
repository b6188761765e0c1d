#pragma once
// The correction layers one build makes for one photograph and one settings value, at the
// working resolution with the origin at (0, 0), with the heal statistics and decisions. The
// compose pass applies the layers at the strengths of the settings; the session stores the
// value and hands it on whole.
#include <optional>
#include <vector>

#include "corrections/planner/HealDecision.h"
#include "platform/imaging/Image.h"

namespace zr::corrections {

struct CorrectionStats {
    float blemishCoverage = 0;  // share of the image's pixels the healing covers
    int blemishCount = 0;       // healed marks
    float shineCoverage = 0;    // measured by the mattify stage
    int keptMoles = 0;
    int keptFreckles = 0;
    int protectedAreas = 0;   // marks left alone because they were protected
    float fieldCoverage = 0;  // share covered by the lesion-field pass
    int fieldLesions = 0;     // lesions the lesion-field pass healed
    friend bool operator==(const CorrectionStats&, const CorrectionStats&) = default;
};

struct WorkCorrections {
    imaging::Image heal;     // heal delta
    imaging::Image healMap;  // what was healed, for the compose pass and the decision map
    imaging::Image matte;    // the five stage deltas, each transparent when its stage had nothing
    imaging::Image dodgeBurn;
    imaging::Image skinTone;
    imaging::Image volume;
    imaging::Image fabric;
    imaging::Image skin;      // skin weight
    imaging::Image shine;     // shine map, transparent when there is none
    imaging::Image regions;   // R sclera, G iris, B teeth, A backdrop mask
    imaging::Image backdrop;  // backdrop colour layer
    double maxDonor = 0;      // the largest donor offset of the healing, working pixels
    float backdropTau = 0.01f;
    CorrectionStats stats;
    std::vector<HealDecision> decisions;
    std::optional<imaging::Image> powder;  // none: no powder is mixed
};

}  // namespace zr::corrections
