// Where a mark is healed from: a shift whose skin matches the ring around the mark up to a
// linear gradient, carries a similar texture, is clean skin and lies near. Randomised, but
// seeded from the mark, so the same maps always give the same donor.
#include <cmath>

#include "corrections/planner/DonorPlannerSolver.h"

namespace zr::corrections::DonorPlanner {
namespace {

constexpr std::uint64_t multiplier = 0x5851F42D4C957F2DULL;
constexpr std::uint64_t increment = 0x14057B7EF767814FULL;

// A 64-bit linear congruential generator; the unsigned wrap-around serves as its modulus. draw()
// reads 16 middle bits as 0 to 1 inclusive without stepping, so two draws with no advance()
// between them return the same value.
struct Generator {
    std::uint64_t state;
    void advance() { state = state * multiplier + increment; }
    float draw() const { return float((state >> 40) & 0xFFFF) / 65535; }
};

double determinant3(const std::array<double, 9>& m) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

}  // namespace

// Works on `ring`, `ringDistance` and `ringTail` as they stand, so they must already describe this
// mark. It refills the shared `samples` and leaves the choice of shift to searchCandidates.
std::optional<Donor> Solver::searchDonor(const Component& c, std::span<const float> multipliers, float cx, float cy,
                                         float r, float stampReach, float refL, float refA, float farTexture,
                                         bool tailAsSkin) {
    // 1. Samples: thinned mark pixels wanting the ring colour, and ring pixels within the
    // stamp reach wanting their own.
    const float R2 = r + stampReach;
    // Positions are scaled by the reach, which keeps the plane fit's moments of similar size for
    // small and large marks.
    const float k = 1 / std::max(1.0f, R2);
    samples.clear();
    // Integer division bounds the samples: 1000 mark pixels give stride 5 and 200 samples, while
    // 359 still give stride 1.
    const int stride = c.count / 180 >= 2 ? c.count / 180 : 1;
    for (int i = c.start; i < c.start + c.count; i += stride) {
        const int p = pixels[std::size_t(i)];
        samples.push_back({p, refL, refA, (float(p % width) - cx) * k, (float(p / width) - cy) * k});
    }
    int m = 0;
    for (float d : ringDistance) {
        if (d <= stampReach) ++m;
    }
    // The stride counts only ring pixels within reach, hence the separate count first: 500 of them
    // give stride 4 and 125 samples.
    const int stride2 = m / 110 >= 2 ? m / 110 : 1;
    int number = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (!(ringDistance[i] <= stampReach)) continue;
        if (number++ % stride2 != 0) continue;
        const int p = ring[std::size_t(i)];
        const auto q = std::size_t(p);
        // Asked to, the mark's tail and its neighbours' want skin there, as the mark's own pixels do.
        const bool tail = tailAsSkin && i < ringTail.size() && ringTail[i];
        samples.push_back({p, tail ? refL : lightness(data[4 * q + 2]), tail ? refA : warmth(side[4 * q]),
                           (float(p % width) - cx) * k, (float(p / width) - cy) * k});
    }
    // A plane has three coefficients and can pass through three points exactly, which would leave
    // no residual to judge by.
    if (samples.size() < 4) return std::nullopt;
    // The 0.03 matches the one added to the donor's texture in the cost, so equal textures give a
    // ratio of 1 and the logarithm never meets zero.
    return searchCandidates(c, multipliers, R2, int(std::ceil(stampReach)) + 1, farTexture + 0.03f);
}

// Expects `samples` filled by the caller and `refTexture` with its 0.03 already added. Returns the
// cheapest shift, or nothing when no shift passes the radius and border tests.
std::optional<Donor> Solver::searchCandidates(const Component& c, std::span<const float> multipliers, float radiusBase,
                                              int margin, float refTexture) {
    const int W = width, H = height;
    const auto count = samples.size();
    const double s = double(count);

    // 2. Plane moments of the sample positions.
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    // The moments depend only on the sample positions, so one pass serves all candidates; only the
    // right-hand sides change with the shift.
    for (const auto& sample : samples) {
        sx += sample.x;
        sy += sample.y;
        sxx += double(sample.x) * sample.x;
        syy += double(sample.y) * sample.y;
        sxy += double(sample.x) * sample.y;
    }
    const std::array<double, 9> normal{s, sx, sy, sx, sxx, sxy, sy, sxy, syy};
    const double det = determinant3(normal);
    // Samples on one line leave the plane undetermined; the fit then falls back to the mean
    // difference with no slope.
    const bool planar = std::fabs(det) > 1e-6;

    // 3. The generator, seeded from the mark.
    const std::uint64_t h = (std::uint64_t(std::int64_t(c.minX)) * 73856093ULL) ^
                            (std::uint64_t(std::int64_t(c.count)) * 83492791ULL) ^
                            (std::uint64_t(std::int64_t(c.minY)) * 19349663ULL);
    Generator rng{h * multiplier + 0x2CEAEE21BF46BC00ULL};
    const float phase = rng.draw() * twoPi / 16;

    // 4.
    const float maxRadius = std::max(0.36f * faceScale, 24.0f);
    const bool lesionMap = lesionInUse();
    diffs.assign(2 * count, 0.0f);

    // Least squares of diff ~ g + a x + b y by Cramer's rule on the normal matrix.
    auto fit = [&](int channel, double& g, double& a, double& b) {
        double sd = 0, sdx = 0, sdy = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const double d = diffs[2 * i + std::size_t(channel)];
            sd += d;
            sdx += d * samples[i].x;
            sdy += d * samples[i].y;
        }
        if (!planar) {
            g = sd / s;
            a = b = 0;
            return;
        }
        // The matrices are row-major, so indices 0, 3 and 6 are the first column, the one replaced
        // to solve for g.
        std::array<double, 9> mg = normal, ma = normal, mb = normal;
        mg[0] = sd, mg[3] = sdx, mg[6] = sdy;
        ma[1] = sd, ma[4] = sdx, ma[7] = sdy;
        mb[2] = sd, mb[5] = sdx, mb[8] = sdy;
        g = determinant3(mg) / det;
        a = determinant3(ma) / det;
        b = determinant3(mb) / det;
    };

    std::optional<Donor> best;
    for (std::size_t Y = 0; Y < multipliers.size(); ++Y) {
        // 5. One jittered radius per multiplier, sixteen directions around it.
        rng.advance();
        // The jitter spans 0.92 to 1.08: multiplier 2.1 on a base of 10 gives a radius between
        // 21.32 and 24.68.
        const float radius = (rng.draw() * 0.16f + 0.92f) * (multipliers[Y] * radiusBase) + 2;
        if (radius > maxRadius) continue;
        for (int j = 0; j < 16; ++j) {
            const float angle = twoPi * float(j) / 16 + phase;
            const int dx = rnd(std::cos(angle) * radius), dy = rnd(std::sin(angle) * radius);
            // The mark's box with its margin must land inside the map, because the shifted sample
            // indices below are not checked again.
            if (c.minX - margin + dx < 0 || c.maxX + margin + dx >= W || c.minY - margin + dy < 0 ||
                c.maxY + margin + dy >= H) {
                continue;
            }

            // 6. Evaluation: penalties for what lies under the donor, colour residuals, texture.
            const std::int64_t shift = std::int64_t(dy) * W + dx;
            double total = 0, tex = 0;
            bool abandoned = false;
            for (std::size_t i = 0; i < count; ++i) {
                const auto q = std::size_t(samples[i].index + shift);
                // Weak donor weight costs up to 5 and heal or keep strength up to 4: weight 204
                // with strength 51 gives 1 + 0.8 = 1.8.
                double penalty =
                    (1 - double(data[4 * q + 1]) / 255) * 5 + double(std::max(data[4 * q], extra[2 * q])) / 255 * 4;
                const int s1 = side[4 * q + 1];
                if (s1 < 243) penalty += double(s1) / 229.5 * 4;
                if (labels[q] != 0) penalty += 2.5;
                // A mild charge: skin already used as a donor is discouraged, not ruled out.
                if (used[q] != 0) penalty += 0.7;
                if (lesionMap) penalty += double(lesion[q]) / 51;
                total += penalty;
                // Every other cost term is zero or more, so the penalties so far, divided by the
                // full sample count, are a lower bound: a shift that reaches the best cost here
                // can't win.
                if (i % 16 == 15 && best && total / s >= best->cost) {
                    abandoned = true;
                    break;
                }
                diffs[2 * i] = lightness(data[4 * q + 2]) - samples[i].reference;
                diffs[2 * i + 1] = warmth(side[4 * q]) - samples[i].warmth;
                tex += double(side[4 * q + 2]) / 255;
            }
            // Steps before the abandoned test, so the early exit doesn't alter the random numbers
            // later candidates get.
            rng.advance();
            if (abandoned) continue;
            double gL, aL, bL, gA, aA, bA;
            fit(0, gL, aL, bL);
            fit(1, gA, aA, bA);
            double eL = 0, eA = 0;
            for (std::size_t i = 0; i < count; ++i) {
                // Only what the plane can't explain counts here; its constant offset is charged
                // separately in the cost, and its slope is free.
                eL += std::fabs(diffs[2 * i] - gL - aL * samples[i].x - bL * samples[i].y);
                eA += std::fabs(diffs[2 * i + 1] - gA - aA * samples[i].x - bA * samples[i].y);
            }
            eL /= s;
            eA /= s;
            // The multiplier's index adds 0.05 a step, favouring those listed first, and the
            // random term at most 0.08, so it decides only between near equals. Half the reference
            // texture costs 1.2 × ln 2, about 0.83.
            const float cost =
                float(30 * eL + 40 * eA + total / s + 3 * std::fabs(gL) + 4 * std::fabs(gA) +
                      1.2 * std::fabs(std::log((tex / s + 0.03) / refTexture)) + 0.05 * double(Y) + 0.08 * rng.draw());
            // The strict comparison keeps the earlier candidate on a tie.
            if (!best || cost < best->cost) best = Donor{dx, dy, cost};
        }
    }
    return best;
}

}  // namespace zr::corrections::DonorPlanner
