#pragma once
// The spacing and corner-radius scales, in points: every gap, margin and corner of a view is a
// step of these, so a new size is a decision made here rather than a number at a call site.
// Steps are named by their size; an outline inside a rounded shape goes through strokeInside.
#include <QMargins>

namespace zr::ui::design {

// Gaps between a layout's items and the margins around them.
struct Space {
    static constexpr int pt1 = 1;
    static constexpr int pt2 = 2;
    static constexpr int pt3 = 3;
    static constexpr int pt4 = 4;
    static constexpr int pt5 = 5;
    static constexpr int pt6 = 6;
    static constexpr int pt7 = 7;
    static constexpr int pt8 = 8;
    static constexpr int pt9 = 9;
    static constexpr int pt10 = 10;
    static constexpr int pt11 = 11;
    static constexpr int pt12 = 12;
    static constexpr int pt14 = 14;
    static constexpr int pt16 = 16;
    static constexpr int pt18 = 18;
    static constexpr int pt20 = 20;
    static constexpr int pt22 = 22;
    static constexpr int pt24 = 24;
    static constexpr int pt32 = 32;
    static constexpr int pt40 = 40;
    static constexpr int pt44 = 44;
};

// The same margin on every side.
inline QMargins margins(int side) { return {side, side, side, side}; }

// Corner radii of rounded rectangles, from check boxes to the drop zone.
struct Radius {
    static constexpr double pt4 = 4;
    static constexpr double pt4_5 = 4.5;
    static constexpr double pt5 = 5;
    static constexpr double pt6 = 6;
    static constexpr double pt7 = 7;
    static constexpr double pt8 = 8;
    static constexpr double pt9 = 9;
    static constexpr double pt10 = 10;
    static constexpr double pt11 = 11;
    static constexpr double pt12 = 12;
    static constexpr double pt14 = 14;
    static constexpr double pt16 = 16;
    static constexpr double pt18 = 18;
    static constexpr double pt20 = 20;
    static constexpr double pt22 = 22;
    static constexpr double pt28 = 28;
};

}  // namespace zr::ui::design
