#pragma once
// What the heal stage keeps between builds of one photograph: the heal weight images and the
// detection bases, one per value of the "body too" switch (the analysis they derive from never
// changes for a builder, so nothing here is ever invalidated), the last detection map, and the
// lesion field's builder.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corrections/CorrectionBuilder.h"
#include "corrections/heal/HealSpotWindow.h"
#include "corrections/heal/LesionFieldBuilder.h"
#include "corrections/planner/DonorPlanner.h"

namespace zr::corrections {

// The detection images at one reduction factor.
struct CorrectionBuilder::HealLevel {
    imaging::Rect extent;    // origin (0, 0)
    double ratio = 1;        // level width / working width
    imaging::Image lowpass;  // RGBA16F
    imaging::Image weight;   // RGBA16F, the heal weight image
    imaging::Image shrink;   // RG16F
};

// One detection scale: the level low-pass blurred at the scale's sigma and at twice it, and
// the robust noise of the band between them.
struct CorrectionBuilder::HealScale {
    imaging::Image g1;
    imaging::Image g2;
    float tauL = 0;
    float tauA = 0;
    float tauB = 0;
    // False where the blurs were rendered round the skin alone (clear elsewhere): enough for the
    // blob score and the band, not for the feature response, which reads every pixel.
    bool whole = true;
};

// What the first scale of a build leaves for the others: its feature response and the local
// modulation (full size, and resampled per reduction factor), the side byte map of a build
// without manual spots (shared by whoever reads it, never copied), and the grown feature
// response that map is made from.
struct CorrectionBuilder::HealPrime {
    imaging::Image feature;   // R16F
    imaging::Image localMod;  // R16F
    std::map<int, imaging::Image> levelMods;
    std::shared_ptr<const PixelVector<std::uint8_t>> side;
    // The feature response grown by the texture sigma, which the side map reads; R16F holds its
    // values exactly.
    std::optional<imaging::Image> grownFeature;
};

struct CorrectionBuilder::HealBasis {
    imaging::Image lowpass;                       // RGBA16F: Lab blurred by the heal weight at the texture sigma
    imaging::Image shrink;                        // RG16F: (face shrink, crest)
    std::map<int, HealLevel> levels;              // by reduction factor (2, 4, 8)
    std::map<int, HealScale> scales;              // by scale index
    // Each scale's noise, kept when its blurs go: a build that blurs again skips the band the
    // noise is read from.
    std::map<int, BandNoise> noises;              // by scale index
    std::map<int, HealPrime> primes;              // by a build's first scale index
    std::optional<DonorPlanner::OpenMap> closed;  // quarter size
    std::optional<DonorPlanner::OpenMap> crest;   // quarter size
    std::optional<std::pair<imaging::Image, float>> bumps;  // (coarse L as R16F, tau)
    // R16F: the heal weight's first channel, where the full-size levels find the skin.
    std::optional<imaging::Image> skin;
};

// The heal settings the detection levels read; the rest (manual spots, bumps, amount, the
// planner's rules) only act after them.
struct HealDetectionSettings {
    double sensitivity = 0;
    double smallest = 0;
    double largest = 0;
    double redness = 0;
    bool keepMoles = false;
    bool keepFreckles = false;
    bool bodyToo = false;
    static HealDetectionSettings of(const settings::HealSettings& heal) {
        return {heal.sensitivity, heal.smallest,     heal.largest, heal.redness,
                heal.keepMoles,   heal.keepFreckles, heal.bodyToo};
    }
    friend bool operator==(const HealDetectionSettings&, const HealDetectionSettings&) = default;
};

// The last detection levels' map (RG16F, before shaping and manual spots) with the settings and
// the engine's degradation it was made under: a build that changes only what detection does not
// read takes it as it is.
struct HealDetectionMap {
    HealDetectionSettings settings;
    std::string degradation;
    imaging::Image accum;
};

// The masks a build made of its plan (the extended, frozen and donor-hole masks, and the field's
// mask and hole when a field ran). Each is a function, pixel by pixel, of the plan's records,
// the strands, their cut and the protect spots. The field's mask (four channels) is kept only
// where a build wants it.
struct HealMasks {
    imaging::Image extended;
    imaging::Image frozen;
    imaging::Image donorHoles;
    std::optional<imaging::Image> fieldMask;
    std::optional<imaging::Image> hole;
};

// The pushed levels of a build's two fills (PushPullPyramid::pushed, the finest left empty):
// from the surroundings and from the donors.
struct HealFillPyramids {
    PushPullPyramid fill;
    PushPullPyramid donor;
};

// What the last build without manual spots made of the detection map, the heal weight and the
// low-pass (each kept as the image itself, so that equality means the same pixels): its
// detection image (RG16F) and its detection and traits read-backs. A build with spots made of
// the same three renders only its spots' windows and sets them into these: away from its spots
// the spot kernel keeps the map's strengths (never negative) as they are.
struct HealUnspotted {
    imaging::Image detectionMap;
    imaging::Image weight;
    imaging::Image lowpass;
    imaging::Image detection;
    PixelVector<std::uint8_t> data;
    PixelVector<std::uint8_t> extra;
    // Its heal map, the lesion probability it read (none without a field) and a hash of each
    // tile of its plan's records: the map is a function of those records, the detection, the
    // strands and the protect spots pixel by pixel, then of its 5 × 5 square, so a build with
    // spots renders it only where a tile of its plan or a spot differs.
    std::optional<imaging::Image> map;
    std::optional<imaging::Image> fieldProbability;
    std::vector<std::uint64_t> planTiles;
    // Its masks: a build with spots renders them over its heal map's windows, set into these;
    // and its fills' pushed levels, which it makes over the footprints of those windows.
    std::optional<HealMasks> masks;
    std::optional<HealFillPyramids> fills;
};

// The thin dark structures of a low-pass without manual spots, with the low-pass (the image
// itself) and the engine's degradation they were made under. A heal spot takes away only the
// strands it covers, so a build with spots sets its discs into these.
struct HealStrands {
    imaging::Image lowpass;
    std::string degradation;
    imaging::Image strands;
    // Their reach (the disc maximum of the strand share), made when first asked for.
    double reachRadius = 0;
    std::optional<imaging::Image> reach;
    // Their first channel (R16F) and the cut made of it, made when first asked for.
    std::optional<imaging::Image> mask;
    std::optional<imaging::Image> cut;
};

// Evenness's skin weight (R16F, working size) and its reduced copy, with what they are made of:
// the heal weight (the image itself), the "body too" switch and the engine's degradation.
struct EvenSkinWeights {
    imaging::Image weight;
    bool bodyToo = false;
    std::string degradation;
    imaging::Image skin;
    imaging::Image small;
};

// A disc evenness spares round a kept mole or freckle or over a protected area.
struct EvenSpared {
    double x = 0, y = 0, radius = 0;
    friend bool operator==(const EvenSpared&, const EvenSpared&) = default;
};

// Evenness's last build: the stored images its delta and source were made of (those an edit
// changes), what else it read that could differ, and its fixed images. A build whose other
// inputs are the same renders each fixed image over the tiles that read what changed, set into
// these.
struct EvenImages {
    imaging::Image weight;
    bool bodyToo = false;
    double amount = 0;
    std::string degradation;
    std::vector<imaging::Image> stored;
    std::vector<EvenSpared> spared;
    imaging::Image applied, base, smallBase, packed, excess, smooth, result;
    std::array<imaging::Image, 4> coarse;
};

// The heal delta with the halo and evenness added, and the stored images it is the sum of.
struct HealDeltaSum {
    std::vector<imaging::Image> parts;
    imaging::Image sum;
};

struct CorrectionBuilder::HealCaches {
    std::map<bool, imaging::Image> healWeights;
    std::map<bool, HealBasis> healBases;
    std::optional<HealDetectionMap> detection;
    // What evenness spares whatever the heal result: zones, guard and eyes, R16F.
    std::optional<imaging::Image> evenFeatures;
    // Evenness's skin weights, kept while a build's heal weight is the same image.
    std::optional<EvenSkinWeights> evenWeights;
    // Evenness's and the summed delta's last builds (kept by the builds that may be edited next),
    // whether an edit may render them over what changed alone (tests switch it off to compare
    // with whole renders), and whether the last build's evenness did.
    std::optional<EvenImages> even;
    std::optional<HealDeltaSum> deltaSum;
    bool evenWindows = true;
    bool evenWindowed = false;
    // The Lab lightness blurred in linear light, which the heal delta is made against (R16F).
    std::optional<imaging::Image> linearLightness;
    // Where hair, brows and beard lie (R16F), by "body too": it reads the analysis and the heal
    // weight alone, so every build of one value reads the same mask.
    std::map<bool, imaging::Image> hairlike;
    // Made on first use, with the builder's guard mask.
    std::unique_ptr<LesionFieldBuilder> field;
    // The donor planner the stage calls; tests put planners of their own here.
    std::function<DonorPlan(const DonorPlanner::Inputs&)> planner = DonorPlanner::plan;
    // Whether manual spots may be rendered over their windows alone (tests switch it off to
    // compare with whole renders), and whether the last build with spots did.
    bool spotWindows = true;
    bool spotsWindowed = false;
    // Whether the last build with spots set its heal map's windows into the unspotted map, and
    // its masks into the unspotted masks.
    bool mapWindowed = false;
    bool masksWindowed = false;
    bool fillsWindowed = false;
    // Whether the heal delta may be made over its marks' windows alone (tests switch it off to
    // compare with whole renders), and whether the last build did.
    bool markWindows = true;
    bool deltaWindowed = false;
    // Whether the shaped detection map may be rendered round the marks alone (tests switch it
    // off to compare with whole renders).
    bool heldTiles = true;
    // Kept by the builds that may be edited next (not the measurement build).
    std::optional<HealUnspotted> unspotted;
    std::optional<HealStrands> strands;

    // Lets go of the images kept for the next edit alone (evenness's and the summed delta's).
    void keepAnalysisCachesOnly() {
        even.reset();
        deltaSum.reset();
    }
};

}  // namespace zr::corrections
