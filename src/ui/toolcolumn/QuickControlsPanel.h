#pragma once
// What the desk is drawn from: the master strength, the three group strengths and the groups
// that have something switched on (by enabled flags only; the powder counts for skin).
#include <set>

#include "settings/DavurodSettings.h"

namespace zr::ui::toolcolumn {

struct QuickControlsPanel {
    double master = 1;
    settings::TasteMix mix;
    std::set<settings::ToolGroup> active;

    static QuickControlsPanel of(const settings::DavurodSettings& settings);
    // Every knob at exactly 1 (a value that is not a number counts as different).
    bool atHundred() const { return master == 1 && mix.skin == 1 && mix.face == 1 && mix.shape == 1; }

    friend bool operator==(const QuickControlsPanel& a, const QuickControlsPanel& b) {
        return a.master == b.master && a.mix == b.mix && a.active == b.active;
    }
};

}  // namespace zr::ui::toolcolumn
