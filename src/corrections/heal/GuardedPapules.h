#pragma once
// Papules the lesion field's gates would leave: under the eyes, where the band that keeps lines,
// creases, the lower lid and the lashes' shadow out keeps papules out too, and among the crowded
// detections of textured skin, where the density gate takes every weak answer. Each candidate is
// tried against its own surroundings instead of a figure for the whole face: darker and redder
// than the ring round it along every axis (a line along or across the lid is as dark at both
// ends of its own axis), by several of the ring's own spreads; redder than the ring by several
// of the skin's redness spreads (a crease or a shadow darkens without reddening); compact; a
// strong blob answer; and a ring of skin with the skin's own texture (not beard or hair).
#include <cstdint>
#include <vector>

namespace zr::corrections {

// Where a candidate lies: nowhere to try, in the band under an eye, or on open skin whose weak
// detections the density gate takes.
enum class PapuleGate : std::uint8_t { none, underEye, crowd };

// A window of the working image, rows from the top, width × height pixels per plane.
struct PapuleWindow {
    int width = 0, height = 0;
    std::vector<float> L, a;       // the lightly smoothed Lab (L*/100, a*/255)
    std::vector<float> blob;       // a compact bump answered here at some scale (0 … 1)
    std::vector<float> strong;     // the same, significant against the skin's own ripples
    std::vector<float> skin;       // skin weight (0 … 1)
    std::vector<PapuleGate> gate;  // which gate holds this pixel back
    bool holds(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    std::size_t at(int x, int y) const { return std::size_t(y) * std::size_t(width) + std::size_t(x); }
};

struct PapuleRules {
    double reach = 6;           // pixels: the largest papule's radius; its ring lies from 1.25 to 2.25 times that
    float lightSpread = 0.01f;  // the skin's lightness and redness spreads (noise units)
    float redSpread = 0.003f;
    double mostElongation = 2.3;  // longest over shortest axis of the part rising above half its middle
    double leastContrast = 3.5;   // rise above the ring on every axis, in the ring's own spreads
    double leastRingSkin = 0.75;  // the ring's median sector skin weight: the spot sits on skin
    double mostRingSpread = 2.5;  // the ring's spread over the skin's own: skin, not beard or hair
    double leastStrength = 0.5;   // the strong blob answer within half the reach
    double leastRedness = 1.8;    // redness rise over the ring, in the skin's redness spreads
};

struct GuardedPapule {
    double x = 0, y = 0;  // window pixels, rows from the top
    double radius = 0;    // the ring's inner radius: the spot lies within it
    PapuleGate gate = PapuleGate::none;
    double elongation = 0, contrast = 0, redness = 0, strength = 0;
    double ringSkin = 0, ringSpread = 0;
    bool papule = false;  // passed every test
};

// Every strongest point of a candidate (a pixel answering a blob, held by a gate, on skin, of a
// papule value above all within two pixels) with its measures; `papule` says which pass.
std::vector<GuardedPapule> findGuardedPapules(const PapuleWindow& window, const PapuleRules& rules);

// The papules that pass as a release mask over the window (rows from the top): 1 within each
// one's radius (at least 2 pixels), fading to 0 at one and a half times that.
std::vector<float> papuleRelease(const std::vector<GuardedPapule>& papules, int width, int height);

}  // namespace zr::corrections
