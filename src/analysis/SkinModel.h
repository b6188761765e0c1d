#pragma once
// The skin colour of a photograph as a Gaussian in Lab (L = L*/100, a = a*/255, b = b*/255),
// fitted on small read-backs of the face zone, and the test that tells a close-up of skin
// without a face from other pictures without faces.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/imaging/Image.h"

namespace zr::engine {
class DavurodEngine;
}

namespace zr::analysis {

struct SkinModel {
    float meanL = 0;
    float meanA = 0;
    float meanB = 0;
    float sigmaL = 0;  // at least 0.05
    float invAA = 0;   // inverse of the regularised (a, b) covariance
    float invAB = 0;
    float invBB = 0;
    float energy = 0;          // median texture energy at the samples, at least 0.002
    std::int64_t samples = 0;  // 0 for the standard model

    // Typical skin, used where no model can be fitted and by the skin-frame test.
    static const SkinModel& standard();

    // The lightness spread against light skin's (0.11 to 0.14 on the light-skinned portraits),
    // from 1 to 1.5 (the darkest skin measured, 0.21): a lightness step set on light skin is
    // taken in this proportion on skin whose lightness varies more, and a spread past that is
    // more likely a fit that took in shadow or hair than skin.
    float spreadAgainstLightSkin() const;

    // The model of the face zone's skin: lab, the masks and the energy map reduced to at most
    // 420 px on the long side and read back as floats. The standard model when useSamples is
    // false (nothing rendered), when a read-back comes short, or for too few skin pixels.
    // Throws the read-back's error.
    static SkinModel fit(const imaging::Image& lab, const imaging::Image& faceZone, const imaging::Image& exclusion,
                         const imaging::Image& energyMap, const engine::DavurodEngine& engine, bool useSamples);
    // The fit on pixels already read: n pixels of RGBA floats each, lab = (L, a, b, ·) and
    // mask = (face zone, exclusion, energy, ·). Candidates lie inside the face zone (> 0.85),
    // outside the exclusion (< 0.04) with 0.12 < L < 0.985; fewer than 40 give the standard
    // model; a second pass keeps those within the first model's ellipse (m² < 6, |dL| < 2.5σ)
    // and below twice its median texture energy, when at least 30 remain.
    static SkinModel fitPixels(const std::vector<float>& lab, const std::vector<float>& mask, std::size_t n);
    // Means, regularised inverse covariance, σL and the median energy (the upper middle for an
    // even count) of the listed pixels, in 32-bit arithmetic. Callers pass at least 30 indices.
    static SkinModel fromSamples(const std::vector<std::size_t>& indices, const std::vector<float>& lab,
                                 const std::vector<float>& mask);

    // All eight floats equal as IEEE numbers (a NaN is unequal) and the same sample count.
    friend bool operator==(const SkinModel&, const SkinModel&) = default;
};

enum class SkinFrameVerdict { none = 0, confirmed = 1, colourOnly = 2 };

// Mean skin probability (with the person matte), person coverage and colour-only skin
// probability of a photograph reduced to at most 256 px, from the standard model.
struct SkinFrameMeans {
    float skin = 0;
    float person = 0;
    float colour = 0;
};
// confirmed: skin ≥ 0.6 and person ≥ 0.7; colourOnly: person ≥ 0.2 and colour ≥ 0.85; else none.
SkinFrameVerdict skinFrameVerdict(const SkinFrameMeans& means);

// Whether a photograph without a face is filled with skin. none at once, rendering nothing,
// without a person mask. Prints "  skin frame skin=… person=… colour=…" with diagnostics on.
// Throws the read-back's error; a failed kernel counts as no skin.
SkinFrameVerdict detectSkinFrame(const imaging::Image& image, const std::optional<imaging::Image>& personMask,
                                 const engine::DavurodEngine& engine);

}  // namespace zr::analysis
