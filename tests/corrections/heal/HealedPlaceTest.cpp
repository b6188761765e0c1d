// A healed place through the heal stage and the output pass, on a small made-up patch of skin
// whose grain is known: the share of a planted mark left follows the heal amount (applied once),
// and the healed place carries about the texture of the skin round it, whether its plan takes
// a donor or fills it, on grained skin and on skin with almost no grain. The plan is written by
// hand (a donor offset or a fill code per mark), so the codes are known; detection, fills,
// delta, heal map and compose are the program's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "compose/ComposePass.h"
#include "corrections/CorrectionBuilder.h"
#include "corrections/heal/HealCaches.h"
#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"
#include "settings/DavurodSettings.h"
#include "support/FixtureEngine.h"
#include "support/HealQualityRun.h"
#include "support/MarkPlanting.h"

namespace zr::corrections {
namespace {

using imaging::Image;
using imaging::Rect;
using testing_support::MarkKind;
using testing_support::PlantedMark;

constexpr int kW = 200, kH = 120;
constexpr double kSigma = 1.0;  // the analysis's texture sigma, pixels

// Skin of L* 66, a* 13, b* 15 with a grain of `grainL` L* RMS (white noise blurred at 0.8
// pixels, a little of it in a* as well), seeded; `rougher` times as rough from column
// `roughFrom` on.
std::vector<std::array<double, 3>> grainedSkin(double grainL, std::uint32_t seed, int roughFrom, double rougher) {
    std::mt19937 random(seed);
    std::normal_distribution<double> unit(0, 1);
    std::vector<double> noise(std::size_t(kW) * kH);
    for (double& v : noise) v = unit(random);
    // Separable blur, radius 3, sigma 0.8.
    std::array<double, 7> k{};
    double sum = 0;
    for (int i = -3; i <= 3; ++i) sum += k[std::size_t(i + 3)] = std::exp(-0.5 * i * i / 0.64);
    for (double& v : k) v /= sum;
    auto pass = [&](const std::vector<double>& in, bool across) {
        std::vector<double> out(in.size());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                double s = 0;
                for (int i = -3; i <= 3; ++i) {
                    const int xx = across ? std::clamp(x + i, 0, kW - 1) : x;
                    const int yy = across ? y : std::clamp(y + i, 0, kH - 1);
                    s += k[std::size_t(i + 3)] * in[std::size_t(yy) * kW + xx];
                }
                out[std::size_t(y) * kW + x] = s;
            }
        return out;
    };
    noise = pass(pass(noise, true), false);
    double rms = 0;
    for (double v : noise) rms += v * v;
    rms = std::sqrt(rms / double(noise.size()));
    std::vector<std::array<double, 3>> lab(noise.size());
    for (std::size_t i = 0; i < lab.size(); ++i) {
        const double g = noise[i] / rms * grainL * (int(i % kW) >= roughFrom ? rougher : 1.0);
        lab[i] = {66 + g, 13 + 0.3 * g, 15};
    }
    return lab;
}

// A planted mark: its centre (y up), radius, kind, and the plan's code for it (a donor
// `donorAt` radii to the right, or the fill of other marks).
struct Mark {
    double x, y, r;
    MarkKind kind;
    bool donor;
    double donorAt = 3.2;
};

double markWeight(MarkKind kind, double d) {
    if (kind == MarkKind::pimple) return d < 1.6 ? std::exp(-2 * d * d) : 0;
    const double t = std::clamp((d - 0.7) / 0.4, 0.0, 1.0);
    return 1 - t * t * (3 - 2 * t);
}

std::array<double, 3> markChange(MarkKind kind) {
    return kind == MarkKind::pimple ? std::array<double, 3>{-10, 18, 2} : std::array<double, 3>{-4, 10, 0};
}

struct Patch {
    testing_support::PlantedPhoto photo;
    analysis::PhotoAnalysis analysis;
};

Patch plantedPatch(const engine::DavurodEngine& engine, double grainL, const std::vector<Mark>& marks,
                   int roughFrom = kW, double rougher = 1) {
    const auto skin = grainedSkin(grainL, 20261214, roughFrom, rougher);
    Patch p;
    p.photo.width = kW, p.photo.height = kH;
    p.photo.clean.resize(std::size_t(4) * kW * kH);
    p.photo.planted.resize(p.photo.clean.size());
    for (int row = 0; row < kH; ++row)
        for (int x = 0; x < kW; ++x) {
            const std::size_t i = std::size_t(row) * kW + x;
            std::array<double, 3> c = skin[i], q = c;
            const double yUp = kH - row - 0.5;
            for (const auto& m : marks) {
                const double w = markWeight(m.kind, std::hypot(x + 0.5 - m.x, yUp - m.y) / m.r);
                const auto d = markChange(m.kind);
                for (int k = 0; k < 3; ++k) q[std::size_t(k)] += w * d[std::size_t(k)];
            }
            testing_support::linearOfLab(c, &p.photo.clean[4 * i]);
            testing_support::linearOfLab(q, &p.photo.planted[4 * i]);
            p.photo.clean[4 * i + 3] = p.photo.planted[4 * i + 3] = 1;
        }
    for (const auto& m : marks) p.photo.marks.push_back(PlantedMark{m.kind, m.x, m.y, m.r});

    analysis::PhotoAnalysis& a = p.analysis;
    const Rect rect(0, 0, kW, kH);
    a.fullSize = a.workSize = {double(kW), double(kH)};
    a.workScale = 1;
    a.faceScale = 400;
    a.textureSigma = kSigma;
    const engine::ImageOps ops(engine);
    a.lab = Image::fromRGBAf(engine.readFloatRegions({{ops.toLab(p.photo.plantedImage()), rect}}).at(0), kW, kH);
    a.maps = Image::constant(1, 1, 0, 1).cropped(rect);
    a.zones = Image::constant(0, 0, 1, 0.1f).cropped(rect);
    a.eyes = Image::constant(0, 0, 0, 0).cropped(rect);
    a.hasPerson = true;
    // As the analysis measures it: 1.25 × the mean absolute high-pass L, here of the clean grain
    // at the texture sigma (about 0.63 of the grain's RMS).
    a.textureRMS = float(std::max(0.002, 0.63 * grainL / 100));
    a.skin.meanL = 0.66f, a.skin.meanA = 13.0f / 255, a.skin.meanB = 15.0f / 255;
    return p;
}

// The plan: each mark claims the pixels within 1.5 radii at full weight, fading to nothing at
// 2 radii, coded for its donor or for a fill.
DonorPlan handMadePlan(const DonorPlanner::Inputs& in, const std::vector<Mark>& marks) {
    DonorPlan plan;
    plan.width = in.width, plan.height = in.height;
    plan.offsets.assign(std::size_t(4) * in.width * in.height, 0.0f);
    for (const auto& m : marks) {
        const double cy = in.height - m.y;  // planner rows run down
        const int dx = int(std::lround(m.donorAt * m.r));
        for (int row = 0; row < in.height; ++row)
            for (int x = 0; x < in.width; ++x) {
                const double d = std::hypot(x + 0.5 - m.x, row + 0.5 - cy) / m.r;
                if (d > 2) continue;
                const double t = std::clamp((d - 1.5) / 0.5, 0.0, 1.0);
                float* o = &plan.offsets[(std::size_t(row) * in.width + x) * 4];
                o[0] = m.donor ? float(dx) : 0.0f;
                o[1] = 0;
                o[2] = m.donor ? 1.0f : -0.45f;
                o[3] = float(1 - t * t * (3 - 2 * t));
            }
        plan.maxDistance = std::max(plan.maxDistance, m.donor ? float(dx) : 0.0f);
        plan.donors += m.donor;
        DonorPlanner::Decision d;
        d.x = float(m.x - 0.5), d.y = float(cy - 0.5), d.radius = float(m.r);
        d.kind = HealDecision::Kind::redness;
        d.healed = true;
        plan.decisions.push_back(d);
    }
    plan.components = int(marks.size());
    return plan;
}

settings::DavurodSettings healAlone(double amount) {
    settings::DavurodSettings s = testing_support::healOnlySettings(false);
    s.heal.amount = amount;
    return s;
}

// The patch healed by the heal stage (its settings as the correction builder passes them) and
// put through the output pass at `amount`: linear RGBA, rows from the top.
std::vector<float> healedOutput(const std::shared_ptr<engine::DavurodEngine>& engine, const Patch& p,
                                const std::vector<Mark>& marks, double amount) {
    CorrectionBuilder builder(engine, p.analysis);
    builder.healCaches().planner = [&](const DonorPlanner::Inputs& in) { return handMadePlan(in, marks); };
    const settings::DavurodSettings s = healAlone(amount);
    const auto heal = builder.buildHeal(s.makeCorrectionsKey().heal, "patch", true);
    const Rect work(0, 0, kW, kH);
    const Image none = Image::constant(0, 0, 0, 0).cropped(work);
    WorkCorrections c;
    c.heal = heal.delta;
    c.healMap = heal.map;
    c.matte = c.dodgeBurn = c.skinTone = c.volume = c.fabric = c.shine = c.regions = c.backdrop = none;
    c.skin = Image::constant(1, 1, 1, 1).cropped(work);
    c.maxDonor = heal.maxDonor;
    c.decisions = heal.decisions;
    const Image out = compose::composeCorrections(p.photo.plantedImage(), std::nullopt, p.analysis, c, s, *engine, 1);
    return testing_support::readPixels(*engine, out, kW, kH);
}

// Through the output pass a healed place keeps the amount's share of its mark, applied once: a
// tenth at 0.9, half at 0.5 (the amount twice would leave 0.19 and 0.75), whether a donor or a
// fill heals it, on grained skin and on skin with almost no grain; and a donor's or the soft
// skin's texture comes with it (T within 0.75 … 1.25). A fill on grained skin keeps the grain's
// fine half only (T about 0.75: the low-pass grain inside a mark is not told from the mark), so
// its texture is not asked here.
TEST(HealedPlace, KeepsTheAmountsShareOfItsMarkAndTheSkinsTexture) {
    struct Case {
        const char* what;
        double grainL;  // L* RMS of the skin's grain
        MarkKind kind;
        bool donor;
        double amount;
        bool texture;  // T asked
    };
    const Case cases[] = {
        {"flat mark, fill, 0.9", 1.2, MarkKind::flatRed, false, 0.9, false},
        {"flat mark, fill, 0.5", 1.2, MarkKind::flatRed, false, 0.5, false},
        {"flat mark, donor, 0.9", 1.2, MarkKind::flatRed, true, 0.9, true},
        {"pimple, donor, 0.9", 1.2, MarkKind::pimple, true, 0.9, true},
        {"pimple, donor, 0.5", 1.2, MarkKind::pimple, true, 0.5, true},
        {"pimple, fill, 0.9", 1.2, MarkKind::pimple, false, 0.9, false},
        {"pimple on soft skin, donor, 0.9", 0.12, MarkKind::pimple, true, 0.9, true},
        {"pimple on soft skin, fill, 0.9", 0.12, MarkKind::pimple, false, 0.9, true},
    };
    const auto engine = engine::test::makeFixtureEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Mark> marks = {{40, 60, 9, c.kind, c.donor}};
        const Patch p = plantedPatch(*engine, c.grainL, marks);
        const auto output = healedOutput(engine, p, marks, c.amount);
        const auto m = testing_support::measureMark(output, p.photo, p.photo.marks[0], kSigma);
        std::printf("%-34s S %.3f T %.2f\n", c.what, m.share, m.texture);
        EXPECT_NEAR(m.share, 1 - c.amount, 0.06);
        if (!c.texture) continue;
        EXPECT_GE(m.texture, testing_support::kTextureLow);
        EXPECT_LE(m.texture, testing_support::kTextureHigh);
    }
}

// A donor on skin rougher (or smoother) than the skin round the healed place brings its grain
// at the level of the place's surroundings, not its own: no rough or smooth patch where the
// mark was. The grain changes halfway between the mark and its donor.
TEST(HealedPlace, TakesItsDonorsGrainAtTheLevelOfTheSkinRoundIt) {
    struct Case {
        const char* what;
        double rougher;  // the donor's side against the place's
    };
    const auto engine = engine::test::makeFixtureEngine();
    for (const Case c : {Case{"donor 1.6 times as rough", 1.6}, Case{"donor 0.75 times as rough", 0.75}}) {
        SCOPED_TRACE(c.what);
        const std::vector<Mark> marks = {{30, 60, 8, MarkKind::pimple, true, 4.0}};
        const Patch p = plantedPatch(*engine, 1.2, marks, 46, c.rougher);
        const auto output = healedOutput(engine, p, marks, 0.9);
        const auto m = testing_support::measureMark(output, p.photo, p.photo.marks[0], kSigma);
        std::printf("%-34s S %.3f T %.2f\n", c.what, m.share, m.texture);
        EXPECT_NEAR(m.share, 0.1, 0.05);
        EXPECT_GE(m.texture, testing_support::kTextureLow);
        EXPECT_LE(m.texture, testing_support::kTextureHigh);
    }
}

}  // namespace
}  // namespace zr::corrections
