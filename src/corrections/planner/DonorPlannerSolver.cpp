#include "corrections/planner/DonorPlannerSolver.h"

#include <cmath>
#include <functional>

#include <tbb/parallel_reduce.h>

namespace zr::corrections::DonorPlanner {
namespace {

// How far past a grown footprint its ring may still count as the mark, in pixels: a pixel, so
// that an inflamed ring round the mark is left to the halo pass.
constexpr int kExtensionPastFootprint = 1;
// A footprint less than twice its core adds little the stamp's fade past the core does not
// cover; healed anew, it only trades the core's donor for another.
constexpr int kWholeFootprintGrowth = 2;
// A brown mark at most this much darker than its ring (lightness as data) is faint: a mole or
// a flat nevus lies two to four times as far below it.
constexpr float kFaintPigmentDark = 0.05f;
// A mark's strong pixels, as its measures take its colour from them.
constexpr int kStrongScore = 153;

}  // namespace

Solver::Solver(const Inputs& inputs, Bytes extraMap, Bytes lesionMap, Bytes firmnessMap, OpenMap closedMap,
               OpenMap crestMap)
    : data(inputs.data), side(inputs.side), extra(extraMap), lesion(lesionMap), firmness(firmnessMap),
      width(inputs.width), height(inputs.height), faceScale(inputs.faceScale), faces(inputs.faces),
      keepMoles(inputs.keepMoles), keepFreckles(inputs.keepFreckles), bumps(inputs.bumps), spare(inputs.spare),
      blur(inputs.blur), closed(std::move(closedMap)), crest(std::move(crestMap)) {
    const PixelAllocator<float> blocks(inputs.pixelBlocks);
    out = PixelVector<float>(blocks);
    fieldOut = PixelVector<float>(blocks);
    labels = PixelVector<std::int32_t>(blocks);
    claim = PixelVector<std::uint16_t>(blocks);
    used = PixelVector<std::uint8_t>(blocks);
    keptPixel = PixelVector<std::uint8_t>(blocks);
    const auto n = std::size_t(pixelCount());
    assignAcrossCores(labels, n, std::int32_t(0));
    assignAcrossCores(claim, n, std::uint16_t(65535));
    assignAcrossCores(used, n, std::uint8_t(0));
    assignAcrossCores(keptPixel, n, std::uint8_t(0));
}

void Solver::solve(Summary& summary) {
    summary = Summary{};
    labelComponents();
    settled.assign(components.size(), false);
    componentCentres();
    keepishFlags();
    growFootprints();
    for (std::size_t i = 0; i < components.size(); ++i) {
        solveComponent(components[i], int(i) + 1, Pass::keep, summary);
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (!settled[i]) solveComponent(components[i], int(i) + 1, Pass::heal, summary);
    }
    if (!fieldOut.empty() && fieldOut.size() == out.size() && fieldOut.size() == 4 * lesion.size()) solveField(summary);
    finishTotals(summary);
}

void Solver::finishTotals(Summary& summary) const {
    summary.components = int(components.size()) - summary.vetoed - summary.kept;
    // Every record written also took its pixel's claim, so unclaimed pixels are still zero.
    const std::size_t n = out.size() / 4;
    summary.covered = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, 65536), std::int64_t(0),
        [&](const tbb::blocked_range<std::size_t>& range, std::int64_t covered) {
            for (std::size_t p = range.begin(); p < range.end(); ++p) {
                if (claim[p] != 65535 && out[4 * p + 3] >= 0.25f) ++covered;
            }
            return covered;
        },
        std::plus<>());
}

void Solver::labelComponents() {
    components.clear();
    pixels.clear();
    pixels.reserve(std::max<std::size_t>(65536, pixels.capacity()));
    std::vector<std::int32_t> stack;
    stack.reserve(4096);
    auto isMark = [&](int p) { return std::max(data[4 * std::size_t(p)], extra[2 * std::size_t(p)]) > threshold; };
    std::int32_t nextLabel = 0;
    // A component is seeded at its first pixel in scan order; rows without a mark seed none.
    for (const int y : rowsWith(isMark)) {
        for (int p = y * width; p < (y + 1) * width; ++p) {
            if (labels[std::size_t(p)] != 0 || !isMark(p)) continue;
            components.push_back(growComponent(
                p, ++nextLabel, labels, [&](int q) { return labels[std::size_t(q)] == 0 && isMark(q); }, stack));
        }
    }
}

std::array<float, 3> Solver::componentCentre(const Component& c) const {
    std::int64_t sx = 0, sy = 0;
    for (int i = c.start; i < c.start + c.count; ++i) {
        const int p = pixels[std::size_t(i)];
        sx += p % width;
        sy += p / width;
    }
    const int m = std::max(c.count, 1);
    return {float(double(sx) / m), float(double(sy) / m), std::sqrt(float(m) / pi)};
}

void Solver::componentCentres() {
    centers.clear();
    centers.reserve(3 * components.size());
    for (const auto& c : components) {
        auto centre = componentCentre(c);
        centers.insert(centers.end(), centre.begin(), centre.end());
    }
}

void Solver::keepishFlags() {
    keepish.assign(components.size(), false);
    for (std::size_t k = 0; k < components.size(); ++k) {
        const auto& c = components[k];
        std::int64_t heal = 0, keep = 0;
        for (int i = c.start; i < c.start + c.count; ++i) {
            const auto p = std::size_t(pixels[std::size_t(i)]);
            heal += data[4 * p];
            keep += extra[2 * p];
        }
        keepish[k] = keep > heal;
    }
}

Component Solver::strongCore(const Component& component) {
    Component core = component;
    core.start = int(pixels.size());
    core.minX = width, core.maxX = -1, core.minY = height, core.maxY = -1;
    for (int i = component.start; i < component.start + component.count; ++i) {
        const int p = pixels[std::size_t(i)];
        const auto q = std::size_t(p);
        if (std::max(data[4 * q], extra[2 * q]) < kStrongScore) continue;
        pixels.push_back(p);
        core.minX = std::min(core.minX, p % width), core.maxX = std::max(core.maxX, p % width);
        core.minY = std::min(core.minY, p / width), core.maxY = std::max(core.maxY, p / width);
    }
    core.count = int(pixels.size()) - core.start;
    return core;
}

void Solver::solveComponent(const Component& component, int label, Pass pass, Summary& summary) {
    const MarkMeasures mark = measure(component, label);
    const auto k = std::size_t(label - 1);
    // Detection keeps only what stands out at its scale: a pimple's soft tail, the rim of a mole
    // or a flat nevus found faintly (healed, with keeping off), the pale rim of a faint brown
    // spot whose core alone passed. Those are healed over their whole footprint (its growth
    // reads the skin's shading as a plane, and stops where the mark's profile stops falling). A
    // darker pigment mark's footprint would take in the shading round it and leave a pale ring:
    // it stays as detected, as does a kept mark.
    const bool faintPigment = mark.kind == HealDecision::Kind::pigment && mark.traits.dark < kFaintPigmentDark;
    const bool grows = mark.kind == HealDecision::Kind::redness || mark.kind == HealDecision::Kind::blemish ||
                       mark.kind == HealDecision::Kind::mole || faintPigment;
    const bool whole = pass == Pass::heal && grows && !mark.manual && !keeps(mark) && k < footprints.size() &&
                       footprints[k].count >= kWholeFootprintGrowth * component.count;
    if (!whole) {
        // A faint spot's detected extent may reach well past the spot (its score spread over the
        // skin round it), and a donor that matches so wide a ring is rarer: one that matches the
        // ring of its strong core heals the spot with the skin's grain, where a fill would not.
        if (pass == Pass::heal && faintPigment && !mark.manual && !keeps(mark)) {
            MarkMeasures tried = mark;
            tried.donorOnly = true;
            if (applyVerdict(component, label, pass, tried, summary)) return;
            const Component core = strongCore(component);
            if (core.count >= 3 && core.count < component.count) {
                MarkMeasures coreMark = measure(core, label);
                coreMark.kind = mark.kind;
                coreMark.traits = mark.traits;
                coreMark.donorOnly = true;
                if (applyVerdict(core, label, pass, coreMark, summary)) return;
            }
        }
        applyVerdict(component, label, pass, mark, summary);
        return;
    }
    // What the mark is comes from its core, where it stands out; where it is healed, and against
    // which ring and donor, from its whole footprint.
    const bool nearKept = summary.kept >= 1 && nearKeptMole(mark.x0, mark.y0, mark.ww, mark.wh, stampReachOf(mark) + 2);
    const Component& footprint = footprints[k];
    MarkMeasures seen = measure(footprint, label, false);
    seen.peak = mark.peak;
    seen.peakStrength = mark.peakStrength;
    seen.manual = mark.manual;
    seen.compL = mark.compL;
    seen.compA = mark.compA;
    seen.compR = mark.compR;
    seen.dL = mark.dL;
    seen.dA = mark.dA;
    seen.flat = mark.flat;
    seen.faint = mark.faint;
    seen.oneSided = mark.oneSided;
    seen.besideEdge = mark.besideEdge;
    seen.soft = mark.soft;
    seen.raised = mark.raised;
    seen.traits = mark.traits;
    seen.kind = mark.kind;
    if (!seen.ringFound) {
        seen.ringL = mark.ringL;
        seen.ringA = mark.ringA;
        seen.ringR = mark.ringR;
    }
    seen.nearKept = nearKept;
    // The decision reports the mark as it shows (its core): the halo pass finds its own reach
    // from there and counts the healed marks round it within a few of these radii.
    seen.markRadius = mark.markRadius;
    // The footprint holds the tail already: the stamp fades past it as the footprint's size
    // asks, and the ring's own reach into the skin beyond counts only its first pixels (a ring
    // redder than the skin, left to the halo pass, is not healed as the mark).
    seen.extension = std::min(seen.extension, kExtensionPastFootprint);
    // A fill over the whole footprint carries no pores and lays the ring's mean over more of the
    // skin than the mark covers: only a donor heals the whole footprint; without one the mark is
    // healed as detected (measured again, the footprint's measures having replaced its own).
    seen.donorOnly = true;
    if (applyVerdict(footprint, label, pass, seen, summary)) return;
    applyVerdict(component, label, pass, measure(component, label), summary);
}

}  // namespace zr::corrections::DonorPlanner
