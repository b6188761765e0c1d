// The compose pass on analysed portraits with correction layers made by hand: nothing leaks
// through clear layers, dust leaves a plain wall while the person stays put, film grain comes
// back over powdered skin of a monochrome photograph, band renders equal the whole render, and
// a preview-scale compose agrees with the full-size one scaled down.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "ComposeFixture.h"
#include "compose/ComposeParameters.h"
#include "compose/ComposePass.h"
#include "engine/ImageOps.h"
#include "platform/imaging/Filters.h"
#include "platform/imaging/SimdLevel.h"
#include "support/SkinRegions.h"

namespace zr::compose::test {
namespace {

using imaging::Image;
using imaging::Rect;
using settings::DavurodSettings;

const std::filesystem::path kPortraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";
// The hand-drawn regions were drawn on the 512-pixel astronaut; the fixture is the same at 4×.
constexpr double kRegionScale = 4;

using Polygon = std::vector<double>;  // x0, y0, x1, y1, … on the 512-pixel picture, y down

std::vector<Polygon> polygons(const std::string& key) {
    return testing_support::skinRegion(kPortraits, "astronaut.png", key);
}

bool inside(const Polygon& p, double x, double y) {  // full-size pixel centre, y down
    return testing_support::insideRegion(p, x / kRegionScale, y / kRegionScale);
}

double smooth(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

std::size_t at(const Portrait& p, int x, int y) { return (std::size_t(y) * p.width + std::size_t(x)) * 4; }

// A backdrop mask and colour as the backdrop stage makes them: outside the person, softened
// by a tenth of the face, and the photograph blurred under that mask.
struct Backdrop {
    Image mask, colour;
    std::vector<float> person;  // the analysis's person guide, rows from the top
};
Backdrop handMadeBackdrop(const Portrait& p) {
    const auto& a = p.analysis;
    const engine::ImageOps ops(fixtureEngine());
    const Rect work(0, 0, a.workSize.width, a.workSize.height);
    const Image person = ops.channel(a.maps, 3);
    const std::vector<float> soft =
        workPixels(imaging::gaussianBlur(person.clampedToExtent(), 0.1 * a.faceScale).cropped(work), a);
    Backdrop b;
    b.person = workPixels(person, a);
    std::vector<float> mask(soft.size() / 4);
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = float((1 - smooth(0.02, 0.2, soft[4 * i])) * (1 - std::clamp(double(b.person[4 * i]), 0.0, 1.0)));
    b.mask = workImage(mask, a);
    b.colour = fixtureEngine().materialize(ops.weightedBlur(ops.fromLab(a.lab), b.mask, 0.19 * a.faceScale),
                                           imaging::PixelFormat::RGBAf, true);
    return b;
}

double largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double most = 0;
    for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, double(std::abs(a[i] - b[i])));
    return most;
}

TEST(ComposePassFixture, ToolsOverClearLayersLeaveTheColourPhotographAsItWas) {
    const Portrait& p = portrait("astronaut_2048.jpg");
    ASSERT_EQ(p.analysis.filmGrain, 0);
    DavurodSettings s;
    s.volume.enabled = s.backdrop.enabled = s.fabric.enabled = s.powder.enabled = true;
    s.eyeWhites.amount = s.eyeBrilliance.amount = s.teeth.amount = 0;
    corrections::WorkCorrections c = clearCorrections(p.analysis);
    c.powder = c.matte;
    c.maxDonor = 40;
    const Image out = composeCorrections(p.loaded.image, std::nullopt, p.analysis, c, s, fixtureEngine(), 1);
    ASSERT_FALSE(out == p.loaded.image);
    EXPECT_EQ(out.extent(), p.loaded.image.extent());
    EXPECT_LE(largestDifference(render(out, p.width, p.height), p.pixels), 1e-4);
}

TEST(ComposePassFixture, DustLeavesThePlainWallAndThePersonStaysPut) {
    const Portrait& p = portrait("astronaut_2048.jpg");
    ASSERT_TRUE(p.analysis.hasPerson);
    const Backdrop backdrop = handMadeBackdrop(p);
    corrections::WorkCorrections c = clearCorrections(p.analysis);
    c.regions = regionsOf(p.analysis, backdrop.mask);
    c.backdrop = backdrop.colour;
    c.backdropTau = 0.012f;
    const std::vector<float> mask = workPixels(backdrop.mask, p.analysis);

    // Specks of 1 to 3 pixels, 20 L* darker, on the plain wall right of the head.
    struct Speck {
        double x, y, r;  // pixel units, y down
    };
    std::vector<Speck> specks;
    std::vector<float> planted = p.pixels;
    const Polygon wall = polygons("wall").at(0);
    for (int y = 140; y < 540; y += 40)
        for (int x = 1195; x < 1350; x += 40) {
            if (!inside(wall, x, y) || workValue(mask, p.analysis, 0, x, y) < 0.95f) continue;
            const Speck speck{x + 0.5, y + 0.5, 0.5 + 0.5 * double(specks.size() % 3)};
            for (int yy = y - 2; yy <= y + 2; ++yy)
                for (int xx = x - 2; xx <= x + 2; ++xx)
                    if (std::hypot(xx + 0.5 - speck.x, yy + 0.5 - speck.y) <= speck.r) {
                        float* q = &planted[at(p, xx, yy)];
                        auto lab = labOf(q);
                        lab[0] -= 20;
                        rgbOf(lab, q);
                    }
            specks.push_back(speck);
        }
    ASSERT_GE(specks.size(), 20u);

    DavurodSettings s = DavurodSettings::makeAllOff();
    s.backdrop.enabled = true;
    s.backdrop.dust = 1;
    auto composed = [&](const std::vector<float>& pixels) {
        return render(
            composeCorrections(imageOf(pixels, p.width, p.height), std::nullopt, p.analysis, c, s, fixtureEngine(), 1),
            p.width, p.height);
    };
    const std::vector<float> clean = composed(p.pixels), cleaned = composed(planted);

    double before = 0, after = 0, worst = 0;
    int count = 0;
    for (const Speck& speck : specks)
        for (int y = int(speck.y) - 2; y <= int(speck.y) + 2; ++y)
            for (int x = int(speck.x) - 2; x <= int(speck.x) + 2; ++x)
                if (std::hypot(x + 0.5 - speck.x, y + 0.5 - speck.y) <= speck.r) {
                    before += deltaE(&planted[at(p, x, y)], &clean[at(p, x, y)]);
                    const double e = deltaE(&cleaned[at(p, x, y)], &clean[at(p, x, y)]);
                    after += e, worst = std::max(worst, e), ++count;
                }
    std::printf("%zu specks, %d pixels: mean dE to the clean wall %.2f before, %.2f after (worst %.2f)\n",
                specks.size(), count, before / count, after / count, worst);
    EXPECT_LE(after / count, 2);

    double person = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (workValue(backdrop.person, p.analysis, 0, x, y) > 0.9f)
                person = std::max(person, deltaE(&cleaned[at(p, x, y)], &planted[at(p, x, y)]));
    std::printf("largest change on the person: %.3f dE\n", person);
    EXPECT_LT(person, 0.5);
    saveBeforeAfter(planted, cleaned, p.width, 1180, 120, 180, 440, 2, "dust_astronaut_wall");
}

// The RMS of L*'s high-pass at the texture sigma over the hand-drawn cheeks and forehead where
// the analysis sees skin, on a render at the working size (the powder's own resolution).
double skinHighPassRMS(const std::vector<float>& pixels, const Portrait& p) {
    const auto& a = p.analysis;
    const int w = int(a.workSize.width), h = int(a.workSize.height);
    std::vector<float> lightness(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const float L = float(labOf(&pixels[i])[0]);
        lightness[i] = lightness[i + 1] = lightness[i + 2] = L;
        lightness[i + 3] = 1;
    }
    const Rect work(0, 0, w, h);
    const std::vector<float> low =
        render(imaging::gaussianBlur(imageOf(lightness, w, h).clampedToExtent(), a.textureSigma).cropped(work), w, h);
    const std::vector<float> skin = workPixels(a.maps, a);
    std::vector<Polygon> open = polygons("cheeks");
    for (const auto& f : polygons("forehead")) open.push_back(f);
    double sum = 0;
    long count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = (std::size_t(y) * w + std::size_t(x)) * 4;
            if (skin[i] < 0.3f) continue;
            const double fx = (x + 0.5) / a.workScale, fy = (y + 0.5) / a.workScale;
            if (std::none_of(open.begin(), open.end(), [&](const Polygon& poly) { return inside(poly, fx, fy); }))
                continue;
            const double d = lightness[i] - low[i];
            sum += d * d, ++count;
        }
    return count ? std::sqrt(sum / double(count)) : 0;
}

// A powder layer that takes out the texture, ΔL = −(L − L blurred by the texture sigma): the
// pass applies a little over half of it at full strength.
Image flatteningPowder(const analysis::PhotoAnalysis& a) {
    const Rect work(0, 0, a.workSize.width, a.workSize.height);
    const std::vector<float> lab = workPixels(a.lab, a);
    const std::vector<float> low =
        workPixels(imaging::gaussianBlur(a.lab.clampedToExtent(), a.textureSigma).cropped(work), a);
    std::vector<float> delta(lab.size(), 0);
    for (std::size_t i = 0; i < lab.size(); i += 4) {
        delta[i] = -(lab[i] - low[i]);
        delta[i + 3] = 1;
    }
    return Image::fromRGBAf(std::move(delta), int(a.workSize.width), int(a.workSize.height));
}

TEST(ComposePassFixture, FilmGrainComesBackOverPowderedSkinOfAMonochromePhotograph) {
    const Portrait& p = greyPortrait("astronaut_2048.jpg");
    std::printf("grey astronaut: monochrome %d, film grain %.3f, texture RMS %.4f\n", p.analysis.monochrome,
                double(p.analysis.filmGrain), double(p.analysis.textureRMS));
    ASSERT_TRUE(p.analysis.monochrome);
    ASSERT_GT(p.analysis.filmGrain, 0);
    corrections::WorkCorrections c = clearCorrections(p.analysis);
    c.powder = flatteningPowder(p.analysis);
    DavurodSettings s = DavurodSettings::makeAllOff();
    s.powder.enabled = true;
    s.powder.amount = 1;

    // Composed at the working size, where the powder layer was made.
    const auto& a = p.analysis;
    const int w = int(a.workSize.width), h = int(a.workSize.height);
    const Image small = imaging::lanczosScale(p.loaded.image, a.workScale).cropped(Rect(0, 0, w, h));
    const std::vector<float> smallPixels = render(small, w, h);
    const double source = skinHighPassRMS(smallPixels, p);
    auto ratioWith = [&](const analysis::PhotoAnalysis& analysis) {
        const Image out = composeCorrections(small, std::nullopt, analysis, c, s, fixtureEngine(), a.workScale);
        const std::vector<float> pixels = render(out, w, h);
        return std::pair{skinHighPassRMS(pixels, p) / source, pixels};
    };
    const auto [grainy, pixels] = ratioWith(p.analysis);
    analysis::PhotoAnalysis grainless = p.analysis;
    grainless.filmGrain = 0;
    const double smoothed = ratioWith(grainless).first;
    std::printf("skin high-pass RMS %.3f L*: x%.3f after powder with grain, x%.3f without\n", source, grainy, smoothed);
    EXPECT_GE(grainy, 0.75);
    EXPECT_LE(grainy, 1.25);
    EXPECT_LT(smoothed, 0.75);
    const Polygon cheek = polygons("cheeks").at(0);
    double cx = 0, cy = 0;
    for (std::size_t i = 0; i < cheek.size(); i += 2) cx += cheek[i], cy += cheek[i + 1];
    const int side = int(240 * a.workScale);
    const int x = std::clamp(int(cx / double(cheek.size() / 2) * kRegionScale * a.workScale) - side / 2, 0, w - side);
    const int y = std::clamp(int(cy / double(cheek.size() / 2) * kRegionScale * a.workScale) - side / 2, 0, h - side);
    saveBeforeAfter(smallPixels, pixels, w, x, y, side, side, 3, "grain_grey_astronaut_cheek");
}

TEST(ComposePassFixture, AColourPhotographGetsNoGrain) {
    const Portrait& p = portrait("astronaut_2048.jpg");
    ASSERT_EQ(p.analysis.filmGrain, 0);
    corrections::WorkCorrections c = clearCorrections(p.analysis);
    c.powder = flatteningPowder(p.analysis);
    DavurodSettings s = DavurodSettings::makeAllOff();
    s.powder.enabled = true;
    s.powder.amount = 1;
    const Rect crop(700, 700, 600, 600);
    analysis::PhotoAnalysis grainy = p.analysis;
    grainy.filmGrain = 0.8f;
    auto renderWith = [&](const analysis::PhotoAnalysis& a) {
        const Image out = composeCorrections(p.loaded.image, std::nullopt, a, c, s, fixtureEngine(), 1);
        return fixtureEngine().readFloatRegions({{out, crop}}).at(0);
    };
    const std::vector<float> measured = renderWith(p.analysis);
    EXPECT_EQ(measured, renderWith(analysis::PhotoAnalysis(p.analysis)));
    // The grain term is what a film's grain would add: a grainy analysis changes the skin.
    EXPECT_GT(largestDifference(measured, renderWith(grainy)), 1e-3);
}

// Layers made by hand for every input of the full-resolution pass: a heal delta and map over
// a patch of cheek with donors 30 working pixels off, powder, the eye and teeth masks, and the
// backdrop with dust.
struct Everything {
    corrections::WorkCorrections corrections;
    DavurodSettings settings;
};
// A heal delta and map over a patch of cheek with donors 30 working pixels off.
void healTheCheek(const Portrait& p, corrections::WorkCorrections& c) {
    const auto& a = p.analysis;
    const int ww = int(a.workSize.width), wh = int(a.workSize.height);
    std::vector<float> heal(std::size_t(ww) * wh * 4, 0), map = heal;
    const Polygon cheek = polygons("cheeks").at(0);
    for (int y = 0; y < wh; ++y)
        for (int x = 0; x < ww; ++x) {
            const double fx = (x + 0.5) / a.workScale, fy = (y + 0.5) / a.workScale;  // rows from the top
            if (!inside(cheek, fx, fy)) continue;
            const std::size_t i = (std::size_t(y) * ww + std::size_t(x)) * 4;
            heal[i] = 0.02f * float(std::sin(x * 0.3) * std::cos(y * 0.2)), heal[i + 1] = -0.004f, heal[i + 3] = 1;
            // Healed from 30 pixels right and 20 across the rows: the donors cross band edges.
            map[i] = 1, map[i + 1] = 30, map[i + 2] = -20, map[i + 3] = 1;
        }
    c.heal = Image::fromRGBAf(std::move(heal), ww, wh);
    c.healMap = Image::fromRGBAf(std::move(map), ww, wh);
    c.maxDonor = 37;
}

Everything everything(const Portrait& p) {
    const auto& a = p.analysis;
    Everything e;
    auto& c = e.corrections;
    c = clearCorrections(a);
    const Backdrop backdrop = handMadeBackdrop(p);
    c.regions = regionsOf(a, backdrop.mask);
    c.backdrop = backdrop.colour;
    c.backdropTau = 0.012f;
    c.powder = flatteningPowder(a);
    healTheCheek(p, c);
    e.settings.backdrop.enabled = true;
    e.settings.backdrop.dust = 1;
    e.settings.powder.enabled = true;
    return e;
}

TEST(ComposePassFixture, BandRendersEqualTheWholeRender) {
    const Portrait& p = portrait("astronaut_2048.jpg");
    const Everything e = everything(p);
    const Image out =
        composeCorrections(p.loaded.image, std::nullopt, p.analysis, e.corrections, e.settings, fixtureEngine(), 1);
    const std::vector<float> whole = render(out, p.width, p.height);
    ASSERT_GT(largestDifference(whole, p.pixels), 0.01);
    const int band = 173;
    for (int top = 0; top < p.height; top += band) {
        const int rows = std::min(band, p.height - top);
        std::vector<float> pixels(std::size_t(p.width) * rows * 4);
        // Band `top` counts rows from the top; the render's rectangle is y-up.
        fixtureEngine().exportOnlyContext()->render(out, Rect(0, p.height - top - rows, p.width, rows),
                                                    imaging::PixelFormat::RGBAf, std::size_t(p.width) * 16,
                                                    pixels.data());
        const std::vector<float> expected(
            whole.begin() + std::ptrdiff_t(at(p, 0, top)),
            whole.begin() + std::ptrdiff_t(at(p, 0, top + rows - 1) + 4 * std::size_t(p.width)));
        ASSERT_EQ(pixels, expected) << "band from row " << top;
    }
    saveBeforeAfter(p.pixels, whole, p.width, 600, 300, 900, 900, 1, "everything_astronaut");
}

// The base blurred only round the pixels that read it, found from the heal map and the region
// masks held as halves, against the base blurred everywhere (the same values held as floats,
// which are not searched): the same pixels to the bit, band by band as an export renders them,
// with donors 30 working pixels off across the bands' edges.
TEST(ComposePassFixture, ABaseBlurredOnlyWhereItIsReadGivesTheSamePixels) {
    const Portrait& p = portrait("astronaut_2048.jpg");
    Everything e;
    e.corrections = clearCorrections(p.analysis);
    e.corrections.regions = regionsOf(p.analysis);
    healTheCheek(p, e.corrections);
    Everything searched = e, everywhere = e;
    for (Everything* x : {&searched, &everywhere}) {
        auto& c = x->corrections;
        for (Image* map : {&c.healMap, &c.regions}) {
            *map = fixtureEngine().materialize(*map, imaging::PixelFormat::RGBA16F, true);
            if (x == &everywhere) *map = fixtureEngine().materialize(*map, imaging::PixelFormat::RGBAf, true);
        }
    }
    const ComposeParameters q = ComposeParameters::make(e.settings, p.analysis, e.corrections, 1);
    ASSERT_FALSE(baseReadersOf(q, everywhere.corrections));
    const std::optional<std::vector<Rect>> readers = baseReadersOf(q, searched.corrections);
    ASSERT_TRUE(readers);
    double area = 0;
    for (const Rect& r : *readers) {
        const Rect inside = r.intersected(Rect(0, 0, p.width, p.height));
        area += inside.width * inside.height;
    }
    EXPECT_LT(area, 0.25 * p.width * p.height) << "the base is read over the cheek and the features alone";

    // Over the eyes, the healed cheek and the mouth (rows from the top).
    const int left = 640, width = 576, top = 360, band = 120, bands = 3;
    auto rendered = [&](const Everything& x) {
        const Image out =
            composeCorrections(p.loaded.image, std::nullopt, p.analysis, x.corrections, x.settings, fixtureEngine(), 1);
        std::vector<float> pixels(std::size_t(width) * band * bands * 4);
        for (int i = 0; i < bands; ++i)
            fixtureEngine().exportOnlyContext()->render(
                out, Rect(left, p.height - top - (i + 1) * band, width, band), imaging::PixelFormat::RGBAf,
                std::size_t(width) * 16, pixels.data() + std::size_t(width) * band * 4 * std::size_t(i));
        return pixels;
    };
    const std::vector<float> narrow = rendered(searched), wide = rendered(everywhere);
    std::vector<float> before;
    for (int y = top; y < top + band * bands; ++y)
        before.insert(before.end(), p.pixels.begin() + std::ptrdiff_t(at(p, left, y)),
                      p.pixels.begin() + std::ptrdiff_t(at(p, left + width, y)));
    ASSERT_GT(largestDifference(wide, before), 0.01) << "the pass must change the photograph";
    std::size_t differing = 0;
    for (std::size_t i = 0; i < wide.size(); ++i) differing += narrow[i] != wide[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
}

// The pass eight pixels at a time (where the processor has AVX2) against one pixel at a time:
// the same to the bit, with every tool on (blocks that mix pixels of both kinds) and with only
// the merged deltas and the grain (every block eight at a time). The work layers are held as
// floats, and as half floats read in place (their rows converted as the pass goes), which must
// give what float copies of the same half values give.
TEST(ComposePassFixture, EightPixelsAtATimeEqualOnePixelAtATime) {
    if (imaging::detectedSimdLevel() < imaging::SimdLevel::avx2) GTEST_SKIP() << "no AVX2 on this processor";
    const Portrait& p = portrait("astronaut_2048.jpg");
    enum class Layers { floats, halves, halvesAsFloats };
    auto stored = [](const Image& image, Layers layers) {
        if (image.isEmpty()) return image;
        if (layers == Layers::floats) return fixtureEngine().materialize(image, imaging::PixelFormat::RGBAf, true);
        const Image half = fixtureEngine().materialize(image, imaging::PixelFormat::RGBA16F, true);
        return layers == Layers::halves ? half : fixtureEngine().materialize(half, imaging::PixelFormat::RGBAf, true);
    };
    const Everything everyTool = everything(p);
    const double sigma = ComposeParameters::make(everyTool.settings, p.analysis, everyTool.corrections, 1).baseSigma;
    const Image base = stored(imaging::gaussianBlur(p.loaded.image, sigma, imaging::Border::replicate), Layers::floats);
    std::vector<float> halvesRendered[2];
    for (const Layers layers : {Layers::floats, Layers::halves, Layers::halvesAsFloats}) {
        SCOPED_TRACE(layers == Layers::floats ? "float layers" : layers == Layers::halves ? "half layers" : "half as float");
        Everything mixed = everyTool;
        Everything deltasOnly = mixed;
        const corrections::WorkCorrections clear = clearCorrections(p.analysis);
        deltasOnly.corrections.healMap = clear.healMap;
        deltasOnly.corrections.regions = clear.regions;
        // The pass's inputs are stored first: blurs and other passes have vector paths of their
        // own, and only the pass itself is compared here.
        for (Everything* e : {&mixed, &deltasOnly}) {
            auto& c = e->corrections;
            for (Image* layer : {&c.heal, &c.healMap, &c.matte, &c.dodgeBurn, &c.skinTone, &c.volume, &c.fabric,
                                 &c.skin, &c.regions, &c.backdrop})
                *layer = stored(*layer, layers);
            if (c.powder) c.powder = stored(*c.powder, layers);
        }
        for (const Everything* e : {&mixed, &deltasOnly}) {
            SCOPED_TRACE(e == &mixed ? "every tool" : "merged deltas and grain");
            const Image out =
                composeCorrections(p.loaded.image, base, p.analysis, e->corrections, e->settings, fixtureEngine(), 1);
            const std::optional<imaging::SimdLevel> previous = imaging::capSimdLevel(imaging::SimdLevel::plain);
            const std::vector<float> single = render(out, p.width, p.height);
            imaging::capSimdLevel(imaging::SimdLevel::avx2);
            const std::vector<float> eight = render(out, p.width, p.height);
            imaging::capSimdLevel(previous);
            ASSERT_GT(largestDifference(single, p.pixels), 0.01) << "the pass must change the photograph";
            ASSERT_EQ(single.size(), eight.size());
            std::size_t differing = 0;
            for (std::size_t i = 0; i < single.size(); ++i) differing += single[i] != eight[i] ? 1 : 0;
            EXPECT_EQ(differing, 0u);
            if (layers == Layers::floats) continue;
            std::vector<float>& other = halvesRendered[e == &mixed ? 0 : 1];
            if (other.empty()) {
                other = eight;
            } else {
                ASSERT_EQ(other.size(), eight.size());
                EXPECT_TRUE(other == eight) << "half layers read in place differ from float copies of them";
            }
        }
    }
}

TEST(ComposePassFixture, APreviewScaleComposeAgreesWithTheFullSizeRenderScaledDown) {
    const Portrait& p = portrait("astronaut_2048.jpg");
    const Everything e = everything(p);
    const double scale = 0.25;
    const int w = int(p.width * scale), h = int(p.height * scale);
    const Image small = imaging::lanczosScale(p.loaded.image, scale);
    const Image preview =
        composeCorrections(small, std::nullopt, p.analysis, e.corrections, e.settings, fixtureEngine(), scale);
    const Image full =
        composeCorrections(p.loaded.image, std::nullopt, p.analysis, e.corrections, e.settings, fixtureEngine(), 1);
    const std::vector<float> a = render(preview, w, h), b = render(imaging::lanczosScale(full, scale), w, h);
    const std::vector<float> skin = workPixels(p.analysis.maps, p.analysis);
    double sum = 0;
    int count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (workValue(skin, p.analysis, 0, int((x + 0.5) / scale), int((y + 0.5) / scale)) < 0.5f) continue;
            const std::size_t i = (std::size_t(y) * w + std::size_t(x)) * 4;
            sum += deltaE(&a[i], &b[i]), ++count;
        }
    std::printf("skin pixels %d: mean dE %.3f between the preview and the full render scaled down\n", count,
                sum / count);
    ASSERT_GT(count, 1000);
    EXPECT_LE(sum / count, 1);
}

}  // namespace
}  // namespace zr::compose::test
