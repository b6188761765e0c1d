#include "corrections/planner/DonorPlanner.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "corrections/planner/DonorPlannerSolver.h"

namespace zr::corrections::DonorPlanner {
namespace {

using Kind = HealDecision::Kind;
// A papule on darker skin: its red at least this, and at least this share of its darkening,
// which stays below the last (darker is a mole, however red its skin reads round it).
constexpr float kPapuleRed = 0.018f;
constexpr float kPapuleRedPerDark = 0.12f;
constexpr float kPapuleDarkest = 0.15f;
// A mark detection did not take for a mole or freckle, redder than its ring by at least this
// and by at least this share of its darkening, about as red as brown or redder, and no darker
// than the last, is a papule: a pigment spot's red stays well below its brown. Taken for pigment,
// a papule a fifth darker than its skin is never grown to its whole footprint, and a fill leaves
// it whole as a possible mole.
constexpr float kRedMarkRed = 0.012f;
constexpr float kRedMarkRedPerDark = 0.09f;
constexpr float kRedMarkRedPerBrown = 0.8f;
constexpr float kRedMarkDarkest = 0.25f;

bool fits(const std::optional<Bytes>& map, std::int64_t bytes) { return map && std::int64_t(map->size()) == bytes; }

OpenMap usableOpenMap(const OpenMap* map) {
    if (map && map->width > 0 && map->height > 0 &&
        std::int64_t(map->width) * std::int64_t(map->height) == std::int64_t(map->bytes.size())) {
        return *map;
    }
    return OpenMap{{255}, 1, 1};
}

}  // namespace

int rnd(float x) { return int(std::lround(x)); }
float lightness(std::uint8_t byte) { return float(byte) / 255; }
float warmth(std::uint8_t byte) { return (float(byte) / 255 - 0.5f) / 3; }
float redness(std::uint8_t byte) { return (float(byte) / 255 - 0.5f) * 0.25f; }

DonorPlan plan(const Inputs& inputs) {
    DonorPlan result;
    result.width = inputs.width;
    result.height = inputs.height;
    // Pixel indexes and labels are 32-bit: larger maps (and negative sizes) are out of range.
    if (inputs.width < 0 || inputs.height < 0) return result;
    const std::int64_t n = std::int64_t(inputs.width) * inputs.height;
    if (n >= (std::int64_t(1) << 31)) return result;
    const PixelAllocator<float> blocks(inputs.pixelBlocks);
    result.offsets = PixelVector<float>(blocks);
    assignAcrossCores(result.offsets, std::size_t(4 * n), 0.0f);

    Bytes lesion, firmness;
    if (fits(inputs.lesion, n)) {
        lesion = *inputs.lesion;
        firmness = fits(inputs.firmness, n) ? *inputs.firmness : lesion;
    }
    PixelVector<std::uint8_t> zeros(blocks);
    Bytes extra;
    if (inputs.extra) {
        extra = *inputs.extra;
    } else {
        zeros.assign(std::size_t(2 * n), 0);
        extra = Bytes(zeros.data(), zeros.size());
    }
    if (std::int64_t(inputs.data.size()) != 4 * n || std::int64_t(inputs.side.size()) != 4 * n || n < 1 ||
        std::int64_t(extra.size()) != 2 * n) {
        return result;
    }

    Solver solver(inputs, extra, lesion, firmness, usableOpenMap(inputs.closed), usableOpenMap(inputs.crest));
    solver.out = std::move(result.offsets);
    if (!lesion.empty()) assignAcrossCores(solver.fieldOut, std::size_t(4 * n), 0.0f);
    Summary summary;
    solver.solve(summary);

    result.offsets = std::move(solver.out);
    result.fieldOffsets = std::move(solver.fieldOut);
    result.maxDistance = summary.maxDistance;
    result.components = summary.components;
    result.vetoed = summary.vetoed;
    result.kept = summary.kept;
    result.donors = summary.donors;
    result.decisions = std::move(summary.decisions);
    result.fieldLesions = summary.fieldLesions;
    result.fieldDonors = summary.fieldDonors;
    result.fieldLog = std::move(summary.fieldLog);
    result.coverage = float(double(summary.covered) / double(n));
    result.meanCost = summary.donors < 1 ? 0.0f : float(summary.costSum / summary.donors);
    result.meanExtension = summary.components < 1 ? 0.0f : float(summary.extensionSum / summary.components);
    return result;
}

Kind classify(const Traits& t) {
    // A raised mark: shaded across itself, its lit side catching the light above the skin round
    // it. Folds or wrinkles shade a flat dusky patch as much, but it stays darker than its skin
    // on every side.
    if (t.isolated && t.skin > 0.55f && t.compactness > 0.6f && t.aspect < 1.6f && t.size > 0.016f && t.size < 0.05f &&
        t.relief > 0.058f && t.highlight > 0 && (t.highlight - t.shadow) > std::max(0.9f * t.dark, 0.058f) &&
        t.red < 0.036f && t.dark + t.red > 0.04f) {
        const float bound = t.dark <= 0.02f ? 0.03f : t.dark + 0.01f;
        if (t.red < bound) return Kind::mole;
    }
    if (t.keepShare > 0.5f) {
        if (t.red > 0.022f && (t.dark <= 0 || t.red > 0.3f * t.dark)) return Kind::redness;
        if (t.red > 0.012f && (t.brown <= 0 || t.red > 1.2f * t.brown) && (t.dark <= 0 || t.red > 0.4f * t.dark)) {
            return Kind::redness;
        }
        // Darker skin darkens several times more than it reddens under inflammation: a dark mark
        // clearly red and hardly brown is a papule there, not a mole (a mole's red stays below).
        if (t.red >= kPapuleRed && t.red > 2 * t.brown && t.red > kPapuleRedPerDark * t.dark && t.dark < kPapuleDarkest)
            return Kind::redness;
        if (t.dark < 0.005f) return Kind::freckle;
        if (t.size > 0.035f && t.edge > 0.4f) return Kind::pigment;
        if (t.red < 0.02f && t.dark < 0.06f && t.size < 0.012f) return Kind::freckle;
        if (t.dark < 0.12f) return t.brown > 0.1f * t.dark + 0.002f ? Kind::pigment : Kind::mole;
        return Kind::mole;
    }
    if (t.red > 0.004f && (t.brown <= 0 || t.red > 0.9f * t.brown) && (t.dark <= 0 || t.red > 0.25f * t.dark)) {
        return Kind::redness;
    }
    if (t.red >= kRedMarkRed && t.red > kRedMarkRedPerDark * t.dark && t.red > kRedMarkRedPerBrown * t.brown &&
        t.dark < kRedMarkDarkest)
        return Kind::redness;
    if (t.dark > 0.03f) return Kind::pigment;
    if (t.brown > 0.006f && (t.red <= 0 ? t.brown > 0.008f : t.red + t.brown > 0.008f)) return Kind::pigment;
    return Kind::blemish;
}

bool isFlatNevus(const Traits& t) {
    return t.isolated && t.skin > 0.55f && t.compactness > 0.6f && t.aspect < 1.6f && t.dark >= 0.06f &&
           t.red < std::max(0.3f * t.dark, 0.012f) && t.brown > 0.006f && t.brown > 0.5f * t.red && t.size >= 0.002f &&
           t.size <= 0.03f;
}

float secondLowest(std::span<const std::optional<float>> values) {
    std::vector<float> present;
    for (const auto& v : values) {
        if (v) present.push_back(*v);
    }
    if (present.size() < 2) return -1;
    std::sort(present.begin(), present.end());
    return present[1];
}

bool isOneSided(std::span<const std::optional<float>> values, int n) {
    int present = 0;
    for (int i = 0; i < n; ++i) {
        if (values[std::size_t(i)]) ++present;
    }
    if (present < n / 2) return false;
    auto low = [&](int i) {
        const auto& v = values[std::size_t(i % n)];
        return v && *v <= 0.15f;
    };
    int count = 0;
    for (int j = 0; j < n; ++j) {
        if (!low(j)) continue;
        if (low(j + 7) || low(j + 8) || low(j + 9)) return false;
        ++count;
    }
    return count < 5;
}

bool closesAfterGradient(std::span<const double> sums, std::span<const int> counts, float compL, float gL) {
    if (gL == 0) return false;
    struct Sector {
        float v, s, c;
    };
    std::vector<Sector> sectors;
    for (std::size_t i = 0; i < 16; ++i) {
        if (counts[i] < 3) continue;
        const float v = float(sums[i] / counts[i]) / 255;
        const float theta = (float(i) + 0.5f) / 16 * twoPi - pi;
        sectors.push_back({v, std::sin(theta), std::cos(theta)});
    }
    if (sectors.size() < 10) return false;
    const float k = float(sectors.size());
    float m = 0;
    for (const auto& s : sectors) m += s.v;
    m /= k;
    float gx = 0, gy = 0;
    for (const auto& s : sectors) {
        gx += (s.v - m) * s.s;
        gy += (s.v - m) * s.c;
    }
    gx *= 2 / k;
    gy *= 2 / k;
    const float diff = compL - m;
    if (!(diff * gL > 0) || !(std::fabs(diff) >= 0.6f * std::fabs(gL)) ||
        !(2 * std::fabs(diff) >= std::hypot(gx, gy))) {
        return false;
    }
    std::vector<float> q;
    for (const auto& s : sectors) {
        const float e = s.v - gx * s.s - gy * s.c;
        if (!(std::fabs(e - m) <= 0.3f * std::fabs(diff))) return false;
        q.push_back((compL - e) / diff);
    }
    std::sort(q.begin(), q.end());
    return q.size() >= 2 && q[1] > 0.15f;
}

float profileCrossing(std::span<const float> p, float peak, int peakIndex, float fraction) {
    const float level = fraction * peak;
    const std::size_t count = p.size();
    for (std::size_t i = std::size_t(std::max(peakIndex, 0));; ++i) {
        if (i + 1 >= count) return float(count);
        if (p[i + 1] < level) return float(i) + (p[i] - level) / std::max(1e-5f, p[i] - p[i + 1]);
    }
}

}  // namespace zr::corrections::DonorPlanner
