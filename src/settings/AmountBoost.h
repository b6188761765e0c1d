#pragma once
// The amount boost: the per-tool curve that turns a tool's effective strength into the strength
// the compose pass applies. Above a threshold e the strength is raised by a gain d:
//   boost(t) = t                                         for t <= e
//   boost(t) = t * (1 + d * min(1, (t - e) / (1 - e))^1.6)  for t > e
#include "settings/DavurodTool.h"

namespace zr::settings {

struct BoostCurve {
    bool boosted = false;  // heal and skin tone are applied as they stand
    double threshold = 0;
    double gain = 0;
};

BoostCurve boostCurve(DavurodTool tool);

// The boosted strength of an effective strength t (master x group mix x amount).
double amountBoost(DavurodTool tool, double t);

// The slider amount whose boost gives the wanted strength, clamped to 0…1 (a wanted strength
// beyond boost(1) gives 1).
double invertAmountBoost(DavurodTool tool, double wanted);

}  // namespace zr::settings
