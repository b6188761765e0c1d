#pragma once
// The lesion field's records: the per-photo basis that depends only on the analysis and the heal
// stage's weight and low-pass images, the field itself (a lesion probability at working
// resolution with two companions), the last field kept with the settings it was made for, and
// the small statistics the basis normalises with.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/imaging/Image.h"
#include "platform/imaging/Kernel.h"
#include "platform/imaging/PixelVector.h"

namespace zr::corrections {

// A robust location and a scale from the lower half of a distribution, for L and for a.
struct FieldOffsets {
    float offL = 0;
    float tauL = 0.02f;
    float offA = 0;
    float tauA = 0.003f;
    friend bool operator==(const FieldOffsets&, const FieldOffsets&) = default;
};

struct FieldBasis {
    imaging::Image skin;                                  // R16F, channel 0 of the heal weight
    imaging::Image fine;                                  // RGBA16F, the analysis's Lab lightly smoothed
    imaging::Image skinSmall;                             // R16F, small grid
    imaging::Image bg;                                    // RGBA16F, the skin's background
    imaging::Image zoned;                                 // RGBA16F: (dark, open skin, feature proximity, soft skin)
    imaging::Image openSkin;                              // R16F, small grid
    std::array<imaging::Image, 5> hessians;               // RG16F per scale: (blob R, blob G), on its own grid
    std::array<double, 5> hessianFactors{1, 1, 1, 1, 1};  // each scale's grid reduction (1: working size)
    std::array<std::pair<float, float>, 5> taus{};        // noise scales of the signed responses
    FieldOffsets low, detail, lift;
    double width = 16;  // the small grid, whole pixels
    double height = 16;
    double factor = 1;  // its reduction, 1 … 8
};

struct LesionField {
    imaging::Image probability;  // RGBA16F: (lesion, rim, firmness, salience)
    imaging::Image fine;         // the basis's fine Lab, passed through
    imaging::Image crowd;        // RG16F: (blob crowd on open skin, dark-blob crowd on skin)
};

// The last field with the heal settings it was made for, and the byte maps the heal stage read
// back from it (nil until it has).
struct FieldResult {
    bool bodyToo = true;
    double sensitivity = 0;
    double redness = 0;
    LesionField field;
    std::optional<imaging::PixelVector<std::uint8_t>> lesion;
    std::optional<imaging::PixelVector<std::uint8_t>> firm;
};

// The five blob scales are faceScale / N for these divisors.
inline constexpr std::array<double, 5> kFieldScaleDivisors = {320, 210, 140, 90, 60};

// The grid reduction a blob scale of sigma s (working pixels) runs on: its responses are smooth
// over about s, so a grid of at least 2 pixels per sigma keeps them; at most 4. Whole factors,
// and 1.5 for sigmas from 3 to 4, where a whole factor of 2 would break that rule.
double fieldScaleFactor(double sigma);

// The thresholds the field is cut at, from the heal sensitivity and redness (both 0 … 1):
// d = 0.7 redness + 0.55, t0 = (3.3 − 1.6 sensitivity) / d, floor = (0.007 − 0.004 sensitivity) / d.
struct FieldThresholds {
    double d = 0;
    double t0 = 0;
    double floor = 0;
    // (t0, t0 + 2.4, floor, 2.6 floor)
    imaging::Vector vector() const;
};
FieldThresholds fieldThresholds(double sensitivity, double redness);

// Over RGBA pixels (a trailing partial pixel ignored) whose channel 2 exceeds 0.8: the median
// of channel 0 and of channel 1, each with 1.4826 × (median − lower quartile) as its scale (at
// least 0.0015 and 0.0006). Fewer than 60 such pixels give (0, 0.02, 0, 0.003).
FieldOffsets robustOffsets(const std::vector<float>& floats);
// Over RGBA pixels whose channel 1 exceeds 0.8: 1.4826 × the median absolute deviation of
// channel 0, at least 0.00001. Fewer than 60 such pixels give 0.001.
float robustScale(const std::vector<float>& floats);

enum class Morphology { maximum, minimum };
// The filter on the image clamped to its extent (edges repeat), radius at least 1, cropped back
// to the image's extent.
imaging::Image applyMorphology(const imaging::Image& image, Morphology filter, double radius);

}  // namespace zr::corrections
