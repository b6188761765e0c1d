// What happens to a measured mark: kept in the keep pass, or in the heal pass healed from a
// donor, filled, or vetoed; each outcome claims the pixels nearest to it and writes their records.
#include <cmath>

#include "corrections/planner/DonorPlannerSolver.h"

namespace zr::corrections::DonorPlanner {
namespace {

using Kind = HealDecision::Kind;

constexpr std::array<float, 3> nearMultipliers{2.1f, 2.6f, 3.3f};
constexpr std::array<float, 2> farMultipliers{4.2f, 5.4f};
// The share of a mark's ring that must be skin (donor weight) for it to be a mark at all; one at
// a feature's edge or on a cheek's rim keeps most of its ring on skin.
constexpr float kSkinRingShare = 0.75f;
// Redder than its ring by this much, a dark mark is an inflamed spot, not a mole.
constexpr float kRedSpot = 0.025f;
// The most the ring's shading may change the skin's lightness (L as data) from a filled mark's
// middle to the end of its reach.
constexpr float kFillShading = 0.15f;
// A heal's reach past its mark stays on skin. Donor weights (bytes) from 20 to 77 (where the
// ring measures begin to count skin) fade from no skin to skin. Where the heal would move the
// skin's lightness away from what lies beside it (a lifted shadow beside a black collar), it
// keeps 2.5 pixels clear of that and fades in over 4 more, so the edge between them does not
// steepen; otherwise it only leaves the other pixels themselves alone.
constexpr float kReachSkinFrom = 20, kReachSkinTo = 77;
constexpr float kReachSkinClear = 2.5f, kReachSkinRamp = 4;
// A mark this much darker or lighter than its ring (L as data) is lifted or darkened.
constexpr float kReachSkinLift = 0.01f;
// The share of its skin's lightness a dark mark must take away to be left as a possible mole.
constexpr float kMoleShareOfSkin = 0.25f;

}  // namespace

float Solver::reachSkinShare(std::size_t p, float lift) const {
    const int x = int(p % std::size_t(width)), y = int(p / std::size_t(width));
    const int r = int(std::ceil(kReachSkinClear + kReachSkinRamp));
    const int ownL = data[4 * p + 2];
    float share = 1;
    for (int v = std::max(0, y - r); v <= std::min(height - 1, y + r); ++v)
        for (int u = std::max(0, x - r); u <= std::min(width - 1, x + r); ++u) {
            const std::size_t q = std::size_t(v) * std::size_t(width) + std::size_t(u);
            if (labels[q] != 0) continue;
            const float off =
                1 - smoothstep(clamp01((float(data[4 * q + 1]) - kReachSkinFrom) / (kReachSkinTo - kReachSkinFrom)));
            if (off <= 0) continue;
            // Only a heal that moves the skin away from what lies beside it steepens their edge.
            const int otherL = data[4 * q + 2];
            const bool steepens = (lift > 0 && otherL < ownL) || (lift < 0 && otherL > ownL);
            const float distance = std::hypot(float(u - x), float(v - y));
            const float near = steepens ? 1 - smoothstep(clamp01((distance - kReachSkinClear) / kReachSkinRamp))
                                        : (distance < 0.5f ? 1.0f : 0.0f);
            share = std::min(share, 1 - off * near);
        }
    return share;
}

bool Solver::keeps(const MarkMeasures& m) const {
    return (m.kind == Kind::mole && keepMoles) || (m.kind == Kind::freckle && keepFreckles);
}

float Solver::stampReachOf(const MarkMeasures& m) const {
    // A drawn spot reaches as far as it was drawn: a fold beside it must not widen it.
    const float ext = m.manual ? 0.0f : float(m.extension);
    const float base = std::max(2.0f, 0.35f * m.r + 1.5f);
    const float bump = bumps && m.dL > 0.02f ? 0.5f * m.r + 1 : 0.0f;
    return std::min(base + ext + bump, std::max(float(m.g - 1), base + ext));
}

bool Solver::applyVerdict(const Component& c, int label, Pass pass, const MarkMeasures& m, Summary& summary) {
    const Traits& t = m.traits;
    const bool keep = keeps(m);
    const int W = width;

    if (keep) {
        // A keepable mark met in the heal pass is left alone: no claim, record or count.
        if (pass == Pass::heal) return true;
        settled[std::size_t(label - 1)] = true;
        summary.kept += 1;
        const std::uint8_t value = m.kind == Kind::mole ? 2 : 3;
        for (int i = c.start; i < c.start + c.count; ++i) keptPixel[std::size_t(pixels[std::size_t(i)])] = value;
        stampKept(m.x0, m.y0, m.ww, m.wh, float(m.g));
        auto& zones = m.kind == Kind::mole ? keptMoles : keptFreckles;
        zones.insert(zones.end(), {m.meanX, m.meanY, m.markRadius + std::max(1.5f * m.r + 5, m.scale / 25),
                                   std::max(m.markRadius, m.scale / 40)});
        const bool report =
            (m.kind == Kind::freckle && t.dark > 0.005f) ||
            (m.kind == Kind::mole && t.skin > 0.55f && t.isolated && t.compactness > 0.6f && t.aspect < 1.6f);
        if (report) summary.decisions.push_back({m.meanX, m.meanY, m.markRadius, m.kind, false, t, false});
        return true;
    }
    if (pass == Pass::keep) return true;
    // Hair, fabric or a pale label the skin model half takes for skin shows marks in its own
    // grain; their ring is mostly no skin. They are left alone as if never found: no claim or
    // record, so no later pass takes them for healed places.
    if (!m.manual && t.skin < kSkinRingShare) return true;

    // 2. Healable and strand.
    bool strand = false;
    bool healable;
    // A faint dusky mark (neither red nor brown) open only where a darker feature lies beside it
    // (a brow, a lid) stands apart from the skin on every other side: the feature is no part of
    // it. Only where its ring is skin: beside a spectacle frame or hair it is left.
    const bool besideEdge =
        m.besideEdge && t.red < 0.0f && t.brown < 0.0f && t.dark > 0.0f && t.dark <= 0.18f && t.skin >= 0.95f;
    auto ordinaryHealable = [&] {
        bool h = t.isolated || besideEdge;
        if (!m.manual && keepMoles && t.dark > 0.18f && t.red < kRedSpot) h = h && t.size <= 0.012f;
        return h;
    };
    if (m.oneSided) {
        Traits closedCopy = t;
        closedCopy.isolated = true;
        const Kind k = classify(closedCopy);
        strand = (k == Kind::redness || k == Kind::pigment) && t.red >= 0.008f && t.skin >= 0.95f &&
                 sampleOpenMap(closed, m.meanX, m.meanY) < 0.6f &&
                 countNearbyCentres(label, m.meanX, m.meanY, 6 * m.r + 4) >= 2;
        healable =
            strand ? (!keepMoles || t.dark <= 0.18f || t.red >= kRedSpot || t.size <= 0.012f) : ordinaryHealable();
    } else {
        healable = ordinaryHealable();
    }

    // 3. How far the stamp reaches.
    const float ext = m.manual ? 0.0f : float(m.extension);
    const float stampReach = stampReachOf(m);

    // 4-6.
    if (!m.manual && summary.kept >= 1)
        healable = healable && !(m.nearKept ? *m.nearKept : nearKeptMole(m.x0, m.y0, m.ww, m.wh, stampReach + 2));
    summary.extensionSum += m.extension;
    const float maxHeal = std::max(m.scale / 5, 6.0f);
    const bool small = maxHeal >= m.r;
    const bool compact = t.compactness > 0.25f && t.aspect < 4;

    // The outcome, as what to write.
    enum class Outcome { veto, search, fill, fallback };
    Outcome outcome = Outcome::veto;
    float threshold = 1.45f;
    float code = 0;
    bool large = false;
    if (!m.flat || m.manual) {
        if (small && compact) {
            outcome = healable ? Outcome::search : Outcome::veto;
            threshold = m.manual ? 3.2f : 1.45f;
        } else if (healable) {
            if (m.manual) {
                outcome = Outcome::fill;
                code = -1;
            } else {
                outcome = Outcome::fallback;
            }
        }
    } else {
        large = m.r + ext > 0.035f * m.scale;
        if (large && m.kind == Kind::redness && t.red >= 0.008f && sampleOpenMap(closed, m.meanX, m.meanY) < 0.6f &&
            countStrongCores(c, m.peak) >= 3) {
            if (healable) outcome = small && compact ? Outcome::search : Outcome::fallback;
            large = false;
        } else if (small && compact) {
            if (healable) outcome = large ? Outcome::fallback : Outcome::search;
        } else if (healable) {
            outcome = Outcome::fallback;
        }
    }

    // A compact mark the rules would fill looks for a donor first: a donor brings the skin's
    // own grain, a fill only its mean. It falls back to the fill it would have had.
    const bool filledFirst = outcome == Outcome::fallback && !m.manual && compact;
    const bool fillLarge = large;
    if (filledFirst) outcome = Outcome::search;

    if (m.donorOnly && outcome != Outcome::search) {
        summary.extensionSum -= m.extension;
        return false;
    }
    int dx = 0, dy = 0;
    if (outcome == Outcome::search) {
        auto result =
            searchDonor(c, nearMultipliers, m.meanX, m.meanY, m.r, stampReach, m.ringL, m.ringA, m.farTexture);
        auto better = [&](const std::optional<Donor>& other) {
            if (other && (!result || other->cost < result->cost)) result = other;
        };
        const bool failed = !result || result->cost >= threshold;
        // Nothing acceptable: a detected mark covers only its core, so its ring still holds its
        // own tail (and a neighbour's); matched against skin there instead, a donor may fit.
        const bool ordinary = !strand && !m.manual;
        if (ordinary && failed)
            better(searchDonor(c, nearMultipliers, m.meanX, m.meanY, m.r, stampReach, m.ringL, m.ringA, m.farTexture,
                               true));
        // Still nothing: the skin a little farther out may match (a strand's neighbours, a
        // shaded cheek, a mark among others).
        if ((strand && result && result->cost >= threshold) || (ordinary && (!result || result->cost >= threshold)))
            better(searchDonor(c, farMultipliers, m.meanX, m.meanY, m.r, stampReach, m.ringL, m.ringA, m.farTexture,
                               ordinary));
        if (m.donorOnly && !(result && result->cost < threshold)) {
            summary.extensionSum -= m.extension;
            return false;
        }
        if (result && result->cost < threshold) {
            summary.donors += 1;
            summary.costSum += result->cost;
            summary.maxDistance = std::max(summary.maxDistance, std::hypot(float(result->dx), float(result->dy)));
            dx = result->dx;
            dy = result->dy;
            code = 1;
        } else if (m.manual) {
            outcome = Outcome::fill;
            code = -1;
        } else {
            outcome = Outcome::fallback;
            large = filledFirst && fillLarge;
        }
    }
    if (outcome == Outcome::fallback) {
        // Fill without a donor only where the ring is even; a textured ring would show the fill.
        const float inner = 1 + ext;
        const float outer = std::min(float(m.g), std::max(4.0f, 0.6f * m.r) + inner);
        // An inflamed spot's ring is judged as a strand's, by its median: a crease or a neighbour's
        // tail crossing it is no grain a fill would show.
        const bool inflamed = m.kind == Kind::redness && t.red >= kRedSpot;
        const float dev =
            strand || inflamed ? 1.18f * ringMedianDeviation(inner, outer) : ringMeanDeviation(inner, outer);
        // A dark mark may be a mole the kind missed: kept moles are not filled over. One as red
        // as an inflamed spot (the bound past which a dark mark is healable) is no mole, and
        // neither is one less than a quarter darker than its skin (a dusky patch on a lit
        // forehead is 0.12 darker than skin at 0.65).
        const bool moleLike = keepMoles && m.dL < -0.12f && m.dL < -kMoleShareOfSkin * m.ringL && !inflamed;
        // The fill is about flat: across steep shading (a cheek turning from the light, the
        // shadow under a jaw) it meets the rim with a step.
        const bool onShading = ringSlope * stampReach > kFillShading;
        if (dev > 0.03f || moleLike || onShading) {
            outcome = Outcome::veto;
        } else {
            outcome = Outcome::fill;
            code = large ? -0.25f : -0.45f;
        }
    }

    const bool writing = outcome != Outcome::veto;
    const bool marking = writing && code == 1;
    float strength = m.peakStrength;
    if (outcome == Outcome::veto) {
        summary.vetoed += 1;
    } else {
        summary.decisions.push_back({m.meanX, m.meanY, m.markRadius, m.kind, true, t, false});
        if (code == 1 && !m.manual && !faces.empty() && !strand && m.kind != Kind::blemish && t.size < 0.02f &&
            t.skin > 0.5f) {
            strength = std::max(strength, 0.95f);
        }
    }

    // 13. Stamp: every window pixel within g that this mark is nearest to.
    if (m.wh <= 0) return true;
    const float f = stampReach - ext > 1e-5f ? stampReach - ext : 1e-5f;
    // Which way the heal moves the skin's lightness: a dark mark is lifted.
    const float lift = m.dL < -kReachSkinLift ? 1.0f : (m.dL > kReachSkinLift ? -1.0f : 0.0f);
    for (int wy = 0; wy < m.wh; ++wy) {
        for (int wx = 0; wx < m.ww; ++wx) {
            const float d = distance[std::size_t(wy * m.ww + wx)];
            if (d > float(m.g)) continue;
            const auto p = std::size_t(m.y0 + wy) * std::size_t(W) + std::size_t(m.x0 + wx);
            const std::uint16_t cl = claimOf(d);
            if (cl >= claim[p]) continue;
            claim[p] = cl;
            float* record = &out[4 * p];
            if (!writing) {
                record[0] = record[1] = record[2] = 0;
                record[3] = -1;
                continue;
            }
            float w = d <= ext ? strength : (1 - smoothstep(clamp01((d - ext) / f))) * strength;
            // Past the mark itself a heal covers skin only: a reach that spills over a collar,
            // a lip or the hair line would lay the skin's fill over them.
            if (d > 0 && !m.manual && w > 0) w *= reachSkinShare(p, lift);
            record[0] = float(dx);
            record[1] = float(-dy);
            record[2] = code;
            record[3] = w;
            if (marking && d <= stampReach) used[std::size_t(std::int64_t(p) + std::int64_t(dy) * W + dx)] = 1;
        }
    }
    return true;
}

void Solver::stampKept(int x0, int y0, int ww, int wh, float reach) {
    for (int wy = 0; wy < wh; ++wy) {
        for (int wx = 0; wx < ww; ++wx) {
            const float d = distance[std::size_t(wy * ww + wx)];
            if (d > reach) continue;
            const auto p = std::size_t(y0 + wy) * std::size_t(width) + std::size_t(x0 + wx);
            const std::uint16_t cl = claimOf(d);
            if (cl >= claim[p]) continue;
            claim[p] = cl;
            out[4 * p] = out[4 * p + 1] = out[4 * p + 2] = 0;
            out[4 * p + 3] = -2;
        }
    }
}

bool Solver::nearKeptMole(int x0, int y0, int ww, int wh, float limit) const {
    for (int wy = 0; wy < wh; ++wy) {
        for (int wx = 0; wx < ww; ++wx) {
            if (distance[std::size_t(wy * ww + wx)] > limit) continue;
            const auto p = std::size_t(y0 + wy) * std::size_t(width) + std::size_t(x0 + wx);
            if (keptPixel[p] == 2) return true;
        }
    }
    return false;
}

void Solver::evenRingValues(float inner, float outer, std::vector<float>& values) const {
    // The skin of the ring, its shading taken out: the mark's own tail and its neighbours' are
    // left out while enough skin remains, first within the band, then out to the ring's edge.
    auto gather = [&](float to, bool skinOnly) {
        values.clear();
        for (std::size_t i = 0; i < ring.size(); ++i) {
            if (ringDistance[i] < inner || ringDistance[i] > to || (skinOnly && ringTail[i])) continue;
            values.push_back(ringResidual[i]);
        }
        return values.size() >= 8;
    };
    if (gather(outer, true)) return;
    const float edge = ringDistance.empty() ? outer : *std::max_element(ringDistance.begin(), ringDistance.end());
    if (gather(std::max(outer, edge), true)) return;
    gather(outer, false);
}

float Solver::ringMeanDeviation(float inner, float outer) const {
    std::vector<float> values;
    evenRingValues(inner, outer, values);
    if (values.size() < 8) return 0;
    double sum = 0;
    for (float v : values) sum += v;
    const float mean = float(sum / double(values.size()));
    double deviation = 0;
    for (float v : values) deviation += std::fabs(v - mean);
    return float(deviation / double(values.size()));
}

float Solver::ringMedianDeviation(float inner, float outer) const {
    std::vector<float> values;
    evenRingValues(inner, outer, values);
    if (values.size() < 8) return 0;
    std::sort(values.begin(), values.end());
    const float median = values[values.size() / 2];
    for (float& v : values) v = std::fabs(v - median);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Solver::countStrongCores(const Component& c, int peak) const {
    const int level = std::max(153, int(std::uint8_t(int(0.85f * float(peak)))));
    const int bw = c.maxX - c.minX + 1, bh = c.maxY - c.minY + 1;
    std::vector<std::uint8_t> cells(std::size_t(bw) * std::size_t(bh), 0);
    for (int i = c.start; i < c.start + c.count; ++i) {
        const int p = pixels[std::size_t(i)];
        if (data[4 * std::size_t(p)] >= level) cells[std::size_t((p / width - c.minY) * bw + (p % width - c.minX))] = 1;
    }
    int cores = 0;
    std::vector<int> stack;
    for (std::size_t start = 0; start < cells.size(); ++start) {
        if (cells[start] != 1) continue;
        int size = 0;
        cells[start] = 2;
        stack.push_back(int(start));
        while (!stack.empty()) {
            const int q = stack.back();
            stack.pop_back();
            ++size;
            const int x = q % bw, y = q / bw;
            auto visit = [&](int neighbour) {
                if (cells[std::size_t(neighbour)] == 1) {
                    cells[std::size_t(neighbour)] = 2;
                    stack.push_back(neighbour);
                }
            };
            if (x > 0) visit(q - 1);
            if (x < bw - 1) visit(q + 1);
            if (y > 0) visit(q - bw);
            if (y < bh - 1) visit(q + bw);
        }
        if (size >= 3) ++cores;
    }
    return cores;
}

}  // namespace zr::corrections::DonorPlanner
