/*
 * Gives compose tests analysed portraits, neutral corrections, and conversions between images and
 * flat float arrays. A portrait is loaded, rendered and analysed on first request, then kept for
 * the life of the process; the grey variant is derived from the colour one. Both caches share one
 * lock, and rendering goes through one shared engine. Pixel arrays hold four floats per pixel, row
 * after row.
 */
#include "ComposeFixture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <random>

#include "VisionTestImages.h"
#include "corrections/EyeRegions.h"
#include "engine/ImageOps.h"
#include "support/FixtureEngine.h"
#include "support/MarkPlanting.h"

namespace zr::compose::test {
namespace {

using imaging::Image;
using imaging::Rect;

const std::filesystem::path kPortraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";

// Rendering and analysis both read `loaded`, so it is moved into the result last.
Portrait analysed(engine::LoadedImage loaded) {
    Portrait p;
    p.width = int(loaded.pixelSize.width);
    p.height = int(loaded.pixelSize.height);
    p.pixels = render(loaded.image, p.width, p.height);
    p.analysis = analysis::PhotoAnalysis::init(loaded, fixtureEngine(), 1);
    p.loaded = std::move(loaded);
    return p;
}

// Guards both portrait caches. It is not recursive, so a function holding it must not call
// portrait().
std::mutex gLock;
// The grain of a monochrome film scan: its RMS in L*.
constexpr double kFilmGrainL = 2.5;

}  // namespace

const engine::DavurodEngine& fixtureEngine() {
    static const std::shared_ptr<engine::DavurodEngine> engine = engine::test::makeFixtureEngine();
    return *engine;
}

// The returned reference stays valid while other portraits are added, since std::map does not move
// its elements on insertion. Analysis runs under the lock, so a second caller waits and then finds
// the finished entry.
const Portrait& portrait(const std::string& name) {
    static std::map<std::string, Portrait> analysedPortraits;
    std::lock_guard guard(gLock);
    auto it = analysedPortraits.find(name);
    if (it == analysedPortraits.end())
        it = analysedPortraits.emplace(name, analysed(engine::LoadedImage::load(kPortraits / name))).first;
    return it->second;
}

const Portrait& greyPortrait(const std::string& name) {
    // Fetched before the guard below, because portrait() takes the same lock.
    const Portrait& colour = portrait(name);
    static std::map<std::string, Portrait> analysedPortraits;
    std::lock_guard guard(gLock);
    auto it = analysedPortraits.find(name);
    if (it == analysedPortraits.end()) {
        std::vector<float> grey = colour.pixels;
        // A fixed seed and a new generator per portrait make the grain repeatable, whichever
        // portrait is asked for first.
        std::mt19937 random(20261212);
        std::normal_distribution<double> grain(0, kFilmGrainL);
        for (std::size_t i = 0; i < grey.size(); i += 4) {
            auto lab = labOf(&grey[i]);
            lab[0] += grain(random);
            // Zero a and b remove the colour, and the noise goes to lightness alone, so the grain
            // is neutral too.
            lab[1] = lab[2] = 0;
            rgbOf(lab, &grey[i]);
        }
        engine::LoadedImage loaded = colour.loaded;
        loaded.image = imageOf(grey, colour.width, colour.height);
        it = analysedPortraits.emplace(name, analysed(std::move(loaded))).first;
    }
    return it->second;
}

// Corrections that carry no change of their own: the layers are transparent, while the skin mask
// is the real one from channel 0 of the analysis maps.
corrections::WorkCorrections clearCorrections(const analysis::PhotoAnalysis& a) {
    const engine::ImageOps ops(fixtureEngine());
    const Rect work(0, 0, a.workSize.width, a.workSize.height);
    const Image clear = engine::ImageOps::transparentImage(work);
    corrections::WorkCorrections c;
    c.heal = c.healMap = c.matte = c.dodgeBurn = c.skinTone = c.volume = c.fabric = c.shine = c.backdrop = clear;
    c.regions = clear;
    c.skin = ops.channel(a.maps, 0);
    c.maxDonor = 0;
    c.backdropTau = 0.01f;
    return c;
}

Image regionsOf(const analysis::PhotoAnalysis& a, const Image& backdropMask) {
    const engine::ImageOps ops(fixtureEngine());
    const Rect work(0, 0, a.workSize.width, a.workSize.height);
    // An empty mask stands for no backdrop and is replaced by a transparent image of the working
    // size.
    const Image mask = backdropMask.isEmpty() ? engine::ImageOps::transparentImage(work) : backdropMask;
    return corrections::packedRegions(ops, a, mask);
}

std::vector<float> render(const Image& image, int width, int height) {
    std::vector<float> rgba(std::size_t(width) * height * 4);
    // A row takes 16 bytes per pixel: four channels of four bytes.
    fixtureEngine().exportOnlyContext()->render(image, Rect(0, 0, width, height), imaging::PixelFormat::RGBAf,
                                                std::size_t(width) * 16, rgba.data());
    return rgba;
}

Image imageOf(const std::vector<float>& rgba, int width, int height) { return Image::fromRGBAf(rgba, width, height); }

std::array<double, 3> labOf(const float* rgb) { return testing_support::labOfLinear(rgb); }

void rgbOf(const std::array<double, 3>& lab, float* rgb) { testing_support::linearOfLab(lab, rgb); }

std::vector<float> workPixels(const Image& image, const analysis::PhotoAnalysis& a) {
    return render(image, int(a.workSize.width), int(a.workSize.height));
}

// Expects one value per working pixel, and spreads it over the three colours with full alpha.
Image workImage(const std::vector<float>& values, const analysis::PhotoAnalysis& a) {
    std::vector<float> rgba(values.size() * 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = values[i];
        rgba[4 * i + 3] = 1;
    }
    return Image::fromRGBAf(std::move(rgba), int(a.workSize.width), int(a.workSize.height));
}

// Straight-line distance in Lab: differences of 3, 4 and 0 give 5.
double deltaE(const float* first, const float* second) {
    const auto a = labOf(first), b = labOf(second);
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

void saveBeforeAfter(const std::vector<float>& before, const std::vector<float>& after, int width, int x, int y, int w,
                     int h, int zoom, const std::string& name) {
    const std::filesystem::path folder = vision::test::overlayFolder() / "compose";
    std::filesystem::create_directories(folder);
    // Two enlarged crops with a white gap one zoomed pixel wide. With w 10 and zoom 4 the picture
    // is 84 wide and the right crop starts at column 44. The crop must lie inside the source, as
    // its coordinates are not clamped.
    vision::test::Picture picture{2 * w * zoom + zoom, h * zoom, {}};
    picture.rgb.assign(std::size_t(picture.width) * picture.height * 3, 255);
    auto encode = [](float v) {
        double e = std::clamp(double(v), 0.0, 1.0);
        // The sRGB curve for linear input: 0.5 becomes about 0.735, stored as 188. The clamp
        // before it keeps the result within a byte.
        e = e <= 0.0031308 ? 12.92 * e : 1.055 * std::pow(e, 1 / 2.4) - 0.055;
        return std::uint8_t(std::lround(e * 255));
    };
    for (int side = 0; side < 2; ++side) {
        const std::vector<float>& pixels = side == 0 ? before : after;
        for (int row = 0; row < h * zoom; ++row)
            for (int col = 0; col < w * zoom; ++col) {
                // Integer division repeats each source pixel zoom times both ways, without
                // smoothing.
                const float* p = &pixels[(std::size_t(y + row / zoom) * width + std::size_t(x + col / zoom)) * 4];
                std::uint8_t* q = picture.at(side * (w * zoom + zoom) + col, row);
                for (int c = 0; c < 3; ++c) q[c] = encode(p[c]);
            }
    }
    vision::test::savePng(picture, folder / (name + ".png"));
}

float workValue(const std::vector<float>& work, const analysis::PhotoAnalysis& a, int channel, int x, int y) {
    const int ww = int(a.workSize.width), wh = int(a.workSize.height);
    const double fullH = a.fullSize.height;
    const int wx = std::clamp(int((x + 0.5) * a.workScale), 0, ww - 1);
    // Counts the row from the bottom, scales it, and the index below turns it back to a row from
    // the top. With full height 1001, scale 0.5 and 500 working rows, y = 0 gives 500.25, cut to
    // 500, clamped to 499, hence row 0.
    const int wyUp = std::clamp(int((fullH - y - 0.5) * a.workScale), 0, wh - 1);
    return work[(std::size_t(wh - 1 - wyUp) * ww + std::size_t(wx)) * 4 + std::size_t(channel)];
}

}  // namespace zr::compose::test
