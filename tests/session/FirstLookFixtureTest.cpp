// The first look of a portrait (the whole retouch at the canvas's size) against its full-size
// result brought down to the same size: what the editor shows first is that result within a mean
// of 1 level of 255 and a 99th percentile of 15 levels (sRGB, inside a two-pixel border), and
// shows the retouch rather than the untouched photograph. Measured: the astronaut at 640 px
// 0.39 and 4.8, the brown-skinned portrait at 300 px 0.50 and 9.7.
//
// The automatic settings of the first look against those of the full size: both are measured
// on the first look's grid, so they agree on every slider within 0.01 and on every switch,
// though the full size is analysed at two to three times the first look's resolution. Each
// measured on its own analysis they differed by up to 0.18 (heal, powder, fine dodge and burn),
// and eye whites or teeth were switched on at one size only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SessionTestSupport.h"
#include "engine/ImageOps.h"
#include "platform/Json.h"
#include "platform/color/ColorSpace.h"
#include "session/DavurodSession.h"
#include "session/FirstLook.h"
#include "settings/DavurodSettings.h"
#include "support/FixtureEngine.h"

namespace zr::session {
namespace {

using imaging::Image;
using imaging::Rect;

const std::filesystem::path kFirstLookPortraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";

// sRGB levels of 255 between two images over a rectangle: the mean over the colour channels
// and the 99th percentile of each pixel's largest channel difference.
struct Difference {
    double mean = 0;
    double p99 = 0;
};

Difference difference(const engine::DavurodEngine& engine, const Image& a, const Image& b, const Rect& rect) {
    const auto encode = color::ColorSpace::sRGB()->fromWorkingSpace();
    const auto values = engine.readFloatRegions({{a.colorMatched(encode), rect}, {b.colorMatched(encode), rect}});
    double sum = 0;
    std::vector<double> largest;
    for (std::size_t i = 0; i + 3 < values[0].size(); i += 4) {
        double pixel = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const double d = 255 * std::abs(values[0][i + c] - values[1][i + c]);
            sum += d;
            pixel = std::max(pixel, d);
        }
        largest.push_back(pixel);
    }
    if (largest.empty()) return {};
    const auto at = largest.begin() + std::ptrdiff_t(0.99 * double(largest.size() - 1));
    std::nth_element(largest.begin(), at, largest.end());
    return {sum / (3.0 * double(largest.size())), *at};
}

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
        if (!(std::abs(x - y) <= tolerance))
            out.push_back(path + ": " + std::to_string(x) + " vs " + std::to_string(y));
        return;
    }
    if (a != b) out.push_back(path + ": " + a.dump() + " vs " + b.dump());
}

struct Portrait {
    const char* file;
    int longSide;  // the first look's, about a quarter to a half of the photograph's
};

// The portrait copied into a folder of its own, with an engine and looks to open it with.
class FirstLookFixture : public testing::TestWithParam<Portrait> {
protected:
    std::filesystem::path copiedPortrait() {
        const auto source = folder / GetParam().file;
        std::filesystem::copy_file(kFirstLookPortraits / GetParam().file, source);
        return source;
    }

    std::shared_ptr<engine::DavurodEngine> engine = engine::test::makeFixtureEngine();
    test::FakeLooks looks;
    test::TempFolder folder;
};

class FirstLookOfPortrait : public FirstLookFixture {};

TEST_P(FirstLookOfPortrait, ShowsTheFullSizeResultWithinTolerance) {
    const auto source = copiedPortrait();

    const auto session = DavurodSession::open(source, engine, looks);
    const settings::DavurodSettings automatic = session->autoSettingsWithRecovery();
    const Image full = session->renderDavuroded(automatic);

    FirstLookRequest request;
    request.longSide = GetParam().longSide;
    const FirstLook first = makeFirstLook(source, request, engine, looks);
    const Rect shown = first.image.extent();
    const auto photo = session->source().pixelSize;
    ASSERT_EQ(std::max(shown.width, shown.height), GetParam().longSide);
    EXPECT_NEAR(shown.width / shown.height, photo.width / photo.height, 0.01);

    const Image fullDown = engine::ImageOps::resize(full, shown.width, shown.height);
    const Image untouchedDown = engine::ImageOps::resize(session->source().image, shown.width, shown.height);
    // The face, where the retouch is, and the whole picture.
    const auto analysis = session->state().analysis;
    ASSERT_FALSE(analysis->faces.empty());
    const double toShown = shown.width / photo.width;
    const Rect bounds = analysis->faces.front().bounds;
    const Rect face = Rect(bounds.x * toShown, bounds.y * toShown, bounds.width * toShown, bounds.height * toShown)
                          .integral()
                          .intersected(shown);

    // Inside a border of two pixels, which the resampling of the full-size result darkens.
    const Rect inner = shown.insetBy(2, 2);
    const Difference whole = difference(*engine, first.image, fullDown, inner);
    const Difference onFace = difference(*engine, first.image, fullDown, face);
    const Difference retouch = difference(*engine, untouchedDown, fullDown, face);
    RecordProperty("whole_mean", std::to_string(whole.mean));
    RecordProperty("whole_p99", std::to_string(whole.p99));
    RecordProperty("face_mean", std::to_string(onFace.mean));
    RecordProperty("retouch_on_face_mean", std::to_string(retouch.mean));
    // As shown: with the automatic settings measured at the small size.
    EXPECT_LE(whole.mean, 1.0);
    EXPECT_LE(whole.p99, 15.0);
    // Most of the retouch is there: nearer the result than the untouched photograph by far.
    EXPECT_LT(onFace.mean, 0.7 * retouch.mean);

    // With the full size's own settings the pixels hold the same tolerance.
    request.settings = automatic;
    const FirstLook same = makeFirstLook(source, request, engine, looks);
    EXPECT_EQ(same.settings, automatic);
    const Difference sameWhole = difference(*engine, same.image, fullDown, inner);
    EXPECT_LE(sameWhole.mean, 1.0);
    EXPECT_LE(sameWhole.p99, 15.0);
}

std::string portraitName(const testing::TestParamInfo<Portrait>& info) {
    const std::string name = info.param.file;
    return name.substr(0, name.find('.'));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FirstLookOfPortrait,
                         testing::Values(Portrait{"astronaut_2048.jpg", 640},
                                         Portrait{"brown_skin_woman_red_hair_blue_wall.jpg", 300}),
                         portraitName);

class FirstLookSettingsOfPortrait : public FirstLookFixture {};

TEST_P(FirstLookSettingsOfPortrait, EqualTheFullSizeSettingsOnEverySlider) {
    const auto source = copiedPortrait();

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
    // Measured on the same grid, the same numbers: an editor builds its full size with them.
    ASSERT_TRUE(first.automatic);
    EXPECT_TRUE(*first.automatic == full);
}

// Light skin at three times the first look's size, darker skin at twice.
INSTANTIATE_TEST_SUITE_P(Fixtures, FirstLookSettingsOfPortrait,
                         testing::Values(Portrait{"astronaut_2048.jpg", 640},
                                         Portrait{"brown_skin_woman_red_hair_blue_wall.jpg", 300},
                                         Portrait{"brown_skin_woman_glasses.jpg", 200},
                                         Portrait{"dark_skin_man_graffiti_wall.jpg", 200}),
                         portraitName);

}  // namespace
}  // namespace zr::session
