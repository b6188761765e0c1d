// The volume, fabric and backdrop stages on a real portrait (astronaut_2048.jpg at the pinned
// working size), each built through the builder with every other tool off and its delta applied
// at full strength: volume deepens the cheeks' large forms and leaves the eyes and features
// alone, fabric smooths the creases of the suit and leaves skin and wall alone, and the backdrop
// mask covers the wall and not the person. Bands are differences of Gaussians on L*: mid from 1
// to 4 texture sigmas, large from 5 % to 20 % of the face scale; energies are their RMS over a
// region. Before and after pictures are written under the build folder (overlays/corrections).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "VisionTestImages.h"
#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"
#include "engine/loading/LoadedImage.h"
#include "platform/imaging/Filters.h"
#include "support/FixtureEngine.h"
#include "support/SkinRegions.h"

namespace zr::corrections {
namespace {

using imaging::Image;
using imaging::Rect;

const std::filesystem::path kPortraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";
// The regions were drawn on the 512-pixel astronaut; the fixture is the same picture at 4×.
constexpr double kRegionScale = 4;

using Polygon = std::vector<double>;  // x0, y0, x1, y1, … on the 512-pixel picture, y down

std::vector<Polygon> polygons(const std::string& key) {
    return testing_support::skinRegion(kPortraits, "astronaut.png", key);
}

bool inside(const Polygon& p, double x, double y) { return testing_support::insideRegion(p, x, y); }

// The analysed fixture and its builder's engine; made once for every test here.
struct Portrait {
    std::shared_ptr<engine::DavurodEngine> engine;
    analysis::PhotoAnalysis a;
    int width = 0, height = 0;  // working
    Rect rect;
    std::vector<float> maps, zones;  // RGBA, rows from the top

    // Working pixel indices (rows from the top) whose centres lie in one of the regions' polygons.
    std::vector<std::size_t> region(const std::vector<Polygon>& in, const std::vector<Polygon>& out = {}) const {
        std::vector<std::size_t> pixels;
        const double toRegion = 1 / (a.workScale * kRegionScale);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double rx = (x + 0.5) * toRegion, ry = (y + 0.5) * toRegion;
                auto hit = [&](const std::vector<Polygon>& ps) {
                    return std::any_of(ps.begin(), ps.end(), [&](const Polygon& p) { return inside(p, rx, ry); });
                };
                if (hit(in) && !hit(out)) pixels.push_back(std::size_t(y) * std::size_t(width) + std::size_t(x));
            }
        return pixels;
    }
};

const Portrait& portrait() {
    static const Portrait p = [] {
        Portrait q;
        q.engine = engine::test::makeFixtureEngine();
        const engine::LoadedImage loaded = engine::LoadedImage::load(kPortraits / "astronaut_2048.jpg");
        q.a = analysis::PhotoAnalysis::init(loaded, *q.engine, 1);
        q.width = int(q.a.workSize.width);
        q.height = int(q.a.workSize.height);
        q.rect = Rect(0, 0, q.width, q.height);
        const auto read = q.engine->readFloatRegions({{q.a.maps, q.rect}, {q.a.zones, q.rect}});
        q.maps = read[0];
        q.zones = read[1];
        std::printf("work %d x %d, face scale %.1f, texture sigma %.2f, person %d\n", q.width, q.height, q.a.faceScale,
                    q.a.textureSigma, int(q.a.hasPerson));
        return q;
    }();
    return p;
}

settings::DavurodSettings allOff() {
    settings::DavurodSettings s = settings::DavurodSettings::defaults();
    s.heal.enabled = s.mattify.enabled = s.dodgeBurn.enabled = s.skinTone.enabled = false;
    s.volume.enabled = s.fabric.enabled = s.backdrop.enabled = s.powder.enabled = false;
    return s;
}

// The Lab image with the delta applied at full strength, as RGBA floats, rows from the top.
std::vector<float> applied(const Portrait& p, const Image& delta) {
    const engine::ImageOps ops(*p.engine);
    const Image after = ops.apply(p.engine->kernels().applyDelta, {p.a.lab, delta}, p.rect);
    return p.engine->readFloatRegions({{after, p.rect}}).at(0);
}

// L* of a Lab image given as floats.
Image lightnessImage(const Portrait& p, const std::vector<float>& lab) {
    std::vector<float> grey(lab.size());
    for (std::size_t i = 0; i < lab.size(); i += 4) {
        grey[i] = grey[i + 1] = grey[i + 2] = lab[i] * 100;
        grey[i + 3] = 1;
    }
    return Image::fromRGBAf(std::move(grey), p.width, p.height);
}

// The band between two Gaussians of L*, as one value per working pixel (rows from the top).
std::vector<float> band(const Portrait& p, const std::vector<float>& lab, double s1, double s2) {
    const Image l = lightnessImage(p, lab);
    auto blur = [&](double s) { return s > 0 ? imaging::gaussianBlur(l.clampedToExtent(), s).cropped(p.rect) : l; };
    const auto read = p.engine->readFloatRegions({{blur(s1), p.rect}, {blur(s2), p.rect}});
    std::vector<float> out(lab.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = read[0][4 * i] - read[1][4 * i];
    return out;
}

double rms(const std::vector<float>& values, const std::vector<std::size_t>& pixels) {
    double sum = 0;
    for (std::size_t i : pixels) sum += double(values[i]) * values[i];
    return pixels.empty() ? 0 : std::sqrt(sum / double(pixels.size()));
}

// Mean ΔE*ab between two Lab images over the pixels.
double meanDeltaE(const std::vector<float>& before, const std::vector<float>& after,
                  const std::vector<std::size_t>& pixels) {
    double sum = 0;
    for (std::size_t i : pixels) {
        const double dL = 100.0 * (after[4 * i] - before[4 * i]), da = 255.0 * (after[4 * i + 1] - before[4 * i + 1]),
                     db = 255.0 * (after[4 * i + 2] - before[4 * i + 2]);
        sum += std::sqrt(dL * dL + da * da + db * db);
    }
    return pixels.empty() ? 0 : sum / double(pixels.size());
}

// The Lab floats as an sRGB picture, cropped to (x, y, w, h) (rows from the top) and enlarged.
vision::test::Picture picture(const Portrait& p, const std::vector<float>& lab, int x0, int y0, int w, int h,
                              int zoom = 1) {
    const engine::ImageOps ops(*p.engine);
    const Image rgb = ops.fromLab(Image::fromRGBAf(std::vector<float>(lab), p.width, p.height));
    const auto linear = p.engine->readFloatRegions({{rgb, p.rect}}).at(0);
    vision::test::Picture out{w * zoom, h * zoom, {}};
    out.rgb.resize(std::size_t(out.width) * std::size_t(out.height) * 3);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const int sx = std::clamp(x0 + x / zoom, 0, p.width - 1), sy = std::clamp(y0 + y / zoom, 0, p.height - 1);
            const float* q = &linear[(std::size_t(sy) * std::size_t(p.width) + std::size_t(sx)) * 4];
            for (int c = 0; c < 3; ++c) {
                const double e = std::clamp(double(q[c]), 0.0, 1.0);
                out.at(x, y)[c] = std::uint8_t(
                    std::lround((e <= 0.0031308 ? 12.92 * e : 1.055 * std::pow(e, 1 / 2.4) - 0.055) * 255));
            }
        }
    return out;
}

// Before on the left, after on the right.
void saveBeforeAfter(const Portrait& p, const std::vector<float>& before, const std::vector<float>& after,
                     const Rect& crop, int zoom, const std::string& name) {
    const int x = int(crop.x), y = int(crop.y), w = int(crop.width), h = int(crop.height);
    const auto left = picture(p, before, x, y, w, h, zoom), right = picture(p, after, x, y, w, h, zoom);
    vision::test::Picture both = vision::test::canvas(2 * left.width + 8, left.height, 255, 255, 255);
    vision::test::paste(both, left, 0, 0);
    vision::test::paste(both, right, left.width + 8, 0);
    const std::filesystem::path folder = vision::test::overlayFolder() / "corrections";
    std::filesystem::create_directories(folder);
    vision::test::savePng(both, folder / name);
}

// The change of L* over the crop as grey: mid-grey unchanged, 1 L* = 20 levels.
void saveChange(const Portrait& p, const std::vector<float>& before, const std::vector<float>& after, const Rect& crop,
                const std::string& name) {
    vision::test::Picture out{int(crop.width), int(crop.height), {}};
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const std::size_t i =
                (std::size_t(crop.y) + std::size_t(y)) * std::size_t(p.width) + std::size_t(crop.x) + std::size_t(x);
            const double d = 100.0 * (after[4 * i] - before[4 * i]);
            const auto v = std::uint8_t(std::lround(std::clamp(128 + 20 * d, 0.0, 255.0)));
            out.rgb.insert(out.rgb.end(), {v, v, v});
        }
    vision::test::savePng(out, vision::test::overlayFolder() / "corrections" / name);
}

// At scale 0 the stage's own bands (a fifteenth to a fifth of the face) are the large band
// measured here; at the default scale (a third more) they reach past it and follow the light's
// fall across the whole face, so the cheeks gain less there (about 8 % on this portrait).
TEST(ShapeStagesFixture, VolumeDeepensTheCheeksLargeFormsAndLeavesEyesAndFeaturesAlone) {
    const Portrait& p = portrait();
    ASSERT_FALSE(p.a.faces.empty());
    CorrectionBuilder builder(p.engine, p.a);
    settings::DavurodSettings s = allOff();
    s.volume.enabled = true;
    s.volume.scale = 0;
    const WorkCorrections out = builder.build(s, false);
    const auto before = p.engine->readFloatRegions({{p.a.lab, p.rect}}).at(0);
    const auto after = applied(p, out.volume);

    const double fs = p.a.faceScale;
    const auto cheeks = p.region(polygons("cheeks"));
    ASSERT_GT(cheeks.size(), 1000u);
    const double large0 = rms(band(p, before, 0.05 * fs, 0.2 * fs), cheeks);
    const double large1 = rms(band(p, after, 0.05 * fs, 0.2 * fs), cheeks);
    s.volume.scale = settings::VolumeSettings{}.scale;
    const double largeDefault = rms(band(p, applied(p, builder.build(s, false).volume), 0.05 * fs, 0.2 * fs), cheeks);
    std::printf("large band on the cheeks: %.3f -> %.3f L* (default scale: %.3f)\n", large0, large1, largeDefault);
    EXPECT_GE(large1, 1.10 * large0);
    EXPECT_GT(largeDefault, large0);

    const auto eyes = p.region(polygons("eyes")), lips = p.region(polygons("lips"));
    std::vector<std::size_t> excluded;
    for (std::size_t i = 0; i < p.zones.size() / 4; ++i)
        if (p.zones[4 * i] > 0.5f) excluded.push_back(i);
    ASSERT_FALSE(eyes.empty());
    ASSERT_FALSE(excluded.empty());
    const double eyesMove = meanDeltaE(before, after, eyes), lipsMove = meanDeltaE(before, after, lips);
    const double excludedMove = meanDeltaE(before, after, excluded);
    std::printf("mean dE: eyes %.3f, lips %.3f, features' exclusion %.3f, cheeks %.3f\n", eyesMove, lipsMove,
                excludedMove, meanDeltaE(before, after, cheeks));
    EXPECT_LT(eyesMove, 0.3);
    EXPECT_LT(lipsMove, 0.3);
    EXPECT_LT(excludedMove, 0.3);

    const double toWork = p.a.workScale * kRegionScale;
    const Rect face(175 * toWork, 70 * toWork, 100 * toWork, 115 * toWork);
    saveBeforeAfter(p, before, after, face, 1, "volume_before_after.png");
    saveChange(p, before, after, face, "volume_change.png");
}

TEST(ShapeStagesFixture, FabricSmoothsTheSuitAndLeavesSkinAndWallAlone) {
    const Portrait& p = portrait();
    ASSERT_TRUE(p.a.hasPerson);
    CorrectionBuilder builder(p.engine, p.a);
    settings::DavurodSettings s = allOff();
    s.fabric.enabled = true;
    const WorkCorrections out = builder.build(s, false);
    const auto before = p.engine->readFloatRegions({{p.a.lab, p.rect}}).at(0);
    const auto after = applied(p, out.fabric);

    // The suit: the person less its skin and head.
    std::vector<std::size_t> suit;
    for (std::size_t i = 0; i < p.maps.size() / 4; ++i)
        if (p.maps[4 * i + 3] > 0.9f && p.maps[4 * i] < 0.1f && p.zones[4 * i + 2] < 0.05f) suit.push_back(i);
    ASSERT_GT(suit.size(), 10000u);
    const double fs = p.a.faceScale, ts = p.a.textureSigma;
    const double mid0 = rms(band(p, before, ts, 4 * ts), suit), mid1 = rms(band(p, after, ts, 4 * ts), suit);
    const double large0 = rms(band(p, before, 0.05 * fs, 0.2 * fs), suit);
    const double large1 = rms(band(p, after, 0.05 * fs, 0.2 * fs), suit);
    std::printf("suit (%zu px): mid band %.3f -> %.3f, large band %.3f -> %.3f L*\n", suit.size(), mid0, mid1, large0,
                large1);

    const auto skin = p.region(polygons("skin"), polygons("skinHoles")), wall = p.region(polygons("wall"));
    const double skinMove = meanDeltaE(before, after, skin), wallMove = meanDeltaE(before, after, wall);
    std::printf("mean dE: skin %.3f, wall %.3f, suit %.3f\n", skinMove, wallMove, meanDeltaE(before, after, suit));
    EXPECT_LT(skinMove, 0.5);
    EXPECT_LT(wallMove, 0.5);
    // The creases lie in the large band. The mid band (1 to 4 texture sigmas, under 4 px here)
    // lies below the finest blur the stage works with (a fortieth of a face at scale 0.5), so
    // the stage leaves it as it is; the badge, straps and metal keep their own large-band
    // contrast, which holds the suit's fall near a quarter.
    EXPECT_LE(large1, 0.8 * large0);
    EXPECT_NEAR(mid1, mid0, 0.05 * mid0);

    const double toWork = p.a.workScale * kRegionScale;
    saveBeforeAfter(p, before, after, Rect(30 * toWork, 290 * toWork, 220 * toWork, 220 * toWork), 1,
                    "fabric_before_after.png");
    saveChange(p, before, after, Rect(30 * toWork, 290 * toWork, 220 * toWork, 220 * toWork), "fabric_change.png");
}

TEST(ShapeStagesFixture, BackdropMaskCoversTheWallAndNotThePerson) {
    const Portrait& p = portrait();
    ASSERT_TRUE(p.a.hasPerson);
    CorrectionBuilder builder(p.engine, p.a);
    settings::DavurodSettings s = allOff();
    s.backdrop.enabled = true;
    const WorkCorrections out = builder.build(s, false);
    const auto regions = p.engine->readFloatRegions({{out.regions, p.rect}}).at(0);
    std::vector<float> mask(regions.size() / 4);
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = regions[4 * i + 3];
    auto mean = [&](const std::vector<std::size_t>& pixels) {
        double sum = 0;
        for (std::size_t i : pixels) sum += mask[i];
        return pixels.empty() ? 0 : sum / double(pixels.size());
    };
    std::vector<std::size_t> suit;
    for (std::size_t i = 0; i < p.maps.size() / 4; ++i)
        if (p.maps[4 * i + 3] > 0.9f && p.maps[4 * i] < 0.1f && p.zones[4 * i + 2] < 0.05f) suit.push_back(i);
    const double wall = mean(p.region(polygons("wall"))), skin = mean(p.region(polygons("skin")));
    const double hair = mean(p.region(polygons("hair"))), suitMean = mean(suit);
    std::printf("backdrop mask: wall %.3f, skin %.3f, hair %.3f, suit %.3f, tau %.4f\n", wall, skin, hair, suitMean,
                out.backdropTau);
    // Things standing off the wall's colour (the rocket, the flag, the hair past the person
    // mask) are left out with a margin, which takes the wall round them too.
    EXPECT_GE(wall, 0.5);
    EXPECT_LE(skin, 0.02);
    EXPECT_LE(hair, 0.05);
    EXPECT_LE(suitMean, 0.05);

    vision::test::Picture grey{p.width, p.height, {}};
    for (float v : mask) {
        const auto b = std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
        grey.rgb.insert(grey.rgb.end(), {b, b, b});
    }
    const std::filesystem::path folder = vision::test::overlayFolder() / "corrections";
    std::filesystem::create_directories(folder);
    vision::test::savePng(grey, folder / "backdrop_mask.png");
}

}  // namespace
}  // namespace zr::corrections
