/*
 * Paints synthetic skin marks into a copy of a clean photograph and measures how much of them is
 * left in a processed output. plantMarks picks places from the analysis maps, paints them and
 * records centre and radius; the measuring functions then compare output, clean and planted pixels
 * in Lab. Most of them first subtract the mean change in a ring of two to three radii round the
 * mark, so that a change of the whole picture doesn't count as healing or damage. Buffers are
 * linear RGBA floats with the top row first, while coordinates run y up, hence the H - 1 - y in
 * the indices. Output, clean and planted must have the same size.
 */
#include "support/MarkPlanting.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <numbers>
#include <random>

#include "engine/DavurodEngine.h"

namespace zr::testing_support {
namespace {

using imaging::Image;
using imaging::Rect;

// Rises from 0 at e0 to 1 at e1 with a flat slope at both ends; the profiles use one minus it to
// fade out. Halfway, as in smoothstep(0.6, 1.1, 0.85), t is 0.5 and the result 0.5. The two edges
// must differ, or the division fails.
double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// CIELab (D65) of linear sRGB, full scale (L* 0 … 100).
std::array<double, 3> lab(const float* rgb) {
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    // Dividing X and Z by the white point makes (1, 1, 1) come out as L* 100 with a* and b*
    // practically 0.
    const double X = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double Y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double Z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    // Below 216/24389 a straight line replaces the cube root, whose slope would grow without bound
    // near black. Both give 6/29 at the joint, so there is no step, and slightly negative input
    // still yields a finite value.
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    const double fx = f(X), fy = f(Y), fz = f(Z);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// How a mark changes the skin at its centre, and the weight profile over the distance d / r.
// Pimples, flat red marks, pigment spots and freckles are changes in Lab (L*, a*, b*) as the
// marks are described; moles and papules are per-channel factors of linear RGB (a mole's dark
// disc, the papule's shading from above).
struct Look {
    MarkKind kind;
    // All zeros marks a look that works through the factors instead; paint uses one or the other,
    // never both.
    std::array<double, 3> labChange{0, 0, 0};
    // What is left of each channel at full weight: 0.40 keeps 40 % of the red, 1 leaves a channel
    // alone.
    std::array<double, 3> factors{1, 1, 1};
    double weight(double d) const;
};

// Takes the distance in radii and gives 1 at the centre, falling to 0 outside. paint visits pixels
// out to 1.7 radii only, so a profile that reaches further would be cut off in a square.
double Look::weight(double d) const {
    switch (kind) {
        case MarkKind::pimple:
        case MarkKind::strongPimple:
            // At the cut-off the Gaussian is down to exp(-5.12), about 0.006, so no edge shows.
            return d < 1.6 ? std::exp(-2 * d * d) : 0;  // Gaussian, σ = r / 2
        case MarkKind::flatRed:
            return 1 - smoothstep(0.7, 1.1, d);
        case MarkKind::pigmentSpot:
        case MarkKind::faintPigment:
        case MarkKind::flatNevus:
            return 1 - smoothstep(0.6, 1.1, d);
        case MarkKind::thinLine:  // d: across the line, in half-widths
            // paintLine passes the distance in pixels, so a half-width is one pixel, and the
            // weight is down to a half there.
            return 1 - smoothstep(0.7, 1.3, d);
        case MarkKind::mole:
            return 1 - smoothstep(0.85, 1.05, d);
        case MarkKind::freckleCluster:
            return 1 - smoothstep(0.6, 1.1, d);  // of each dot
        case MarkKind::papule:
            // The height of a half sphere: 0.8 at d = 0.6, with a steep fall at the rim.
            return d < 1 ? std::sqrt(1 - d * d) : 0;
        case MarkKind::skinPapule:
        case MarkKind::whitehead:
            return 1 - smoothstep(0.3, 1.15, d);  // a dome, its edge soft
        case MarkKind::duskyMark:
            return 1 - smoothstep(0.6, 1.1, d);
        case MarkKind::darkMole:
            return 1 - smoothstep(0.85, 1.05, d);
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new kind is left out.
    return 0;
}

// The change at the centre at full weight. A new kind needs either a Lab change or factors here, a
// profile in Look::weight, and an entry in madeRelative if its factors are to follow the request's
// strength.
Look lookOf(MarkKind kind) {
    switch (kind) {
        case MarkKind::pimple:
            return {kind, {-6, 12, 0}};
        case MarkKind::flatRed:
            return {kind, {-2, 10, 0}};
        case MarkKind::pigmentSpot:
            return {kind, {-10, 0, 6}};
        case MarkKind::freckleCluster:
            return {kind, {-5, 0, 3}};
        case MarkKind::mole:
            // Blue loses more than green and green more than red, which turns the darkened skin
            // brown.
            return {kind, {0, 0, 0}, {0.40, 0.31, 0.26}};
        case MarkKind::papule:
            return {kind, {0, 0, 0}, {1.0, 0.95, 0.95}};
        case MarkKind::strongPimple:
            return {kind, {-16, 28, 6}};
        case MarkKind::faintPigment:
            return {kind, {-4, 0, 5}};
        case MarkKind::flatNevus:
            return {kind, {-10, 0, 6}};
        case MarkKind::thinLine:
            return {kind, {-14, 1, 2}};
        // Linear factors scale with the skin: at the top about a fifth darker in L* (10 L* on
        // skin of L* 50), the red kept longest (redder-brown); the dusky mark loses red first
        // (less red).
        case MarkKind::skinPapule:
            return {kind, {0, 0, 0}, {0.66, 0.46, 0.43}};
        case MarkKind::whitehead:
            return {kind, {0, 0, 0}, {0.74, 0.56, 0.53}};
        case MarkKind::duskyMark:
            return {kind, {0, 0, 0}, {0.58, 0.63, 0.65}};
        case MarkKind::darkMole:
            return {kind, {0, 0, 0}, {0.10, 0.085, 0.08}};
    }
    return {kind};
}

// The factor of channel c at (dx, dy) (radii, y up) of a mark made relative to its skin, at the
// profile's weight w and the request's strength.
double relativeFactor(const Look& look, int c, double w, double dx, double dy, double strength) {
    // Strength scales the distance from 1, not the factor itself: a factor of 0.66 at full weight
    // and strength 0.5 gives 0.83, and strength 0 leaves the skin as it was.
    double f = 1 - strength * w * (1 - look.factors[std::size_t(c)]);
    if (look.kind == MarkKind::skinPapule || look.kind == MarkKind::whitehead) {
        // A faint highlight up and to the left of the top, where the dome meets the light.
        const double hx = dx + 0.3, hy = dy - 0.3;
        // At most 8 % brighter, centred 0.3 radii left of and above the middle, with a spread of
        // 0.15 radii.
        f *= 1 + 0.08 * strength * std::exp(-(hx * hx + hy * hy) / (2 * 0.15 * 0.15));
    }
    if (look.kind == MarkKind::whitehead) {
        // The pale centre, a third of the radius across.
        const double pale = 1 - smoothstep(0.12, 0.32, std::hypot(dx, dy));
        // Blends from the dome's factor to one above 1. At the centre, at strength 1, red and
        // green are multiplied by 1.9 and blue by 1.7, brighter than the skin and slightly yellow.
        // Beyond 0.32 radii only the dome is left.
        f = f * (1 - pale) + pale * (1 + strength * (c == 2 ? 0.7 : 0.9));
    }
    return f;
}

// For these kinds paint takes the factor from relativeFactor, which knows the strength and the
// highlights, in place of the plain one.
bool madeRelative(MarkKind kind) {
    return kind == MarkKind::skinPapule || kind == MarkKind::whitehead || kind == MarkKind::duskyMark ||
           kind == MarkKind::darkMole;
}

bool changesLab(const Look& look) { return look.labChange != std::array<double, 3>{0, 0, 0}; }

// Moves one linear RGB pixel by (ΔL*, Δa*, Δb*).
void shiftLab(float* rgb, double dL, double da, double db) {
    // Goes to Lab and back without clamping, so a strong shift can leave the range 0 to 1. Alpha
    // isn't touched.
    auto c = lab(rgb);
    c[0] += dL, c[1] += da, c[2] += db;
    linearOfLab(c, rgb);
}

// Darkens or tints one disc of the buffer (rows from the top) around (cx, cy), y up.
void paint(std::vector<float>& rgba, int W, int H, double cx, double cy, double r, const Look& look,
           double strength = 1) {
    // The box of 1.7 radii holds the widest profile, which ends at 1.6, and the extra pixel makes
    // up for the truncation to int. The clamping crops a mark at the picture's edge.
    const int x0 = std::max(0, int(cx - 1.7 * r) - 1), x1 = std::min(W - 1, int(cx + 1.7 * r) + 1);
    const int y0 = std::max(0, int(cy - 1.7 * r) - 1), y1 = std::min(H - 1, int(cy + 1.7 * r) + 1);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // Distances are taken from pixel centres, hence the 0.5, and in units of r, which must
            // be greater than 0.
            const double dx = (x + 0.5 - cx) / r, dy = (y + 0.5 - cy) / r;
            const double w = look.weight(std::hypot(dx, dy));
            if (w <= 0) continue;
            // Row y = 0 is the bottom of the picture and so the last row of the buffer.
            float* p = &rgba[(std::size_t(H - 1 - y) * W + std::size_t(x)) * 4];
            if (changesLab(look)) {
                const double k = strength * w;
                shiftLab(p, k * look.labChange[0], k * look.labChange[1], k * look.labChange[2]);
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                double f = 1 - w * (1 - look.factors[std::size_t(c)]);
                // Above the centre dy is positive and brightens, below it darkens: at dy = 0.6
                // straight above, w is 0.8 and the factor about 1.07, at the same distance below
                // about 0.93.
                if (look.kind == MarkKind::papule) f *= 1 + 0.14 * w * dy;  // lit from above
                if (madeRelative(look.kind)) f = relativeFactor(look, c, w, dx, dy, strength);
                p[c] = float(p[c] * f);
            }
        }
    }
}

// A dark cord two pixels wide and 2 r long through (cx, cy) at `angle`, its ends faded.
void paintLine(std::vector<float>& rgba, int W, int H, double cx, double cy, double r, double angle, const Look& look) {
    const double ux = std::cos(angle), uy = std::sin(angle);
    const int x0 = std::max(0, int(cx - r) - 2), x1 = std::min(W - 1, int(cx + r) + 2);
    // The margin of two pixels covers the cord's soft sides, which reach 1.3 pixels from its axis.
    const int y0 = std::max(0, int(cy - r) - 2), y1 = std::min(H - 1, int(cy + r) + 2);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double px = x + 0.5 - cx, py = y + 0.5 - cy;
            // The offset from the centre is split into its parts along the cord and at right
            // angles to it.
            const double along = px * ux + py * uy, across = -px * uy + py * ux;
            // The first factor shapes the cross-section, the second fades the last 15 % of each
            // half towards the tip.
            const double w = look.weight(std::abs(across)) * (1 - smoothstep(0.85 * r, r, std::abs(along)));
            if (w <= 0) continue;
            shiftLab(&rgba[(std::size_t(H - 1 - y) * W + std::size_t(x)) * 4], w * look.labChange[0],
                     w * look.labChange[1], w * look.labChange[2]);
        }
}

// Adds Δa* to the ring from one to two radii round (cx, cy), soft at both edges, in Lab so that
// the lightness stays.
void paintHalo(std::vector<float>& rgba, int W, int H, double cx, double cy, double r, double da) {
    const int x0 = std::max(0, int(cx - 2.2 * r) - 1), x1 = std::min(W - 1, int(cx + 2.2 * r) + 1);
    const int y0 = std::max(0, int(cy - 2.2 * r) - 1), y1 = std::min(H - 1, int(cy + 2.2 * r) + 1);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
            // The product rises from 0.85 to 1.15 radii, stays at 1 up to 1.85 and is gone at
            // 2.15. measureMark reads the halo from that full stretch, so the two sets of limits
            // belong together.
            const double w = smoothstep(0.85, 1.15, d) * (1 - smoothstep(1.85, 2.15, d));
            if (w <= 0) continue;
            shiftLab(&rgba[(std::size_t(H - 1 - y) * W + std::size_t(x)) * 4], 0, da * w, 0);
        }
    }
}

}  // namespace

std::string markKindName(MarkKind kind) {
    switch (kind) {
        case MarkKind::pimple:
            return "pimple";
        case MarkKind::flatRed:
            return "flat red mark";
        case MarkKind::pigmentSpot:
            return "pigment spot";
        case MarkKind::mole:
            return "mole";
        case MarkKind::freckleCluster:
            return "freckle cluster";
        case MarkKind::papule:
            return "papule";
        case MarkKind::strongPimple:
            return "strong pimple";
        case MarkKind::faintPigment:
            return "faint pigment";
        case MarkKind::flatNevus:
            return "flat nevus";
        case MarkKind::thinLine:
            return "thin line";
        case MarkKind::skinPapule:
            return "papule on its skin";
        case MarkKind::whitehead:
            return "whitehead";
        case MarkKind::duskyMark:
            return "dusky mark";
        case MarkKind::darkMole:
            return "dark mole";
    }
    return "mark";
}

// The radius as a share of the face scale; plantMarks multiplies it by the request's size and
// converts it to full-size pixels. With a face scale of 500 working pixels and a work scale of
// 0.5, a pimple of size 1 gets 0.020 · 500 · 2 = 20 pixels.
double markRadiusFraction(MarkKind kind) {
    switch (kind) {
        case MarkKind::pimple:
            return 0.020;
        case MarkKind::flatRed:
            return 0.030;
        case MarkKind::pigmentSpot:
            return 0.018;
        case MarkKind::mole:
            return 0.014;
        // The disc over which the dots are scattered; each dot has its own, much smaller radius.
        case MarkKind::freckleCluster:
            return 0.040;
        case MarkKind::papule:
            return 0.015;
        case MarkKind::strongPimple:
            return 0.018;
        case MarkKind::faintPigment:
            return 0.020;
        case MarkKind::flatNevus:
            return 0.015;
        // Half the length of the line; its width is fixed in pixels.
        case MarkKind::thinLine:
            return 0.040;
        case MarkKind::skinPapule:
            return 0.018;
        case MarkKind::whitehead:
            return 0.016;
        case MarkKind::duskyMark:
            return 0.024;
        case MarkKind::darkMole:
            return 0.013;
    }
    return 0.02;
}

// Goes by the kind alone; size, strength and halo of a request play no part.
bool isBlemish(MarkKind kind) {
    switch (kind) {
        case MarkKind::pimple:
        case MarkKind::flatRed:
        case MarkKind::papule:
        case MarkKind::strongPimple:
        case MarkKind::faintPigment:
        case MarkKind::skinPapule:
        case MarkKind::whitehead:
        case MarkKind::duskyMark:
            return true;
        case MarkKind::darkMole:
        case MarkKind::pigmentSpot:  // as dark and brown as a flat nevus
        case MarkKind::mole:
        case MarkKind::freckleCluster:
        case MarkKind::flatNevus:
        case MarkKind::thinLine:
            return false;
    }
    return false;
}

std::array<double, 3> labOfLinear(const float* rgb) { return lab(rgb); }

void linearOfLab(const std::array<double, 3>& c, float* rgb) {
    const double fy = (c[0] + 16) / 116, fx = fy + c[1] / 500, fz = fy - c[2] / 200;
    // The inverse of f in lab: the cube above the joint, the straight line below it. The test is
    // on the cube because the threshold is given for the linear value. L* 50 gives fy = 66/116 and
    // Y of about 0.184.
    auto g = [](double t) { return t * t * t > 216.0 / 24389 ? t * t * t : (116 * t - 16) * 27 / 24389; };
    const double X = g(fx) * 0.95047, Y = g(fy), Z = g(fz) * 1.08883;
    // The inverse of the matrix in lab. Colours outside sRGB come out below 0 or above 1 and are
    // kept so.
    rgb[0] = float(3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z);
    rgb[1] = float(-0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z);
    rgb[2] = float(0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z);
}

Image PlantedPhoto::cleanImage() const { return Image::fromRGBAf(clean, width, height); }
Image PlantedPhoto::plantedImage() const { return Image::fromRGBAf(planted, width, height); }

// Reads one region that starts at the image's origin; the result has the layout the measuring
// functions expect of an output.
std::vector<float> readPixels(const engine::DavurodEngine& engine, const Image& image, int width, int height) {
    return engine.readFloatRegions({{image, Rect(0, 0, width, height)}}).at(0);
}

// Repeats its result for the same input and seed with the same standard library. Requests with
// fromTop go exactly where they say, without any check; the others are drawn at random from
// suitable skin and keep clear of the marks already there.
PlantedPhoto plantMarks(const engine::DavurodEngine& engine, const analysis::PhotoAnalysis& analysis,
                        std::vector<float> clean, int width, int height, const std::vector<MarkRequest>& requests,
                        std::uint32_t seed) {
    PlantedPhoto photo;
    photo.width = width;
    photo.height = height;
    photo.clean = std::move(clean);
    // Copied from photo.clean because the parameter has just been moved from. Painting touches
    // only this copy, so an unpainted pixel stays bit for bit equal to the clean one, which
    // ringShiftOver relies on.
    photo.planted = photo.clean;

    const int W = int(analysis.workSize.width), H = int(analysis.workSize.height);
    const Rect work(0, 0, W, H);
    // The results come back in the order of the regions asked for.
    const auto read = engine.readFloatRegions({{analysis.maps, work}, {analysis.zones, work}, {analysis.lab, work}});
    const auto& maps = read.at(0);
    const auto& zones = read.at(1);
    const auto& labs = read.at(2);
    // Working pixel (wx, wy), y up.
    auto at = [&](const std::vector<float>& v, int wx, int wy, int c) {
        // A point past the edge reads the nearest edge pixel.
        wx = std::clamp(wx, 0, W - 1);
        wy = std::clamp(wy, 0, H - 1);
        return v[(std::size_t(H - 1 - wy) * W + std::size_t(wx)) * 4 + std::size_t(c)];
    };
    // Open skin is the stricter test, for the centre of a mark. The second channel of the maps is
    // asked only when the analysis has faces; without them it would not be a condition that could
    // be met.
    auto open = [&](int wx, int wy) {
        return at(maps, wx, wy, 0) > 0.7f && at(zones, wx, wy, 0) < 0.02f && at(zones, wx, wy, 1) < 0.02f &&
               (!analysis.hasFaces() || at(maps, wx, wy, 1) > 0.5f);
    };
    // The ring that measures a mark needs skin, not open skin.
    auto onSkin = [&](int wx, int wy) { return at(maps, wx, wy, 0) > 0.5f && at(zones, wx, wy, 0) < 0.1f; };
    std::vector<std::pair<int, int>> candidates, shaded;
    // Half a standard deviation below the mean: with a mean of 60 and a sigma of 8, pixels under
    // L* 56 count as shaded.
    const float shade = analysis.skin.meanL - 0.5f * analysis.skin.sigmaL;
    for (int wy = 0; wy < H; ++wy)
        for (int wx = 0; wx < W; ++wx)
            if (open(wx, wy)) {
                candidates.emplace_back(wx, wy);
                if (at(labs, wx, wy, 0) < shade) shaded.emplace_back(wx, wy);
            }

    // One generator serves all requests in turn, so changing one request also moves the random
    // marks of those after it.
    std::mt19937 random(seed);
    // Working pixels to full-size pixels: a work scale of 0.25 gives 4.
    const double toFull = 1 / analysis.workScale;
    for (std::size_t index = 0; index < requests.size(); ++index) {
        const MarkRequest& request = requests[index];
        const double r = request.size * markRadiusFraction(request.kind) * analysis.faceScale * toFull;
        const Look look = lookOf(request.kind);
        // When the picture has no shaded skin, a request for shade falls back to all open skin.
        const auto& places = request.inShade && !shaded.empty() ? shaded : candidates;
        if (request.fromTop) {
            // Turns the distance from the top into y up: 100 from the top of a picture 1000 high
            // becomes 900.
            const double cx = (*request.fromTop)[0], cy = height - (*request.fromTop)[1];
            paint(photo.planted, width, height, cx, cy, r, look, request.strength);
            if (request.halo != 0) paintHalo(photo.planted, width, height, cx, cy, r, request.halo);
            photo.marks.push_back({request.kind, cx, cy, r, request.halo, {}, index});
            continue;
        }
        // The check for an empty list also guards the draw below, where size() - 1 would wrap
        // round to a huge number.
        for (int n = 0; n < request.count && !places.empty(); ++n) {
            bool placed = false;
            // A mark that finds no place in 400 draws is left out without an error, so photo.marks
            // can hold fewer than requested. The index stored in each mark tells which request it
            // came from.
            for (int attempt = 0; attempt < 400 && !placed; ++attempt) {
                const auto [wx, wy] =
                    places[std::uniform_int_distribution<std::size_t>(0, places.size() - 1)(random)];
                // The centre of the working pixel in full-size pixels: wx = 10 at a factor of 4
                // gives 42.
                const double cx = (wx + 0.5) * toFull, cy = (wy + 0.5) * toFull;
                // Keeps the whole measuring ring, which ends at three radii, inside the picture.
                if (cx < 3 * r || cy < 3 * r || cx > width - 3 * r || cy > height - 3 * r) continue;
                // For radii of 20 and 10 the centres must be more than 3 · 20 + 10 = 70 pixels
                // apart.
                bool clear = true;
                // No mark reaches into another's ring.
                for (const auto& m : photo.marks)
                    clear = clear && std::hypot(m.x - cx, m.y - cy) > 3 * std::max(m.radius, r) + std::min(m.radius, r);
                // The measuring ring must lie on open skin too.
                for (int k = 0; k < 12 && clear; ++k) {
                    // Twelve points, 30 degrees apart, on the ring's outer edge; each is scaled
                    // back to working pixels for the lookup.
                    const double t = 2 * std::numbers::pi * k / 12;
                    clear = onSkin(int((cx + 3 * r * std::cos(t)) * analysis.workScale),
                                   int((cy + 3 * r * std::sin(t)) * analysis.workScale));
                }
                if (!clear) continue;
                PlantedMark planted{request.kind, cx, cy, r, request.halo, {}, index};
                if (request.kind == MarkKind::freckleCluster) {
                    // Eight to fifteen freckles of 0.3 to 0.6 % of the face scale scattered over
                    // the cluster's disc.
                    std::uniform_real_distribution<double> unit(0, 1);
                    const int count = std::uniform_int_distribution<int>(8, 15)(random);
                    const double fs = analysis.faceScale * toFull;
                    for (int f = 0; f < count; ++f) {
                        // The square root spreads the dots evenly over the area; a plain random
                        // distance would crowd them at the centre. With 0.75 as the limit the dots
                        // stay within the cluster's radius.
                        const double a = 2 * std::numbers::pi * unit(random), d = 0.75 * r * std::sqrt(unit(random));
                        const double dot = (0.003 + 0.003 * unit(random)) * fs;
                        paint(photo.planted, width, height, cx + d * std::cos(a), cy + d * std::sin(a), dot, look);
                        // The position is kept so that measureDotShare can measure each freckle by
                        // itself.
                        planted.dots.push_back({cx + d * std::cos(a), cy + d * std::sin(a), dot});
                    }
                } else if (request.kind == MarkKind::thinLine) {
                    // Half a turn covers every direction, as a line looks the same from both ends.
                    const double angle = std::uniform_real_distribution<double>(0, std::numbers::pi)(random);
                    paintLine(photo.planted, width, height, cx, cy, r, angle, look);
                } else {
                    paint(photo.planted, width, height, cx, cy, r, look, request.strength);
                }
                if (request.halo != 0) paintHalo(photo.planted, width, height, cx, cy, r, request.halo);
                photo.marks.push_back(std::move(planted));
                placed = true;
            }
        }
    }
    return photo;
}

// Changes L* and a* and leaves b* alone, with the profile of a half sphere: full at the centre,
// 0.8 of it at 0.6 radii, nothing at the rim. It paints straight into the buffer it is given and
// records nothing.
void paintPapule(std::vector<float>& rgba, int width, int height, double cx, double cy, double r) {
    for (int y = std::max(0, int(cy - r) - 1); y <= std::min(height - 1, int(cy + r) + 1); ++y) {
        for (int x = std::max(0, int(cx - r) - 1); x <= std::min(width - 1, int(cx + r) + 1); ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
            // Skips the outside, where the root below would be of a negative number.
            if (d >= 1) continue;
            const double w = std::sqrt(1 - d * d);
            float* p = &rgba[(std::size_t(height - 1 - y) * width + std::size_t(x)) * 4];
            auto c = lab(p);
            c[0] -= kPapuleDarkening * w;
            c[1] += kPapuleRedness * w;
            linearOfLab(c, p);
        }
    }
}

PapuleScene plantPapuleScene(const engine::DavurodEngine& engine, const analysis::PhotoAnalysis& analysis,
                             const std::vector<float>& clean, int width, int height, const RegionPolygon& cheek,
                             double regionScale) {
    PapuleScene scene;
    // The polygon is a flat list of x, y pairs, so size() / 2 is the number of corners. Their
    // mean, scaled to full size, becomes the scene's centre; the list must not be empty.
    for (std::size_t i = 0; i < cheek.size(); i += 2) scene.x += cheek[i], scene.y += cheek[i + 1];
    scene.x = scene.x / double(cheek.size() / 2) * regionScale;
    // The polygon measures y from the top, the scene from the bottom.
    scene.y = height - scene.y / double(cheek.size() / 2) * regionScale;
    const double face = analysis.faceScale / analysis.workScale;  // the face scale in full pixels
    // Tries one seed after another until the moles and clusters all leave the middle of the cheek
    // free. The limit of 0.16 face scales exceeds the 0.12 within which the papules are scattered.
    // If no seed up to 59 manages it, the last photo is used, and the distance check below still
    // keeps papules off its marks.
    for (std::uint32_t seed = 11; seed < 60; ++seed) {
        scene.photo = plantMarks(engine, analysis, clean, width, height,
                                 {{MarkKind::mole, 3}, {MarkKind::freckleCluster, 2}}, seed);
        if (std::all_of(scene.photo.marks.begin(), scene.photo.marks.end(), [&](const PlantedMark& m) {
                return std::hypot(m.x - scene.x, m.y - scene.y) > 2 * m.radius + 0.16 * face;
            }))
            break;
    }

    const int w = int(analysis.workSize.width), h = int(analysis.workSize.height);
    const Rect work(0, 0, w, h);
    const auto read = engine.readFloatRegions({{analysis.maps, work}, {analysis.zones, work}});
    auto onSkin = [&](double fx, double fy) {  // full-size, y up
        const int wx = std::clamp(int(fx * analysis.workScale), 0, w - 1);
        const int wy = std::clamp(int(fy * analysis.workScale), 0, h - 1);
        const std::size_t i = (std::size_t(h - 1 - wy) * w + std::size_t(wx)) * 4;
        // Grain keeps the skin probability of clean cheeks near 0.4.
        return read[0][i] > 0.3f && read[1][i] < 0.02f && read[1][i + 1] < 0.02f;
    };
    // A fixed seed of its own, so the draws for the papules are the same whichever seed the marks
    // ended up with.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0, 1);
    // Ends at fifteen papules or after 4000 draws, so a small or poorly lit region can yield
    // fewer.
    for (int attempt = 0; attempt < 4000 && scene.papules.size() < 15; ++attempt) {
        // Between 0.3 and 0.6 % of the face scale: 3 to 6 pixels for a face scale of 1000.
        const double r = (0.003 + 0.003 * unit(random)) * face;
        const double t = 2 * std::numbers::pi * unit(random), d = 0.12 * face * std::sqrt(unit(random));
        const double x = scene.x + d * std::cos(t), y = scene.y + d * std::sin(t);
        // The region test wants the polygon's own units and y from the top, the skin test
        // full-size pixels and y up.
        if (!insideRegion(cheek, x / regionScale, (height - y) / regionScale) || !onSkin(x, y)) continue;
        bool clear = true;
        // With a face scale of 1000 the centres are more than 30 pixels apart, well over twice the
        // largest radius of 6.
        for (const auto& p : scene.papules) clear = clear && std::hypot(p.x - x, p.y - y) > 0.03 * face;
        for (const auto& m : scene.photo.marks)
            clear = clear && std::hypot(m.x - x, m.y - y) > 3 * m.radius + 0.03 * face;
        if (!clear) continue;
        paintPapule(scene.photo.planted, width, height, x, y, r);
        // Kept in scene.papules and not in scene.photo.marks, so a loop over the photo's marks
        // doesn't meet them.
        scene.papules.push_back({MarkKind::papule, x, y, r, 0, {}});
    }
    return scene;
}

// Gives the mean Lab distance from the clean skin over the mark's disc, once for the output
// (residual) and once for the planted picture. The residual is 0 when the disc has changed exactly
// as the ring has; comparing it with the planted value tells how much was healed.
HealMeasure measureHeal(const std::vector<float>& output, const PlantedPhoto& photo, const PlantedMark& mark) {
    const int W = photo.width, H = photo.height;
    const double r = mark.radius;
    std::array<double, 3> shift{0, 0, 0};
    int ringCount = 0;
    std::vector<std::size_t> disc;
    const int x0 = std::max(0, int(mark.x - 3 * r) - 1), x1 = std::min(W - 1, int(mark.x + 3 * r) + 1);
    const int y0 = std::max(0, int(mark.y - 3 * r) - 1), y1 = std::min(H - 1, int(mark.y + 3 * r) + 1);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double d = std::hypot(x + 0.5 - mark.x, y + 0.5 - mark.y);
            const std::size_t i = (std::size_t(H - 1 - y) * W + std::size_t(x)) * 4;
            if (d <= r) disc.push_back(i);
            // If the output is 2 L* lighter everywhere, this ring yields a shift of 2, and a
            // healed pixel at clean + 2 then counts as 0.
            if (d >= 2 * r && d <= 3 * r) {
                const auto o = lab(&output[i]), c = lab(&photo.clean[i]);
                for (int k = 0; k < 3; ++k) shift[std::size_t(k)] += o[std::size_t(k)] - c[std::size_t(k)];
                ++ringCount;
            }
        }
    }
    if (ringCount > 0)
        for (double& s : shift) s /= ringCount;
    HealMeasure m;
    // A very small mark may hold no pixel centre; the measure then keeps its defaults and no
    // division by zero happens.
    if (disc.empty()) return m;
    for (std::size_t i : disc) {
        const auto o = lab(&output[i]), c = lab(&photo.clean[i]), p = lab(&photo.planted[i]);
        m.residual += std::hypot(o[0] - shift[0] - c[0], o[1] - shift[1] - c[1], o[2] - shift[2] - c[2]);
        m.planted += std::hypot(p[0] - c[0], p[1] - c[1], p[2] - c[2]);
    }
    m.residual /= double(disc.size());
    m.planted /= double(disc.size());
    return m;
}

namespace {

// A window of the photograph round a mark: pixels with their distance in radii, y up.
struct MarkWindow {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    int photoHeight = 0, photoWidth = 0;
    std::size_t index(int x, int y) const {  // window x, y (y up) to a photograph RGBA index
        // In a picture 100 high with y0 = 10, window row 5 is buffer row 100 - 1 - 15 = 84.
        return (std::size_t(photoHeight - 1 - (y0 + y)) * photoWidth + std::size_t(x0 + x)) * 4;
    }
};

MarkWindow windowOf(const PlantedPhoto& photo, double cx, double cy, double reach) {
    MarkWindow m;
    m.photoWidth = photo.width, m.photoHeight = photo.height;
    m.x0 = std::max(0, int(cx - reach) - 1);
    m.y0 = std::max(0, int(cy - reach) - 1);
    // Both ends count, hence the last + 1: a centre of 50 and a reach of 10 give columns 39 to 61,
    // 23 in all.
    m.w = std::min(photo.width - 1, int(cx + reach) + 1) - m.x0 + 1;
    m.h = std::min(photo.height - 1, int(cy + reach) + 1) - m.y0 + 1;
    return m;
}

// The mean Lab change of the output over 2 ≤ d ≤ 3 radii: what the rest of the pipeline did.
std::pair<std::array<double, 3>, int> ringShiftOver(const std::vector<float>& output, const PlantedPhoto& photo,
                                                    double cx, double cy, double r, bool skinOnly) {
    const MarkWindow win = windowOf(photo, cx, cy, 3 * r);
    std::array<double, 3> shift{0, 0, 0};
    int count = 0;
    for (int y = 0; y < win.h; ++y)
        for (int x = 0; x < win.w; ++x) {
            const double d = std::hypot(win.x0 + x + 0.5 - cx, win.y0 + y + 0.5 - cy) / r;
            if (d < 2 || d > 3) continue;
            const std::size_t i = win.index(x, y);
            // An exact comparison works because planted starts as a copy of clean and only painted
            // pixels are written.
            if (skinOnly && !std::equal(&photo.planted[i], &photo.planted[i] + 3, &photo.clean[i])) continue;
            const auto o = lab(&output[i]), c = lab(&photo.clean[i]);
            for (std::size_t k = 0; k < 3; ++k) shift[k] += o[k] - c[k];
            ++count;
        }
    // An empty ring gives a shift of zero and a count of 0, by which ringShift knows to fall back
    // on the full ring.
    if (count > 0)
        for (double& v : shift) v /= count;
    return {shift, count};
}

// With skinOnly, ring pixels that carry a planted change of their own (a neighbouring freckle of
// a cluster) are left out: they would count the neighbour as a shift of the skin. When the whole
// ring is planted the plain mean stands.
std::array<double, 3> ringShift(const std::vector<float>& output, const PlantedPhoto& photo, double cx, double cy,
                                double r, bool skinOnly = false) {
    if (skinOnly) {
        const auto skin = ringShiftOver(output, photo, cx, cy, r, true);
        if (skin.second > 0) return skin.first;
    }
    return ringShiftOver(output, photo, cx, cy, r, false).first;
}

// Projects the change left in the output onto the planted change, over 1.3 radii so that soft
// edges are included. 1 means the mark is still there in full, 0 that it is gone, below 0 that it
// was overcorrected. If a* was raised by 10 and 3 of it remain, each pixel adds 30 to one sum and
// 100 to the other: 0.3.
double shareOf(const std::vector<float>& output, const PlantedPhoto& photo, double cx, double cy, double r,
               double ringRadius, bool skinRing = false) {
    const auto shift = ringShift(output, photo, cx, cy, ringRadius, skinRing);
    const MarkWindow win = windowOf(photo, cx, cy, 1.3 * r);
    double along = 0, planted = 0;
    for (int y = 0; y < win.h; ++y)
        for (int x = 0; x < win.w; ++x) {
            if (std::hypot(win.x0 + x + 0.5 - cx, win.y0 + y + 0.5 - cy) > 1.3 * r) continue;
            const std::size_t i = win.index(x, y);
            const auto o = lab(&output[i]), c = lab(&photo.clean[i]), p = lab(&photo.planted[i]);
            for (std::size_t k = 0; k < 3; ++k) {
                along += (o[k] - c[k] - shift[k]) * (p[k] - c[k]);
                planted += (p[k] - c[k]) * (p[k] - c[k]);
            }
        }
    // Where nothing was planted there is nothing to divide by, and the share is 0.
    return planted > 0 ? along / planted : 0;
}

// L* minus its Gaussian blur at sigma over the window (edges clamped), rows y up.
std::vector<double> highPassL(const std::vector<float>& rgba, const MarkWindow& win, double sigma) {
    std::vector<double> L(std::size_t(win.w) * win.h), blurred(L.size()), across(L.size());
    for (int y = 0; y < win.h; ++y)
        for (int x = 0; x < win.w; ++x) L[std::size_t(y) * win.w + x] = lab(&rgba[win.index(x, y)])[0];
    // Three sigmas hold nearly all of the Gaussian; a sigma of 0.5 gives a reach of 2 and five
    // taps.
    const int reach = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<double> taps(std::size_t(2 * reach + 1));
    double sum = 0;
    for (int k = -reach; k <= reach; ++k) sum += taps[std::size_t(k + reach)] = std::exp(-k * k / (2 * sigma * sigma));
    // With weights that add up to 1, an even area blurs to itself and its high pass is 0.
    for (double& t : taps) t /= sum;
    // A Gaussian blur can be split into a pass along the rows and one along the columns, which
    // costs far fewer steps than a square kernel.
    for (int y = 0; y < win.h; ++y)
        for (int x = 0; x < win.w; ++x) {
            double v = 0;
            for (int k = -reach; k <= reach; ++k)
                v += taps[std::size_t(k + reach)] * L[std::size_t(y) * win.w + std::clamp(x + k, 0, win.w - 1)];
            across[std::size_t(y) * win.w + x] = v;
        }
    for (int y = 0; y < win.h; ++y)
        for (int x = 0; x < win.w; ++x) {
            double v = 0;
            for (int k = -reach; k <= reach; ++k)
                v += taps[std::size_t(k + reach)] * across[std::size_t(std::clamp(y + k, 0, win.h - 1)) * win.w + x];
            // Despite its name the array ends up holding the difference between the lightness and
            // its blur.
            blurred[std::size_t(y) * win.w + x] = L[std::size_t(y) * win.w + x] - v;
        }
    return blurred;
}

}  // namespace

MarkMeasure measureMark(const std::vector<float>& output, const PlantedPhoto& photo, const PlantedMark& mark,
                        double textureSigma) {
    const double r = mark.radius;
    MarkMeasure m;
    m.share = shareOf(output, photo, mark.x, mark.y, r, r);

    // The lower limit keeps the division by sigma in highPassL away from zero.
    const double sigma = std::max(0.5, textureSigma);
    // The additional three sigmas keep the clamped window edges out of the blur of the ring's
    // pixels, except at the border of the photograph.
    const MarkWindow win = windowOf(photo, mark.x, mark.y, 3 * r + 3 * sigma);
    const auto outHigh = highPassL(output, win, sigma), cleanHigh = highPassL(photo.clean, win, sigma);
    double outIn = 0, outRing = 0, cleanIn = 0, cleanRing = 0, cleanBand = 0;
    int in = 0, ring = 0, band = 0;
    const auto shift = ringShift(output, photo, mark.x, mark.y, r);
    // Cuts the rim from 0.8 to 1.15 radii into rings about one pixel wide: a radius of 10 gives
    // 3.5, rounded up to 4.
    const int annuli = std::max(1, int(std::ceil(0.35 * r)));
    std::vector<double> rimSum(std::size_t(annuli), 0);
    std::vector<int> rimCount(std::size_t(annuli), 0);
    double haloSum = 0;
    int haloCount = 0;
    for (int y = 0; y < win.h; ++y)
        for (int x = 0; x < win.w; ++x) {
            const double d = std::hypot(win.x0 + x + 0.5 - mark.x, win.y0 + y + 0.5 - mark.y) / r;
            const std::size_t j = std::size_t(y) * win.w + x;
            // Tested apart from the chain below, since this band lies between the inside and the
            // ring and feeds only the levels.
            if (d >= 1.15 && d <= 1.85) {
                cleanBand += cleanHigh[j] * cleanHigh[j];
                ++band;
            }
            if (d <= 0.8) {
                outIn += outHigh[j] * outHigh[j], cleanIn += cleanHigh[j] * cleanHigh[j];
                ++in;
            } else if (d >= 2 && d <= 3) {
                outRing += outHigh[j] * outHigh[j], cleanRing += cleanHigh[j] * cleanHigh[j];
                ++ring;
            }
            if (d >= 0.8 && d <= 1.85) {
                const std::size_t i = win.index(x, y);
                const auto o = lab(&output[i]), c = lab(&photo.clean[i]);
                if (d <= 1.15) {
                    // At d = 0.95 and a radius of 10 the value is 1.5, so the second ring. The min
                    // catches the outer limit itself.
                    const auto a = std::size_t(std::min(annuli - 1, int((d - 0.8) * r)));
                    rimSum[a] += o[0] - c[0] - shift[0];
                    ++rimCount[a];
                } else {
                    // This sum takes the plain change of a*, without subtracting the ring's shift.
                    haloSum += o[1] - c[1];
                    ++haloCount;
                }
            }
        }
    // Each level is read over the least texture an 8-bit picture can show, so that on skin with
    // almost none the figure compares what can be seen, not the ratio of two invisible grains.
    auto level = [](double sumSquares, int count) {
        return std::sqrt(sumSquares / count + kLeastTexture * kLeastTexture);
    };
    if (in > 0 && ring > 0) {
        // The texture inside relative to the ring, output against clean. Dividing by the ring
        // cancels a smoothing or sharpening of the whole picture: 1 means the healed spot is as
        // grainy as its surroundings should make it, and lower values mean it is smoother.
        m.texture = (level(outIn, in) / level(outRing, ring)) / (level(cleanIn, in) / level(cleanRing, ring));
        m.levels = {level(cleanIn, in), band > 0 ? level(cleanBand, band) : 0, level(cleanRing, ring),
                    level(outIn, in), level(outRing, ring)};
    }
    // Keeps the darkest ring and not the mean of them all, so a thin dark outline isn't averaged
    // away by the pixels beside it.
    for (std::size_t a = 0; a < rimSum.size(); ++a)
        if (rimCount[a] > 0) m.rim = std::min(m.rim, rimSum[a] / rimCount[a]);
    if (haloCount > 0) m.halo = haloSum / haloCount;
    return m;
}

// Averages the change of L* from the clean skin in bins of equal width by distance from the
// centre, less the ring's shift. With a step of 0.25 and a reach of 2 radii there are eight bins,
// the first for 0 to 0.25. The step must be greater than 0.
std::vector<double> lightnessProfile(const std::vector<float>& output, const PlantedPhoto& photo,
                                     const PlantedMark& mark, double step, double reach) {
    const double r = mark.radius;
    const auto bins = std::size_t(std::max(1.0, std::ceil(reach / step)));
    std::vector<double> sum(bins, 0);
    std::vector<int> count(bins, 0);
    const auto shift = ringShift(output, photo, mark.x, mark.y, r);
    const MarkWindow win = windowOf(photo, mark.x, mark.y, reach * r + 1);
    for (int y = 0; y < win.h; ++y)
        for (int x = 0; x < win.w; ++x) {
            const double d = std::hypot(win.x0 + x + 0.5 - mark.x, win.y0 + y + 0.5 - mark.y) / r;
            if (d >= reach) continue;
            // The min keeps a distance just under the reach in the last bin if the division rounds
            // up.
            const std::size_t i = win.index(x, y), b = std::min(bins - 1, std::size_t(d / step));
            sum[b] += lab(&output[i])[0] - lab(&photo.clean[i])[0] - shift[0];
            ++count[b];
        }
    // A bin that no pixel fell into reads 0, the same as no change; steps finer than a pixel can
    // cause this on small marks.
    for (std::size_t b = 0; b < bins; ++b) sum[b] = count[b] > 0 ? sum[b] / count[b] : 0;
    return sum;
}

// The result reads as in shareOf. A dot with a radius of 0.5 pixels is measured over 1.3 · 0.8 =
// 1.04 pixels round its centre, and its ring runs from 4 to 6 pixels.
double measureDotShare(const std::vector<float>& output, const PlantedPhoto& photo, const PlantedDot& dot) {
    // A freckle is smaller than the skin's texture: its ring is taken a little wider, and only
    // over skin, since the cluster's other freckles lie in it. A dot under a pixel across is
    // painted on the pixels round its centre: the disc holds at least those.
    return shareOf(output, photo, dot.x, dot.y, std::max(dot.radius, 0.8), std::max(dot.radius, 2.0), true);
}

}  // namespace zr::testing_support
