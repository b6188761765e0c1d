#pragma once
// Healing measured mark by mark on a fixture portrait with planted marks, through the real
// pipeline: the planted photograph is analysed, corrected with healing alone and composed at full
// size, and every mark gets its share left, texture ratio, rim and halo (MarkPlanting's measures)
// and the decision nearest it. The quality bench prints these; the heal tests hold them to their
// bounds.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "engine/loading/LoadedImage.h"
#include "settings/DavurodSettings.h"
#include "support/MarkPlanting.h"

namespace zr::engine {
class DavurodEngine;
}

namespace zr::testing_support {

struct PortraitCase {
    std::string name;
    std::string file;      // under the portrait fixtures
    double scale = 1;      // Lanczos, as if the camera had taken it so
    bool soft = false;     // reduced to a quarter and enlarged back: skin with almost no texture
    std::uint32_t seed = 7;
    bool keepOff = false;  // keep-moles and keep-freckles off
    bool skinRelative = false;  // kSkinRelativeMarks planted instead of kQualityMarks
    std::vector<MarkRequest> marks = {};  // planted instead of either when not empty
};

// The marks planted on every portrait: one freckle cluster, moles and flat nevi to keep, pimples
// (strong, with a red halo, plain), flat red marks, faint pigment to heal and a thin line to leave.
extern const std::vector<MarkRequest> kQualityMarks;
// The marks planted relative to the skin under them, for skin of any tone: two near-black moles
// to keep; papules darker and redder-brown (one faint, one faint in shade), a whitehead, dusky
// flat marks (one faint in shade) to heal.
extern const std::vector<MarkRequest> kSkinRelativeMarks;

// The case's photograph, scaled or softened as it asks.
engine::LoadedImage loadPortraitCase(const std::filesystem::path& portraits, const PortraitCase& c);

// The defaults with every stage but healing off (and the keep switches off when asked).
settings::DavurodSettings healOnlySettings(bool keepOff);

// The case's photograph with kQualityMarks planted at its seed, analysed.
struct PlantedPortrait {
    engine::LoadedImage planted;
    PlantedPhoto photo;
    analysis::PhotoAnalysis analysis;
    int width = 0, height = 0;
};
PlantedPortrait plantPortrait(const engine::DavurodEngine& engine, const std::filesystem::path& portraits,
                              const PortraitCase& c);

// A planted mark's kind among the heal decision's: a red mark healed as a blemish or redness,
// pigment as pigment, a mole or flat nevus as a mole, freckles as freckles.
bool decisionKindFits(MarkKind planted, corrections::HealDecision::Kind kind);

// The decision nearest the mark's centre within twice its radius and two pixels, if any.
std::optional<corrections::HealDecision> decisionNear(const std::vector<corrections::HealDecision>& decisions,
                                                      const PlantedMark& m, int width, int height);

struct MarkOutcome {
    PlantedMark mark;
    MarkMeasure measure;
    std::optional<corrections::HealDecision> decision;
    // A mark to heal: a blemish, or with the keep switches off a mole, flat nevus or pigment spot.
    bool toHeal = false;
    bool healed = false;      // toHeal and S ≤ kHealedShare
    bool textureMet = false;  // T within kTextureLow … kTextureHigh
    bool rimMet = false;      // rim ≥ kRimBound
    bool kindFits = false;    // a decision of the planted kind
    bool kept = false;        // not to heal, no cluster, and S ≥ kKeptShare
    int dots = 0, dotsKept = 0;  // a freckle cluster's dots and those at S ≥ kKeptShare
};

struct HealQualityRun {
    std::vector<float> output;  // full size, linear RGBA, rows from the top
    std::optional<corrections::CorrectionBuilder::HealResult> heal;
    double textureSigma = 0;  // full pixels
    std::vector<MarkOutcome> marks;
    // Over the marks: to heal, healed, healed with T met, healed within the rim bound, healed
    // with a decision of their kind; moles and nevi (kept ones at defaults) and those kept;
    // freckle dots and those kept.
    int toHeal = 0, healed = 0, healedTextureMet = 0, healedRimMet = 0, healedKindFits = 0;
    int keepers = 0, kept = 0, dots = 0, dotsKept = 0;
};
HealQualityRun runHealQuality(const std::shared_ptr<engine::DavurodEngine>& engine, const PlantedPortrait& portrait,
                              bool keepOff);

}  // namespace zr::testing_support
