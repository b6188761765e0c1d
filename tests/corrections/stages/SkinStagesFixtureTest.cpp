// Mattify, dodge and burn and powder on a real portrait (the astronaut at the pinned working
// size). Each stage runs on the working Lab image with its marks planted in Lab, its delta is
// applied at full strength with zr_apply_delta, and what is left of each mark is measured in
// L*a*b* units. Plants are sized as fractions of the analysis's face scale. Each test writes
// before and after pictures under the build folder (overlays/corrections) to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>

#include <nlohmann/json.hpp>

#include "VisionTestImages.h"
#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "engine/ImageOps.h"
#include "engine/loading/LoadedImage.h"
#include "platform/imaging/Filters.h"
#include "support/FixtureEngine.h"
#include "support/MarkPlanting.h"
#include "support/ScopedDiagnostics.h"

namespace zr::corrections {
namespace {

using imaging::Image;
using imaging::Rect;

// ZR_TEST_FIXTURES comes from the build, so both the hand-drawn regions and the portrait photo are
// found under the fixture folder whatever the working directory is.
const std::filesystem::path kPortraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";

using Polygon = std::vector<double>;  // x0, y0, x1, y1, … on the 512-pixel astronaut, y down

// Opens and parses the JSON again on each call. A missing file or key throws from the JSON
// library, so the test fails instead of running on an empty region.
std::vector<Polygon> polygons(const std::string& key) {
    std::ifstream in(kPortraits / "skin_regions.json");
    return nlohmann::json::parse(in).at("pictures").at("astronaut.png").at(key).get<std::vector<Polygon>>();
}

// Even-odd rule: a ray from the point toward larger x flips the answer at each edge it crosses, so
// an odd count means inside. An empty polygon gives false.
bool insidePolygon(const std::vector<std::pair<double, double>>& p, double x, double y) {
    bool in = false;
    // j trails i by one and starts at the last vertex, which closes the polygon without the first
    // point being repeated.
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        const auto [xi, yi] = p[i];
        const auto [xj, yj] = p[j];
        // The strict comparison on both ends counts a shared vertex once and skips horizontal
        // edges, so yj - yi is not zero when the division is reached.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

// A working-size Lab picture, rows from the top, with ΔE in L*a*b* units.
struct LabPicture {
    LabPicture() = default;
    // The sizes are taken on trust: values must hold w × h × 4 floats, since at() does no bounds
    // check.
    LabPicture(int w, int h, std::vector<float> values) : width(w), height(h), v(std::move(values)) {}
    int width = 0, height = 0;
    std::vector<float> v;  // RGBA: L, a, b (analysis scale), alpha
    float* at(int x, int yDown) { return &v[(std::size_t(yDown) * width + std::size_t(x)) * 4]; }
    const float* at(int x, int yDown) const { return &v[(std::size_t(yDown) * width + std::size_t(x)) * 4]; }
};

// Takes pointers to RGBA pixels and ignores alpha. The factors undo the analysis scale: a step of
// 0.01 is 1 unit in L but 2.55 units in a or b.
double deltaE(const float* p, const float* q) {
    const double dL = 100.0 * (p[0] - q[0]), da = 255.0 * (p[1] - q[1]), db = 255.0 * (p[2] - q[2]);
    return std::sqrt(dL * dL + da * da + db * db);
}

// Pixels (x, y down) of working-size masks.
using Mask = std::vector<std::uint8_t>;

// The photo's analysis and its working Lab pixels, with helpers that turn pictures into engine
// images and back. Masks and pictures share one layout, rows from the top and width pixels per
// row, so one index serves them all.
struct Portrait {
    std::shared_ptr<engine::DavurodEngine> engine;
    analysis::PhotoAnalysis analysis;
    int width = 0, height = 0;
    LabPicture lab;
    double F = 0;  // face scale, working pixels

    Rect work() const { return Rect(0, 0, width, height); }

    // A polygon drawn on the 512-pixel astronaut as a working-size mask.
    Mask maskOf(const std::vector<Polygon>& list) const {
        Mask m(std::size_t(width) * height, 0);
        // One factor serves both axes because the drawing's picture is square. At a working width
        // of 1024 it is 2, and a vertex at (100, 50) lands on (200, 100).
        const double s = width / 512.0;
        for (const Polygon& poly : list) {
            std::vector<std::pair<double, double>> p;
            for (std::size_t i = 0; i + 1 < poly.size(); i += 2) p.emplace_back(poly[i] * s, poly[i + 1] * s);
            // Pixels are tested at their centres and are set but not cleared, so overlapping
            // polygons add up to their union.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (insidePolygon(p, x + 0.5, y + 0.5)) m[std::size_t(y) * width + std::size_t(x)] = 1;
        }
        return m;
    }
    // The working-size brows of the faces (y up points), filled.
    Mask browMask() const {
        // Stays all zero when the analysis found no faces.
        Mask m(std::size_t(width) * height, 0);
        for (const auto& face : analysis.workFaces)
            for (const auto* brow : {&face.leftBrow, &face.rightBrow}) {
                std::vector<std::pair<double, double>> p;
                // Turns y up into y down. These are continuous coordinates, so the flip is height
                // - y and not height - 1 - y: a point on the bottom edge, y = 0, maps to height.
                for (const auto& q : *brow) p.emplace_back(q.x, height - q.y);
                // Fewer than three points enclose no area.
                if (p.size() < 3) continue;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        if (insidePolygon(p, x + 0.5, y + 0.5)) m[std::size_t(y) * width + std::size_t(x)] = 1;
            }
        return m;
    }

    Image imageOf(const LabPicture& p) const { return engine->makeBitmapImage(p.v, p.width, p.height); }
    // Reads the full working rectangle, so the result has the portrait's size whatever the image's
    // own extent is.
    LabPicture read(const Image& image) const {
        return {width, height, engine->readFloatRegions({{image, work()}}).at(0)};
    }
    // The input with the delta added at full strength.
    LabPicture applied(const LabPicture& input, const std::optional<Image>& delta) const {
        // No delta means the stage did not run, and the picture then comes back as it was.
        if (!delta) return input;
        const engine::ImageOps ops(*engine);
        // The order of the images matters to the kernel: the picture first, then its delta.
        return read(ops.apply(engine->kernels().applyDelta, {imageOf(input), *delta}, work()));
    }
};

// Loads and analyses the photo on the first call and hands the same object to each later caller,
// since the tests share this costly step. It is not freed, so the engine lives until the process
// ends. Tests get a mutable reference but must plant their marks in copies of lab, or one test's
// marks would show up in the next.
Portrait& portrait() {
    static Portrait* p = [] {
        auto* q = new Portrait;
        q->engine = engine::test::makeFixtureEngine();
        const auto loaded = engine::LoadedImage::load(kPortraits / "astronaut_2048.jpg");
        q->analysis = analysis::PhotoAnalysis::init(loaded, *q->engine, 1);
        q->width = int(q->analysis.workSize.width);
        q->height = int(q->analysis.workSize.height);
        q->F = q->analysis.faceScale;
        q->lab = q->read(q->analysis.lab);
        std::printf("working size %d x %d, face scale %.1f, texture sigma %.2f\n", q->width, q->height, q->F,
                    q->analysis.textureSigma);
        return q;
    }();
    return *p;
}

// Before and after, side by side, as sRGB, over a crop (x, y down, w, h) of the working size.
void savePictures(const Portrait& P, const std::vector<const LabPicture*>& pictures, int x0, int y0, int w, int h,
                  const std::string& name) {
    const std::filesystem::path folder = vision::test::overlayFolder() / "corrections";
    std::filesystem::create_directories(folder);
    // The corner is clamped before the size, which leaves at least one pixel each way. A corner
    // left of the picture moves the crop and does not narrow it: x0 = -20 with w = 100 shows
    // columns 0 to 99.
    x0 = std::clamp(x0, 0, P.width - 1), y0 = std::clamp(y0, 0, P.height - 1);
    w = std::min(w, P.width - x0), h = std::min(h, P.height - y0);
    vision::test::Picture out = vision::test::canvas(w * int(pictures.size()), h, 0, 0, 0);
    const engine::ImageOps ops(*P.engine);
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        // The whole picture is converted from Lab and the crop is copied out of it afterwards.
        const auto rgb = P.engine->readFloatRegions({{ops.fromLab(P.imageOf(*pictures[k])), P.work()}}).at(0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float* q = &rgb[(std::size_t(y0 + y) * P.width + std::size_t(x0 + x)) * 4];
                std::uint8_t* o = out.at(int(k) * w + x, y);
                for (int c = 0; c < 3; ++c) {
                    // Lab colours can fall outside the RGB range, and std::pow of a negative value
                    // with this exponent would be NaN.
                    double e = std::clamp(double(q[c]), 0.0, 1.0);
                    // The sRGB transfer curve, with its straight part near black. Linear 0.5
                    // becomes about 0.735, which is stored as 188.
                    e = e <= 0.0031308 ? 12.92 * e : 1.055 * std::pow(e, 1 / 2.4) - 0.055;
                    o[c] = std::uint8_t(std::lround(e * 255));
                }
            }
    }
    vision::test::savePng(out, folder / (name + ".png"));
}

// Channel 0 of an image as grey, value v × gain, over a crop.
void saveChannel(const Portrait& P, const Image& image, float gain, int x0, int y0, int w, int h,
                 const std::string& name) {
    const auto v = P.engine->readFloatRegions({{image, P.work()}}).at(0);
    x0 = std::clamp(x0, 0, P.width - 1), y0 = std::clamp(y0, 0, P.height - 1);
    w = std::min(w, P.width - x0), h = std::min(h, P.height - y0);
    vision::test::Picture out = vision::test::canvas(w, h, 0, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float q = v[(std::size_t(y0 + y) * P.width + std::size_t(x0 + x)) * 4];
            // Written without the sRGB curve, so the grey level reads back as the value: 0.5 at
            // gain 1 is stored as 128.
            const auto g = std::uint8_t(std::lround(std::clamp(q * gain, 0.0f, 1.0f) * 255));
            std::uint8_t* o = out.at(x, y);
            o[0] = o[1] = o[2] = g;
        }
    const std::filesystem::path folder = vision::test::overlayFolder() / "corrections";
    std::filesystem::create_directories(folder);
    vision::test::savePng(out, folder / (name + ".png"));
}

// Gaussian blur of the L channel of a picture, edges repeated.
std::vector<float> blurredL(const Portrait& P, const LabPicture& p, double sigma) {
    // Without the clamp the blur would mix in transparent pixels at the border and darken it. The
    // clamped image has no bounds, so it is cropped back to the working rectangle.
    const Image blurred = imaging::gaussianBlur(P.imageOf(p).clampedToExtent(), sigma).cropped(P.work());
    const auto v = P.engine->readFloatRegions({{blurred, P.work()}}).at(0);
    std::vector<float> L(std::size_t(P.width) * P.height);
    for (std::size_t i = 0; i < L.size(); ++i) L[i] = v[4 * i];
    return L;
}

// Plants a highlight on bare skin, runs the stage, and compares the lightness above the original
// photo before and after. The original also serves as the reference for the ring of skin round the
// mark.
TEST(SkinStagesFixture, MattifyTakesMostOfAPlantedHighlightAndLeavesTheSkinRoundIt) {
    Portrait& P = portrait();
    ASSERT_TRUE(P.analysis.hasFaces());
    const double sigma = 0.02 * P.F;
    const Mask cheeks = P.maskOf(polygons("cheeks"));
    // The highlight sits at the middle of the cheek drawn by hand that has no shine of its own.
    double cx = 0, cy = 0, n = 0;
    // Averages the pixel centres of the cheek right of 45 % of the width, which separates it from
    // the other cheek in the same mask.
    for (int y = 0; y < P.height; ++y)
        for (int x = 0; x < P.width; ++x)
            if (cheeks[std::size_t(y) * P.width + std::size_t(x)] && x > 0.45 * P.width)
                cx += x + 0.5, cy += y + 0.5, ++n;
    // Also keeps the division below from a zero count.
    ASSERT_GT(n, 100);
    cx /= n, cy /= n;

    // Mixed toward white: L* up by 12 and chroma halved at the centre.
    LabPicture planted = P.lab;
    for (int y = 0; y < P.height; ++y)
        for (int x = 0; x < P.width; ++x) {
            const double r2 = (x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy);
            const float g = float(std::exp(-0.5 * r2 / (sigma * sigma)));
            // Cuts the plant off about 4.3 sigmas from its centre, where it adds roughly 0.001 L*.
            if (g < 1e-4f) continue;
            float* p = planted.at(x, y);
            p[0] += 0.12f * g;
            p[1] *= 1 - 0.5f * g;
            p[2] *= 1 - 0.5f * g;
        }

    // The analysis comes from the photo without the plant. The highlight reaches the stage through
    // the image passed to buildMattify.
    CorrectionBuilder builder(P.engine, P.analysis);
    settings::MattifySettings settings;
    settings.amount = 1;
    const auto delta = builder.buildMattify(P.imageOf(planted), settings);
    ASSERT_TRUE(delta);
    const LabPicture out = P.applied(planted, delta);
    double before = 0, after = 0, ring = 0, ringCount = 0;
    for (int y = 0; y < P.height; ++y)
        for (int x = 0; x < P.width; ++x) {
            // Distance in sigmas. Pixels within 2 count toward the highlight, weighted by the
            // plant's own shape so its centre dominates. Those from 3 to 6 form the ring, and the
            // gap between belongs to neither.
            const double r = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / sigma;
            const double g = std::exp(-0.5 * r * r);
            if (r < 2) {
                before += g * 100 * (planted.at(x, y)[0] - P.lab.at(x, y)[0]);
                after += g * 100 * (out.at(x, y)[0] - P.lab.at(x, y)[0]);
            } else if (r >= 3 && r <= 6) {
                // Measured against the original, not the planted picture, so what the stage leaves
                // of the plant's faint tail counts too: at 3 sigmas the plant still adds about
                // 0.13 L*.
                ring += deltaE(out.at(x, y), P.lab.at(x, y));
                ++ringCount;
            }
        }
    ring /= ringCount;
    std::printf("highlight excess lightness left %.3f, ring ΔE %.3f\n", after / before, ring);
    // Eight sigmas to each side, enough to show the whole ring.
    const int side = int(16 * sigma);
    savePictures(P, {&P.lab, &planted, &out}, int(cx) - side / 2, int(cy) - side / 2, side, side, "mattify_highlight");
    savePictures(P, {&planted, &out}, int(cx - 0.5 * P.F), int(cy - 0.6 * P.F), int(P.F), int(P.F), "mattify_face");
    // The stage stores the shine map on the builder as it runs, so it can be read only after
    // buildMattify has returned a delta.
    saveChannel(P, *builder.shine().map, 1, int(cx - 0.5 * P.F), int(cy - 0.6 * P.F), int(P.F), int(P.F),
                "mattify_shine");
    // A ratio of 1 is an untouched highlight and 0 is the original lightness. At 0.4, an excess of
    // 10 L* may leave 4.
    EXPECT_LE(after / before, 0.4);
    EXPECT_LT(ring, 1.0);
}

// RMS over the mask of a band given as the difference of two L* images (analysis scale in).
double bandEnergy(const std::vector<float>& a, const std::vector<float>& b, const Mask& mask) {
    double sum = 0, n = 0;
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i]) {
            const double d = 100.0 * (a[i] - b[i]);
            sum += d * d, ++n;
        }
    return n > 0 ? std::sqrt(sum / n) : 0;
}

// Splits the cheeks' lightness into a fine and a middle band before and after the stage. Powder
// should flatten the middle one while the fine one, the grain, stays.
TEST(SkinStagesFixture, PowderLowersTheMidBandOfTheCheeksAndKeepsTheGrain) {
    Portrait& P = portrait();
    const double T = P.analysis.textureSigma;
    CorrectionBuilder builder(P.engine, P.analysis);
    testing_support::ScopedDiagnostics diagnostics(true);
    // A transparent layer stands for no healing. The string is the key under which the builder
    // keeps its powder layer; with a new builder its value makes no difference.
    const auto delta = builder.buildPowder(engine::ImageOps::transparentImage(P.work()), "heal");
    ASSERT_TRUE(delta);
    const LabPicture out = P.applied(P.lab, delta);

    const Mask cheeks = P.maskOf(polygons("cheeks"));
    auto bands = [&](const LabPicture& p) {
        std::vector<float> L(std::size_t(P.width) * P.height);
        for (std::size_t i = 0; i < L.size(); ++i) L[i] = p.v[4 * i];
        const auto b1 = blurredL(P, p, T), b4 = blurredL(P, p, 4 * T);
        // The fine band is L less its blur at the texture sigma T, the middle band is that blur
        // less the one at 4T. With T = 2 they split at sigmas of 2 and 8 pixels.
        return std::pair{bandEnergy(L, b1, cheeks), bandEnergy(b1, b4, cheeks)};
    };
    const auto [fineBefore, midBefore] = bands(P.lab);
    const auto [fineAfter, midAfter] = bands(out);
    std::printf("cheeks: fine %.3f -> %.3f, mid %.3f -> %.3f (L*)\n", fineBefore, fineAfter, midBefore, midAfter);

    double cx = 0, cy = 0, n = 0;
    for (int y = 0; y < P.height; ++y)
        for (int x = 0; x < P.width; ++x)
            if (cheeks[std::size_t(y) * P.width + std::size_t(x)] && x > 0.45 * P.width)
                cx += x + 0.5, cy += y + 0.5, ++n;
    cx /= n, cy /= n;
    const int side = int(0.3 * P.F);
    savePictures(P, {&P.lab, &out}, int(cx) - side / 2, int(cy) - side / 2, side, side, "powder_cheek");
    savePictures(P, {&P.lab, &out}, int(cx - 0.8 * P.F), int(cy - 0.6 * P.F), int(P.F), int(P.F), "powder_face");

    // Both limits are relative to the photo itself: a middle band of 1.0 L* must fall to 0.6 or
    // less, and a fine band of 1.0 must keep at least 0.7.
    EXPECT_LE(midAfter, 0.6 * midBefore);
    EXPECT_GE(fineAfter, 0.7 * fineBefore);
}

// A Gaussian of the amplitude (L, analysis scale) and sigma at (cx, cy), y down.
void addGaussian(LabPicture& p, double cx, double cy, double sigma, double amplitude) {
    // At 4 sigmas the Gaussian is down to about 0.03 % of its peak, so stopping there leaves no
    // visible edge: under 0.002 L* for a 5 L* blotch.
    const int r = int(4 * sigma) + 1;
    for (int y = std::max(0, int(cy) - r); y < std::min(p.height, int(cy) + r); ++y)
        for (int x = std::max(0, int(cx) - r); x < std::min(p.width, int(cx) + r); ++x) {
            const double d2 = (x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy);
            p.at(x, y)[0] += float(amplitude * std::exp(-0.5 * d2 / (sigma * sigma)));
        }
}

// Plants small blotches on one cheek and a broad ramp across the other, then measures how much of
// each survives. The blotches should go and the ramp should stay, while eyes, lips and brows
// hardly move.
TEST(SkinStagesFixture, DodgeAndBurnEvensBlotchesKeepsBroadShadingAndLeavesTheFeatures) {
    Portrait& P = portrait();
    const double F = P.F;
    const Mask cheeks = P.maskOf(polygons("cheeks"));
    std::array<double, 2> cxs{}, cys{}, ns{};
    for (int y = 0; y < P.height; ++y)
        for (int x = 0; x < P.width; ++x)
            if (cheeks[std::size_t(y) * P.width + std::size_t(x)]) {
                // Index 0 is the cheek on the picture's left, 1 the one on its right. Both must
                // hold pixels, as the counts are divisors below.
                const int k = x > 0.45 * P.width ? 1 : 0;
                cxs[k] += x + 0.5, cys[k] += y + 0.5, ++ns[k];
            }
    for (int k = 0; k < 2; ++k) cxs[k] /= ns[k], cys[k] /= ns[k];

    // A light and a dark blotch of 5 L* with sigmas of 3 to 5 % of the face scale on the right
    // cheek (seeded places round its middle), and a shading ramp of ±6 L* at 30 % of the face scale across the
    // left one.
    LabPicture blotches(P.lab.width, P.lab.height, std::vector<float>(P.lab.v.size(), 0.0f));
    // The seed fixes the generator's sequence, but the standard leaves the distribution's
    // algorithm open, so places can differ between standard libraries. An added or reordered draw
    // moves the blotches too.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    struct Blotch {
        double x, y, sigma, amplitude;
    };
    std::vector<Blotch> planted;
    for (int attempt = 0; attempt < 4000 && planted.size() < 2; ++attempt) {
        const double sigma = (0.03 + 0.02 * unit(random)) * F;
        // The square root spreads places evenly over the disc's area; a plain uniform radius would
        // crowd them at the middle. A draw of 0.25 gives half the full radius, which encloses a
        // quarter of the area.
        const double t = 2 * 3.14159265 * unit(random), d = 0.2 * F * std::sqrt(unit(random));
        const double x = cxs[1] + d * std::cos(t), y = cys[1] + d * std::sin(t);
        bool clear = true;
        // Keeps the blotches from overlapping, so neither cancels the other. At a face scale of
        // 500, sigmas of 15 and 25 need centres more than 120 pixels apart.
        for (const auto& b : planted) clear = clear && std::hypot(b.x - x, b.y - y) > 3 * (b.sigma + sigma);
        if (!clear) continue;
        // The first blotch is light and the second dark.
        planted.push_back({x, y, sigma, planted.size() % 2 ? -0.05 : 0.05});
    }
    // The loop may run out of attempts before two places are clear of each other.
    ASSERT_EQ(planted.size(), 2u);
    for (const auto& b : planted) addGaussian(blotches, b.x, b.y, b.sigma, b.amplitude);
    for (const auto& b : planted)
        std::printf("blotch %.0f %.0f (y up %.0f) sigma %.1f amp %.2f\n", b.x, b.y, P.height - 1 - b.y, b.sigma,
                    b.amplitude);
    const double rampScale = 0.3 * F;
    std::vector<float> ramp(std::size_t(P.width) * P.height);
    // Zero at the left cheek's middle and levelling off at ±6 L*. One rampScale to the right it is
    // 0.06 × tanh(1), about 4.6 L*. It covers the whole picture, not the left cheek alone.
    for (int y = 0; y < P.height; ++y)
        for (int x = 0; x < P.width; ++x)
            ramp[std::size_t(y) * P.width + std::size_t(x)] = float(0.06 * std::tanh((x + 0.5 - cxs[0]) / rampScale));
    LabPicture input = P.lab;
    for (std::size_t i = 0; i < ramp.size(); ++i) input.v[4 * i] += blotches.v[4 * i] + ramp[i];

    settings::DodgeBurnSettings settings;
    settings.amount = 1;
    // Two builders, because a builder keeps its dodge analysis between builds under a key that
    // holds the body flag and not the input. The planted picture must not be measured with the
    // clean one's analysis.
    CorrectionBuilder cleanBuilder(P.engine, P.analysis), builder(P.engine, P.analysis);
    // Shows what the stage does to the photo's own unevenness, so that this can be subtracted from
    // the planted result.
    const LabPicture cleanOut = P.applied(P.lab, cleanBuilder.buildDodgeBurn(P.imageOf(P.lab), settings));
    // Switched on after the clean run, so the diagnostics printed belong to the planted one.
    testing_support::ScopedDiagnostics diagnostics(true);
    const auto delta = builder.buildDodgeBurn(P.imageOf(input), settings);
    ASSERT_TRUE(delta);
    const LabPicture out = P.applied(input, delta);

    // What is left of a plant: the planted output less the clean output, projected on the plant.
    auto left = [&](const std::function<double(std::size_t)>& plant, const Mask* mask) {
        double num = 0, den = 0;
        for (std::size_t i = 0; i < ramp.size(); ++i) {
            if (mask && !(*mask)[i]) continue;
            const double p = plant(i);
            num += p * (out.v[4 * i] - cleanOut.v[4 * i]);
            den += p * p;
        }
        return num / den;
    };
    Mask nearBlotches(ramp.size(), 0), leftCheek(ramp.size(), 0);
    for (int y = 0; y < P.height; ++y)
        for (int x = 0; x < P.width; ++x) {
            const std::size_t i = std::size_t(y) * P.width + std::size_t(x);
            // A pixel is marked if it lies within 2 sigmas of either blotch.
            for (const auto& b : planted) nearBlotches[i] |= std::hypot(x + 0.5 - b.x, y + 0.5 - b.y) < 2 * b.sigma;
            leftCheek[i] = cheeks[i] && x < 0.45 * P.width;
        }
    // The light and dark blotches do not cancel here, since each pixel's difference is multiplied
    // by a plant of its own sign.
    const double blotchesLeft = left([&](std::size_t i) { return double(blotches.v[4 * i]); }, &nearBlotches);
    // The ramp less its mean over the cheek: a constant offset is no shading.
    double rampMean = 0, count = 0;
    for (std::size_t i = 0; i < ramp.size(); ++i)
        if (leftCheek[i]) rampMean += ramp[i], ++count;
    rampMean /= count;
    // With its mean removed the plant sums to zero over the cheek, so a uniform shift of the
    // output adds nothing to the fit and what counts is the slope.
    const double rampLeft = left([&](std::size_t i) { return double(ramp[i]) - rampMean; }, &leftCheek);

    Mask features = P.maskOf(polygons("eyes"));
    const Mask lips = P.maskOf(polygons("lips")), brows = P.browMask();
    double moved = 0, n = 0;
    // Compared with the planted input, not the photo, so the ramp lying over the features does not
    // count as movement.
    for (std::size_t i = 0; i < ramp.size(); ++i)
        if (features[i] || lips[i] || brows[i]) moved += deltaE(&out.v[4 * i], &input.v[4 * i]), ++n;
    moved /= n;
    std::printf("blotches left %.3f, ramp left %.3f, features moved %.3f ΔE over %.0f pixels\n", blotchesLeft, rampLeft,
                moved, n);
    // The crops are centred on the midpoint between the two cheeks.
    const double mx = 0.5 * (cxs[0] + cxs[1]), my = 0.5 * (cys[0] + cys[1]);
    savePictures(P, {&input, &out}, int(mx - 0.6 * F), int(my - 0.6 * F), int(1.2 * F), int(1.2 * F),
                 "dodge_burn_face");
    savePictures(P, {&P.lab, &cleanOut}, int(mx - 0.6 * F), int(my - 0.6 * F), int(1.2 * F), int(1.2 * F),
                 "dodge_burn_clean_face");

    // The first two limits are fractions of the plants: a 5 L* blotch may keep 2.5 L*, and the
    // ramp must keep 85 % of its slope. The third is a mean ΔE over the feature pixels, so single
    // pixels may move further.
    EXPECT_LE(blotchesLeft, 0.5);
    EXPECT_GE(rampLeft, 0.85);
    EXPECT_LT(moved, 1.5);
}

}  // namespace
}  // namespace zr::corrections
