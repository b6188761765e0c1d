/*
 * Builds image recipes by chaining the engine's kernels with blurs, crops and affine maps. The
 * named operations go through applyOrEmpty, which relies on apply and turns a kernel failure into
 * an empty image, so a chain always runs to its end. The failure itself stays visible only in the
 * KernelFaults bound to the calling thread, which a caller has to bind beforehand. The multi-stage
 * filters pass each stage's result on as the next stage's input, and the static helpers need no
 * kernels.
 */
#include "engine/ImageOps.h"

#include <algorithm>
#include <cmath>

#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/KernelFaults.h"
#include "platform/imaging/Filters.h"

namespace zr::engine {
namespace {

using imaging::Affine;
using imaging::Image;
using imaging::Rect;

// Passes at or below this sigma are left out: the blur would change next to nothing.
constexpr double kSmallestSigma = 0.35;
constexpr float kUnweightEpsilon = 0.0001f;
constexpr std::size_t kMostLevels = 14;
constexpr double kSmallestLevelSide = 6;

}  // namespace

Image ImageOps::emptyImage(const Rect& extent) { return Image().cropped(extent); }

Image ImageOps::transparentImage(const Rect& extent) { return Image::constant(0, 0, 0, 0).cropped(extent); }

Image ImageOps::apply(const ColorKernelPtr& kernel, std::vector<imaging::Argument> arguments,
                      const Rect& extent) const {
    if (kernel == engine_->kernels().standIn) return transparentImage(extent);
    return applyColorKernel(*kernel, std::move(arguments), extent);
}

Image ImageOps::applyOrEmpty(const ColorKernelPtr& kernel, std::vector<imaging::Argument> arguments,
                             const Rect& extent) const {
    try {
        return apply(kernel, std::move(arguments), extent);
    } catch (const EngineError&) {
        // applyColorKernel records the kernel's name before it throws, so swallowing the error
        // here loses no report. Exceptions of other types pass through.
        return emptyImage(extent);
    }
}

std::optional<Image> ImageOps::applyGeneral(const std::shared_ptr<const imaging::Kernel>& kernel,
                                            std::vector<imaging::Argument> arguments, const Rect& extent,
                                            const imaging::RoiCallback& roi) const {
    if (!kernel) return std::nullopt;
    if (kernel == engine_->kernels().standIn) return transparentImage(extent);
    const auto* general = dynamic_cast<const imaging::GeneralKernel*>(kernel.get());
    if (!general) return std::nullopt;
    return general->apply(extent, roi, std::move(arguments));
}

std::optional<Image> ImageOps::applyGeneral(const std::shared_ptr<const imaging::Kernel>& kernel,
                                            std::vector<imaging::Argument> arguments, const Rect& extent) const {
    if (!kernel) return std::nullopt;
    if (kernel == engine_->kernels().standIn) return transparentImage(extent);
    const auto* general = dynamic_cast<const imaging::GeneralKernel*>(kernel.get());
    if (!general) return std::nullopt;
    return general->apply(extent, std::move(arguments));
}

Image ImageOps::channel(const Image& image, int index) const {
    // The comparisons become 0 or 1, so index 2 gives (0, 0, 1, 0), and an index outside 0 to 3
    // gives all zeros.
    imaging::Vector pick(index == 0, index == 1, index == 2, index == 3);
    return applyOrEmpty(engine_->kernels().channel, {image, pick}, image.extent());
}

Image ImageOps::multiply(const Image& first, const Image& second) const {
    return applyOrEmpty(engine_->kernels().multiply, {first, second}, first.extent());
}

Image ImageOps::add(const Image& first, const Image& second) const {
    return applyOrEmpty(engine_->kernels().add, {first, second}, first.extent());
}

Image ImageOps::maximum(const Image& first, const Image& second) const {
    return applyOrEmpty(engine_->kernels().maximum, {first, second}, first.extent());
}

Image ImageOps::gainClamp(const Image& image, float limit) const {
    return applyOrEmpty(engine_->kernels().gainClamp, {image, limit}, image.extent());
}

Image ImageOps::toLab(const Image& image) const {
    return applyOrEmpty(engine_->kernels().toLab, {image}, image.extent());
}

Image ImageOps::fromLab(const Image& image) const {
    return applyOrEmpty(engine_->kernels().fromLab, {image}, image.extent());
}

Image ImageOps::weightedBlur(const Image& image, const Image& weight, double sigma, imaging::Border border) const {
    const Rect extent = image.extent();
    // The unweight kernel receives only this image and an epsilon, so the weight it needs has to
    // travel inside the weighted image and pass through the same Gaussian. Leaving out the blur
    // therefore still needs both kernels.
    Image weighted = applyOrEmpty(engine_->kernels().weighted, {image, weight}, extent);
    if (sigma > kSmallestSigma) weighted = imaging::gaussianBlur(weighted, sigma, border);
    return applyOrEmpty(engine_->kernels().unweight, {weighted, kUnweightEpsilon}, extent);
}

Image ImageOps::guidedFilter(const Image& guide, const Image& image, double sigma, float epsilon,
                             imaging::Border border) const {
    const Rect extent = image.extent();
    // Packs what the filter needs from guide and image into one picture, so a single blur yields
    // all the local means. The coefficients made from them are blurred with the same sigma, and
    // only then meet the unblurred guide, which brings its fine edges back into the result.
    Image statistics = applyOrEmpty(engine_->kernels().guidedPrep, {guide, image}, extent);
    if (sigma > kSmallestSigma) statistics = imaging::gaussianBlur(statistics, sigma, border);
    Image coefficients = applyOrEmpty(engine_->kernels().guidedCoefficients, {statistics, epsilon}, extent);
    if (sigma > kSmallestSigma) coefficients = imaging::gaussianBlur(coefficients, sigma, border);
    return applyOrEmpty(engine_->kernels().guidedApply, {coefficients, guide}, extent);
}

std::vector<Rect> ImageOps::pushPullLevels(const Rect& base) {
    std::vector<Rect> levels;
    if (base.isEmpty()) return levels;
    levels.push_back(base);
    // For 100 × 40 the levels are 100 × 40, 50 × 20, 25 × 10 and 13 × 5; the last has a side of 5,
    // which ends the loop.
    while (std::min(levels.back().width, levels.back().height) > kSmallestLevelSide && levels.size() < kMostLevels) {
        const Rect& last = levels.back();
        // Coarser levels start at (0, 0) whatever the base's origin. Rounding up keeps the last
        // odd column or row: 25 becomes 13, not 12.
        levels.push_back(Rect(0, 0, std::ceil(last.width / 2), std::ceil(last.height / 2)));
    }
    return levels;
}

Image ImageOps::pushPullFill(const Image& first, const Image& second, const Image& third, float exponent,
                             float mergeParameter) const {
    const Kernels& k = engine_->kernels();
    const Rect extent = first.extent();
    std::vector<Image> levels{applyOrEmpty(k.weightedPow, {first, second, third, exponent}, extent)};
    // Planned from the weighted image's own extent, so if that kernel failed and left no pixels,
    // no coarser levels are added.
    const std::vector<Rect> plan = pushPullLevels(levels.front().extent());
    for (std::size_t i = 1; i < plan.size(); ++i) {
        // Clamping before the scale gives the rounded-up edge pixels something to read beyond the
        // image.
        levels.push_back(levels.back().clampedToExtent().transformed(Affine::scale(0.5, 0.5)).cropped(plan[i]));
    }
    const Rect coarsest = levels.back().extent();
    Image filled = applyOrEmpty(k.ppSeed, {levels.back(), imaging::Vector(0.62f, 0.03f, 0.03f)}, coarsest);
    // The coarsest level has already gone into the seed, so merging starts one above it: with four
    // levels i takes 2, 1 and 0. With a single level the loop does not run and the seed is the
    // result.
    for (std::size_t i = levels.size() - 1; i-- > 0;) {
        const Rect level = levels[i].extent();
        // Doubling can overshoot the finer level, as 13 × 5 gives 26 × 10 over 25 × 10; the crop
        // removes the surplus.
        Image up = filled.clampedToExtent().transformed(Affine::scale(2, 2)).cropped(level);
        filled = applyOrEmpty(k.ppMerge, {levels[i], up, mergeParameter}, level);
    }
    return filled.cropped(extent);
}

Image ImageOps::stretchToRect(const Image& image, const Rect& rect) {
    const Rect e = image.extent();
    Image stretched = Image::constant(0, 0, 0, 0);
    if (e.width > 0 && e.height > 0) {
        // Moves the origin to zero, scales, then moves to the target. From (10, 20, 40, 20) onto
        // (5, 5, 80, 10) the factors are 2 and 0.5, so the point (30, 30) goes to (20, 10), (40,
        // 5) and finally (45, 10).
        Affine map = Affine::translation(-e.minX(), -e.minY())
                         .concatenated(Affine::scale(rect.width / e.width, rect.height / e.height))
                         .concatenated(Affine::translation(rect.minX(), rect.minY()));
        stretched = image.clampedToExtent().transformed(map);
    }
    return stretched.cropped(rect);
}

Image ImageOps::constantGray(double value, const Rect& rect) {
    const float v = static_cast<float>(value);
    return Image::constant(v, v, v, 1).cropped(rect);
}

namespace {

// The image's origin moved to (0, 0) and scaled by the given Lanczos scaler to width × height,
// edges repeated; the affine stretch where the scaler makes nothing.
template <class Scaler>
Image resizeWith(const Image& image, double width, double height, Scaler scaler) {
    const Rect e = image.extent();
    if (!(e.width > 0) || !(e.height > 0)) return image;
    // Both sides must be within half a pixel. The image then comes back with its own origin, not
    // moved to (0, 0).
    if (std::abs(width - e.width) < 0.5 && std::abs(height - e.height) < 0.5) return image;
    const Image moved = image.translated(-e.minX(), -e.minY());
    const double sy = height / e.height;
    const double sx = width / e.width;
    // The scaler takes the vertical factor and the ratio of horizontal to vertical. For 400 × 200
    // to 100 × 100 that is 0.5 and 0.5, which makes the horizontal factor 0.25.
    Image scaled = scaler(moved, sy, sx / sy);
    if (scaled.isEmpty()) scaled = moved.transformed(Affine::scale(sx, sy));
    // The scaled extent need not match the requested size exactly; repeating the edges before the
    // crop fills any missing margin.
    return scaled.clampedToExtent().cropped(Rect(0, 0, width, height));
}

}  // namespace

Image ImageOps::resize(const Image& image, double width, double height) {
    return resizeWith(image, width, height, [](const Image& im, double scale, double aspect) {
        return imaging::lanczosScale(im, scale, aspect);
    });
}

Image ImageOps::resizeForHalfWork(const Image& image, double width, double height) {
    // Shares the guards of resizeWith, so an image already at the requested size is returned
    // without any scaling pass.
    return resizeWith(image, width, height, [](const Image& im, double scale, double aspect) {
        return imaging::lanczosScaleHalfWorking(im, scale, aspect);
    });
}

}  // namespace zr::engine
