// The halo pass: light or dark rings that healing can leave round isolated, strongly red marks,
// pulled toward the skin beyond them.
#include <algorithm>
#include <cmath>

#include "analysis/MaskCanvas.h"
#include "corrections/CorrectionBuilder.h"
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

bool CorrectionBuilder::isIsolatedRedness(const DonorPlanner::Decision& d, const std::vector<std::uint8_t>& closed,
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
                                                 const std::vector<std::uint8_t>& closed, int width, int height) {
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
    ring->fillPolygon({{0, 0}, {double(cw), 0}, {double(cw), double(ch)}, {0, double(ch)}}, 1);

    const double sx = W / plan.width, sy = H / plan.height;
    // The visible reach of each mark: the detection may keep only a strong mark's core, and a ring
    // drawn from that would take the halo itself for the skin beyond it.
    std::vector<std::pair<Image, Rect>> windows;
    std::vector<int> halfSides;
    for (const auto& d : selected) {
        const double cx = (d.x + 0.5) * sx, cy = H - (d.y + 0.5) * sy;
        const int half = std::max(3, int(std::ceil(8 * d.radius * sx)));
        halfSides.push_back(half);
        windows.push_back({analysis_.lab, Rect(int(std::floor(Wr.x + cx)) - half, int(std::floor(Wr.y + cy)) - half,
                                               2 * half + 1, 2 * half + 1)});
    }
    const auto labWindows = engine_->readFloatRegions(windows);
    std::vector<double> reaches(selected.size(), 0.0);
    for (std::size_t i = 0; i < selected.size() && i < labWindows.size(); ++i) {
        const int half = halfSides[i], side = 2 * half + 1;
        if (labWindows[i].size() != std::size_t(side) * std::size_t(side) * 4) continue;
        std::vector<double> sum(std::size_t(half) + 1, 0.0), count(std::size_t(half) + 1, 0.0);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const int ring = int(std::lround(std::hypot(x - half, y - half)));
                if (ring > half) continue;
                sum[std::size_t(ring)] += labWindows[i][(std::size_t(y) * std::size_t(side) + std::size_t(x)) * 4 + 1];
                count[std::size_t(ring)] += 1;
            }
        double far = 0, farCount = 0;
        for (int ring = (5 * half) / 8; ring <= half; ++ring) {
            far += sum[std::size_t(ring)];
            farCount += count[std::size_t(ring)];
        }
        if (!(farCount > 0) || !(count[0] > 0)) continue;
        far /= farCount;
        const double peak = sum[0] / count[0] - far;
        if (!(peak > 0)) continue;
        int ring = 1;
        while (ring < (5 * half) / 8 && count[std::size_t(ring)] > 0 &&
               sum[std::size_t(ring)] / count[std::size_t(ring)] - far > 0.2 * peak)
            ++ring;
        reaches[i] = ring;
    }
    double maxR = 0;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const auto& d = selected[i];
        const double cx = (d.x + 0.5) * sx, cy = H - (d.y + 0.5) * sy;  // the planner's rows run downward
        const double r = std::max(double(d.radius * sx), reaches[i]);
        maxR = std::max(maxR, r);
        auto disc = [&](analysis::MaskCanvas& canvas, double R, double value) {
            if (R > 0.2) canvas.fillEllipse({cx, cy}, R, R, 0, value);
        };
        disc(*outer, 2.6 * r, 1);
        disc(*ring, 2.2 * r, 0);
        disc(*core, 1.3 * r, 1);
    }
    const double fs = analysis_.faceScale, ts = analysis_.textureSigma;
    const double sigma = std::max(2.0, 0.4 * maxR);
    const double narrow = std::min(0.08 * fs, 2 * maxR);
    const auto& k = engine_->kernels();

    const Image coreImage = blur(ImageOps::stretchToRect(core->makeImage(), Wr), 0.5 * sigma);
    const Image mask = ops_.maximum(ops_.channel(weights, 0), coreImage);
    Image applied = ops_.applyOrEmpty(k.applyDelta, {analysis_.lab, delta}, Wr);
    if (applied.isEmpty()) applied = detail::clear(Wr);
    applied = fixed(*engine_, applied, Wr, PixelFormat::RGBA16F);
    const Image blurA = ops_.weightedBlur(applied, mask, std::max(2.5, 2.5 * ts));
    const Image ringWeight = ops_.multiply(mask, ImageOps::stretchToRect(ring->makeImage(), Wr));
    const Image blurB = ops_.weightedBlur(applied, ringWeight, narrow);
    const Image outerImage = blur(ImageOps::stretchToRect(outer->makeImage(), Wr), sigma);
    return fixed(*engine_, ops_.applyOrEmpty(k.healHalo, {blurA, blurB, outerImage, mask}, Wr), Wr,
                 PixelFormat::RGBA16F);
}

}  // namespace zr::corrections
