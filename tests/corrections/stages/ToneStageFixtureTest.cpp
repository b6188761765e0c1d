// The skin-tone stage on a real portrait at its pinned working size: a red blotch planted on a
// cheek mostly goes with redness and evenness at 1; warmth warms the skin and leaves the wall,
// the suit and the hair; all four sliders at 0 change nothing. The delta is applied at full
// strength; before and after pictures are written under the build folder (overlays/corrections).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <regex>

#include "VisionTestImages.h"
#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "engine/ImageOps.h"
#include "engine/loading/LoadedImage.h"
#include "support/FixtureEngine.h"
#include "support/MarkPlanting.h"
#include "support/ScopedDiagnostics.h"
#include "support/SkinRegions.h"

namespace zr::corrections {
namespace {

using imaging::Image;
using imaging::Rect;

// Runs the skin-tone stage on a photograph of a face and measures what it did by reading float
// pixels back from the engine. Each test analyses a picture or takes the shared one, builds
// corrections with the other stages off, then reads the delta itself or the Lab image with the
// delta applied, and averages over hand-drawn regions. Regions are polygons with y down, while
// image rectangles and the planted blotch count y up and read-backs start at the top row, so
// indices are flipped where the two meet. Lab channels are stored as L/100, a/255 and b/255, hence
// the factors 100 and 255 in the sums.
const std::filesystem::path kPortraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";
// The regions were drawn on the 512-pixel astronaut; the fixture is the same picture at 4×.
constexpr double kRegionScale = 4;
// The planted blotch: 8 a* redder, radius 5 % of the face scale.
constexpr double kBlotchRedness = 8, kBlotchRadius = 0.05;

using Polygon = std::vector<double>;  // x0, y0, x1, y1, … on the 512-pixel picture, y down

std::vector<Polygon> polygons(const std::string& key) {
    return testing_support::skinRegion(kPortraits, "astronaut.png", key);
}

// Brings a full-size point back to the scale the polygons were drawn at: (1000, 600) is looked up
// at (250, 150).
bool inside(const Polygon& p, double x, double y) {  // full-size, y down
    return testing_support::insideRegion(p, x / kRegionScale, y / kRegionScale);
}
bool insideAny(const std::vector<Polygon>& ps, double x, double y) {
    return std::any_of(ps.begin(), ps.end(), [&](const Polygon& p) { return inside(p, x, y); });
}

// A flat blotch, full strength out to 70 % of its radius and gone at 110 %.
void paintBlotch(std::vector<float>& rgba, int width, int height, double cx, double cy, double r) {
    // The box reaches 1.2 radii, a little past the 1.1 where the weight ends, and is clipped to
    // the picture so that a blotch near an edge writes nothing outside the buffer.
    for (int y = std::max(0, int(cy - 1.2 * r)); y <= std::min(height - 1, int(cy + 1.2 * r)); ++y) {
        for (int x = std::max(0, int(cx - 1.2 * r)); x <= std::min(width - 1, int(cx + 1.2 * r)); ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
            // A smooth step down between 0.7 and 1.1 radii: at d = 0.7 the weight is 1, at 0.9 t
            // is 0.5 and the weight 0.5, at 1.1 it is 0.
            const double t = std::clamp((d - 0.7) / 0.4, 0.0, 1.0), w = 1 - t * t * (3 - 2 * t);
            if (w <= 0) continue;
            // y counts up here while the buffer starts with the top row, so the row is height - 1
            // - y.
            float* p = &rgba[(std::size_t(height - 1 - y) * width + std::size_t(x)) * 4];
            // The shift is made in Lab and converted back, so that only a* moves and the skin
            // keeps its lightness and its b*.
            auto lab = testing_support::labOfLinear(p);
            lab[1] += kBlotchRedness * w;
            testing_support::linearOfLab(lab, p);
        }
    }
}

// Switches the other corrections off so that what a test measures comes from the tone stage alone.
// The stage's amount is left at its default; only the four sliders vary.
settings::DavurodSettings toneOnly(double evenness, double redness, double warmth, double saturation) {
    settings::DavurodSettings s = settings::DavurodSettings::defaults();
    s.heal.enabled = s.mattify.enabled = s.dodgeBurn.enabled = s.volume.enabled = s.fabric.enabled = false;
    s.backdrop.enabled = s.powder.enabled = false;
    s.skinTone.enabled = true;
    s.skinTone.evenness = evenness;
    s.skinTone.redness = redness;
    s.skinTone.warmth = warmth;
    s.skinTone.saturation = saturation;
    return s;
}

// The engine and the loaded picture are made by their member initializers, before the constructor
// body uses them to read the pixels and run the analysis. The pixels are kept at full size so that
// a test can plant a mark in a copy of them.
struct Portrait {
    std::shared_ptr<engine::DavurodEngine> engine = engine::test::makeFixtureEngine();
    engine::LoadedImage loaded = engine::LoadedImage::load(kPortraits / "astronaut_2048.jpg");
    int fullW = 0, fullH = 0;
    std::vector<float> pixels;
    analysis::PhotoAnalysis analysis;
    Portrait() {
        fullW = int(loaded.pixelSize.width), fullH = int(loaded.pixelSize.height);
        pixels = testing_support::readPixels(*engine, loaded.image, fullW, fullH);
        analysis = analysis::PhotoAnalysis::init(loaded, *engine, 1);
    }
    Rect work() const { return {0, 0, analysis.workSize.width, analysis.workSize.height}; }
};

// Built at the first call and then shared, because loading and analysing the large picture is
// needed only once. Tests must work on copies of its pixels and its loaded image, or later tests
// would see their changes.
Portrait& portrait() {
    static Portrait p;
    return p;
}

// Returns four floats per pixel with the top row of rect first; callers that count y up have to
// flip the row.
std::vector<float> readWork(const engine::DavurodEngine& e, const Image& image, const Rect& rect) {
    return e.readFloatRegions({{image, rect}}).at(0);
}

// The Lab image as an sRGB picture over rect (working pixels), enlarged by zoom.
vision::test::Picture picture(const engine::DavurodEngine& e, const Image& lab, const Rect& rect, int zoom) {
    const engine::ImageOps ops(e);
    const auto rgb = readWork(e, ops.fromLab(lab), rect);
    const int w = int(rect.width), h = int(rect.height);
    vision::test::Picture p{w * zoom, h * zoom, {}};
    p.rgb.resize(std::size_t(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Whole-number division repeats each working pixel zoom times in both directions: at
            // zoom 3, output columns 0 to 2 all read column 0.
            const float* q = &rgb[(std::size_t(y / zoom) * w + std::size_t(x / zoom)) * 4];
            for (int c = 0; c < 3; ++c) {
                // Values outside 0 to 1 are clipped before encoding, since the cast to a byte
                // could not hold them.
                const double v = std::clamp(double(q[c]), 0.0, 1.0);
                // The sRGB transfer curve, with its linear part near black: a linear 0.5 becomes
                // about 0.735 and is written as 188.
                p.at(x, y)[c] = std::uint8_t(
                    std::lround((v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055) * 255));
            }
        }
    return p;
}

// Puts the two states side by side, before on the left and after on the right, in one picture of
// twice the width. It is for looking at only; no expectation depends on it.
void saveBeforeAfter(const engine::DavurodEngine& e, const Image& before, const Image& after, const Rect& rect,
                     int zoom, const std::string& name) {
    const auto a = picture(e, before, rect, zoom), b = picture(e, after, rect, zoom);
    vision::test::Picture both{a.width * 2, a.height, {}};
    both.rgb.resize(std::size_t(both.width) * both.height * 3);
    vision::test::paste(both, a, 0, 0);
    vision::test::paste(both, b, a.width, 0);
    const auto folder = vision::test::overlayFolder() / "corrections";
    std::filesystem::create_directories(folder);
    vision::test::savePng(both, folder / ("tone_" + name + ".png"));
}

Image applied(const engine::DavurodEngine& e, const Image& lab, const Image& delta, const Rect& rect) {
    return engine::ImageOps(e).apply(e.kernels().applyDelta, {lab, delta}, rect);
}

// Compares three states at the working size: the clean photograph, the one with the blotch, and
// that one corrected. Differences are taken against the clean state at the same pixel, so the
// cheek's own variation cancels out and only the blotch and the stage's work remain.
TEST(ToneStageFixture, ARedBlotchLosesMostOfItsRednessWithRednessAndEvennessAtOne) {
    Portrait& p = portrait();
    const auto& a0 = p.analysis;
    ASSERT_FALSE(a0.faces.empty());
    const double face = a0.faceScale / a0.workScale;  // full pixels
    const Polygon cheek = polygons("cheeks").at(0);
    double cx = 0, cy = 0;
    // The blotch sits at the mean of the cheek polygon's corners. Coordinates alternate x and y,
    // so the loop steps by two and the number of corners is half the size.
    for (std::size_t i = 0; i < cheek.size(); i += 2) cx += cheek[i], cy += cheek[i + 1];
    cx = cx / double(cheek.size() / 2) * kRegionScale;
    cy = p.fullH - cy / double(cheek.size() / 2) * kRegionScale;  // y up
    const double R = kBlotchRadius * face;

    // Both pixel members start as copies of the portrait's pixels and only the planted one is
    // painted, which leaves the shared portrait as it was.
    testing_support::PlantedPhoto photo{p.fullW, p.fullH, p.pixels, p.pixels, {}};
    paintBlotch(photo.planted, p.fullW, p.fullH, cx, cy, R);
    // A copy of the loaded picture with just its image replaced, so its pixel size and other
    // properties match the clean one.
    engine::LoadedImage planted = p.loaded;
    planted.image = photo.plantedImage();
    const analysis::PhotoAnalysis a1 = analysis::PhotoAnalysis::init(planted, *p.engine, 1);
    // The read-backs of both analyses are indexed with one row width below, so a different working
    // width would compare unrelated pixels.
    ASSERT_EQ(a1.workSize.width, a0.workSize.width);

    CorrectionBuilder builder(p.engine, a1);
    const WorkCorrections out = builder.build(toneOnly(1, 1, 0, 0), false);
    const Rect W = p.work();
    const Image after = applied(*p.engine, a1.lab, out.skinTone, W);
    const auto clean = readWork(*p.engine, a0.lab, W), dirty = readWork(*p.engine, a1.lab, W),
               fixed = readWork(*p.engine, after, W);

    // Means of a* differences against the clean photograph (× 255: a*), over the blotch's
    // core and over a ring of skin round it; the ring takes off what the stage does to all skin.
    const double s = a1.workScale, wcx = cx * s, wcy = cy * s, wr = R * s;
    const int w = int(W.width), h = int(W.height);
    double discBefore = 0, discAfter = 0, ringAfter = 0;
    int nDisc = 0, nRing = 0;
    // Three radii each way take in the whole ring, whose outer edge is at 2.5, and the clipping
    // keeps the indices inside the picture.
    for (int y = std::max(0, int(wcy - 3 * wr)); y < std::min(h, int(wcy + 3 * wr)); ++y) {
        for (int x = std::max(0, int(wcx - 3 * wr)); x < std::min(w, int(wcx + 3 * wr)); ++x) {
            const double d = std::hypot(x + 0.5 - wcx, y + 0.5 - wcy) / wr;
            // The trailing + 1 picks the a* channel; the row is flipped because y counts up.
            const std::size_t i = (std::size_t(h - 1 - y) * w + std::size_t(x)) * 4 + 1;
            // Only the flat core is averaged, where the blotch was planted at full strength; its
            // fading edge belongs to neither mean.
            if (d < 0.7) {
                discBefore += (dirty[i] - clean[i]) * 255, discAfter += (fixed[i] - clean[i]) * 255, ++nDisc;
            } else if (d > 1.5 && d < 2.5 && insideAny(polygons("cheeks"), (x + 0.5) / s, p.fullH - (y + 0.5) / s)) {
                // The ring starts beyond the blotch's end at 1.1 radii and counts only pixels on a
                // cheek. The polygon test wants full-size coordinates with y down, hence the
                // division by s and the second flip.
                ringAfter += (fixed[i] - clean[i]) * 255, ++nRing;
            }
        }
    }
    // These also guard the divisions below, as an assertion that fails leaves the test before
    // them.
    ASSERT_GT(nDisc, 50);
    ASSERT_GT(nRing, 50);
    discBefore /= nDisc, discAfter /= nDisc, ringAfter /= nRing;
    // Takes off the shift the stage gives skin without a blotch: with the core at +2 and the ring
    // at -1, 3 of the planted redness is left.
    const double left = discAfter - ringAfter;
    std::printf("blotch Δa* %.2f planted, %.2f after (skin round it %.2f), %.0f%% left\n", discBefore, discAfter,
                ringAfter, 100 * left / discBefore);
    // The planted 8 a* must still be at least 6 at the working size, or the shares below would be
    // taken of too weak a blotch.
    EXPECT_GT(discBefore, 6.0);
    EXPECT_LE(left, 0.5 * discBefore);
    // The lower bound catches overcorrection: for 8 planted, anything down to -2.4 is accepted.
    EXPECT_GT(left, -0.3 * discBefore) << "not turned green";

    // Eight radii wide around the blotch, in whole pixels because picture() turns the sides into
    // integers.
    const Rect crop(std::floor(wcx - 4 * wr), std::floor(wcy - 4 * wr), std::round(8 * wr), std::round(8 * wr));
    saveBeforeAfter(*p.engine, a1.lab, after, crop, 3, "blotch");
}

TEST(ToneStageFixture, WarmthWarmsTheSkinAndLeavesTheRestAlone) {
    Portrait& p = portrait();
    const auto& a = p.analysis;
    CorrectionBuilder builder(p.engine, a);
    // Diagnostics must be on before the build for the stage to print its lines, and the capture
    // has to end before the test prints its own figures.
    const testing_support::ScopedDiagnostics diagnostics(true);
    ::testing::internal::CaptureStdout();
    const WorkCorrections out = builder.build(toneOnly(0, 0, 1, 0), false);
    const std::string lines = ::testing::internal::GetCapturedStdout();

    // One face: one reference line, then the field's timing line.
    const std::regex reference(
        "  tone reference at [0-9]+,[0-9]+ hue=\\(-?[0-9]\\.[0-9]{4} -?[0-9]\\.[0-9]{4}\\) "
        "red=-?[0-9]\\.[0-9]{4} shading=-?[0-9]\\.[0-9]{4}\n");
    const std::regex timing("  tone field [0-9]+\\.[0-9] ms\n");
    std::smatch r, t;
    ASSERT_TRUE(std::regex_search(lines, r, reference)) << lines;
    ASSERT_TRUE(std::regex_search(lines, t, timing)) << lines;
    EXPECT_LT(r.position(), t.position());
    // Counts the matches by walking from the first to the end iterator, so a second reference line
    // for the same face would fail.
    EXPECT_EQ(std::distance(std::sregex_iterator(lines.begin(), lines.end(), reference), std::sregex_iterator()), 1);

    const Rect W = p.work();
    const auto d = readWork(*p.engine, out.skinTone, W);
    const int w = int(W.width), h = int(W.height);
    const auto cheeks = polygons("cheeks"), forehead = polygons("forehead"), wall = polygons("wall"),
               skin = polygons("skin"), hair = polygons("hair");
    double skinB = 0, wallE = 0, outsideE = 0, hairE = 0;
    int nSkin = 0, nWall = 0, nOutside = 0, nHair = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Here y is the row as read, already counted from the top like the polygons, so no
            // flip is needed.
            const double fx = (x + 0.5) / a.workScale, fy = (y + 0.5) / a.workScale;  // full, y down
            const float* q = &d[(std::size_t(y) * w + std::size_t(x)) * 4];
            // The size of the delta as a colour difference: a delta of 0.01 in L alone gives 1.
            const double dE = std::sqrt(std::pow(100 * q[0], 2) + std::pow(255 * q[1], 2) + std::pow(255 * q[2], 2));
            // The b* change is summed with its sign, so a shift towards blue lowers the mean
            // instead of passing as warmth. The other regions sum the size of the change, where
            // opposite shifts cannot cancel.
            if (insideAny(cheeks, fx, fy) || insideAny(forehead, fx, fy)) skinB += 255 * q[2], ++nSkin;
            if (insideAny(wall, fx, fy)) wallE += dE, ++nWall;
            if (insideAny(hair, fx, fy)) hairE += dE, ++nHair;
            if (!insideAny(skin, fx, fy)) outsideE += dE, ++nOutside;
        }
    }
    ASSERT_GT(nSkin, 1000);
    ASSERT_GT(nWall, 1000);
    // No minimum is asserted for the hair, so its divisor is kept at 1 or more; its mean is
    // printed but not checked.
    skinB /= nSkin, wallE /= nWall, outsideE /= nOutside, hairE /= std::max(nHair, 1);
    std::printf("warmth +1: skin b* +%.2f; ΔE wall %.3f, hair %.3f, outside the skin %.3f\n", skinB, wallE, hairE,
                outsideE);
    EXPECT_GE(skinB, 2.0);
    EXPECT_LT(wallE, 0.5);
    EXPECT_LT(outsideE, 0.5);

    saveBeforeAfter(*p.engine, a.lab, applied(*p.engine, a.lab, out.skinTone, W), W, 1, "warmth");
}

TEST(ToneStageFixture, AllFourSlidersAtZeroGiveAZeroDelta) {
    Portrait& p = portrait();
    CorrectionBuilder builder(p.engine, p.analysis);
    const WorkCorrections out = builder.build(toneOnly(0, 0, 0, 0), false);
    const auto d = readWork(*p.engine, out.skinTone, p.work());
    // Exact zeros are asked for in all four channels, alpha included; a small remainder would
    // fail.
    EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](float v) { return v == 0.0f; }));
    // The size is asserted first because the next line indexes the stages; the tone stage is the
    // third entry.
    ASSERT_EQ(builder.stages().size(), 5u);
    EXPECT_TRUE(builder.stages()[2].delta) << "the stage ran and gave its zero delta";
}

// On the astronaut, the orange suit beside the skin once went olive-brown with its blue crushed
// to 0: a skin weight slightly below 0 there turned the weighted means into extrapolations. The
// stage's result stays in the colours it was given (a photograph inside the sRGB gamut stays
// inside it), nothing the skin weight leaves out changes by more than 1 ΔE, and the tone
// reference is the colour of the face's skin, not of the suit.
TEST(ToneStageFixture, StaysWithinTheColoursItWasGivenAndLeavesWhatIsNotSkin) {
    const auto engine = engine::test::makeFixtureEngine();
    const engine::LoadedImage loaded = engine::LoadedImage::load(kPortraits / "astronaut.png");
    const analysis::PhotoAnalysis a = analysis::PhotoAnalysis::init(loaded, *engine, 1);
    ASSERT_FALSE(a.faces.empty());
    const Rect W(0, 0, a.workSize.width, a.workSize.height);
    const int w = int(W.width), h = int(W.height);
    const engine::ImageOps ops(*engine);
    // The input is read both as Lab, for the cheeks' median, and as RGB, which tells which pixels
    // lay inside the gamut to begin with.
    const auto lab = readWork(*engine, a.lab, W), rgb = readWork(*engine, ops.fromLab(a.lab), W);
    const auto maps = readWork(*engine, a.maps, W);
    const auto cheeks = polygons("cheeks");
    const double scale = double(w) / 512;  // working pixels per pixel of the drawn regions

    struct Sliders {
        double evenness, redness;
    };
    // Two partial settings and the full one. Each round gets a new builder, because a builder that
    // kept its field would not print the reference line parsed below.
    for (const Sliders sliders : {Sliders{0.6, 0.4}, Sliders{0.75, 0.5}, Sliders{1, 1}}) {
        CorrectionBuilder builder(engine, a);
        const testing_support::ScopedDiagnostics diagnostics(true);
        ::testing::internal::CaptureStdout();
        const WorkCorrections out = builder.build(toneOnly(sliders.evenness, sliders.redness, 0, 0), false);
        const std::string lines = ::testing::internal::GetCapturedStdout();
        const Image after = applied(*engine, a.lab, out.skinTone, W);
        const auto d = readWork(*engine, out.skinTone, W), moved = readWork(*engine, ops.fromLab(after), W);

        int outOfGamut = 0, changedOutside = 0;
        double worstOutside = 0;
        std::vector<float> cheekA, cheekB;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::size_t i = (std::size_t(y) * w + std::size_t(x)) * 4;  // rows from the top
                bool inside = true, stays = true;
                for (int c = 0; c < 3; ++c) {
                    // Only colours clear of the gamut's edge are judged, and the result gets a
                    // tolerance of 0.004. An input channel of 0.5 that ends at -0.01 counts as a
                    // failure, while a pixel that started at 0.005 is not judged.
                    inside = inside && rgb[i + c] >= 0.01f && rgb[i + c] <= 0.99f;
                    stays = stays && moved[i + c] >= -0.004f && moved[i + c] <= 1.004f;
                }
                if (inside && !stays) ++outOfGamut;
                const double dE =
                    std::sqrt(std::pow(100 * d[i], 2) + std::pow(255 * d[i + 1], 2) + std::pow(255 * d[i + 2], 2));
                // The first channel of the maps is the skin weight; at 0.05 or less the pixel
                // counts as left out.
                if (maps[i] <= 0.05f) {
                    worstOutside = std::max(worstOutside, dE);
                    if (dE > 1) ++changedOutside;
                }
                // Dividing by scale gives drawn-region coordinates; the factor kRegionScale is
                // there because insideAny() divides by it again. With a scale of 2, column 100
                // becomes 50.25, is passed as 201 and is looked up at 50.25.
                if (insideAny(cheeks, (x + 0.5) / scale * kRegionScale, (y + 0.5) / scale * kRegionScale))
                    cheekA.push_back(lab[i + 1]), cheekB.push_back(lab[i + 2]);
            }
        }
        EXPECT_EQ(outOfGamut, 0) << "evenness " << sliders.evenness << ", redness " << sliders.redness;
        EXPECT_EQ(changedOutside, 0) << "largest change outside the skin weight " << worstOutside << " ΔE";

        // The reference hue against the cheeks' median colour (a*, b*).
        std::smatch hue;
        ASSERT_TRUE(std::regex_search(lines, hue,
                                      std::regex("tone reference at [0-9]+,[0-9]+ hue=\\((-?[0-9.]+) (-?[0-9.]+)\\)")))
            << lines;
        // Enough samples for a steady median, and never an empty vector for the selection below.
        ASSERT_GT(cheekA.size(), 500u);
        // Only the middle element is needed, so a partial ordering does. The medians of a* and b*
        // are taken separately.
        std::nth_element(cheekA.begin(), cheekA.begin() + cheekA.size() / 2, cheekA.end());
        std::nth_element(cheekB.begin(), cheekB.begin() + cheekB.size() / 2, cheekB.end());
        const double hueA = 255 * std::stod(hue[1]), hueB = 255 * std::stod(hue[2]);
        // The distance in the a*, b* plane; lightness plays no part in the reference hue.
        EXPECT_LT(std::hypot(hueA - 255 * cheekA[cheekA.size() / 2], hueB - 255 * cheekB[cheekB.size() / 2]), 6.0)
            << "reference a* " << hueA << " b* " << hueB;
    }
}

}  // namespace
}  // namespace zr::corrections
