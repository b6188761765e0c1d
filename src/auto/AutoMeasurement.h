#pragma once
// Measuring a photograph for automatic settings: one measurement build of its corrections
// with the default settings, then small GPU means and one small read-back of the skin-tone
// layer, taken on the analysis that build was made from.
#include <memory>
#include <vector>

#include "analysis/PhotoAnalysis.h"
#include "auto/AutoMetrics.h"
#include "corrections/WorkCorrections.h"
#include "platform/imaging/Image.h"
#include "settings/DavurodSettings.h"

namespace zr::engine {
class DavurodEngine;
}

namespace zr::analysis {

// The photograph measurement reads: the session that holds its analysis and builder.
class MeasurementSource {
public:
    // Corrections with the analysis of the builder that made them.
    struct Build {
        corrections::WorkCorrections corrections;
        std::shared_ptr<const PhotoAnalysis> analysis;
    };

    virtual ~MeasurementSource() = default;
    // The current analysis, copied out.
    virtual std::shared_ptr<const PhotoAnalysis> analysis() const = 0;
    virtual const engine::DavurodEngine& engine() const = 0;
    // A measurement build of the settings under the recovery ladder ("corrections"). A rung of
    // the ladder may re-analyse the photograph at a smaller size; the analysis returned is the
    // one the corrections were built from. Throws what the ladder finally throws.
    virtual Build buildForMeasurement(const settings::DavurodSettings& settings) = 0;
    // The working pixels the teeth and eye-white counts are taken in for the analysis measured:
    // its own working area, unless it is of a reduced copy of the photograph, whose counts
    // mean the photograph's own working pixels.
    virtual double countingArea(const PhotoAnalysis& measured) const {
        return measured.workSize.width * measured.workSize.height;
    }
};

// The photograph's measures. Without faces, person or skin frame: the empty record, and
// nothing is built or rendered. Otherwise builds the corrections of the default settings (with
// freckles kept) and measures on the analysis that build used, which after a re-analysis on
// the way is the new, smaller one, so that layers and masks line up. Throws the build's
// errors and read-back errors; failed kernels give empty images, so zero means and false flags.
// With diagnostics on prints "  tone metrics red=… lift=…".
AutoMetrics measureAuto(MeasurementSource& source);

// The measures of built corrections on the analysis they were built from; the teeth and eye
// whites counted in `countingArea` working pixels (0: the analysis's working area).
AutoMetrics measureCorrections(const corrections::WorkCorrections& corrections, const PhotoAnalysis& analysis,
                               const engine::DavurodEngine& engine, double countingArea = 0);

struct ToneMeasure {
    float lift = 0;
    float red = 0;
    friend bool operator==(const ToneMeasure&, const ToneMeasure&) = default;
};

// The 90th percentiles of lift and redness the skin-tone layer carries where the weight
// exceeds 0.6, read at no more than 360 px on the longer side. Throws read-back errors.
ToneMeasure measureTone(const imaging::Image& layer, const imaging::Image& weight, const PhotoAnalysis& analysis,
                        const engine::DavurodEngine& engine);

// ---- The rules, from the values read back.

// From RGBA floats of the tone measure (w·lift, w·red, ·, w): over pixels with w > 0.6, each
// list sorted on its own, the entries at index ⌊(n − 1) × 0.9⌋ (computed in 32-bit float);
// (0, 0) for fewer than 40 such pixels. Pixels with a value that is not finite are left out.
ToneMeasure tonePercentiles(const std::vector<float>& rgba);

// The means of the eye and teeth measure, each over the working frame.
struct FeatureMeans {
    float teeth = 0;        // T: teeth probability
    float mouth = 0;        // M: mouth
    float teethB = 0;       // TB: teeth × b
    float scleraScore = 0;  // S1: eye-white score
    float scleraA = 0;      // SA: score × a
    float sclera = 0;       // S: score (the same image as S1)
    float scleraL = 0;      // SL: score × blurred L
    float irisL = 0;        // IL: iris × blurred L
    float iris = 0;         // I: iris
};
// teethVisible, teethYellow, eyesVisible and scleraRed from the means and the working area:
// teeth need T / M > 0.1 and more than 120 pixels' worth, eye whites 0.08 more lightness than
// the iris and more than 40 pixels' worth.
void applyFeatureMeans(const FeatureMeans& means, double workArea, AutoMetrics& metrics);

// Width of the widest face over the photograph's shorter side (at least 1), full pixels.
float faceFractionOf(const PhotoAnalysis& analysis);

}  // namespace zr::analysis
