#pragma once
// What the detection half of the heal stage hands its second half: the images the fill, the
// delta and the heal map are made from, and the settings they were made with.
#include <optional>

#include "corrections/CorrectionBuilder.h"
#include "corrections/heal/HealCaches.h"
#include "corrections/heal/HealStage.h"
#include "corrections/heal/LesionField.h"
#include "corrections/planner/DonorPlan.h"

namespace zr::corrections::detail {

struct HealDetection {
    settings::HealSettings settings;
    bool search = false;                    // detection ran (faces, a person or a skin frame)
    imaging::Image weight;                  // the heal weight image
    imaging::Image smoothed;                // the smoothed Lab (the basis low-pass without manual spots)
    imaging::Image donorWeight;             // dW: the heal weight, raised under manual heal spots
    imaging::Image detection;               // RG16F: (heal strength, keep strength)
    std::optional<imaging::Image> protect;  // manual protect spots (channel 0)
    std::optional<imaging::Image> healSpots;  // manual heal spots' strength (channel 0)
    // (m, 1 − m, 0, 1): thin dark structures (cords, hair strands) no heal takes or lends, 0
    // under heal spots.
    std::optional<imaging::Image> strands;
    // The strands' cut (R16F, withoutLoneSpecks of their first channel) when already made.
    std::optional<imaging::Image> strandCut;
    // Where hair, brows or beard pass for skin (R16F): no mark is kept or healed there, and no
    // field lesion either.
    std::optional<imaging::Image> hairlike;
    std::optional<LesionField> field;
    // When set, the heal map is rendered over these windows alone (the 5 × 5 square's reach
    // included) and set into this map of a build without spots.
    std::optional<imaging::Image> mapBase;
    std::vector<imaging::Rect> mapWindows;
    // With mapBase: the masks of the same build without spots, which the masks are set into
    // over mapWindows (they change no farther than the map does).
    std::optional<HealMasks> maskBase;
    // The windows within which the smoothed Lab and the donor weight differ from the build
    // without spots' (with maskBase).
    std::vector<imaging::Rect> inputWindows;
    // Whether the masks and the fills' pushed levels are kept with the build without spots for
    // the builds with spots.
    bool keepMasks = false;
};

// Thin dark structures of the lowpass Lab (cords, chains, hair strands, lashes narrower than
// a blemish and much longer than wide) as (m, 1 − m, 0, 1) over `work`, materialised; m is 0
// where `healSpots` (channel 0) asks for healing.
imaging::Image healStrands(const engine::DavurodEngine& engine, const imaging::Image& lowpass,
                           const imaging::Image& healSpots, const analysis::PhotoAnalysis& analysis,
                           const imaging::Rect& work);
// The same, unmaterialised: each pixel is a function of its coordinates, so any window of it
// renders as the whole image would there.
imaging::Image healStrandsRecipe(const engine::DavurodEngine& engine, const imaging::Image& lowpass,
                                 const imaging::Image& healSpots, const analysis::PhotoAnalysis& analysis,
                                 const imaging::Rect& work);

// The strand mask (channel 0) that may cut a heal: a strand runs on, so a pixel the search marks
// with little strand round it (a speck on a mark's slope) is none; were it let cut the heal, a
// dot of the mark would stay there. One channel, materialised over `work`.
imaging::Image withoutLoneSpecks(const engine::DavurodEngine& engine, const imaging::Image& strands,
                                 const imaging::Rect& work);
// The same over the strand mask already materialised as R16F (`own`), unmaterialised; it reads
// `own` no farther than loneSpeckReach() round each pixel.
imaging::Image withoutLoneSpecksRecipe(const engine::DavurodEngine& engine, const imaging::Image& own,
                                       const imaging::Rect& work);
int loneSpeckReach();

// The second half of the heal stage, from the plan on: fill, heal delta, field and bump passes,
// heal map, diagnostics and the result. The plan has the working size; its per-pixel records
// are let go once stored as textures. Throws materialise and read-back errors; the caller stores
// the basis back.
CorrectionBuilder::HealResult finishHeal(CorrectionBuilder& builder, const HealDetection& detection,
                                         CorrectionBuilder::HealBasis& basis, DonorPlan plan,
                                         const CorrectionBuilder::Key& key, HealStageTimer& timer);

}  // namespace zr::corrections::detail
