// The settings line of the technical report.
#include <gtest/gtest.h>

#include "feedback/SettingsSummary.h"

namespace zr::feedback {
namespace {

using settings::DavurodSettings;

// A tool's printed strength is its amount times master, and for some tools times a mix: heal gives
// 0.8 × 0.5 = 0.40, teeth 1.00 × 0.5 × 0.5 = 0.25.
TEST(SettingsSummaryTest, NamesEnabledToolsWithTheirStrengthPowderAndSpots) {
    struct Case {
        const char* what;
        std::function<void(DavurodSettings&)> set;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"every tool off", [](DavurodSettings&) {}, "master=1.00 tools=none"},
        {"heal alone",
         [](DavurodSettings& s) {
             s.master = 0.8;
             s.heal.enabled = true;
             s.heal.amount = 0.5;
         },
         "master=0.80 heal=0.40"},
        {"caps on heal, mattify and skin tone only",
         [](DavurodSettings& s) {
             // Master above one tells capped tools from the others: at full amount heal, skinTone
             // and mattify stop at 1.00, dodgeBurn reaches 1.50, and fabric gets 1.5 × 0.5 from
             // the shape mix.
             s.master = 1.5;
             s.heal.enabled = s.dodgeBurn.enabled = s.skinTone.enabled = s.mattify.enabled = true;
             s.heal.amount = s.dodgeBurn.amount = s.skinTone.amount = s.mattify.amount = 1.0;
             s.fabric.enabled = true;
             s.fabric.amount = 1.0;
             s.mix.shape = 0.5;
         },
         "master=1.50 heal=1.00 dodgeBurn=1.50 skinTone=1.00 mattify=1.00 fabric=0.75"},
        {"face tools by the face mix",
         [](DavurodSettings& s) {
             s.mix.face = 0.5;
             s.teeth.enabled = true;
             s.teeth.amount = 0.5;
         },
         "master=1.00 teeth=0.25"},
        {"powder and spots",
         [](DavurodSettings& s) {
             s.powder.enabled = true;
             s.powder.amount = 0.75;
             // Spots are counted although heal is off, and neither they nor powder count as a
             // tool, so tools=none stays.
             s.heal.spots.resize(2);
         },
         "master=1.00 tools=none powder=0.68 spots=2"},
        {"powder held to one",
         [](DavurodSettings& s) {
             s.master = 1.5;
             s.powder.enabled = true;
             s.powder.amount = 1;
         },
         "master=1.50 tools=none powder=1.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DavurodSettings settings = DavurodSettings::makeAllOff();
        // Powder is switched off before the case's own changes, so it is printed only where a case
        // turns it on.
        settings.powder.enabled = false;
        c.set(settings);
        EXPECT_EQ(settingsSummaryText(settings), c.expected);
    }
}

}  // namespace
}  // namespace zr::feedback
