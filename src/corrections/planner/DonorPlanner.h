#pragma once
// The CPU half of healing: cuts the strong pixels of the heal stage's byte maps into connected
// marks, decides for each whether to keep it (a mole or freckle), heal it from a donor offset,
// fill it or leave it alone (a veto), and writes the per-pixel records the heal and fill
// kernels read. Single-threaded and deterministic: the same maps give the same plan.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "corrections/planner/DonorPlan.h"

namespace zr::corrections::DonorPlanner {

using Bytes = std::span<const std::uint8_t>;

// The maps read back at the planner's size (rows from the top) and the options.
//   data:  4 bytes a pixel: heal strength, donor weight, lightness L, unused
//   side:  4 bytes a pixel: warmth, manual-spot mask (>= 243 painted), texture, unused
//   extra: 2 bytes a pixel: keep strength, redness; absent = zeros
//   lesion, firmness: 1 byte a pixel, for the field-lesion pass
//   closed, crest: maps of their own size; absent or malformed = a 1 × 1 map of 255
struct Inputs {
    Bytes data;
    Bytes side;
    std::optional<Bytes> extra;
    int width = 0;
    int height = 0;
    std::vector<FaceRegion> faces;
    float faceScale = 0;  // face scale in planner pixels
    float blur = 0;       // Gaussian sigma already in the maps
    bool keepMoles = false;
    bool keepFreckles = false;
    const OpenMap* closed = nullptr;
    std::optional<Bytes> lesion;
    std::optional<Bytes> firmness;
    bool bumps = false;  // wider reach for marks lighter than their ring
    const OpenMap* crest = nullptr;
    bool spare = false;  // the alternative freckle and no-face rules
    // Where the large per-pixel arrays come from and go back to (the runtime's); null:
    // PixelBlockPool::shared().
    std::shared_ptr<PixelBlockPool> pixelBlocks;
};

// Never fails: maps of the wrong size give the empty plan (zero offsets of the full size, no
// counts), as do sizes below 1 pixel or of 2^31 pixels and more (with no offsets then).
DonorPlan plan(const Inputs& inputs);

// The planner's value of pi (the float just below it), in every equivalent radius and angle.
inline constexpr float pi = 3.1415925f;
inline constexpr float twoPi = 6.283185f;

// Pure pieces of the per-mark decision, exposed for their own tests.

// What a mark is taken for, from its measures.
HealDecision::Kind classify(const Traits& traits);
// A flat, brown, round, isolated mark of moderate size: a flat mole.
bool isFlatNevus(const Traits& traits);
// Element 1 of the present values sorted ascending; -1 when fewer than 2 are present.
float secondLowest(std::span<const std::optional<float>> values);
// Whether the low sectors (<= 0.15) of a ring of n sectors lie on one side only.
bool isOneSided(std::span<const std::optional<float>> values, int n = 16);
// Whether a ring open by the sector test closes once a linear gradient across it is removed.
bool closesAfterGradient(std::span<const double> sums, std::span<const int> counts, float compL, float gL);
// Where a radial profile falls below fraction × its peak D, searching from the peak index E.
float profileCrossing(std::span<const float> profile, float peak, int peakIndex, float fraction);

}  // namespace zr::corrections::DonorPlanner
