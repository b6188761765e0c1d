// The first look of a portrait (the whole retouch at the canvas's size) against its full-size
// result brought down to the same size: what the editor shows first is that result within a mean
// of 1 level of 255 and a 99th percentile of 15 levels (sRGB, inside a two-pixel border), and
// shows the retouch rather than the untouched photograph. Measured: the astronaut at 640 px
// 0.39 and 4.8, the brown-skinned portrait at 300 px 0.50 and 9.7.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "SessionTestSupport.h"
#include "engine/ImageOps.h"
#include "platform/color/ColorSpace.h"
#include "session/DavurodSession.h"
#include "session/FirstLook.h"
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

struct Portrait {
    const char* file;
    int longSide;  // the first look's, about a quarter to a half of the photograph's
};

class FirstLookOfPortrait : public testing::TestWithParam<Portrait> {};

TEST_P(FirstLookOfPortrait, ShowsTheFullSizeResultWithinTolerance) {
    auto engine = engine::test::makeFixtureEngine();
    test::FakeLooks looks;
    test::TempFolder folder;
    const auto source = folder / GetParam().file;
    std::filesystem::copy_file(kFirstLookPortraits / GetParam().file, source);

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

INSTANTIATE_TEST_SUITE_P(Fixtures, FirstLookOfPortrait,
                         testing::Values(Portrait{"astronaut_2048.jpg", 640},
                                         Portrait{"brown_skin_woman_red_hair_blue_wall.jpg", 300}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             return name;
                         });

}  // namespace
}  // namespace zr::session
