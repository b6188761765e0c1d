// Every built-in preset and every tool at full strength, on whole portraits through the real
// pipeline: the retouch may smooth, even and lighten, but it must not draw edges the photograph
// did not have (halos, smudges, posterised patches, bands along a person's outline).
// With ZR_SCREENSHOTS set, each case writes its new edges (red over the dimmed result) and a
// before/after at fit and at 100 % round the face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "VisionTestImages.h"
#include "analysis/PhotoAnalysis.h"
#include "compose/ComposePass.h"
#include "corrections/CorrectionBuilder.h"
#include "engine/loading/LoadedImage.h"
#include "settings/DavurodPreset.h"
#include "settings/DavurodSettings.h"
#include "support/FixtureEngine.h"
#include "support/MarkPlanting.h"
#include "support/NewEdges.h"

namespace zr::testing_support {
namespace {

using settings::DavurodSettings;
using settings::DavurodTool;

// At most this share of a portrait's pixels may carry new edges, whatever the setting.
constexpr double kMostNewEdges = 0.0002;

struct SettingsCase {
    std::string name;
    DavurodSettings settings;
};

// The built-in presets, then each tool (and the powder) at 1.0 with the others at their defaults.
std::vector<SettingsCase> settingsCases() {
    std::vector<SettingsCase> cases;
    for (const auto& preset : settings::DavurodPreset::makeBuiltIns()) cases.push_back({preset.id, preset.settings});
    for (std::size_t i = 0; i < settings::RawValues<DavurodTool>::names.size(); ++i) {
        const auto tool = DavurodTool(i);
        DavurodSettings s = DavurodSettings::defaults();
        s.setToolAmount(tool, 1.0);
        cases.push_back({std::string(settings::rawValue(tool)) + "-1.0", s});
    }
    DavurodSettings powder = DavurodSettings::defaults();
    powder.powder.enabled = true;
    powder.powder.amount = 1.0;
    cases.push_back({"powder-1.0", powder});
    return cases;
}

std::filesystem::path screenshotFolder() {
    const char* folder = std::getenv("ZR_SCREENSHOTS");
    return folder && *folder ? std::filesystem::path(folder) / "settings-quality" : std::filesystem::path();
}

std::uint8_t encoded(float v) {
    double e = std::clamp(double(v), 0.0, 1.0);
    e = e <= 0.0031308 ? 12.92 * e : 1.055 * std::pow(e, 1 / 2.4) - 0.055;
    return std::uint8_t(std::lround(e * 255));
}

// Every `step`-th pixel of (x, y, w, h) of the pictures side by side.
vision::test::Picture sideBySide(const std::vector<const std::vector<float>*>& sides, int width, int x, int y, int w,
                                 int h, int step) {
    const int sw = w / step, sh = h / step, gap = 8;
    vision::test::Picture picture{int(sides.size()) * (sw + gap) - gap, sh, {}};
    picture.rgb.assign(std::size_t(picture.width) * picture.height * 3, 255);
    for (std::size_t side = 0; side < sides.size(); ++side)
        for (int row = 0; row < sh; ++row)
            for (int col = 0; col < sw; ++col) {
                const float* p =
                    &(*sides[side])[(std::size_t(y + row * step) * width + std::size_t(x + col * step)) * 4];
                std::uint8_t* q = picture.at(int(side) * (sw + gap) + col, row);
                for (int c = 0; c < 3; ++c) q[c] = encoded(p[c]);
            }
    return picture;
}

struct PortraitUnderTest {
    std::shared_ptr<engine::DavurodEngine> engine = engine::test::makeFixtureEngine();
    engine::LoadedImage loaded;
    analysis::PhotoAnalysis analysis;
    int width = 0, height = 0;
    std::vector<float> pixels, gradients;
};

// The measure itself: smoothing and a faint new step leave nothing; a halo of more than four
// levels along an edge is counted where it lies.
TEST(NewEdgesMeasure, CountsOnlyWhatSteepens) {
    constexpr int w = 40, h = 20;
    std::vector<float> original(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) original[y * w + x] = x < 20 ? 80.0f : 140.0f;
    auto with = [&](auto change) {
        std::vector<float> out = original;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out[y * w + x] = change(x, out[y * w + x]);
        return out;
    };
    EXPECT_EQ(measureNewEdges(original, original, w, h).share, 0);
    std::vector<float> softened = original;  // a three-pixel box along the rows
    for (int y = 0; y < h; ++y)
        for (int x = 1; x + 1 < w; ++x)
            softened[y * w + x] = (original[y * w + x - 1] + original[y * w + x] + original[y * w + x + 1]) / 3;
    EXPECT_EQ(measureNewEdges(original, softened, w, h).share, 0);
    const auto faint = with([](int x, float v) { return x >= 30 ? v + 3 : v; });
    EXPECT_EQ(measureNewEdges(original, faint, w, h).share, 0);
    // A dark band just outside the edge: new edges on both of its sides, none far from it.
    const auto halo = with([](int x, float v) { return x >= 15 && x < 18 ? v - 30 : v; });
    const NewEdges edges = measureNewEdges(original, halo, w, h);
    EXPECT_GT(edges.share, 0.05);
    for (int x : {2, 10, 30, 37}) EXPECT_EQ(edges.map[10 * w + x], 0) << x;
    EXPECT_EQ(edges.map[10 * w + 14], 255);
}

class SettingsQuality : public ::testing::TestWithParam<const char*> {};

TEST_P(SettingsQuality, NoSettingDrawsNewEdges) {
    PortraitUnderTest p;
    p.loaded = engine::LoadedImage::load(std::filesystem::path(ZR_TEST_FIXTURES) / "portraits" / GetParam());
    p.width = int(p.loaded.pixelSize.width), p.height = int(p.loaded.pixelSize.height);
    p.analysis = analysis::PhotoAnalysis::init(p.loaded, *p.engine, 1);
    p.pixels = readPixels(*p.engine, p.loaded.image, p.width, p.height);
    p.gradients = blurredGradients(lumaOfLinear(p.pixels, p.width, p.height), p.width, p.height);
    // One builder for every case: stages whose settings did not change are reused.
    corrections::CorrectionBuilder builder(p.engine, p.analysis);
    const std::filesystem::path folder = screenshotFolder();
    const std::string stem = std::filesystem::path(GetParam()).stem().string();
    for (const SettingsCase& c : settingsCases()) {
        SCOPED_TRACE(c.name);
        const auto corrections = builder.build(c.settings, false);
        const auto out = compose::composeCorrections(p.loaded.image, std::nullopt, p.analysis, corrections, c.settings,
                                                     *p.engine, 1);
        const std::vector<float> result = readPixels(*p.engine, out, p.width, p.height);
        const NewEdges edges =
            measureNewEdgesAgainst(p.gradients, lumaOfLinear(result, p.width, p.height), p.width, p.height);
        std::printf("  %-20s %-16s new edges %.4f %%\n", stem.c_str(), c.name.c_str(), 100 * edges.share);
        EXPECT_LE(edges.share, kMostNewEdges);
        if (folder.empty()) continue;
        std::filesystem::create_directories(folder);
        const int step = std::max(1, (std::max(p.width, p.height) + 1023) / 1024);
        vision::test::Picture map = sideBySide({&result}, p.width, 0, 0, p.width, p.height, 1);
        for (std::size_t i = 0; i < edges.map.size(); ++i) {
            std::uint8_t* q = &map.rgb[3 * i];
            if (edges.map[i])
                q[0] = 255, q[1] = q[2] = 0;
            else
                q[0] /= 3, q[1] /= 3, q[2] /= 3;
        }
        vision::test::savePng(map, folder / (stem + "-" + c.name + "-new-edges.png"));
        vision::test::savePng(sideBySide({&p.pixels, &result}, p.width, 0, 0, p.width, p.height, step),
                              folder / (stem + "-" + c.name + "-fit.png"));
        if (p.analysis.faces.empty()) continue;
        const auto& face = p.analysis.faces.front().bounds;
        const int side = std::min({p.width, p.height, int(std::lround(face.width * 1.3))});
        const int cx = int(face.x + face.width / 2), cy = p.height - int(face.y + face.height / 2);
        const int x = std::clamp(cx - side / 2, 0, p.width - side), y = std::clamp(cy - side / 2, 0, p.height - side);
        vision::test::savePng(sideBySide({&p.pixels, &result}, p.width, x, y, side, side, 1),
                              folder / (stem + "-" + c.name + "-100.png"));
    }
}

// A darker-skinned person set before a bright wall by the person matte: the default retouch
// must not take the wall beside the skin for shine and grey it along the outline.
TEST(SettingsQualityOutline, DefaultRetouchLeavesABrightWallBesideDarkSkin) {
    const auto engine = engine::test::makeFixtureEngine();
    engine::LoadedImage loaded = engine::LoadedImage::load(std::filesystem::path(ZR_TEST_FIXTURES) / "portraits" /
                                                           "dark_skin_man_graffiti_wall.jpg");
    const int w = int(loaded.pixelSize.width), h = int(loaded.pixelSize.height);
    const auto first = analysis::PhotoAnalysis::init(loaded, *engine, 1);
    ASSERT_TRUE(first.hasPerson);
    const int ww = int(first.workSize.width), wh = int(first.workSize.height);
    const std::vector<float> maps = readPixels(*engine, first.maps, ww, wh);
    std::vector<float> person(std::size_t(w) * h), wall = readPixels(*engine, loaded.image, w, h);
    constexpr float kWall = 0.8f;  // linear: about 231 of 255
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int wx = std::clamp(int((x + 0.5) * first.workScale), 0, ww - 1);
            const int wy = std::clamp(int((y + 0.5) * first.workScale), 0, wh - 1);
            const float p = std::clamp(maps[(std::size_t(wy) * ww + wx) * 4 + 3], 0.0f, 1.0f);
            person[std::size_t(y) * w + x] = p;
            float* q = &wall[(std::size_t(y) * w + x) * 4];
            for (int c = 0; c < 3; ++c) q[c] = p * q[c] + (1 - p) * kWall;
        }
    loaded.image = imaging::Image::fromRGBAf(wall, w, h);
    const auto analysis = analysis::PhotoAnalysis::init(loaded, *engine, 1);
    corrections::CorrectionBuilder builder(engine, analysis);
    const DavurodSettings settings = DavurodSettings::defaults();
    const auto out = compose::composeCorrections(loaded.image, std::nullopt, analysis, builder.build(settings, false),
                                                 settings, *engine, 1);
    const std::vector<float> result = readPixels(*engine, out, w, h);
    const std::vector<float> before = lumaOfLinear(wall, w, h), after = lumaOfLinear(result, w, h);

    // The band along the outline, a tenth of the face's width to each side: its wall is to
    // keep its lightness, and the band no new edges.
    const NewEdges edges = measureNewEdges(before, after, w, h);
    const int reach = std::max(4, int(0.1 * (analysis.faces.empty() ? w / 4.0 : analysis.faces.front().bounds.width)));
    double most = 0, sum = 0;
    int wallCount = 0, bandCount = 0, bandEdges = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool nearPerson = false, nearWall = false;
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u < 0 || v < 0 || u >= w || v >= h) continue;
                    const float p = person[std::size_t(v) * w + u];
                    nearPerson |= p > 0.5f;
                    nearWall |= p < 0.02f;
                }
            if (!nearPerson || !nearWall) continue;
            const std::size_t i = std::size_t(y) * w + x;
            ++bandCount;
            bandEdges += edges.map[i] != 0;
            if (person[i] > 0.02f) continue;
            const double drop = before[i] - after[i];
            most = std::max(most, std::abs(drop));
            sum += drop;
            ++wallCount;
        }
    ASSERT_GT(wallCount, 100);
    const double bandShare = double(bandEdges) / bandCount;
    std::printf(
        "  outline band: %d pixels, new edges %.4f %%; its wall: %d pixels, most change %.1f, mean "
        "darkening %.2f levels\n",
        bandCount, 100 * bandShare, wallCount, most, sum / wallCount);
    // Taking the bright wall for shine greyed it by up to 18 levels, with 1.6 % new edges in the
    // band; what change is left lies where the frame cuts the shirt.
    EXPECT_LE(most, 10.0);
    EXPECT_LE(std::abs(sum / wallCount), 0.5);
    EXPECT_LE(bandShare, kMostNewEdges);
    const std::filesystem::path folder = screenshotFolder();
    if (folder.empty()) return;
    std::filesystem::create_directories(folder);
    vision::test::Picture map = sideBySide({&result}, w, 0, 0, w, h, 1);
    for (std::size_t i = 0; i < edges.map.size(); ++i) {
        std::uint8_t* q = &map.rgb[3 * i];
        if (edges.map[i])
            q[0] = 255, q[1] = q[2] = 0;
        else
            q[0] /= 3, q[1] /= 3, q[2] /= 3;
    }
    vision::test::savePng(map, folder / "bright-wall-natural-new-edges.png");
    vision::test::savePng(sideBySide({&wall, &result}, w, 0, 0, w, h, 1), folder / "bright-wall-natural-fit.png");
}

// The head-back portrait before a stucco wall, measured on a crop of the wall (x, y, w, h; rows
// from the top).
struct Crop {
    int x, y, w, h;
    double newEdgeShare(const NewEdges& edges, int width) const {
        int count = 0;
        for (int v = y; v < y + h; ++v)
            for (int u = x; u < x + w; ++u) count += edges.map[std::size_t(v) * width + u] != 0;
        return double(count) / (double(w) * h);
    }
};
// Its share of new edges is held to the whole portrait's limit (before, it held 0.064 %).
constexpr Crop kStuccoWall{10, 10, 300, 260};

struct HeadBackPortrait : PortraitUnderTest {
    HeadBackPortrait() {
        loaded = engine::LoadedImage::load(std::filesystem::path(ZR_TEST_FIXTURES) / "portraits" /
                                           "dark_skin_woman_braid_pink_wall_head_back.jpg");
        width = int(loaded.pixelSize.width), height = int(loaded.pixelSize.height);
        analysis = analysis::PhotoAnalysis::init(loaded, *engine, 1);
        pixels = readPixels(*engine, loaded.image, width, height);
        gradients = blurredGradients(lumaOfLinear(pixels, width, height), width, height);
    }
    std::vector<float> retouched(const DavurodSettings& s) {
        corrections::CorrectionBuilder builder(engine, analysis);
        const auto out =
            compose::composeCorrections(loaded.image, std::nullopt, analysis, builder.build(s, false), s, *engine, 1);
        return readPixels(*engine, out, width, height);
    }
    NewEdges newEdges(const std::vector<float>& result) const {
        return measureNewEdgesAgainst(gradients, lumaOfLinear(result, width, height), width, height);
    }
};

// Dust takes whole specks off a stucco wall and leaves its pits and grains: a grain's peak
// taken down to the wall round it left its flank as a rim, a new edge.
TEST(SettingsQualityWall, DustTakesWholeSpecksOffAStuccoWall) {
    HeadBackPortrait p;
    ASSERT_TRUE(p.analysis.hasPerson);
    DavurodSettings s = DavurodSettings::makeAllOff();
    s.backdrop.enabled = true;
    s.backdrop.amount = 1;
    s.backdrop.dust = 1;
    const double share = kStuccoWall.newEdgeShare(p.newEdges(p.retouched(s)), p.width);

    // Specks of two pixels' radius, 25 L* darker, planted on the wall's crop.
    std::vector<std::pair<int, int>> specks;
    const std::vector<float> original = p.pixels;
    for (int y = kStuccoWall.y + 30; y < kStuccoWall.y + kStuccoWall.h - 30; y += 60)
        for (int x = kStuccoWall.x + 30; x < kStuccoWall.x + kStuccoWall.w - 30; x += 60) {
            specks.emplace_back(x, y);
            for (int v = y - 2; v <= y + 2; ++v)
                for (int u = x - 2; u <= x + 2; ++u) {
                    if (std::hypot(u - x, v - y) > 2) continue;
                    float* q = &p.pixels[(std::size_t(v) * p.width + u) * 4];
                    auto lab = labOfLinear(q);
                    lab[0] -= 25;
                    linearOfLab(lab, q);
                }
        }
    p.loaded.image = imaging::Image::fromRGBAf(p.pixels, p.width, p.height);
    const std::vector<float> cleaned = p.retouched(s);
    double before = 0, after = 0;
    for (const auto& [x, y] : specks) {
        const std::size_t i = (std::size_t(y) * p.width + x) * 4;
        before += labOfLinear(&original[i])[0] - labOfLinear(&p.pixels[i])[0];
        after += labOfLinear(&original[i])[0] - labOfLinear(&cleaned[i])[0];
    }
    std::printf("  stucco wall: new edges %.4f %%; %zu specks, %.1f L* darker than the wall before, %.1f after\n",
                100 * share, specks.size(), before / double(specks.size()), after / double(specks.size()));
    EXPECT_LE(share, kMostNewEdges);
    EXPECT_LT(after, 0.4 * before);
}

INSTANTIATE_TEST_SUITE_P(Portraits, SettingsQuality,
                         ::testing::Values("astronaut_2048.jpg", "grace_hopper.jpg", "dark_skin_man_hat_pale_wall.jpg",
                                           "dark_skin_man_locs_white_wall.jpg", "dark_skin_man_graffiti_wall.jpg",
                                           "brown_skin_woman_glasses.jpg", "brown_skin_woman_red_hair_blue_wall.jpg",
                                           "dark_skin_woman_braid_pink_wall_head_back.jpg"),
                         [](const auto& info) {
                             std::string name = std::filesystem::path(info.param).stem().string();
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace zr::testing_support
