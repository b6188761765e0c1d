#pragma once
// What the skin-tone stage keeps between builds: its last tone field, and the ingredients of a
// field that outlive it because they depend only on the analysis (weights, regions image), on
// the heal result (the shield) or on bodyToo (the reference grid). A rebuild caused by an
// earlier stage's change then recomputes only the estimates that follow the image.
#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "corrections/CorrectionBuilder.h"
#include "platform/imaging/Image.h"

namespace zr::corrections {

// The skin-tone stage's analysis of one input image: smoothed estimates of the surrounding
// skin at several scales, ring responses, shield masks and the reference colours. All
// RGBA16F; sizes working, half (max(nint(W/2), 8)) and quarter (max(nint(W/4), 8)).
struct ToneField {
    CorrectionBuilder::Key key;  // the key of the stage's input, then 1 for bodyToo or 0
    imaging::Image fine;         // working: the input blurred by the stored skin weight
    imaging::Image target;       // half: robust local mean, sigma F / 64
    imaging::Image cluster;      // half: finer weighted blur, sigma F / 160
    imaging::Image region;       // quarter: robust local mean, sigma F / 48
    imaging::Image spots;        // half: fine ring response (ΔL, Δa, Δb, strength)
    imaging::Image clusters;     // quarter: coarse ring response
    // half: R protected decisions, kept moles and freckles, features and face form; G protected
    // decisions and features; B hair; A under-eye.
    imaging::Image shield;
    imaging::Image references;  // grid: (hue a, hue b, red, shading) per cell
};

// A heal decision the shield draws: a protected area, or a kept mole or freckle.
struct ShieldMark {
    double x = 0, y = 0, radius = 0;
    bool protect = false;
    friend bool operator==(const ShieldMark&, const ShieldMark&) = default;
};

// The images of a tone field's last build with the passes it was made through, kept so that a
// rebuild after a spot edit renders them over what changed alone.
struct ToneFieldImages {
    CorrectionBuilder::Key key;  // the field's key
    ToneField field;
    imaging::Image halfBase, quarterBase;  // the half-size input and the quarter-size target
    std::array<imaging::Image, 2> targetPasses, regionPasses;  // the robust means' first estimates
};

struct CorrectionBuilder::ToneCaches {
    std::optional<ToneField> field;
    std::optional<ToneFieldImages> rebuildImages;
    // (half weight, quarter weight), R16F, per bodyToo.
    std::map<bool, std::pair<imaging::Image, imaging::Image>> weights;
    // The shield and the decisions it draws: a heal result that changes no kept or protected
    // mark (a heal spot added) keeps it.
    std::optional<std::pair<std::vector<ShieldMark>, imaging::Image>> shield;
    // The regions image (feature exclusion, face form and eyes, hair, under-eye), made once.
    std::optional<imaging::Image> regions;
    // The reference grid and the bodyToo it was made for.
    std::optional<std::pair<bool, imaging::Image>> references;

    // Lets go of what follows the input image or the heal result (the references are weighted by
    // the shield); the weights and the regions image stay.
    void keepAnalysisCachesOnly() {
        field.reset();
        rebuildImages.reset();
        shield.reset();
        references.reset();
    }
};

}  // namespace zr::corrections
