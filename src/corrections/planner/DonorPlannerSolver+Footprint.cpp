// How far each mark reaches. Detection keeps only the part of a soft mark that stands out at
// its scale, often half of what shows; the rest (its fading tail) is grown here from the mark's
// own profile, so that the heal, its ring and its donor see the whole mark.
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

#include "corrections/planner/DonorPlannerSolver.h"


namespace zr::corrections::DonorPlanner {
namespace {

// A pixel that still carries a detected mark, however faint: no reference skin.
constexpr int kTraceStrength = 26;
// The share of a mark's peak contrast its footprint reaches down to.
constexpr float kFootprintShare = 0.2f;
// A profile this close to its top two pixels past the core has not begun to fade.
constexpr float kPlateau = 0.85f;
// A tail falls by at least this share of the mark's contrast from one ring to the next.
constexpr float kFalling = 0.02f;
constexpr float kLargestMark = 0.035f;
// Skin a heal may cover: donor weight at least this (as the ring measures count skin), and no
// feature (the eyes, brows, nostrils and the mouth carry about 0.9 of a painted spot).
constexpr int kSkinWeight = 77;
constexpr int kFeature = 128;

// A plane a + b x + c y by least squares, x and y relative to the mark's centre.
struct Plane {
    double a = 0, b = 0, c = 0;
    double at(double x, double y) const { return a + b * x + c * y; }
};

double det3(const std::array<double, 9>& m) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// How one mark grows: its skin's planes beneath it, the direction of its colour off that skin
// and the least contrast along it a grown pixel must show.
struct Growth {
    float cx = 0, cy = 0;
    float bound = 0;  // from the centre
    Plane L, A, R;
    float dark = 0, red = 0, brown = 0, norm = 0;
    float least = 0;
    bool grows = false;
};

}  // namespace

float Solver::footprintBound(float r) { return 3 * r + 5; }

void Solver::growFootprints() {
    footprints.clear();
    const std::size_t count = components.size();
    if (count == 0) return;
    const int W = width, H = height;
    auto colourAt = [&](std::size_t p) {
        return std::array<float, 3>{lightness(data[4 * p + 2]), warmth(side[4 * p]), redness(extra[2 * p + 1])};
    };
    auto traced = [&](std::size_t p) { return std::max(data[4 * p], extra[2 * p]) >= kTraceStrength; };
    auto skin = [&](std::size_t p) { return data[4 * p + 1] >= kSkinWeight && side[4 * p + 1] < kFeature; };

    std::vector<Growth> growth(count);
    for (std::size_t k = 0; k < count; ++k) {
        const Component& c = components[k];
        Growth& g = growth[k];
        g.cx = centers[3 * k];
        g.cy = centers[3 * k + 1];
        g.bound = footprintBound(centers[3 * k + 2]);

        // The mark's colour: its strong pixels when there are three, as its measures take it.
        double sum[3] = {0, 0, 0}, strongSum[3] = {0, 0, 0};
        int strong = 0;
        bool manual = false;
        for (int i = c.start; i < c.start + c.count; ++i) {
            const auto p = std::size_t(pixels[std::size_t(i)]);
            const auto v = colourAt(p);
            const bool isStrong = std::max(data[4 * p], extra[2 * p]) >= 153;
            for (int j = 0; j < 3; ++j) {
                sum[j] += v[std::size_t(j)];
                if (isStrong) strongSum[j] += v[std::size_t(j)];
            }
            strong += isStrong ? 1 : 0;
            manual = manual || side[4 * p + 1] >= 243;
        }
        // A drawn spot reaches as far as it was drawn.
        if (manual) continue;
        const double n = strong >= 3 ? strong : c.count;
        const double* s = strong >= 3 ? strongSum : sum;
        const float markL = float(s[0] / n), markA = float(s[1] / n), markR = float(s[2] / n);

        // The skin beyond the bound: clean skin of a band three pixels wide, its shading a plane.
        const float from = g.bound, to = g.bound + 3;
        const int x0 = std::max(0, int(std::floor(g.cx - to))), x1 = std::min(W - 1, int(std::ceil(g.cx + to)));
        const int y0 = std::max(0, int(std::floor(g.cy - to))), y1 = std::min(H - 1, int(std::ceil(g.cy + to)));
        std::array<double, 9> normal{};
        std::array<std::array<double, 3>, 3> rhs{};
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float dx = float(x) - g.cx, dy = float(y) - g.cy;
                const float d = std::hypot(dx, dy);
                if (d < from || d > to) continue;
                const auto p = std::size_t(y) * std::size_t(W) + std::size_t(x);
                if (labels[p] != 0 || traced(p) || !skin(p)) continue;
                const std::array<double, 3> v{1, dx, dy};
                const auto colour = colourAt(p);
                for (std::size_t r = 0; r < 3; ++r) {
                    for (std::size_t q = 0; q < 3; ++q) normal[3 * r + q] += v[r] * v[q];
                    for (std::size_t j = 0; j < 3; ++j) rhs[j][r] += v[r] * colour[j];
                }
            }
        if (normal[0] < 12) continue;
        std::array<Plane, 3> planes;
        const double det = det3(normal);
        for (std::size_t j = 0; j < 3; ++j) {
            if (std::fabs(det) > 1e-6 * normal[0] * normal[0] * normal[0]) {
                std::array<double, 3> out{};
                for (std::size_t q = 0; q < 3; ++q) {
                    std::array<double, 9> m = normal;
                    for (std::size_t r = 0; r < 3; ++r) m[3 * r + q] = rhs[j][r];
                    out[q] = det3(m) / det;
                }
                planes[j] = {out[0], out[1], out[2]};
            } else {
                planes[j] = {rhs[j][0] / normal[0], 0, 0};
            }
        }
        g.L = planes[0];
        g.A = planes[1];
        g.R = planes[2];

        // The mark's direction off that skin, in the measures' terms (darker, redder, browner).
        g.dark = float(g.L.at(0, 0)) - markL;
        g.red = markR - float(g.R.at(0, 0));
        g.brown = ((markA - float(g.A.at(0, 0))) - g.red) / 0.8f;
        g.norm = g.dark * g.dark + g.red * g.red + g.brown * g.brown;
        if (!(g.norm > 1e-6f)) continue;
        g.grows = true;
    }

    // The contrast of a pixel along its mark's direction: 1 at the mark's colour, 0 on its skin;
    // the median over the 3 × 3 square (its skin, no other mark's pixels), so that a pore neither
    // stops nor carries a growth and a hard edge does not spill a pixel past itself.
    auto contrast = [&](const Growth& g, std::int32_t label, int x, int y) {
        std::array<float, 9> values;
        std::size_t n = 0;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                const int u = x + i, v = y + j;
                if (u < 0 || u >= W || v < 0 || v >= H) continue;
                const auto p = std::size_t(v) * std::size_t(W) + std::size_t(u);
                if (!skin(p) || (labels[p] != 0 && labels[p] != label)) continue;
                const double dx = double(u) - g.cx, dy = double(v) - g.cy;
                const auto colour = colourAt(p);
                const float pr = colour[2] - float(g.R.at(dx, dy));
                const float pb = (colour[1] - float(g.A.at(dx, dy)) - pr) / 0.8f;
                const float pd = float(g.L.at(dx, dy)) - colour[0];
                values[n++] = (pd * g.dark + pr * g.red + pb * g.brown) / g.norm;
            }
        if (n == 0) return 0.0f;
        const auto mid = values.begin() + std::ptrdiff_t(n / 2);
        std::nth_element(values.begin(), mid, values.begin() + std::ptrdiff_t(n));
        return *mid;
    };

    // Each mark's least contrast, a fifth of its own peak, and how far out its mean profile
    // stays above that: single pixels of a faint mark's tail are as rough as the skin, the mean
    // over a ring is not, so no footprint wanders past where its ring falls off.
    std::vector<float> sum, number;
    for (std::size_t k = 0; k < count; ++k) {
        Growth& g = growth[k];
        if (!g.grows) continue;
        const Component& c = components[k];
        const auto label = std::int32_t(k + 1);
        float peak = 0, coreReach = 0;
        for (int i = c.start; i < c.start + c.count; ++i) {
            const int p = pixels[std::size_t(i)];
            peak = std::max(peak, contrast(g, label, p % W, p / W));
            coreReach = std::max(coreReach, std::hypot(float(p % W) - g.cx, float(p / W) - g.cy));
        }
        g.least = kFootprintShare * peak;
        g.grows = peak > 0;
        if (!g.grows) continue;

        const int rings = int(std::ceil(g.bound)) + 1;
        sum.assign(std::size_t(rings), 0.0f);
        number.assign(std::size_t(rings), 0.0f);
        const int x0 = std::max(0, int(std::floor(g.cx - g.bound))), x1 = std::min(W - 1, int(std::ceil(g.cx + g.bound)));
        const int y0 = std::max(0, int(std::floor(g.cy - g.bound))), y1 = std::min(H - 1, int(std::ceil(g.cy + g.bound)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float dx = float(x) - g.cx, dy = float(y) - g.cy;
                const int ring = int(std::lround(std::hypot(dx, dy)));
                if (ring >= rings) continue;
                const auto p = std::size_t(y) * std::size_t(W) + std::size_t(x);
                if (!skin(p) || (labels[p] != 0 && labels[p] != label)) continue;
                const auto colour = colourAt(p);
                const float pr = colour[2] - float(g.R.at(dx, dy));
                const float pb = (colour[1] - float(g.A.at(dx, dy)) - pr) / 0.8f;
                const float pd = float(g.L.at(dx, dy)) - colour[0];
                sum[std::size_t(ring)] += (pd * g.dark + pr * g.red + pb * g.brown) / g.norm;
                number[std::size_t(ring)] += 1;
            }
        // The profile's top within the core, and its floor beyond: the skin the mark fades into,
        // wherever the plane of the far skin leaves it (a shaded cheek, a neighbour in the band).
        auto ringMean = [&](int ring) { return sum[std::size_t(ring)] / number[std::size_t(ring)]; };
        float top = 0;
        int from = 0;
        // A core of a pixel or two may lie off every pixel centre, its ring 0 empty: ring 1 is
        // still its core.
        const int coreRings = std::max(1, int(coreReach));
        for (int ring = 0; ring <= std::min(rings - 1, coreRings); ++ring) {
            if (number[std::size_t(ring)] > 0 && ringMean(ring) > top) {
                top = ringMean(ring);
                from = ring;
            }
        }
        float floor = top;
        for (int ring = from + 1; ring < rings; ++ring)
            if (number[std::size_t(ring)] >= 4) floor = std::min(floor, ringMean(ring));
        floor = std::max(floor, 0.0f);
        if (!(top - floor > 0.5f * top)) {
            // Hardly above what surrounds it: nothing to tell its tail from the skin by.
            g.grows = false;
            continue;
        }
        g.least = floor + kFootprintShare * (peak - floor);
        // Where the mark ends: its profile (smoothed over three rings) below the fifth, or, past
        // its half height, no longer falling: what lies beyond is something else (an inflamed
        // ring round it, a neighbour), left to the passes made for it.
        auto smoothed = [&](int ring) {
            float total = 0, weight = 0;
            for (int j = std::max(0, ring - 1); j <= std::min(rings - 1, ring + 1); ++j) {
                if (number[std::size_t(j)] < 1) continue;
                const float w = j == ring ? 0.5f : 0.25f;
                total += w * ringMean(j);
                weight += w;
            }
            return weight > 0 ? total / weight : floor;
        };
        const float span = top - floor;
        float falls = g.bound;
        bool beside = false, fell = false;
        float previous = smoothed(from);
        for (int ring = from + 1; ring < rings; ++ring) {
            const float level = smoothed(ring) - floor;
            if (level < kFootprintShare * span) {
                falls = float(ring);
                fell = true;
                break;
            }
            if (level < 0.5f * span && level > previous - floor - kFalling * span) {
                falls = float(ring);
                beside = true;
                break;
            }
            previous = smoothed(ring);
        }
        if (beside) {
            g.grows = false;
            continue;
        }
        // Still as strong a little past its core: the core is a spot on a wider patch of that
        // colour (a flushed cheek), not the top of a mark fading out; the patch is no tail. A
        // dusky mark (darker, neither redder nor browner) is no flush: where it is flat and wider
        // than its core, it grows to where it falls away, or its heal leaves its edge as a ring.
        float nearSum = 0, nearCount = 0;
        for (int ring = int(std::ceil(coreReach + 1.5f)); ring <= int(coreReach + 3.5f) && ring < rings; ++ring) {
            nearSum += sum[std::size_t(ring)];
            nearCount += number[std::size_t(ring)];
        }
        const bool dusky = g.dark > 0 && g.red <= 0 && g.brown <= 0;
        if (!(fell && dusky) && nearCount > 0 && nearSum / nearCount - floor >= kPlateau * (top - floor)) {
            g.grows = false;
            continue;
        }
        // No blemish is larger than a large one (3.5 % of its face's scale): past that, what the
        // profile follows is the skin's own colouring.
        const float faceRatio = faceRatioAt(g.cx, g.cy);
        const float scale = faceRatio > 0.2f ? faceRatio * faceScale : 0.2f * faceScale;
        const float largest = kLargestMark * scale;
        g.bound = std::min({g.bound, std::max(falls + 1.0f, coreReach + 1.0f), std::max(largest, coreReach + 1.0f)});
    }

    // All marks grow together, a ring of pixels at a time, so that between two marks each pixel
    // goes to the nearer; no mark grows into another's pixels, off skin or past its bound.
    // A pixel is taken when labelled or grown; the grown ones are flagged in `used` (clear until
    // the verdicts) rather than in a copy of the whole label map, and cleared again below.
    struct Owned {
        std::int32_t pixel;
        std::int32_t label;
    };
    std::deque<Owned> queue;
    for (std::size_t k = 0; k < count; ++k) {
        if (!growth[k].grows) continue;
        const Component& c = components[k];
        for (int i = c.start; i < c.start + c.count; ++i)
            queue.push_back({pixels[std::size_t(i)], std::int32_t(k + 1)});
    }
    std::vector<Owned> grown;
    while (!queue.empty()) {
        const auto [q, label] = queue.front();
        queue.pop_front();
        const Growth& g = growth[std::size_t(label - 1)];
        const int x = q % W, y = q / W;
        auto visit = [&](int u, int v) {
            const auto p = std::size_t(v) * std::size_t(W) + std::size_t(u);
            if (labels[p] != 0 || used[p] != 0 || !skin(p)) return;
            if (std::hypot(float(u) - g.cx, float(v) - g.cy) > g.bound) return;
            if (contrast(g, label, u, v) < g.least) return;
            used[p] = 1;
            queue.push_back({std::int32_t(p), label});
            grown.push_back({std::int32_t(p), label});
        };
        if (x > 0) visit(x - 1, y);
        if (x < W - 1) visit(x + 1, y);
        if (y > 0) visit(x, y - 1);
        if (y < H - 1) visit(x, y + 1);
    }

    // Each footprint: the mark's own pixels, then those it grew into, as a run of `pixels`.
    std::vector<std::vector<std::int32_t>> extra(count);
    for (const auto& [p, label] : grown) {
        extra[std::size_t(label - 1)].push_back(p);
        used[std::size_t(p)] = 0;
    }
    std::size_t more = grown.size();
    for (std::size_t k = 0; k < count; ++k)
        if (!extra[k].empty()) more += std::size_t(components[k].count);
    pixels.reserve(pixels.size() + more);
    footprints.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const Component c = components[k];
        if (extra[k].empty()) {
            footprints.push_back(c);
            continue;
        }
        Component f = c;
        f.start = int(pixels.size());
        for (int i = c.start; i < c.start + c.count; ++i) pixels.push_back(pixels[std::size_t(i)]);
        for (const std::int32_t p : extra[k]) {
            pixels.push_back(p);
            f.minX = std::min(f.minX, p % W);
            f.maxX = std::max(f.maxX, p % W);
            f.minY = std::min(f.minY, p / W);
            f.maxY = std::max(f.maxY, p / W);
        }
        f.count = int(pixels.size()) - f.start;
        footprints.push_back(f);
    }
}

}  // namespace zr::corrections::DonorPlanner
