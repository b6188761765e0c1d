#pragma once
// Settings values shared by the settings tests.
#include "settings/DavurodSettings.h"

namespace zr::settings::test {

// A value in which every field differs from the defaults and every number is in range.
inline DavurodSettings fullyNonDefault() {
    DavurodSettings s;
    s.master = 1.25;
    s.mix = {0.5, 1.5, 0.75};
    s.heal = {false, 0.3, 0.1, 0.2, 0.8, 0.15, 0.25, false, false, false, 0.35, {}};
    s.heal.spots = {{0.1, 0.2, 0.01, false, SpotOrigin::brush},
                    {0.5, 0.25, 0.125, true, std::nullopt},
                    {0.75, 1, 0.0002, false, SpotOrigin::review}};
    s.dodgeBurn = {false, 0.11, 0.12, 0.13, 0.14, 0.15, false};
    s.skinTone = {false, 0.21, 0.22, 0.23, -0.5, 0.75, false};
    s.mattify = {false, 0.31, 0.32, 0.33, 0.34};
    s.eyeWhites = {false, 0.41, 0.42, 0.43, 0.44};
    s.eyeBrilliance = {false, 0.51, 0.52, 0.53};
    s.teeth = {false, 0.61, 0.62, 0.63};
    s.volume = {true, 0.71, 0.72, 0.73, 0.74, true};
    s.backdrop = {true, 0.81, 0.82, 0.83, 0.84, 0.85};
    s.fabric = {true, 0.91, 0.92, 0.93};
    s.powder = {true, 0.2};
    s.look = {"builtin.clean.1", "Clean", 1.5, 0.5, 0.25, 0.1, -0.4, 0.3, 0.9, 2};
    s.faces = {{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, FaceOverride::Source::guardFix},
               {-0.2, 0.5, 0.4, 0.1, 0, 1, FaceOverride::Source::guardAuto}};
    return s;
}

}  // namespace zr::settings::test
