#include "corrections/heal/GuardedPapules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>
#include <unordered_set>
#include <utility>

namespace zr::corrections {

namespace {

// Pixels at most this far apart count as one strongest point's neighbours.
constexpr int kMinimumReach = 2;
// Past this many strongest points a window is texture, not papules: the rest are not tried.
constexpr std::size_t kMostCandidates = 4000;

bool isCandidate(const PapuleWindow& w, std::size_t i) {
    return w.gate[i] != PapuleGate::none && w.blob[i] >= 0.5f && w.skin[i] >= 0.3f;
}

// The papule value's own noise on skin: two spreads in quadrature.
constexpr float kValueNoise = 1.4f;

// How much a pixel looks like a papule against the skin: darker and redder, each in the skin's
// own spread.
float papuleValue(const PapuleWindow& w, std::size_t i, const PapuleRules& rules) {
    return -w.L[i] / rules.lightSpread + w.a[i] / rules.redSpread;
}

bool isStrongestAround(const PapuleWindow& w, int x, int y, const PapuleRules& rules) {
    const float v = papuleValue(w, w.at(x, y), rules);
    for (int dy = -kMinimumReach; dy <= kMinimumReach; ++dy)
        for (int dx = -kMinimumReach; dx <= kMinimumReach; ++dx) {
            if ((dx == 0 && dy == 0) || !w.holds(x + dx, y + dy)) continue;
            const float u = papuleValue(w, w.at(x + dx, y + dy), rules);
            // Ties go to the first in reading order, so a flat top gives one point.
            if (u > v || (u == v && (dy < 0 || (dy == 0 && dx < 0)))) return false;
        }
    return true;
}

// The median and 1.4826 × the median absolute deviation of the values (which it reorders).
std::pair<float, float> medianAndSpread(std::vector<float>& values) {
    if (values.empty()) return {0.0f, 0.0f};
    const auto mid = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    const float median = *mid;
    for (float& v : values) v = std::abs(v - median);
    std::nth_element(values.begin(), mid, values.end());
    return {median, 1.4826f * *mid};
}

float medianOf(std::vector<float> values) { return medianAndSpread(values).first; }

// The ring round a point cut into eight sectors, each with the median and spread of the papule
// value and the median of a.
constexpr int kSectors = 8;
struct Sector {
    float value = 0, spread = 0, a = 0;
    float skin = 0;  // mean skin weight over the sector's pixels
    bool enough = false;
};

std::array<Sector, kSectors> sectorsAround(const PapuleWindow& w, int cx, int cy, double inner, double outer,
                                           const PapuleRules& rules) {
    std::array<std::vector<float>, kSectors> vs, as;
    std::array<double, kSectors> skin{}, all{};
    const int r = int(std::ceil(outer));
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x) {
            if (!w.holds(x, y)) continue;
            const double d = std::hypot(x - cx, y - cy);
            if (d < inner || d > outer) continue;
            const double turn = std::atan2(double(y - cy), double(x - cx)) / (2 * std::numbers::pi) + 0.5 / kSectors;
            const int k = int(std::floor((turn - std::floor(turn)) * kSectors)) % kSectors;
            skin[std::size_t(k)] += std::clamp(w.skin[w.at(x, y)], 0.0f, 1.0f);
            all[std::size_t(k)] += 1;
            if (w.skin[w.at(x, y)] < 0.3f) continue;
            vs[std::size_t(k)].push_back(papuleValue(w, w.at(x, y), rules));
            as[std::size_t(k)].push_back(w.a[w.at(x, y)]);
        }
    std::array<Sector, kSectors> sectors;
    for (std::size_t k = 0; k < sectors.size(); ++k) {
        sectors[k].enough = vs[k].size() >= 3;
        std::tie(sectors[k].value, sectors[k].spread) = medianAndSpread(vs[k]);
        sectors[k].a = medianOf(as[k]);
        sectors[k].skin = all[k] > 0 ? float(skin[k] / all[k]) : 0.0f;
    }
    return sectors;
}

}  // namespace

std::vector<GuardedPapule> findGuardedPapules(const PapuleWindow& w, const PapuleRules& rules) {
    std::vector<GuardedPapule> found;
    const std::size_t n = std::size_t(w.width) * std::size_t(w.height);
    if (w.width <= 0 || w.height <= 0 || w.L.size() != n || w.a.size() != n || w.blob.size() != n ||
        w.strong.size() != n || w.skin.size() != n || w.gate.size() != n || !(rules.lightSpread > 0) ||
        !(rules.redSpread > 0))
        return found;
    const double reach = std::max(2.0, rules.reach);
    const double inner = 1.25 * reach, outer = 2.25 * reach, core = std::max(1.0, 0.35 * reach);
    std::size_t tried = 0;
    std::unordered_set<std::size_t> seen;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x) {
            const std::size_t i = w.at(x, y);
            if (!isCandidate(w, i) || !isStrongestAround(w, x, y, rules)) continue;
            if (++tried > kMostCandidates) return found;
            const auto sectors = sectorsAround(w, x, y, inner, outer, rules);
            if (std::any_of(sectors.begin(), sectors.end(), [](const Sector& s) { return !s.enough; })) continue;

            double sV = 0, sA = 0;
            int count = 0;
            const int rc = int(std::ceil(core));
            for (int dy = -rc; dy <= rc; ++dy)
                for (int dx = -rc; dx <= rc; ++dx)
                    if (w.holds(x + dx, y + dy) && std::hypot(dx, dy) <= core) {
                        sV += papuleValue(w, w.at(x + dx, y + dy), rules);
                        sA += w.a[w.at(x + dx, y + dy)];
                        ++count;
                    }
            const float middle = float(sV / count), middleA = float(sA / count);
            std::vector<float> values, spreads, as;
            for (const auto& s : sectors) {
                values.push_back(s.value);
                spreads.push_back(s.spread);
                as.push_back(s.a);
            }
            const float ring = medianOf(values);
            const float spread = std::max(medianOf(spreads), kValueNoise);
            const float rise = middle - ring;
            if (!(rise > 0)) continue;

            GuardedPapule p;
            p.gate = w.gate[i];
            // The spot's shape: the pixels joined to its strongest point inside the ring that rise
            // above half the middle's rise, and no higher than that point (what rises higher, a
            // lid or a lash, is another thing beside it).
            const float top = papuleValue(w, i, rules);
            double sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
            seen.clear();
            stack.assign(1, {0, 0});
            seen.insert(i);
            while (!stack.empty()) {
                const auto [dx, dy] = stack.back();
                stack.pop_back();
                const double d = double(papuleValue(w, w.at(x + dx, y + dy), rules) - ring) - 0.5 * rise;
                sw += d, sx += d * dx, sy += d * dy, sxx += d * dx * dx, syy += d * dy * dy, sxy += d * dx * dy;
                for (const auto& [ex, ey] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int qx = dx + ex, qy = dy + ey;
                    if (!w.holds(x + qx, y + qy) || std::hypot(qx, qy) >= inner) continue;
                    const std::size_t q = w.at(x + qx, y + qy);
                    const float v = papuleValue(w, q, rules);
                    if (v - ring <= 0.5f * rise || v > top || !seen.insert(q).second) continue;
                    stack.push_back({qx, qy});
                }
            }
            if (!(sw > 0)) continue;
            const double mx = sx / sw, my = sy / sw;
            // The second moments of a pixel's own square (1/12) keep a one-pixel spot round.
            const double cxx = sxx / sw - mx * mx + 1.0 / 12, cyy = syy / sw - my * my + 1.0 / 12;
            const double cxy = sxy / sw - mx * my;
            const double half = 0.5 * (cxx + cyy), det = std::sqrt(0.25 * (cxx - cyy) * (cxx - cyy) + cxy * cxy);
            p.elongation = std::sqrt((half + det) / std::max(half - det, 1e-6));
            p.x = x, p.y = y;
            p.radius = inner;
            // Above the ring along every axis, at one end at least: a line through the spot has
            // the spot's own value at both ends of its axis.
            float weakest = std::numeric_limits<float>::max();
            for (std::size_t k = 0; k < kSectors / 2; ++k)
                weakest = std::min(weakest, middle - std::min(sectors[k].value, sectors[k + kSectors / 2].value));
            p.contrast = weakest / spread;
            p.redness = (middleA - medianOf(as)) / rules.redSpread;
            const int rs = int(std::ceil(0.5 * reach));
            for (int dy = -rs; dy <= rs; ++dy)
                for (int dx = -rs; dx <= rs; ++dx)
                    if (w.holds(x + dx, y + dy) && std::hypot(dx, dy) <= 0.5 * reach)
                        p.strength = std::max(p.strength, double(w.strong[w.at(x + dx, y + dy)]));
            std::vector<float> skins;
            for (const auto& sector : sectors) skins.push_back(sector.skin);
            p.ringSkin = medianOf(skins);
            p.ringSpread = medianOf(spreads) / kValueNoise;
            p.papule = p.elongation <= rules.mostElongation && p.contrast >= rules.leastContrast &&
                       p.redness >= rules.leastRedness && p.strength >= rules.leastStrength &&
                       p.ringSkin >= rules.leastRingSkin && p.ringSpread <= rules.mostRingSpread;
            found.push_back(p);
        }
    return found;
}

std::vector<float> papuleRelease(const std::vector<GuardedPapule>& papules, int width, int height) {
    std::vector<float> out(std::size_t(std::max(0, width)) * std::size_t(std::max(0, height)), 0.0f);
    for (const auto& p : papules) {
        if (!p.papule) continue;
        const double inner = std::max(2.0, p.radius), outer = 1.5 * inner;
        const int x0 = std::max(0, int(std::floor(p.x - outer))), x1 = std::min(width - 1, int(std::ceil(p.x + outer)));
        const int y0 = std::max(0, int(std::floor(p.y - outer))),
                  y1 = std::min(height - 1, int(std::ceil(p.y + outer)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double d = std::hypot(x - p.x, y - p.y);
                const float v = float(std::clamp((outer - d) / (outer - inner), 0.0, 1.0));
                float& o = out[std::size_t(y) * std::size_t(width) + std::size_t(x)];
                o = std::max(o, v);
            }
    }
    return out;
}

}  // namespace zr::corrections
