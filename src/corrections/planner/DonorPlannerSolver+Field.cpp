// The field-lesion pass: lesion areas the mark passes left untouched are measured, judged
// (healed, mole, strand, surface or contour) and, when healed, get donor or fill records of
// their own.
#include <cmath>

#include "corrections/planner/DonorPlannerSolver.h"

namespace zr::corrections::DonorPlanner {
namespace {

using Verdict = FieldEntry::Verdict;

constexpr std::array<float, 4> fieldMultipliers{2.1f, 2.6f, 3.3f, 4.2f};
// The middle of a lesion the field is certain of.
constexpr int kCertainLesion = 242;
// A lesion this little darker than its ring's far part lies on skin lighter than that ring.
constexpr float kHardlyDarker = 0.03f;

}  // namespace

void Solver::solveField(Summary& summary) {
    const int n = int(pixelCount());
    PixelVector<std::int32_t> fieldLabels(labels.get_allocator());
    PixelVector<std::uint16_t> fieldClaim(labels.get_allocator());
    assignAcrossCores(fieldLabels, std::size_t(n), std::int32_t(0));
    assignAcrossCores(fieldClaim, std::size_t(n), std::uint16_t(65535));
    const bool moles = !keptMoles.empty();
    auto eligible = [&](int p) {
        const auto q = std::size_t(p);
        if (lesion[q] <= 101 || fieldLabels[q] != 0 || keptPixel[q] != 0) return false;
        const float weight = out[4 * q + 3];
        if (!(weight >= -1.5f)) return false;                     // kept marker
        if (weight >= 0.25f && out[4 * q + 2] > 0) return false;  // healed by a donor
        return !moles || keptMoleFalloff(float(p % width), float(p / width)) > 0.05f;
    };

    std::vector<Component> lesions;
    std::vector<std::int32_t> stack;
    std::int32_t nextLabel = 0;
    // Rows without a lesion pixel hold no seed.
    for (const int y : rowsWith([&](int p) { return lesion[std::size_t(p)] > 101; })) {
        for (int p = y * width; p < (y + 1) * width; ++p) {
            if (!eligible(p)) continue;
            lesions.push_back(growComponent(p, ++nextLabel, fieldLabels, eligible, stack));
        }
    }
    for (std::size_t i = 0; i < lesions.size(); ++i) {
        if (lesions[i].count >= 2) solveFieldLesion(lesions[i], int(i) + 1, fieldLabels, fieldClaim, summary);
    }
}

void Solver::solveFieldLesion(const Component& c, int label, PixelVector<std::int32_t>& fieldLabels,
                              PixelVector<std::uint16_t>& fieldClaim, Summary& summary) {
    const int W = width, H = height;
    const int N = c.count;

    // 1. Sums.
    std::int64_t sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sD2 = 0, sS0 = 0, sE1 = 0, sFirm = 0;
    int covered = 0, peak = 0;
    for (int i = c.start; i < c.start + N; ++i) {
        const auto p = std::size_t(pixels[std::size_t(i)]);
        const std::int64_t x = std::int64_t(p % std::size_t(W)), y = std::int64_t(p / std::size_t(W));
        sx += x;
        sy += y;
        sxx += (x - c.minX) * (x - c.minX);
        syy += (y - c.minY) * (y - c.minY);
        sxy += (x - c.minX) * (y - c.minY);
        sD2 += data[4 * p + 2];
        sS0 += side[4 * p];
        sE1 += extra[2 * p + 1];
        sFirm += firmness[p];
        peak = std::max(peak, int(lesion[p]));
        if (out[4 * p + 3] >= 0.25f) ++covered;
    }

    // 2. Shape.
    const float meanX = float(double(sx) / N), meanY = float(double(sy) / N);
    const float ox = meanX - float(c.minX), oy = meanY - float(c.minY);
    const float vxx = std::max(0.0f, float(double(sxx) / N) - ox * ox);
    const float vyy = std::max(0.0f, float(double(syy) / N) - oy * oy);
    const float vxy = float(double(sxy) / N) - ox * oy;
    const float m = (vxx + vyy) / 2;
    const float s = std::sqrt(std::max(0.0f, vxy * vxy - vxx * vyy + m * m));
    const float minor = std::sqrt(std::max(0.0625f, m - s));
    const float major = std::sqrt(m + s);
    const float elongation = major / minor;
    const float firm = float(double(sFirm) / N) / 255;
    const float r = std::sqrt(float(N) / pi);
    auto log = [&](float skin, float split, float dark, Verdict verdict) {
        summary.fieldLog.push_back({meanX, meanY, r, N, elongation, minor, skin, split, dark, firm, verdict});
    };

    // 3. Beside a kept mole the lesion is the mole's own.
    if (!keptMoles.empty() && keptMoleFalloff(meanX, meanY) < 0.5f) {
        log(1, 0, 0, Verdict::mole);
        return;
    }

    // 4. Window and ring.
    const int g = rnd(1.3f * r + 5);
    const int x0 = std::max(0, c.minX - g), x1 = std::min(c.maxX + g, W - 1);
    const int y0 = std::max(0, c.minY - g), y1 = std::min(c.maxY + g, H - 1);
    const int ww = x1 - x0 + 1, wh = y1 - y0 + 1;
    fillDistanceWindow(c, x0, y0, ww, wh);
    ring.clear();
    ringDistance.clear();
    std::array<std::int64_t, 8> octantSum{};
    std::array<int, 8> octantCount{};
    int skinCount = 0, nonSkin = 0, outerCount = 0, textureCount = 0;
    std::int64_t outerS0 = 0, outerD2 = 0, outerE1 = 0, textureSum = 0;
    for (int wy = 0; wy < wh; ++wy) {
        for (int wx = 0; wx < ww; ++wx) {
            const float d = distance[std::size_t(wy * ww + wx)];
            if (d < 0.5f || d > float(g)) continue;
            const int x = x0 + wx, y = y0 + wy;
            const auto p = std::size_t(y) * std::size_t(W) + std::size_t(x);
            if (fieldLabels[p] != 0 && fieldLabels[p] != label) continue;
            if (data[4 * p + 1] <= 76) {
                ++nonSkin;
                continue;
            }
            ++skinCount;
            if (lesion[p] > 59 || data[4 * p] > 72) continue;
            if (d >= 2) {
                const int octant = int((std::atan2(float(y) - meanY, float(x) - meanX) + pi) / twoPi * 8) % 8;
                octantSum[std::size_t(octant)] += data[4 * p + 2];
                ++octantCount[std::size_t(octant)];
            }
            ring.push_back(std::int32_t(p));
            ringDistance.push_back(d);
            if (d >= 0.6f * float(g)) {
                outerS0 += side[4 * p];
                outerD2 += data[4 * p + 2];
                outerE1 += extra[2 * p + 1];
                ++outerCount;
            }
            if (d >= 2) {
                textureSum += side[4 * p + 2];
                ++textureCount;
            }
        }
    }

    // 5. Measures.
    const float meanD2 = float(double(sD2) / N);
    const float meanA = (float(double(sS0) / N) / 255 - 0.5f) / 3;
    float ringL, ringA, ringR;
    if (outerCount >= 6) {
        ringL = float(double(outerD2) / outerCount) / 255;
        ringA = (float(double(outerS0) / std::max(1, outerCount)) / 255 - 0.5f) / 3;
        ringR = (float(double(outerE1) / std::max(1, outerCount)) / 255 - 0.5f) * 0.25f;
    } else {
        ringL = meanD2 / 255;
        ringA = meanA;
        ringR = 0;
    }
    const float skin = skinCount + nonSkin >= 12 ? float(skinCount) / float(skinCount + nonSkin) : 1.0f;
    float lowest = 0, highest = 0;
    int octants = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        if (octantCount[i] < 3) continue;
        const float v = float(double(octantSum[i]) / octantCount[i]) / 255;
        lowest = octants == 0 ? v : std::min(lowest, v);
        highest = octants == 0 ? v : std::max(highest, v);
        ++octants;
    }
    const float split = octants >= 2 ? highest - lowest : 0.0f;
    const float dark = ringL - meanD2 / 255;
    const float faceRatio = faceRatioAt(meanX, meanY);
    const float scale = faceRatio > 0.2f ? faceRatio * faceScale : 0.2f * faceScale;

    // 6. Verdict. Beside a kept freckle a soft lesion that darkens far more than it warms is
    // another dot of its cluster; a firm one, or a warm papule among the freckles, still heals.
    const float warmer = meanA - ringA;
    if (firm < 0.85f && dark > 3 * warmer && !keptFreckles.empty() && falloffAmong(keptFreckles, meanX, meanY) < 0.5f) {
        log(skin, split, dark, Verdict::mole);
        return;
    }
    std::optional<Verdict> verdict;
    if (firm >= 0.85f && dark < 0.11f && elongation < 2.4f) {
        if (skin < 0.75f) {
            verdict = Verdict::surface;
        } else if (r < scale / 60) {
            verdict = Verdict::healed;
        }
    } else if (skin < 0.75f) {
        verdict = Verdict::surface;
    } else if (elongation > 3 && skin < 0.85f) {
        verdict = Verdict::strand;
    }
    if (!verdict) {
        if (split > 0.18f && elongation > 2.2f && (skin < 0.9f || dark > 0.11f)) {
            verdict = Verdict::contour;
        } else if (split > 0.18f && elongation <= 2.2f && dark > 0.11f) {
            verdict = Verdict::contour;
        } else if (split > 0.25f && skin < 0.85f) {
            verdict = Verdict::contour;
        } else {
            verdict = Verdict::healed;
        }
    }
    if (*verdict != Verdict::healed) {
        log(skin, split, dark, *verdict);
        return;
    }

    // 7. A donor for small lesions with a ring; a fill otherwise.
    const float tBase = std::max(2.0f, 0.35f * r + 1.5f);
    std::optional<Donor> donor;
    if (r <= std::max(6.0f, scale / 10) && ringDistance.size() > 5) {
        const float k = 1 / std::max(1.0f, r + tBase);
        samples.clear();
        const int stride = std::max(1, N / 180);
        for (int i = c.start; i < c.start + N; i += stride) {
            const int p = pixels[std::size_t(i)];
            samples.push_back({p, ringL, ringA, (float(p % W) - meanX) * k, (float(p / W) - meanY) * k});
        }
        int m2 = 0;
        for (float d : ringDistance) {
            if (d <= tBase) ++m2;
        }
        const int stride2 = std::max(1, m2 / 110);
        int number = 0;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            if (!(ringDistance[i] <= tBase)) continue;
            if (number++ % stride2 != 0) continue;
            const int p = ring[i];
            const auto q = std::size_t(p);
            samples.push_back({p, lightness(data[4 * q + 2]), warmth(side[4 * q]), (float(p % W) - meanX) * k,
                               (float(p / W) - meanY) * k});
        }
        if (samples.size() >= 4) {
            const float refTexture =
                (textureCount > 0 ? float(double(textureSum) / textureCount) / 255 : 0.25f) + 0.03f;
            auto found = searchCandidates(c, fieldMultipliers, r + tBase, int(std::ceil(tBase)) + 1, refTexture);
            if (found && found->cost < 1.7f) donor = found;
        }
    }
    const int dx = donor ? donor->dx : 0, dy = donor ? donor->dy : 0;
    const float code = donor ? 1.0f : 0.0f;

    // 8. Stamp: weights merge by maximum, offsets go to the nearest lesion.
    const float red = (float(double(sE1) / N) / 255 - 0.5f) * 0.25f - ringR;
    const float full = fieldHoleReach(tBase, peak >= kCertainLesion && red > 0 && dark < kHardlyDarker);
    if (wh > 0) {
        const float outer = full + std::max(2.0f, 0.5f * r + 1);
        const bool moles = !keptMoles.empty();
        std::vector<float> nearMoles;
        if (moles) keptMolesNear(float(x0), float(y0), float(x1), float(y1), nearMoles);
        for (int wy = 0; wy < wh; ++wy) {
            for (int wx = 0; wx < ww; ++wx) {
                const float d = distance[std::size_t(wy * ww + wx)];
                if (d > outer) continue;
                const int x = x0 + wx, y = y0 + wy;
                const auto p = std::size_t(y) * std::size_t(W) + std::size_t(x);
                float w = 1 - smoothstep(clamp01((d - full) / (outer - full)));
                if (moles) w *= falloffAmong(nearMoles, float(x), float(y));
                fieldOut[4 * p + 3] = std::max(fieldOut[4 * p + 3], w);
                if (d > tBase + 1) continue;
                const std::uint16_t cl = claimOf(d);
                if (cl < fieldClaim[p]) {
                    fieldClaim[p] = cl;
                    fieldOut[4 * p] = float(dx);
                    fieldOut[4 * p + 1] = float(-dy);
                    fieldOut[4 * p + 2] = code;
                }
                if (donor && d <= tBase) used[std::size_t(std::int64_t(p) + std::int64_t(dy) * W + dx)] = 1;
            }
        }
    }

    // 9. Totals.
    log(skin, split, dark, Verdict::healed);
    summary.fieldLesions += 1;
    if (donor) {
        summary.fieldDonors += 1;
        summary.maxDistance = std::max(summary.maxDistance, std::hypot(float(dx), float(dy)));
    }

    // 10. Firm, visible lesions mostly outside the marks are reported as redness.
    if (r >= std::max(2.5f, scale / 400) && 2 * covered < N && sFirm >= 89 * std::int64_t(N)) {
        const int bw = c.maxX - c.minX + 1, bh = c.maxY - c.minY + 1;
        Traits t;
        t.size = r / std::max(1.0f, scale);
        t.dark = dark;
        t.red = red;
        t.brown = 0;
        t.edge = 1;
        t.relief = t.highlight = t.shadow = 0;
        t.skin = 1;
        t.keepShare = 0;
        t.compactness = 0;
        t.aspect = 1;
        t.isolated = true;
        summary.decisions.push_back(
            {meanX, meanY, std::max(r, float(std::max(bw, bh)) / 2) + 1, HealDecision::Kind::redness, true, t, true});
    }
}

// How far past a field lesion its fill's hole is whole. A red lesion whose middle the field is
// certain of, yet hardly darker than its ring's far part, lies on skin lighter than that ring (a
// cheek's light, a crease beside it): a hole reaching there fills its middle from the darker
// ring and leaves half the papule, so its hole stays a pixel past it and the fill comes from
// the skin close round it. Its faint rim, past the hole, is still taken where it is redder or
// darker than that fill.
float Solver::fieldHoleReach(float tBase, bool onLighterSkin) {
    return onLighterSkin ? std::min(tBase, 1.0f) : tBase;
}

}  // namespace zr::corrections::DonorPlanner
