// The halo pass: light or dark rings that healing can leave round isolated, strongly red marks,
// pulled toward the skin beyond them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/MaskCanvas.h"
#include "corrections/CorrectionBuilder.h"
#include "corrections/heal/HealSpotWindow.h"
#include "corrections/heal/HealStage.h"
#include "corrections/detail/FieldImages.h"
#include "engine/DavurodEngine.h"

namespace zr::corrections {

using detail::blur;
using detail::fixed;
using engine::ImageOps;
using imaging::Image;
using imaging::PixelFormat;
using imaging::Rect;

namespace {

// A square of Lab round a mark's centre, cut to the picture so that skin beyond the edge never
// enters the mark's profile.
struct RednessWindow {
    Rect rect;
    int centreX = 0, centreY = 0, half = 0;
};

RednessWindow rednessWindow(int centreX, int centreY, int half, const Rect& bounds) {
    const Rect square(centreX - half, centreY - half, 2 * half + 1, 2 * half + 1);
    const Rect cut = square.intersected(bounds);
    return {cut.isEmpty() ? Rect() : cut, centreX, centreY, half};
}

// Redness a ring must keep above the skin beyond to count as part of the mark: about 1 a*, less
// than an inflamed ring shows and more than the skin's own drift over a mark's width.
constexpr double kVisibleRedness = 1.0 / 255;

// The mean a* of each one-pixel ring of the window round its centre, as sums and counts.
void ringRedness(const RednessWindow& w, const std::vector<float>& lab, std::vector<double>& sum,
                 std::vector<double>& count) {
    const int cols = int(w.rect.width), rows = int(w.rect.height);
    sum.clear();
    count.clear();
    if (cols <= 0 || rows <= 0 || lab.size() != std::size_t(cols) * std::size_t(rows) * 4) return;
    const auto rings = std::size_t(w.half) + 1;
    sum.assign(rings, 0.0);
    count.assign(rings, 0.0);
    const int top = int(w.rect.maxY()) - 1;  // rows come from the top, y runs up
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            const int ring = int(std::lround(std::hypot(int(w.rect.x) + col - w.centreX, top - row - w.centreY)));
            if (ring > w.half) continue;
            sum[std::size_t(ring)] += lab[(std::size_t(row) * std::size_t(cols) + std::size_t(col)) * 4 + 1];
            count[std::size_t(ring)] += 1;
        }
}

}  // namespace

// Where the mark's mean redness over a ring falls to a fifth of its peak (the mean within a
// pixel of the centre) above the skin beyond, or to kVisibleRedness when that is lower: a strong
// pimple's inflamed ring is far fainter than its peak yet plainly red.
double rednessReach(const std::vector<double>& sum, const std::vector<double>& count) {
    if (sum.size() < 2 || count.size() != sum.size()) return 0;
    const int half = int(sum.size()) - 1;
    const int farFrom = (5 * half) / 8;
    double far = 0, farCount = 0;
    for (int ring = farFrom; ring <= half; ++ring) {
        far += sum[std::size_t(ring)];
        farCount += count[std::size_t(ring)];
    }
    const double centreCount = count[0] + count[1];  // the centre pixel alone is too noisy
    if (!(farCount > 0) || !(centreCount > 0)) return 0;
    far /= farCount;
    const double peak = (sum[0] + sum[1]) / centreCount - far;
    if (!(peak > 0)) return 0;
    const double level = std::min(0.2 * peak, kVisibleRedness);
    auto redness = [&](int ring) { return sum[std::size_t(ring)] / count[std::size_t(ring)] - far; };
    int ring = 1;
    while (ring < farFrom && count[std::size_t(ring)] > 0 && redness(ring) > level) ++ring;
    // On a highlight the skin round a mark is paler in a* than the far skin, and an inflamed ring
    // there may stand no higher than the far skin: it still shows as a band redder than the dip
    // inside it, starting close to the mark and falling off before the skin beyond. The reach
    // then runs out to that fall; a band that never falls is the skin's own drift.
    if (ring >= farFrom || !(count[std::size_t(ring)] > 0)) return ring;
    double dip = redness(ring);
    int band = 0;
    for (int q = ring + 1; q < farFrom && count[std::size_t(q)] > 0; ++q) {
        const double v = redness(q);
        if (band == 0) {
            if (v > dip + level) {
                if (q > 2 * ring + 2) break;
                band = q;
            } else {
                dip = std::min(dip, v);
            }
        } else if (v <= dip + level) {
            return q;
        }
    }
    return ring;
}

bool CorrectionBuilder::isIsolatedRedness(const DonorPlanner::Decision& d, std::span<const std::uint8_t> closed,
                                          int width, int height, const DonorPlan& plan,
                                          const std::vector<DonorPlanner::Decision>& healed) const {
    if (d.kind != HealDecision::Kind::redness || !(d.traits.skin >= 0.9f) || !(d.radius >= 2) || width <= 0 ||
        height <= 0)
        return false;
    if (closed.size() != std::size_t(width) * std::size_t(height)) return false;
    const int col = std::clamp(int(std::trunc(float(width) * (d.x / float(plan.width)))), 0, width - 1);
    const int row = std::clamp(int(std::trunc(float(height) * (d.y / float(plan.height)))), 0, height - 1);
    if (closed[std::size_t(col) + std::size_t(row) * std::size_t(width)] > 199) return false;
    const float reach = std::max(6 * d.radius, 0.06f * float(analysis_.faceScale));
    int near = 0;
    for (const auto& other : healed)
        if (std::hypot(other.x - d.x, other.y - d.y) < reach) ++near;
    return near < 3;
}

std::optional<Image> CorrectionBuilder::haloPass(const Image& delta, const DonorPlan& plan,
                                                 const std::vector<settings::HealSpot>& spots, const Image& weights,
                                                 std::span<const std::uint8_t> closed, int width, int height) {
    std::vector<DonorPlanner::Decision> healed, selected;
    for (const auto& d : plan.decisions)
        if (d.healed && !isFieldLesionUnderProtectSpot(d, plan, spots)) healed.push_back(d);
    for (const auto& d : healed)
        if (isIsolatedRedness(d, closed, width, height, plan, healed)) selected.push_back(d);
    if (selected.empty() || plan.width <= 0 || plan.height <= 0) return std::nullopt;

    const Rect Wr = workRect();
    const double W = Wr.width, H = Wr.height;
    const int cw = int(std::round(W)), ch = int(std::round(H));
    auto outer = analysis::MaskCanvas::make(cw, ch);
    auto ring = analysis::MaskCanvas::make(cw, ch);
    auto core = analysis::MaskCanvas::make(cw, ch);
    if (!outer || !ring || !core) return std::nullopt;
    ring->fill(1);

    const double sx = W / plan.width, sy = H / plan.height;
    // The visible reach of each mark: the detection may keep only a strong mark's core, and a ring
    // drawn from that would take the halo itself for the skin beyond it.
    std::vector<RednessWindow> windows;
    for (const auto& d : selected) {
        const double cx = (d.x + 0.5) * sx, cy = H - (d.y + 0.5) * sy;
        windows.push_back(rednessWindow(int(std::floor(Wr.x + cx)), int(std::floor(Wr.y + cy)),
                                        std::max(3, int(std::ceil(8 * d.radius * sx))), Wr));
    }
    std::vector<std::pair<Image, Rect>> reads;
    for (const auto& w : windows) reads.push_back({analysis_.lab, w.rect});
    const auto labWindows = engine_->readFloatRegions(reads);
    std::vector<double> reaches(selected.size(), 0.0);
    std::vector<double> ringSums, ringCounts;
    for (std::size_t i = 0; i < selected.size() && i < labWindows.size(); ++i) {
        ringRedness(windows[i], labWindows[i], ringSums, ringCounts);
        reaches[i] = rednessReach(ringSums, ringCounts);
    }
    // The reach runs out to the edge of any inflamed ring, which lies about two mark radii out:
    // half of it is the mark, so the reference ring starts just past the inflamed skin rather
    // than two reaches away, where the face's own redness has drifted.
    std::vector<double> radii(selected.size());
    double maxR = 0;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        radii[i] = std::max(double(selected[i].radius * sx), 0.5 * reaches[i]);
        maxR = std::max(maxR, radii[i]);
    }
    const double sigma = std::max(2.0, 0.4 * maxR);
    // The pass is nought beyond the blurred outer discs: it is rendered round them alone
    // (a pixel of edge and one of rounding past each disc, then the blur's reach).
    std::vector<Rect> discs;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const auto& d = selected[i];
        const double cx = (d.x + 0.5) * sx, cy = H - (d.y + 0.5) * sy;  // the planner's rows run downward
        const double r = radii[i];
        auto disc = [&](analysis::MaskCanvas& canvas, double R, double value) {
            if (R > 0.2) canvas.fillEllipse({cx, cy}, R, R, 0, value);
        };
        // Widened by the blur to come, so that the whole inflamed ring is taken at full strength.
        disc(*outer, 2.6 * r + sigma, 1);
        disc(*ring, 2.2 * r, 0);
        disc(*core, 1.3 * r, 1);
        const double R = 2.6 * r + sigma + 2;
        discs.push_back(
            Rect(std::floor(Wr.x + cx - R), std::floor(Wr.y + cy - R), std::ceil(2 * R) + 1, std::ceil(2 * R) + 1));
    }
    const std::vector<Rect> haloWindows = grownWindows(discs, blurReach(sigma), Wr);
    const double fs = analysis_.faceScale, ts = analysis_.textureSigma;
    // The reference is the skin just beyond the ring, not the cheek at large.
    const double narrow = std::min(0.08 * fs, 0.5 * maxR);
    // A footprint that fell short of a mark leaves its middle redder than the ring, further
    // from the ring than the narrow blur reaches: there the reference comes from a blur wide
    // enough to bring the ring in from every side.
    const double wide = std::max(narrow, std::min(0.16 * fs, 1.1 * maxR));
    const auto& k = engine_->kernels();

    const bool windowed = rendersWindows(*engine_) && windowShare(haloWindows, Wr) < 0.5;
    // The two blurs read the healed photograph this far past the windows.
    const double readReach = std::max(blurReach(std::max(1.0, ts)), blurReach(wide));
    auto fix = [&](const Image& recipe, const std::vector<Rect>& windows) {
        return windowed ? splicedMaterialize(*engine_, detail::clear(Wr), recipe, windows, PixelFormat::RGBA16F)
                        : fixed(*engine_, recipe, Wr, PixelFormat::RGBA16F);
    };

    const Image coreImage = blur(ImageOps::stretchToRect(core->makeImage(), Wr), 0.5 * sigma);
    const Image mask = ops_.maximum(ops_.channel(weights, 0), coreImage);
    Image applied = ops_.applyOrEmpty(k.applyDelta, {analysis_.lab, delta}, Wr);
    if (applied.isEmpty()) applied = detail::clear(Wr);
    applied = fix(applied, grownWindows(haloWindows, readReach + 1, Wr));
    // No wider than the texture: an inflamed ring a mark radius wide keeps its redness at its middle.
    const Image blurA = ops_.weightedBlur(applied, mask, std::max(1.0, ts));
    const Image ringWeight = ops_.multiply(mask, ImageOps::stretchToRect(ring->makeImage(), Wr));
    const Image blurB = ops_.weightedBlur(applied, ringWeight, narrow);
    const Image blurWide = ops_.weightedBlur(applied, ringWeight, wide);
    const Image outerImage = blur(ImageOps::stretchToRect(outer->makeImage(), Wr), sigma);
    Image halo = ops_.applyOrEmpty(k.healHalo, {blurA, blurB, blurWide, outerImage, mask}, Wr);
    return fix(halo.isEmpty() ? detail::clear(Wr) : halo, haloWindows);
}

}  // namespace zr::corrections
