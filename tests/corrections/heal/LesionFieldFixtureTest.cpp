// The lesion field on a real portrait: a patch of small papules planted on a cheek is marked,
// planted moles and freckles are not, and the clean skin of cheeks and forehead stays quiet.
// The heal weight is the analysis's skin channel and the low-pass its Lab blurred by the texture
// sigma, as the heal stage will hand them over; the guard mask of the faces is left clear.
// The field maps are written under the build folder (overlays/corrections) to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "VisionTestImages.h"
#include "analysis/PhotoAnalysis.h"
#include "corrections/heal/LesionFieldBuilder.h"
#include "engine/ImageOps.h"
#include "engine/loading/LoadedImage.h"
#include "platform/imaging/Filters.h"
#include "support/FixtureEngine.h"
#include "support/MarkPlanting.h"
#include "support/SkinRegions.h"

namespace zr::corrections {
namespace {

using imaging::Image;
using imaging::Rect;
using testing_support::MarkKind;

const std::filesystem::path kPortraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";
// The regions were drawn on the 512-pixel astronaut; the fixture is the same picture at 4×.
constexpr double kRegionScale = 4;
constexpr double kMarked = 0.5;

using Polygon = std::vector<double>;  // x0, y0, x1, y1, … on the 512-pixel picture, y down

std::vector<Polygon> polygons(const std::string& key) {
    return testing_support::skinRegion(kPortraits, "astronaut.png", key);
}

// Whether the full-size point (x, y down) lies in the polygon.
bool inside(const Polygon& p, double x, double y) {
    return testing_support::insideRegion(p, x / kRegionScale, y / kRegionScale);
}

struct Field {
    const engine::DavurodEngine* engine = nullptr;
    analysis::PhotoAnalysis analysis;
    std::vector<float> probability;  // RGBA, rows from the top
    int width = 0, height = 0;
    mutable int peakX = 0, peakY = 0;  // working pixel of the last at()'s value, rows from the top
    double at(double fullX, double fullY, double fullRadius) const {
        // The largest lesion value within the radius (at least the nearest pixel), y up.
        const double s = analysis.workScale;
        const double cx = fullX * s, cy = fullY * s, r = std::max(1.0, fullRadius * s);
        double best = 0;
        for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
            for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height && std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r) {
                    const double v = probability[(std::size_t(height - 1 - y) * width + std::size_t(x)) * 4];
                    if (v > best) best = v, peakX = x, peakY = height - 1 - y;
                }
        return best;
    }
};

Field fieldOf(const engine::DavurodEngine& engine, const engine::LoadedImage& loaded) {
    Field f;
    f.engine = &engine;
    f.analysis = analysis::PhotoAnalysis::init(loaded, engine, 1);
    const auto& a = f.analysis;
    f.width = int(a.workSize.width);
    f.height = int(a.workSize.height);
    const Rect W(0, 0, f.width, f.height);
    const Image lowpass = imaging::gaussianBlur(a.lab.clampedToExtent(), a.textureSigma).cropped(W);
    LesionFieldBuilder builder(engine, a, {});
    const LesionField field = builder.lesionField(settings::HealSettings{}, a.maps, lowpass);
    f.probability = engine.readFloatRegions({{field.probability, W}}).at(0);
    return f;
}

// The lesion channel as grey, and over the photograph in red, for a person to look at.
void savePictures(const Field& f, const std::vector<float>& photo, int fullW, int fullH, const std::string& name) {
    const std::filesystem::path folder = vision::test::overlayFolder() / "corrections";
    std::filesystem::create_directories(folder);
    vision::test::Picture grey{f.width, f.height, {}}, over{f.width, f.height, {}};
    const double toFull = 1 / f.analysis.workScale;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            const float* p = &f.probability[(std::size_t(y) * f.width + std::size_t(x)) * 4];
            const auto v = std::uint8_t(std::lround(std::clamp(p[0], 0.0f, 1.0f) * 255));
            grey.rgb.insert(grey.rgb.end(), {v, std::uint8_t(std::lround(std::clamp(p[2], 0.0f, 1.0f) * 255)),
                                             std::uint8_t(std::lround(std::clamp(p[3], 0.0f, 1.0f) * 255))});
            const int fx = std::min(fullW - 1, int((x + 0.5) * toFull)),
                      fy = std::min(fullH - 1, int((y + 0.5) * toFull));
            const float* q = &photo[(std::size_t(fy) * fullW + std::size_t(fx)) * 4];
            for (int c = 0; c < 3; ++c) {
                double e = std::clamp(double(q[c]), 0.0, 1.0);
                e = e <= 0.0031308 ? 12.92 * e : 1.055 * std::pow(e, 1 / 2.4) - 0.055;
                if (p[0] >= kMarked) e = c == 0 ? 1 : 0.2 * e;
                over.rgb.push_back(std::uint8_t(std::lround(e * 255)));
            }
        }
    }
    vision::test::savePng(grey, folder / ("field_" + name + ".png"));
    const auto skin = f.engine->readFloatRegions({{f.analysis.maps, Rect(0, 0, f.width, f.height)}}).at(0);
    vision::test::Picture skinPicture{f.width, f.height, {}};
    for (std::size_t i = 0; i < skin.size(); i += 4) {
        const auto v = std::uint8_t(std::lround(std::clamp(skin[i], 0.0f, 1.0f) * 255));
        skinPicture.rgb.insert(skinPicture.rgb.end(), {v, v, v});
    }
    vision::test::savePng(skinPicture, folder / ("skin_" + name + ".png"));
    vision::test::savePng(over, folder / ("field_" + name + "_over.png"));
}

// 4-connected regions of at least 3 pixels where the lesion value is at least one half, with a
// pixel on a cheek or the forehead.
int markedRegionsOnCheeksAndForehead(const Field& f) {
    std::vector<Polygon> open = polygons("cheeks");
    for (const auto& p : polygons("forehead")) open.push_back(p);
    const int W = f.width, H = f.height;
    const double toFull = 1 / f.analysis.workScale;
    std::vector<int> label(std::size_t(W) * H, 0);
    int regions = 0;
    for (int start = 0; start < W * H; ++start) {
        if (label[std::size_t(start)] || f.probability[std::size_t(start) * 4] < kMarked) continue;
        std::vector<int> stack{start}, members;
        label[std::size_t(start)] = 1;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            members.push_back(i);
            const int x = i % W, y = i / W;
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
                const int j = ny * W + nx;
                if (!label[std::size_t(j)] && f.probability[std::size_t(j) * 4] >= kMarked) {
                    label[std::size_t(j)] = 1;
                    stack.push_back(j);
                }
            }
        }
        if (members.size() < 3) continue;
        const bool onOpenSkin = std::any_of(members.begin(), members.end(), [&](int i) {
            const double fx = (i % W + 0.5) * toFull, fy = (i / W + 0.5) * toFull;  // y down
            return std::any_of(open.begin(), open.end(), [&](const Polygon& p) { return inside(p, fx, fy); });
        });
        if (onOpenSkin)
            std::printf("marked region of %zu pixels at %d, %d\n", members.size(), members[0] % W, members[0] / W);
        regions += onOpenSkin;
    }
    return regions;
}

TEST(LesionFieldFixture, PapulesOnACheekAreMarkedMolesAndFrecklesAreNot) {
    auto engine = engine::test::makeFixtureEngine();
    const engine::LoadedImage loaded = engine::LoadedImage::load(kPortraits / "astronaut_2048.jpg");
    const int W = int(loaded.pixelSize.width), H = int(loaded.pixelSize.height);
    const std::vector<float> pixels = testing_support::readPixels(*engine, loaded.image, W, H);

    // The clean picture: at most one marked region on cheeks and forehead.
    const Field clean = fieldOf(*engine, loaded);
    const auto& a = clean.analysis;
    ASSERT_FALSE(a.faces.empty());
    savePictures(clean, pixels, W, H, "astronaut_clean");
    const int quietRegions = markedRegionsOnCheeksAndForehead(clean);
    std::printf("marked regions on clean cheeks and forehead: %d\n", quietRegions);
    EXPECT_LE(quietRegions, 1);

    // Moles and freckle clusters at seeded places of open skin, then 15 papules in a patch in the
    // middle of the first cheek drawn by hand.
    const auto scene =
        testing_support::plantPapuleScene(*engine, a, pixels, W, H, polygons("cheeks").at(0), kRegionScale);
    const auto& photo = scene.photo;
    const auto& papules = scene.papules;
    const double cx = scene.x, cy = scene.y, face = a.faceScale / a.workScale;
    ASSERT_GE(photo.marks.size(), 4u);
    ASSERT_GE(papules.size(), 10u);
    const Rect work(0, 0, a.workSize.width, a.workSize.height);
    const auto skin = engine->readFloatRegions({{a.maps, work}}).at(0);

    engine::LoadedImage planted = loaded;
    planted.image = photo.plantedImage();
    const Field field = fieldOf(*engine, planted);
    savePictures(field, photo.planted, W, H, "astronaut_papules");

    {
        // The patch enlarged 4×: the photograph with the planted papules circled, and the lesion channel.
        const double s = a.workScale, half = 0.2 * face * s;
        const int x0 = int(cx * s - half), y0 = field.height - 1 - int(cy * s + half), side = int(2 * half), zoom = 4;
        vision::test::Picture crop{2 * side * zoom, side * zoom, {}};
        crop.rgb.resize(std::size_t(crop.width) * crop.height * 3);
        for (int y = 0; y < side * zoom; ++y) {
            for (int x = 0; x < side * zoom; ++x) {
                const int wx = x0 + x / zoom, wy = y0 + y / zoom;  // working, rows from the top
                const double fx = (wx + 0.5) / s, fyUp = (field.height - 1 - wy + 0.5) / s;
                const float* q = &photo.planted[(std::size_t(H - 1 - int(fyUp)) * W + std::size_t(fx)) * 4];
                std::uint8_t* left = crop.at(x, y);
                for (int c = 0; c < 3; ++c) {
                    double e = std::clamp(double(q[c]), 0.0, 1.0);
                    left[c] = std::uint8_t(
                        std::lround((e <= 0.0031308 ? 12.92 * e : 1.055 * std::pow(e, 1 / 2.4) - 0.055) * 255));
                }
                const float v = field.probability[(std::size_t(wy) * field.width + std::size_t(wx)) * 4];
                std::uint8_t* right = crop.at(x + side * zoom, y);
                right[0] = right[1] = right[2] = std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
            }
        }
        for (const auto& p : papules) {
            const double px = (p.x * s - x0) * zoom, py = (field.height - 1 - y0 - p.y * s + 1) * zoom;
            for (int k = 0; k < 24; ++k) {
                const double t = 2 * std::numbers::pi * k / 24, rr = 4 * zoom;
                const int qx = int(px + rr * std::cos(t)), qy = int(py + rr * std::sin(t));
                if (qx >= 0 && qy >= 0 && qx < side * zoom && qy < side * zoom) {
                    std::uint8_t* d = crop.at(qx + side * zoom, qy);
                    d[0] = 255, d[1] = 40, d[2] = 40;
                }
            }
        }
        vision::test::savePng(crop, vision::test::overlayFolder() / "corrections" / "field_papule_patch.png");
    }
    int marked = 0;
    for (const auto& p : papules) {
        const double v = field.at(p.x, p.y, p.radius);
        marked += v >= kMarked;
        const int wx = int(p.x * a.workScale), wy = field.height - 1 - int(p.y * a.workScale);
        std::printf("papule at %.0f, %.0f r=%.1f: %.2f skin %.2f\n", p.x, p.y, p.radius, v,
                    skin[(std::size_t(wy) * field.width + std::size_t(wx)) * 4]);
    }
    EXPECT_GE(marked, int(std::ceil(0.8 * double(papules.size())))) << marked << " of " << papules.size();
    for (const auto& m : photo.marks) {
        EXPECT_LT(field.at(m.x, m.y, m.radius), kMarked)
            << testing_support::markKindName(m.kind) << " at " << m.x << ", " << m.y << " peak " << field.peakX << ", "
            << field.peakY;
    }
}

}  // namespace
}  // namespace zr::corrections
