#pragma once
// Marks and features the planner tests paint into their maps.
#include <cmath>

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

// A detected spot 40 levels darker than the skin (a lightness 0.16 below it), of the given
// redness byte (128: as red as the skin).
inline void darkSpotOfRedness(PlannerMaps& maps, float cx, float cy, std::uint8_t red) {
    maps.paintDisc(cx, cy, 3, [red](PlannerPixel& p) {
        p.heal = 200;
        p.L = 110;
        p.red = red;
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

// Skin shaded across the picture: lightness rising by `step` a column from `L` at column 0.
inline void shadedSkin(PlannerMaps& maps, std::uint8_t L, float step) {
    maps.paintRect(0, 0, maps.width() - 1, maps.height() - 1, [](PlannerPixel&) {});
    for (int y = 0; y < maps.height(); ++y)
        for (int x = 0; x < maps.width(); ++x) {
            PlannerPixel p = maps.at(x, y);
            p.L = std::uint8_t(std::lround(float(L) + step * float(x)));
            maps.set(x, y, p);
        }
}

// A strong inflamed pimple of which detection holds only the core: a soft tail darker and
// redder than the skin, below the mark threshold, reaches `tail` pixels past the core,
// whatever the shading beneath.
inline void pimpleWithTail(PlannerMaps& maps, float cx, float cy, float radius, float tail) {
    for (int y = 0; y < maps.height(); ++y)
        for (int x = 0; x < maps.width(); ++x) {
            const float d = std::hypot(float(x) - cx, float(y) - cy);
            if (d > radius + tail) continue;
            const float share = d <= radius ? 1.0f : 1.0f - (d - radius) / (tail + 1);
            PlannerPixel p = maps.at(x, y);
            p.heal = std::uint8_t(d <= radius ? 200 : 60 * share);
            p.L = std::uint8_t(std::lround(float(p.L) - 35 * share));
            p.red = std::uint8_t(std::lround(128 + 60 * share));
            p.warmth = std::uint8_t(std::lround(float(p.warmth) + 30 * share));
            maps.set(x, y, p);
        }
}

inline void manualSpot(PlannerMaps& maps, float cx, float cy, float radius, std::uint8_t value = 255) {
    maps.paintDisc(cx, cy, radius, [value](PlannerPixel& p) { p.manual = value; });
}

}  // namespace zr::corrections::testing
