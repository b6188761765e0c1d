// Measuring one mark against the skin ring around it, and deciding what it looks like.
#include <algorithm>
#include <array>
#include <cmath>

#include "corrections/planner/DonorPlannerSolver.h"

namespace zr::corrections::DonorPlanner {
namespace {

using Kind = HealDecision::Kind;

float meanOf(double sum, double count) { return float(sum / count); }

// A dot counts as a freckle beside a freckle mark when it lies at least half as far below its
// ring as the mark, and 2.5 L* at least, well past the skin's grain on the lightness read.
constexpr float kFreckleDotShare = 0.5f;
constexpr float kFreckleDotDepth = 0.025f;
// The ring a dot is measured against, as a share of the face scale: past the largest freckle
// dot (0.6 % of the face scale) and the lightness read's blur.
constexpr float kFreckleDotRing = 0.008f;
// A mark on a highlight: no more than this darker than its ring (lightness as data), on a ring
// whose lightness spreads by this much at least, whose b falls by this much per unit of
// lightness at least, and with this much b (as data) above what its lightness predicts.
constexpr float kLitDarkest = 0.01f;
constexpr float kLitSpread = 0.01f;
constexpr float kLitSlope = 0.03f;
constexpr float kLitExcess = 0.008f;
// A mark's tail counts while it holds a fifth of the mark's contrast. A mark that darkens far
// more than it warms (a papule on darker skin) keeps its tail while what that holds still
// shows: a strong one's fifth left outside its heal reads as a dark circle round it. A red
// pimple's wider heal would lose the skin's grain instead.
constexpr float kTailShare = 0.2f;
constexpr float kVisibleTailL = 0.01f;
constexpr float kDarkFarBeyondWarm = 0.2f;
// A ring whose outer edge is still lighter than its mean by this share of the mark's darkening
// lies on the mark's own slope.
constexpr float kRingOnTheMark = 0.35f;
// A dot's ring is skin at six of its eight points at least.
constexpr int kDotRingSkin = 6;
// Dark dots that no mark holds, for one found neighbour.
constexpr int kDotsPerNeighbour = 2;

}  // namespace

MarkMeasures Solver::measure(const Component& c, int label, bool look) {
    MarkMeasures m;
    const int W = width, H = height;

    // 1. Pixel sums.
    std::int64_t sumD0 = 0, sumE0 = 0, sumMax = 0, sumD2 = 0, sumS0 = 0, sumE1 = 0, sumX = 0, sumY = 0;
    std::int64_t strong = 0, strongD2 = 0, strongS0 = 0, strongE1 = 0;
    for (int i = c.start; i < c.start + c.count; ++i) {
        const auto p = std::size_t(pixels[std::size_t(i)]);
        const int d0 = data[4 * p], e0 = extra[2 * p];
        const int v = std::max(d0, e0);
        m.peak = std::max(m.peak, v);
        sumD0 += d0;
        sumE0 += e0;
        sumMax += v;
        sumD2 += data[4 * p + 2];
        sumS0 += side[4 * p];
        sumE1 += extra[2 * p + 1];
        sumX += std::int64_t(p % std::size_t(W));
        sumY += std::int64_t(p / std::size_t(W));
        if (v >= 153) {
            ++strong;
            strongD2 += data[4 * p + 2];
            strongS0 += side[4 * p];
            strongE1 += extra[2 * p + 1];
        }
        if (side[4 * p + 1] >= 243) m.manual = true;
    }
    m.n = c.count;
    m.meanX = meanOf(double(sumX), m.n);
    m.meanY = meanOf(double(sumY), m.n);
    m.r = std::sqrt(float(m.n) / pi);

    // 2. Colour of the mark: its strong pixels when there are at least 3.
    const bool useStrong = strong >= 3;
    const double cnt = double(useStrong ? strong : m.n);
    m.compL = meanOf(double(useStrong ? strongD2 : sumD2), cnt) / 255;
    m.compA = (meanOf(double(useStrong ? strongS0 : sumS0), std::max(1.0, cnt)) / 255 - 0.5f) / 3;
    m.compR = (meanOf(double(useStrong ? strongE1 : sumE1), std::max(1.0, cnt)) / 255 - 0.5f) * 0.25f;
    m.peakStrength = smoothstep(clamp01((float(m.peak) / 255 - 0.28f) / 0.32000002f));

    // 3. Scale, reach and window.
    const float faceRatio = faceRatioAt(m.meanX, m.meanY);
    m.scale = faceRatio > 0.2f ? faceRatio * faceScale : 0.2f * faceScale;
    // 5. Ring colour, from the outer bins (read again when a darker side is left out, below).
    auto ringColour = [&] {
        const int g = m.g;
        int s = int(0.6f * float(g));
        if (s < 2) s = 1;
        float NL = 0, NA = 0, NR = 0, NN = 0;
        for (int b = s; b <= g; ++b) {
            NL += binL[std::size_t(b)];
            NA += binA[std::size_t(b)];
            NR += binR[std::size_t(b)];
            NN += binN[std::size_t(b)];
        }
        if (NN >= 8) {
            m.ringFound = true;
            m.ringL = (NL / NN) / 255;
            m.ringA = ((NA / std::max(1.0f, NN)) / 255 - 0.5f) / 3;
            m.ringR = ((NR / std::max(1.0f, NN)) / 255 - 0.5f) * 0.25f;
            m.dL = m.compL - m.ringL;
            m.dA = m.compA - m.ringA;
            m.flat = std::fabs(m.dA) < 0.025f && std::fabs(m.dL) < 0.04f;
            m.faint = std::fabs(m.dA) <= 0.004f && std::fabs(m.dL) <= 0.008f;
        } else {
            m.ringL = m.compL;
            m.ringA = m.compA;
            m.ringR = m.compR;
        }
    };
    // 4-5. The window, the ring's bins and its colour, out to `reach`.
    std::int64_t ringCount = 0, ringSkin = 0;
    auto readRing = [&](int reach) {
        m.g = reach;
        m.ringFound = false;
        m.x0 = std::max(0, c.minX - m.g);
        m.x1 = std::min(c.maxX + m.g, W - 1);
        m.y0 = std::max(0, c.minY - m.g);
        m.y1 = std::min(c.maxY + m.g, H - 1);
        m.ww = m.x1 - m.x0 + 1;
        m.wh = m.y1 - m.y0 + 1;
        fillDistanceWindow(c, m.x0, m.y0, m.ww, m.wh);

        // 4. Ring bins.
        const int g = reach;
        binL.assign(std::size_t(g + 2), 0.0f);
        binA.assign(std::size_t(g + 2), 0.0f);
        binR.assign(std::size_t(g + 2), 0.0f);
        binN.assign(std::size_t(g + 2), 0.0f);
        ring.clear();
        ringDistance.clear();
        ringCount = 0, ringSkin = 0;
        std::int64_t farSum = 0, farCount = 0;
        for (int wy = 0; wy < m.wh; ++wy) {
            for (int wx = 0; wx < m.ww; ++wx) {
                const float d = distance[std::size_t(wy * m.ww + wx)];
                if (d < 0.5f || d > float(g)) continue;
                const auto p = std::size_t(m.y0 + wy) * std::size_t(W) + std::size_t(m.x0 + wx);
                if (labels[p] != 0 && labels[p] != label) continue;
                ++ringCount;
                if (data[4 * p + 1] < 77) continue;
                ++ringSkin;
                const auto b = std::size_t(std::min(rnd(d), g));
                binL[b] += data[4 * p + 2];
                binA[b] += side[4 * p];
                binR[b] += extra[2 * p + 1];
                binN[b] += 1;
                if (d >= 2) {
                    farSum += side[4 * p + 2];
                    ++farCount;
                }
                ring.push_back(std::int32_t(p));
                ringDistance.push_back(d);
            }
        }
        m.farTexture = farCount > 0 ? meanOf(double(farSum), double(farCount)) / 255 : 0.25f;
        ringColour();
    };
    readRing(rnd(1.3f * m.r + 5));
    bool coreOfLarger = false;
    // A dark core whose ring still rises toward its outer edge lies inside a larger mark (a dusky
    // patch found only where it is darkest): its ring is read again twice as far out.
    if (m.ringFound && m.dL < -0.008f && m.dA < kDarkFarBeyondWarm * std::fabs(m.dL)) {
        const auto outer = std::size_t(m.g), inner = std::size_t(std::max(1, int(0.6f * float(m.g))));
        if (binN[outer] >= 3 && binN[inner] >= 3) {
            const float edgeL = (binL[outer] / binN[outer]) / 255, innerL = (binL[inner] / binN[inner]) / 255;
            if (edgeL - m.ringL > kRingOnTheMark * std::fabs(m.dL) && edgeL > innerL) {
                readRing(2 * m.g);
                coreOfLarger = true;
            }
        }
    }
    const int g = m.g;
    bool isolated = true;
    markRingTails(m);

    // A faint brown mark on a highlight is no darker than its ring, often lighter: its lightness
    // is the highlight's, and only its b above what that lightness predicts shows it. It is
    // measured so, and its ring judged so.
    const std::optional<LitMark> lit = look && m.ringFound && !m.manual ? measureLit(m) : std::nullopt;
    if (lit) {
        m.extension = lit->extension;
        isolated = lit->isolated;
    }

    if (m.ringFound && !lit) {
        // 6. Extension: how far the mark's colour reaches into the ring.
        if (!m.faint) {
            // The core of a larger mark reaches as far as its window lets it: its own radius is
            // the core's.
            const int k = int(coreOfLarger ? 0.55f * float(g) : std::min(0.75f * m.r + 3, 0.55f * float(g)));
            const bool useL = std::fabs(m.dL) > 0.008f, useA = std::fabs(m.dA) > 0.004f;
            const bool darkMostly = useL && std::fabs(m.dA) < kDarkFarBeyondWarm * std::fabs(m.dL);
            const float shareL = darkMostly ? std::min(kTailShare, kVisibleTailL / std::fabs(m.dL)) : kTailShare;
            for (int j = 1; j <= k; ++j) {
                const auto b = std::size_t(j);
                if (binN[b] < 3) continue;
                const float tL = useL ? ((binL[b] / binN[b]) / 255 - m.ringL) / m.dL : 0;
                const float tA = useA ? (((binA[b] / std::max(1.0f, binN[b])) / 255 - 0.5f) / 3 - m.ringA) / m.dA : 0;
                bool tail;
                if (useL && useA) {
                    tail = tL > shareL || tA > kTailShare;
                } else if (useL) {
                    if (tL <= 0) break;
                    tail = tL > shareL;
                } else {
                    tail = tA > kTailShare;
                }
                if (tail) {
                    m.extension = j;
                } else {
                    break;
                }
            }
        }

        // 7. Closure of the ring (part of the look).
        bool bleeds = false;
        if (look && !m.manual && m.r > 10 && std::fabs(m.dL) > 0.02f) {
            const auto inner = std::size_t(std::min(std::max(2, int(0.3f * m.r)), g));
            bleeds = binN[inner] >= 3 && ((binL[inner] / binN[inner]) / 255 - m.ringL) / m.dL > 0.4f;
        }
        if (!look || m.manual) {
            isolated = true;
        } else if (bleeds) {
            isolated = false;
        } else if (m.faint) {
            isolated = true;
        } else {
            const float inner = 1.0f + float(m.extension);
            const float outer = std::min(float(g), std::max(0.6f * m.r, 4.0f) + 1 + float(m.extension));
            const auto closure =
                ringSectors(m.meanX, m.meanY, inner, outer, m.compL, m.compA, std::fabs(m.dL) > 0.008f ? m.dL : 0.0f,
                            std::fabs(m.dA) > 0.004f ? m.dA : 0.0f);
            isolated = closure.closed;
            m.oneSided = !closure.closed && closure.open;
            m.besideEdge = m.oneSided && closure.darkerEdge && m.dL < 0.0f && m.dA < 0.0f;
            // Beside a darker feature the mark is the skin's on every other side: its ring, its
            // colour, the donor matched to it and the evenness of a fill are read there alone.
            if (m.besideEdge) {
                std::fill(binL.begin(), binL.end(), 0.0f);
                std::fill(binA.begin(), binA.end(), 0.0f);
                std::fill(binR.begin(), binR.end(), 0.0f);
                std::fill(binN.begin(), binN.end(), 0.0f);
                std::size_t kept = 0;
                for (std::size_t i = 0; i < ring.size(); ++i) {
                    const auto p = std::size_t(ring[i]);
                    const float x = float(p % std::size_t(W)), y = float(p / std::size_t(W));
                    const int sector = int((std::atan2(y - m.meanY, x - m.meanX) + pi) / twoPi * 16) % 16;
                    if (closure.lowSectors & (1u << sector)) continue;
                    const auto b = std::size_t(std::min(rnd(ringDistance[i]), m.g));
                    binL[b] += data[4 * p + 2];
                    binA[b] += side[4 * p];
                    binR[b] += extra[2 * p + 1];
                    binN[b] += 1;
                    ring[kept] = ring[i];
                    ringDistance[kept] = ringDistance[i];
                    ++kept;
                }
                ring.resize(kept);
                ringDistance.resize(kept);
                ringColour();
            }
        }
    }

    const int bw = c.maxX - c.minX + 1, bh = c.maxY - c.minY + 1;
    if (!look) {
        m.markRadius = std::max(m.r, float(std::max(bw, bh)) / 2) + 1;
        return m;
    }

    // 8. Traits.
    Traits& t = m.traits;
    t.size = m.r / std::max(1.0f, m.scale);
    t.dark = m.ringL - m.compL;
    t.red = m.compR - m.ringR;
    t.brown = ((m.compA - m.ringA) - t.red) / 0.8f;
    t.edge = 1;
    t.relief = t.highlight = t.shadow = 0;
    t.skin = ringCount > 0 ? float(double(ringSkin) / double(ringCount)) : 0.0f;
    const float s1 = float(double(sumE0) / std::max(1.0, double(sumD0 + sumE0)));
    t.keepShare = keepMoles && keepFreckles ? s1 : std::max(s1, float(double(sumE0) / std::max(1.0, double(sumMax))));
    t.compactness = float(m.n) / float(std::max(1, bw * bh));
    t.aspect = float(std::max(bw, bh)) / float(std::max(1, std::min(bw, bh)));
    t.isolated = isolated;
    if (m.ringFound && !m.manual) {
        measureProfile(t, label, m.x0, m.x1, m.y0, m.y1, m.meanX, m.meanY, m.r, m.ringL, m.ringA, m.ringR, m.scale);
    }

    // 9. Kind.
    if (m.manual) {
        m.kind = Kind::manual;
        m.soft = true;
        m.raised = false;
    } else {
        m.kind = classify(t);
        m.soft = t.edge > 0.5f;
        m.raised = t.relief > 0.04f;

        // 10. Refinements.
        const bool hasFaces = !faces.empty();
        if (m.kind == Kind::freckle && hasFaces && t.size < 0.012f && t.dark < 0.05f) {
            // The freckles round it count whether or not detection made marks of them: the
            // smallest of a cluster stay below its threshold and would leave each found one
            // alone in an empty ring. A dark dot alone may be a natural spot or the grain of
            // coarse skin, not a freckle: two count as one neighbour.
            const float reach = 0.15f * m.scale;
            int near = countNearbyCentresMatching(label, true, m.meanX, m.meanY, reach);
            if (near <= 1)
                near += countDarkDots(m.meanX, m.meanY, std::max(m.r, 2.0f) + 1, reach,
                                      std::max(kFreckleDotDepth, kFreckleDotShare * t.dark), m.scale) /
                        kDotsPerNeighbour;
            if (near <= 1) {
                const bool staysFreckle =
                    spare && t.brown >= 0.01f && t.red <= std::max(1.2f * t.brown, 0.012f) && t.size <= 0.0075f &&
                    countNearbyCentresMatching(label, false, m.meanX, m.meanY, 0.2f * m.scale) < 2;
                if (!staysFreckle) m.kind = Kind::pigment;
            }
        }
        if (m.kind == Kind::pigment && hasFaces && t.isolated && m.raised && m.soft && t.brown > 0.15f * t.dark &&
            t.brown >= t.red && t.dark > 0.06f && t.aspect < 1.6f && t.compactness > 0.6f && t.skin > 0.55f) {
            m.kind = Kind::mole;
        }
        if (m.kind == Kind::pigment && isFlatNevus(t) &&
            countNearbyCentresMatching(label, false, m.meanX, m.meanY, 0.2f * m.scale) < 2) {
            m.kind = Kind::mole;
        }
        if (!hasFaces && spare && (m.kind == Kind::pigment || m.kind == Kind::redness)) {
            const float half = 0.5f * t.brown;
            if (m.kind == Kind::pigment && 0.35f * t.dark > t.red &&
                countNearbyCentresMatching(label, true, m.meanX, m.meanY, 0.15f * m.scale) >= 2) {
                m.kind = half >= t.red ? Kind::freckle : Kind::pigment;
            } else if (m.kind == Kind::pigment && t.brown >= 0.012f && t.brown >= 1.2f * t.red) {
                m.kind = t.dark >= 0.06f ? Kind::mole : (half >= t.red ? Kind::freckle : Kind::pigment);
            } else if (keepMoles && t.dark >= 0.09f && t.red <= 0.32f * t.dark && t.brown >= 0.5f * t.red &&
                       t.isolated && t.skin > 0.55f && t.compactness > 0.6f && t.aspect < 1.6f) {
                m.kind = Kind::mole;
            }
        }
    }

    // 11. Radius reported for the mark.
    m.markRadius = std::max(m.r, float(std::max(bw, bh)) / 2) + 1;
    return m;
}

std::optional<LitMark> Solver::measureLit(const MarkMeasures& m) const {
    auto yellow = [&](std::size_t p) { return (warmth(side[4 * p]) - redness(extra[2 * p + 1])) / 0.8f; };
    const float compB = (m.compA - m.compR) / 0.8f, ringB = (m.ringA - m.ringR) / 0.8f;
    const float red = m.compR - m.ringR;
    // Brown, not red, and no darker than the grain of its ring: a darker mark shows in its
    // lightness and is judged as every mark is.
    if (!(compB - ringB > 0) || m.ringL - m.compL > kLitDarkest || std::fabs(red) > 0.5f * (compB - ringB)) return {};

    // The ring's b on its lightness, over its outer part (the mark's own tail lies nearer).
    const float outerFrom = float(std::max(1, int(0.6f * float(m.g)))) - 0.5f;
    double n = 0, sumL = 0, sumB = 0, sumLL = 0, sumLB = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (ringDistance[i] < outerFrom) continue;
        const auto p = std::size_t(ring[i]);
        const double l = lightness(data[4 * p + 2]), b = yellow(p);
        n += 1;
        sumL += l;
        sumB += b;
        sumLL += l * l;
        sumLB += l * b;
    }
    if (n < 8) return {};
    const double varL = sumLL / n - (sumL / n) * (sumL / n), covLB = sumLB / n - (sumL / n) * (sumB / n);
    if (varL < double(kLitSpread) * kLitSpread) return {};
    LitMark lit;
    lit.slope = float(covLB / varL);
    // A highlight pales what it lights: where b does not fall as lightness rises the ring is no
    // highlight.
    if (lit.slope > -kLitSlope) return {};
    auto v = [&](float l, float b) { return b - lit.slope * l; };
    const float ringV = v(float(sumL / n), float(sumB / n));
    lit.excess = v(m.compL, compB) - ringV;
    if (lit.excess < kLitExcess) return {};

    // How far the excess reaches into the ring, and whether it stands above the ring on every
    // side past that: sectors of v, as the ordinary ring test does in lightness and warmth.
    const int reachLimit = int(std::min(0.75f * m.r + 3, 0.55f * float(m.g)));
    std::vector<double> binV(std::size_t(m.g + 2), 0.0), binN(std::size_t(m.g + 2), 0.0);
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto p = std::size_t(ring[i]);
        const auto b = std::size_t(std::min(int(std::lround(ringDistance[i])), m.g));
        binV[b] += v(lightness(data[4 * p + 2]), yellow(p));
        binN[b] += 1;
    }
    for (int j = 1; j <= reachLimit; ++j) {
        const auto b = std::size_t(j);
        if (binN[b] < 3) continue;
        if ((float(binV[b] / binN[b]) - ringV) / lit.excess > 0.2f)
            lit.extension = j;
        else
            break;
    }
    const float inner = 1.0f + float(lit.extension);
    const float outer = std::min(float(m.g), std::max(0.6f * m.r, 4.0f) + 1 + float(lit.extension));
    std::array<double, 16> sectorV{};
    std::array<int, 16> counts{};
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (ringDistance[i] < inner || ringDistance[i] > outer) continue;
        const int p = ring[i];
        const float x = float(p % width), y = float(p / width);
        const auto sector = std::size_t(int((std::atan2(y - m.meanY, x - m.meanX) + pi) / twoPi * 16) % 16);
        sectorV[sector] += v(lightness(data[4 * std::size_t(p) + 2]), yellow(std::size_t(p)));
        ++counts[sector];
    }
    std::array<std::optional<float>, 16> above{};
    int used = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        if (counts[i] < 3) continue;
        above[i] = (v(m.compL, compB) - float(sectorV[i] / counts[i])) / lit.excess;
        ++used;
    }
    lit.isolated = used >= 10 && secondLowest(above) > 0.15f;
    return lit;
}

void Solver::markRingTails(const MarkMeasures& m) {
    // The skin's own shading across the ring is a plane in lightness and warmth; what stands
    // off it towards the mark's colour, or still carries a detected mark, is not skin to
    // measure evenness on or to match a donor against.
    constexpr int kTailStrength = 26;
    const std::size_t count = ring.size();
    ringResidual.resize(count);
    ringTail.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const auto p = std::size_t(ring[i]);
        ringResidual[i] = lightness(data[4 * p + 2]);
        if (std::max(data[4 * p], extra[2 * p]) >= kTailStrength) ringTail[i] = 1;
    }
    ringSlope = 0;
    if (!m.ringFound) return;

    // Least squares of L and A on (1, x, y) over the outer ring's skin.
    const float outerFrom = float(std::max(1, int(0.6f * float(m.g)))) - 0.5f;
    std::array<double, 9> normal{};
    std::array<double, 3> rhsL{}, rhsA{};
    for (std::size_t i = 0; i < count; ++i) {
        if (ringTail[i] || ringDistance[i] < outerFrom) continue;
        const auto p = std::size_t(ring[i]);
        const double x = double(ring[i] % width) - m.meanX, y = double(ring[i] / width) - m.meanY;
        const std::array<double, 3> v{1, x, y};
        for (std::size_t r = 0; r < 3; ++r) {
            for (std::size_t c = 0; c < 3; ++c) normal[3 * r + c] += v[r] * v[c];
            rhsL[r] += v[r] * lightness(data[4 * p + 2]);
            rhsA[r] += v[r] * warmth(side[4 * p]);
        }
    }
    std::array<double, 3> planeL{m.ringL, 0, 0}, planeA{m.ringA, 0, 0};
    auto det3 = [](const std::array<double, 9>& a) {
        return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
               a[2] * (a[3] * a[7] - a[4] * a[6]);
    };
    const double det = det3(normal);
    if (normal[0] >= 8 && std::fabs(det) > 1e-6 * normal[0] * normal[0] * normal[0]) {
        auto solve = [&](const std::array<double, 3>& rhs, std::array<double, 3>& out) {
            for (std::size_t k = 0; k < 3; ++k) {
                std::array<double, 9> a = normal;
                for (std::size_t r = 0; r < 3; ++r) a[3 * r + k] = rhs[r];
                out[k] = det3(a) / det;
            }
        };
        solve(rhsL, planeL);
        solve(rhsA, planeA);
    }
    ringSlope = float(std::hypot(planeL[1], planeL[2]));
    const bool useL = std::fabs(m.dL) > 0.008f, useA = std::fabs(m.dA) > 0.004f;
    for (std::size_t i = 0; i < count; ++i) {
        const auto p = std::size_t(ring[i]);
        const double x = double(ring[i] % width) - m.meanX, y = double(ring[i] / width) - m.meanY;
        const float offL = float(lightness(data[4 * p + 2]) - (planeL[0] + planeL[1] * x + planeL[2] * y));
        const float offA = float(warmth(side[4 * p]) - (planeA[0] + planeA[1] * x + planeA[2] * y));
        ringResidual[i] = offL;
        if ((useL && offL / m.dL > 0.2f) || (useA && offA / m.dA > 0.2f)) ringTail[i] = 1;
    }
}

float Solver::faceRatioAt(float x, float y) const {
    float ratio = 1.0f;
    for (const auto& f : faces) {
        const float dx = x - f.x, dy = y - f.y;
        const float c = std::cos(f.angle), s = std::sin(f.angle);
        const float u = (c * dx + s * dy) / std::max(1.0f, f.rx);
        const float v = (c * dy - s * dx) / std::max(1.0f, f.ry);
        if (u * u + v * v <= 1) ratio = f.ratio;
    }
    return ratio;
}

float Solver::sampleOpenMap(const OpenMap& map, float x, float y) const {
    const int ix = std::min(map.width - 1, std::max(0, int(float(map.width) * (x / float(width)))));
    const int iy = std::min(map.height - 1, std::max(0, int(float(map.height) * (y / float(height)))));
    return float(map.bytes[std::size_t(iy) * std::size_t(map.width) + std::size_t(ix)]) / 255;
}

void Solver::fillDistanceWindow(const Component& c, int x0, int y0, int ww, int wh) {
    distance.assign(std::size_t(ww) * std::size_t(wh), 1e9f);
    nearest.assign(std::size_t(ww) * std::size_t(wh), -1);
    for (int i = c.start; i < c.start + c.count; ++i) {
        const int p = pixels[std::size_t(i)];
        const int q = (p / width - y0) * ww + (p % width - x0);
        distance[std::size_t(q)] = 0;
        nearest[std::size_t(q)] = q;
    }
    propagateNearest(nearest, ww, distance, wh);
}

void Solver::propagateNearest(std::vector<std::int32_t>& nearest, int ww, std::vector<float>& distance, int wh) {
    auto tryFrom = [&](int r, int c, int i, int neighbour) {
        const int s = nearest[std::size_t(neighbour)];
        if (s < 0) return;
        const int dr = r - s / ww, dc = c - s % ww;
        const float candidate = std::sqrt(float(dr * dr + dc * dc));
        if (candidate < distance[std::size_t(i)]) {
            distance[std::size_t(i)] = candidate;
            nearest[std::size_t(i)] = s;
        }
    };
    for (int r = 0; r < wh; ++r) {
        for (int c = 0; c < ww; ++c) {
            const int i = r * ww + c;
            if (distance[std::size_t(i)] == 0) continue;
            if (c > 0) tryFrom(r, c, i, i - 1);
            if (r > 0) tryFrom(r, c, i, i - ww);
            if (r > 0 && c > 0) tryFrom(r, c, i, i - ww - 1);
            if (r > 0 && c < ww - 1) tryFrom(r, c, i, i - ww + 1);
        }
    }
    for (int r = wh - 1; r >= 0; --r) {
        for (int c = ww - 1; c >= 0; --c) {
            const int i = r * ww + c;
            if (distance[std::size_t(i)] == 0) continue;
            if (c < ww - 1) tryFrom(r, c, i, i + 1);
            if (r < wh - 1) tryFrom(r, c, i, i + ww);
            if (r < wh - 1 && c < ww - 1) tryFrom(r, c, i, i + ww + 1);
            if (r < wh - 1 && c > 0) tryFrom(r, c, i, i + ww - 1);
        }
    }
}

int Solver::countNearbyCentres(int label, float x, float y, float radius) const {
    int count = 0;
    for (std::size_t j = 0; j < components.size(); ++j) {
        if (int(j) + 1 == label) continue;
        const float dx = centers[3 * j] - x, dy = centers[3 * j + 1] - y;
        if (dx * dx + dy * dy <= radius * radius) ++count;
    }
    return count;
}

int Solver::countNearbyCentresMatching(int label, bool flag, float x, float y, float radius) const {
    int count = 0;
    for (std::size_t j = 0; j < components.size(); ++j) {
        if (int(j) + 1 == label || keepish[j] != flag) continue;
        const float dx = centers[3 * j] - x, dy = centers[3 * j + 1] - y;
        if (dx * dx + dy * dy <= radius * radius) ++count;
    }
    return count;
}

int Solver::countDarkDots(float x, float y, float inner, float radius, float depth, float scale) const {
    const int W = width, H = height;
    const int rho = std::max(3, int(kFreckleDotRing * scale + 0.5f));
    const int d = int(std::lround(float(rho) / std::sqrt(2.0f)));  // the diagonal points of the ring
    const std::array<std::array<int, 2>, 8> ringAt{
        {{rho, 0}, {-rho, 0}, {0, rho}, {0, -rho}, {d, d}, {-d, d}, {d, -d}, {-d, -d}}};
    const int x0 = std::max(rho + 1, int(std::floor(x - radius))),
              x1 = std::min(W - rho - 2, int(std::ceil(x + radius)));
    const int y0 = std::max(rho + 1, int(std::floor(y - radius))),
              y1 = std::min(H - rho - 2, int(std::ceil(y + radius)));
    const int level = int(std::ceil(depth * 255));
    auto L = [&](int px, int py) { return int(data[4 * (std::size_t(py) * std::size_t(W) + std::size_t(px)) + 2]); };
    int count = 0;
    for (int py = y0; py <= y1; ++py) {
        for (int px = x0; px <= x1; ++px) {
            const float dx = float(px) - x, dy = float(py) - y;
            const float dd = dx * dx + dy * dy;
            if (dd > radius * radius || dd < inner * inner) continue;
            if (labels[std::size_t(py) * std::size_t(W) + std::size_t(px)] != 0) continue;
            // The lowest of its 3 × 3 square, the first in reading order on a tie.
            const int v = L(px, py);
            bool lowest = true;
            for (int j = -1; j <= 1 && lowest; ++j)
                for (int i = -1; i <= 1 && lowest; ++i) {
                    if (i == 0 && j == 0) continue;
                    const int u = L(px + i, py + j);
                    lowest = j < 0 || (j == 0 && i < 0) ? u > v : u >= v;
                }
            if (!lowest) continue;
            int sum = 0, skin = 0;
            for (const auto& [ox, oy] : ringAt) {
                const auto q = std::size_t(py + oy) * std::size_t(W) + std::size_t(px + ox);
                if (data[4 * q + 1] < 77) continue;
                sum += data[4 * q + 2];
                ++skin;
            }
            if (skin >= kDotRingSkin && sum - skin * v >= skin * level) ++count;
        }
    }
    return count;
}

float Solver::keptMoleFalloff(float x, float y) const { return falloffAmong(keptMoles, x, y); }

float Solver::falloffAmong(const std::vector<float>& moles, float x, float y) {
    float result = 1;
    for (std::size_t i = 0; i + 3 < moles.size(); i += 4) {
        const float mx = moles[i], my = moles[i + 1], inner = moles[i + 2];
        const float w = (inner + moles[i + 3]) - inner;
        const float f = smoothstep(clamp01((std::hypot(x - mx, y - my) - inner) / std::max(1e-5f, w)));
        result = std::min(result, f);
    }
    return result;
}

void Solver::keptMolesNear(float x0, float y0, float x1, float y1, std::vector<float>& near) const {
    near.clear();
    for (std::size_t i = 0; i + 3 < keptMoles.size(); i += 4) {
        // Beyond inner + width the falloff is exactly 1; a pixel of slack covers rounding.
        const float reach = keptMoles[i + 2] + keptMoles[i + 3] + 1;
        const float mx = keptMoles[i], my = keptMoles[i + 1];
        if (mx + reach < x0 || mx - reach > x1 || my + reach < y0 || my - reach > y1) continue;
        near.insert(near.end(), keptMoles.begin() + std::ptrdiff_t(i), keptMoles.begin() + std::ptrdiff_t(i) + 4);
    }
}

Solver::RingClosure Solver::ringSectors(float cx, float cy, float inner, float outer, float compL, float compA,
                                        float gL, float gA) const {
    std::array<double, 16> sumL{}, sumA{};
    std::array<int, 16> counts{};
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const float d = ringDistance[i];
        if (d < inner || d > outer) continue;
        const int p = ring[i];
        const float x = float(p % width), y = float(p / width);
        const int sector = int((std::atan2(y - cy, x - cx) + pi) / twoPi * 16) % 16;
        sumL[std::size_t(sector)] += data[4 * std::size_t(p) + 2];
        sumA[std::size_t(sector)] += side[4 * std::size_t(p)];
        ++counts[std::size_t(sector)];
    }
    std::array<std::optional<float>, 16> a{}, b{};
    int aCount = 0, bCount = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        if (counts[i] < 3) continue;
        if (gL != 0) {
            a[i] = (compL - float(sumL[i] / counts[i]) / 255) / gL;
            ++aCount;
        }
        if (gA != 0) {
            b[i] = (compA - (float(sumA[i] / std::max(1, counts[i])) / 255 - 0.5f) / 3) / gA;
            ++bCount;
        }
    }
    if (aCount < 10 && bCount < 10) return {true, true, false};
    bool closedRing = std::max(secondLowest(a), secondLowest(b)) > 0.15f;
    if (!closedRing && !faces.empty() && sampleOpenMap(crest, cx, cy) < 0.45f && keptMoleFalloff(cx, cy) >= 1) {
        closedRing = closesAfterGradient(sumL, counts, compL, gL);
    }
    const bool open = isOneSided(a, 16) || isOneSided(b, 16);
    // The low side darker than the mark itself, every sector of it: an edge beside the mark, not
    // the mark running on (its tail, a line it lies on), which is as dark as the mark or lighter.
    bool darkerEdge = false;
    std::uint16_t lowSectors = 0;
    if (open && gL != 0) {
        int low = 0;
        float sum = 0;
        darkerEdge = true;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const auto& v = a[i];
            if (!v || *v > 0.15f) continue;
            lowSectors = std::uint16_t(lowSectors | (1u << i));
            ++low;
            sum += *v;
            darkerEdge = darkerEdge && *v < 0.0f;
        }
        darkerEdge = darkerEdge && low >= 2 && sum / float(low) <= -0.25f;
    }
    return {closedRing, open, darkerEdge, lowSectors};
}

void Solver::measureProfile(Traits& traits, int label, int x0, int x1, int y0, int y1, float cx, float cy, float r,
                            float ringL, float ringA, float ringR, float scale) {
    // 1. The mark's colour direction.
    const float o = traits.dark * traits.dark + traits.red * traits.red + traits.brown * traits.brown;
    if (!(o > 1e-6f)) return;

    // 2-3. Radial profile of the projection on that direction.
    const float t = std::min({float(y1) - cy, cy - float(y0), float(x1) - cx, cx - float(x0)});
    const int count = std::max(2, int(t));
    profile.assign(std::size_t(count + 1), 0.0f);
    profileN.assign(std::size_t(count + 1), 0.0f);
    auto ownOrFree = [&](std::size_t p) { return labels[p] == 0 || labels[p] == label; };
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const int i = int(std::hypot(float(x) - cx, float(y) - cy));
            if (i > count) continue;
            const auto p = std::size_t(y) * std::size_t(width) + std::size_t(x);
            if (!ownOrFree(p) || data[4 * p + 1] < 77) continue;
            const float pr = redness(extra[2 * p + 1]) - ringR;
            const float pb = (warmth(side[4 * p]) - ringA - pr) / 0.8f;
            const float pd = ringL - lightness(data[4 * p + 2]);
            profile[std::size_t(i)] += (pd * traits.dark + pr * traits.red + pb * traits.brown) / o;
            profileN[std::size_t(i)] += 1;
        }
    }

    // 4. Mean per radius, holes filled from the previous radius, then smoothed.
    std::vector<float> s(std::size_t(count + 1));
    float previous = 0;
    for (std::size_t i = 0; i <= std::size_t(count); ++i) {
        if (profileN[i] > 0) previous = profile[i] / profileN[i];
        s[i] = previous;
    }
    std::vector<float> p = s;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) p[i] = 0.25f * s[i - 1] + 0.5f * s[i] + 0.25f * s[i + 1];

    // 5. Peak within 0.6 r.
    const int c = std::max(0, std::min(count, int(0.6f * r)));
    float D = 0;
    int E = 0;
    for (int i = 0; i <= c; ++i) {
        if (p[std::size_t(i)] > D) {
            D = p[std::size_t(i)];
            E = i;
        }
    }
    if (!(D > 0.2f)) return;

    // 6. Size and edge from the 80, 50 and 20 % crossings, less the blur's own rise.
    const float r80 = profileCrossing(p, D, E, 0.8f);
    const float r50 = profileCrossing(p, D, E, 0.5f);
    const float r20 = profileCrossing(p, D, E, 0.2f);
    const float d = std::min(1.6f * r + 1, r50);
    const float rise = r20 - r80, blurRise = 1.68f * blur;
    traits.edge = std::sqrt(std::max(0.0f, rise * rise - blurRise * blurRise)) / std::max(1.0f, d);
    traits.size = d / std::max(1.0f, scale);

    // 7. Shading: relief from the first moments inside and outside the mark.
    const float R = std::max(1.5f, d);
    float innerX = 0, innerY = 0, innerW = 0, outerX = 0, outerY = 0, outerW = 0, outerSum = 0;
    int outerCount = 0;
    std::array<float, 8> octantSum{};
    std::array<int, 8> octantCount{};
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float ox = float(x) - cx, oy = float(y) - cy;
            const float rho2 = ox * ox + oy * oy;
            const float rho = std::sqrt(rho2);
            if (rho > 2.6f * R) continue;
            const auto q = std::size_t(y) * std::size_t(width) + std::size_t(x);
            if (!ownOrFree(q) || data[4 * q + 1] < 77) continue;
            const float z = lightness(data[4 * q + 2]) - ringL;
            if (rho <= R) {
                innerX += z * ox;
                innerY += z * oy;
                innerW += 0.5f * rho2;
                if (rho >= 0.25f * R) {
                    const int octant = int((std::atan2(oy, ox) + pi) / twoPi * 8) % 8;
                    octantSum[std::size_t(octant)] += z;
                    ++octantCount[std::size_t(octant)];
                }
            } else if (rho >= 1.5f * R) {
                outerX += z * ox;
                outerY += z * oy;
                outerW += 0.5f * rho2;
                ++outerCount;
                outerSum += z;
            }
        }
    }
    if (innerW > 0 && outerW > 0) {
        traits.relief = R * 2 * std::hypot(innerX / innerW - outerX / outerW, innerY / innerW - outerY / outerW);
    }

    // 8. Highlight and shadow: the brightest and darkest octants against the outside.
    std::vector<float> means;
    for (std::size_t i = 0; i < 8; ++i) {
        if (octantCount[i] >= 2) means.push_back(octantSum[i] / float(octantCount[i]));
    }
    if (means.size() > 5) {
        const float base = outerCount > 0 ? outerSum / float(outerCount) : 0.0f;
        traits.highlight = *std::max_element(means.begin(), means.end()) - base;
        traits.shadow = *std::min_element(means.begin(), means.end()) - base;
    }
}

}  // namespace zr::corrections::DonorPlanner
