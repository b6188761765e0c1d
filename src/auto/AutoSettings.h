#pragma once
// Automatic settings: the rule table that turns a photograph's measures into tool strengths,
// and the whole run (measure, derive, turn strengths into slider amounts).
#include "auto/AutoMeasurement.h"
#include "auto/AutoMetrics.h"
#include "settings/DavurodSettings.h"

namespace zr::analysis {

// The measures normalised to 0 … 1 (at or below 0 gives 0, above 1 gives 1, not a number gives 0).
struct AutoAmounts {
    float blemish = 0;      // B: blemishDensity / 0.012
    float texture = 0;      // T: (textureRMS − 0.004) / 0.014
    float smooth = 0;       // S: (0.007 − textureRMS) / 0.003
    float shine = 0;        // H: shineCoverage / 0.06
    float faceSize = 0;     // F: (faceFraction − 0.08) / 0.3
    float eyeRed = 0;       // E: (scleraRed − 0.004) / 0.02
    float toneRed = 0;      // R: (toneRed − 0.002) / 0.008
    float toneLift = 0;     // L: (toneLift − 0.0012) / 0.005
    float teethYellow = 0;  // Y: (teethYellow − 0.012) / 0.04
};
AutoAmounts autoAmounts(const AutoMetrics& metrics);

// The tool strengths the measures call for, over `base`: with faces the face rules, without
// faces but with skin (coverage above 0.01) the milder no-face rules, otherwise every tool off
// (the base unused). Fields the rules do not name keep the base's values. Never fails.
settings::DavurodSettings deriveAutoSettings(const AutoMetrics& metrics, const settings::DavurodSettings& base);

// derive, strengths turned into slider amounts, and the base's look.
settings::DavurodSettings automaticSettings(const AutoMetrics& metrics, const settings::DavurodSettings& base);

// The automatic settings of the source's photograph over the built-in defaults. Throws the
// measurement's errors.
settings::DavurodSettings autoSettings(MeasurementSource& source);

}  // namespace zr::analysis
