#pragma once
// The numbers the compose pass hands its three kernels, worked out from the effective settings,
// the analysis, the correction layers and the output scale. Apart from the pass so that the
// strengths can be checked without rendering.
#include <vector>

#include "analysis/PhotoAnalysis.h"
#include "corrections/WorkCorrections.h"
#include "platform/imaging/Kernel.h"
#include "settings/DavurodSettings.h"

namespace zr::compose {

struct ComposeParameters {
    double workToOutput = 1;  // W: work pixels per output pixel
    double baseSigma = 0.5;   // blur of the base, output pixels

    // Strengths of the work-resolution merge.
    double heal = 0;       // R, not boosted
    double mattify = 0;    // Q, capped at 1 before the boost
    double dodgeBurn = 0;  // P
    double skinTone = 0;   // O, not boosted
    double volume = 0;     // N
    double fabric = 0;     // M
    double powder = 0;     // p; mixed only above 0.001 and with a powder layer

    imaging::Vector healVector;           // (texture·R, R, detail threshold, 1)
    imaging::Vector eyeWhitesVector;      // (amount, vessels, brightness, keepShading), boosted
    imaging::Vector eyeBrillianceVector;  // (amount, brightness, saturation, skin mean L)
    imaging::Vector teethVector;          // (amount, brightness, precision, mouth lightness)
    imaging::Vector backdropVector;       // (strength, grain, noise threshold, skin chroma)
    imaging::Vector dustVector;           // (strength, radius in output pixels, threshold, 0)
    float grain = 0;                      // film grain to lay back over powdered skin
    double dustReach = 0;                 // the dust radius when the backdrop is on, else 0
    double pad = 3;                       // margin read around a region of the output-size inputs

    // `settings` are the effective ones (the engine's degradation already applied); a scale of
    // 0 or below counts as 1e-6.
    static ComposeParameters make(const settings::DavurodSettings& settings, const analysis::PhotoAnalysis& analysis,
                                  const corrections::WorkCorrections& corrections, double scale);
};

// The strength a tool's layer is applied with at effective strength t: the boosted strength,
// bent below a ceiling for the layers that cannot take more than about their own offsets.
double appliedStrength(settings::DavurodTool tool, double t);
// appliedStrength(tool, t) / t, 1 at t = 0: the factor the eye and teeth vectors carry.
double appliedFactor(settings::DavurodTool tool, double t);

// The region the compose kernel reads of input `index` for the output rectangle: the two
// output-size inputs (source and base) within `pad`; the work-resolution inputs at the rectangle
// scaled by W, grown by 2 (the heal map, read at the donors too, by pad × W + 2) and kept within
// the work rectangle grown by 2.
imaging::Rect composeRegionOfInterest(int index, const imaging::Rect& outRect, double pad, double workToOutput,
                                      const imaging::Rect& work);

// Output rectangles round the work rectangles where a map the pass reads the base by (the heal
// map, the region masks) holds a value: every output pixel that samples such a value between its
// two nearest work columns and rows lies in them.
std::vector<imaging::Rect> baseReaders(const std::vector<imaging::PixelRect>& workRects, double workToOutput);

// The region of the blurred base (input 1) read for the output rectangle when only pixels within
// `readers` read it: those pixels' pad, within the rectangle's own; null when none lies in it.
imaging::Rect composeBaseRegion(const imaging::Rect& outRect, double pad, const std::vector<imaging::Rect>& readers);

}  // namespace zr::compose
