// The automatic settings of a portrait's first look against those of its full size: both are
// measured on the first look's grid, so they agree on every slider within 0.01 and on every
// switch, though the full size is analysed at two to three times the first look's resolution.
// Each measured on its own analysis they differed by up to 0.18 (heal, powder, fine dodge and
// burn), and eye whites or teeth were switched on at one size only.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "SessionTestSupport.h"
#include "platform/Json.h"
#include "session/DavurodSession.h"
#include "session/FirstLook.h"
#include "settings/DavurodSettings.h"
#include "support/FixtureEngine.h"

namespace zr::session {
namespace {

const std::filesystem::path kSettingsPortraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";

// Where two settings documents part: a number more than `tolerance` apart, or any other value
// unequal. Paths name the fields ("eyeWhites.amount").
void collectDifferences(const platform::ordered_json& a, const platform::ordered_json& b, const std::string& path,
                        double tolerance, std::vector<std::string>& out) {
    if (a.is_object() && b.is_object()) {
        for (const auto& [key, value] : a.items()) {
            const std::string at = path.empty() ? key : path + "." + key;
            if (!b.contains(key)) {
                out.push_back(at + " missing");
                continue;
            }
            collectDifferences(value, b[key], at, tolerance, out);
        }
        return;
    }
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>(), y = b.get<double>();
        if (!(std::abs(x - y) <= tolerance)) out.push_back(path + ": " + std::to_string(x) + " vs " + std::to_string(y));
        return;
    }
    if (a != b) out.push_back(path + ": " + a.dump() + " vs " + b.dump());
}

struct GridPortrait {
    const char* file;
    int longSide;  // the first look's: a third to a half of the photograph's
};

class FirstLookSettingsOfPortrait : public testing::TestWithParam<GridPortrait> {};

TEST_P(FirstLookSettingsOfPortrait, EqualTheFullSizeSettingsOnEverySlider) {
    auto engine = engine::test::makeFixtureEngine();
    test::FakeLooks looks;
    test::TempFolder folder;
    const auto source = folder / GetParam().file;
    std::filesystem::copy_file(kSettingsPortraits / GetParam().file, source);

    SessionOptions options;
    options.measureLongSide = GetParam().longSide;
    const auto session = DavurodSession::open(source, engine, looks, options);
    const settings::DavurodSettings full = session->autoSettingsWithRecovery();

    FirstLookRequest request;
    request.longSide = GetParam().longSide;
    const FirstLook first = makeFirstLook(source, request, engine, looks);
    // The full size is analysed finer than the first look: the settings agree in spite of it.
    ASSERT_FALSE(first.session->state().analysis->faces.empty());
    EXPECT_GE(session->state().analysis->workSize.width, 1.9 * first.session->state().analysis->workSize.width);

    std::vector<std::string> differences;
    collectDifferences(full.encode(), first.settings.encode(), "", 0.01, differences);
    for (const auto& d : differences) ADD_FAILURE() << d;
}

// Light skin at three times the first look's size, darker skin at twice.
INSTANTIATE_TEST_SUITE_P(Fixtures, FirstLookSettingsOfPortrait,
                         testing::Values(GridPortrait{"astronaut_2048.jpg", 640},
                                         GridPortrait{"brown_skin_woman_red_hair_blue_wall.jpg", 300},
                                         GridPortrait{"brown_skin_woman_glasses.jpg", 200},
                                         GridPortrait{"dark_skin_man_graffiti_wall.jpg", 200}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace zr::session
