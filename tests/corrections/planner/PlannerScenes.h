#pragma once
// Marks and features the planner tests paint into their maps.
#include "PlannerMaps.h"

namespace zr::corrections::testing {

// A raised red pimple: strong heal strength, darker and redder than the skin.
inline void pimple(PlannerMaps& maps, float cx, float cy, float radius = 3, std::uint8_t L = 130) {
    maps.paintDisc(cx, cy, radius, [L](PlannerPixel& p) {
        p.heal = 200;
        p.L = L;
        p.red = 168;
    });
}

// A dark, sharp, round mole: keep strength only, much darker than the skin.
inline void mole(PlannerMaps& maps, float cx, float cy) {
    maps.paintDisc(cx, cy, 4, [](PlannerPixel& p) {
        p.keep = 220;
        p.L = 60;
    });
}

// A small, slightly dark and brown freckle.
inline void freckle(PlannerMaps& maps, float cx, float cy) {
    maps.paintDisc(cx, cy, 1, [](PlannerPixel& p) {
        p.keep = 150;
        p.L = 140;
        p.warmth = 146;
    });
}

// The dark border of a feature (an eye or a lip) over every column from x on: skin-weighted,
// not a mark, as dark as a pimple.
inline void featureEdgeFrom(PlannerMaps& maps, int x) {
    maps.paintRect(x, 0, maps.width() - 1, maps.height() - 1, [](PlannerPixel& p) { p.L = 110; });
}

inline void manualSpot(PlannerMaps& maps, float cx, float cy, float radius, std::uint8_t value = 255) {
    maps.paintDisc(cx, cy, radius, [value](PlannerPixel& p) { p.manual = value; });
}

}  // namespace zr::corrections::testing
