#pragma once
// The small toolkit through which the rest of the program runs the engine's colour kernels:
// per-pixel arithmetic, channels, Lab, the weight-normalised blur, the guided filter and
// push-pull hole filling, plus three helpers that make, stretch and resize images. Every
// operation only builds a recipe; nothing renders here.
#include <memory>
#include <optional>
#include <vector>

#include "platform/imaging/Border.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/Kernel.h"
#include "platform/imaging/Rect.h"

namespace zr::engine {

class DavurodEngine;

class ImageOps {
public:
    using ColorKernelPtr = std::shared_ptr<const imaging::ColorKernel>;

    // The engine must outlive the value; copies are interchangeable.
    explicit ImageOps(const DavurodEngine& engine) : engine_(&engine) {}
    const DavurodEngine& engine() const { return *engine_; }

    // Applies one of the engine's colour kernels over the extent. The stand-in of a kernel
    // that failed to build gives the transparent image of the extent and is never run. A kernel
    // that yields no image is recorded in the bound KernelFaults and throws
    // EngineError::kernelFailed. The only operation here that throws.
    imaging::Image apply(const ColorKernelPtr& kernel, std::vector<imaging::Argument> arguments,
                         const imaging::Rect& extent) const;
    // apply, with the empty image of the extent in place of a failure.
    imaging::Image applyOrEmpty(const ColorKernelPtr& kernel, std::vector<imaging::Argument> arguments,
                                const imaging::Rect& extent) const;

    // Applies one of the engine's general kernels over the extent, input k read over roi(k, the
    // rectangle being rendered). The stand-in of a kernel that failed to build gives the
    // transparent image of the extent and records nothing. A kernel that yields no image gives
    // nothing and records nothing: each caller puts in what its own use calls for. Never throws.
    std::optional<imaging::Image> applyGeneral(const std::shared_ptr<const imaging::Kernel>& kernel,
                                               std::vector<imaging::Argument> arguments, const imaging::Rect& extent,
                                               const imaging::RoiCallback& roi) const;
    // The same, each input read as the kernel's own region rule says; nothing for a kernel
    // registered without one.
    std::optional<imaging::Image> applyGeneral(const std::shared_ptr<const imaging::Kernel>& kernel,
                                               std::vector<imaging::Argument> arguments,
                                               const imaging::Rect& extent) const;

    // One channel as grey (v, v, v, 1): 0 red, 1 green, 2 blue, 3 alpha; other indices give 0.
    imaging::Image channel(const imaging::Image& image, int index) const;
    // Per pixel, over the first image's extent.
    imaging::Image multiply(const imaging::Image& first, const imaging::Image& second) const;
    imaging::Image add(const imaging::Image& first, const imaging::Image& second) const;
    imaging::Image maximum(const imaging::Image& first, const imaging::Image& second) const;
    // The image times the gain, limited to 0 … 1.
    imaging::Image gainClamp(const imaging::Image& image, float limit) const;
    imaging::Image toLab(const imaging::Image& image) const;
    imaging::Image fromLab(const imaging::Image& image) const;

    // Gaussian blur of the image in which every pixel counts with its weight (the weight
    // image's red), over the image's extent; sigma 0.35 or less blurs nothing. The stages read
    // their images with the edges repeated, hence the default border.
    imaging::Image weightedBlur(const imaging::Image& image, const imaging::Image& weight, double sigma,
                                imaging::Border border = imaging::Border::replicate) const;
    // Guided filter of the image's first channel steered by the guide's first channel, the
    // Gaussian of sigma as the local mean and epsilon as the regulariser; result (q, q, q, 1)
    // over the image's extent, its local means read with the border.
    imaging::Image guidedFilter(const imaging::Image& guide, const imaging::Image& image, double sigma, float epsilon,
                                imaging::Border border = imaging::Border::replicate) const;
    // Fills the pixels that the weight (second) and the mask (third) leave out of the first
    // image from their surroundings, through a halving pyramid and back. The first image's
    // extent is expected at the origin.
    imaging::Image pushPullFill(const imaging::Image& first, const imaging::Image& second, const imaging::Image& third,
                                float exponent, float mergeParameter) const;
    // The extents of the pyramid pushPullFill builds on a base extent, finest first: halved
    // (rounded up) while the smaller side exceeds 6, at most 14 levels.
    static std::vector<imaging::Rect> pushPullLevels(const imaging::Rect& base);

    // The image's extent mapped onto the rectangle, edges clamped, cropped to the rectangle; a
    // transparent rectangle for an image without pixels.
    static imaging::Image stretchToRect(const imaging::Image& image, const imaging::Rect& rect);
    // Opaque grey of the value, cropped to the rectangle.
    static imaging::Image constantGray(double value, const imaging::Rect& rect);
    // The image scaled (Lanczos) to width × height with its origin at (0, 0); unchanged when
    // it has no pixels or already has that size within half a pixel.
    static imaging::Image resize(const imaging::Image& image, double width, double height);
    // As resize, for an image materialised at once as half floats by the working context:
    // vertical reductions are one pass (imaging::lanczosScaleHalfWorking) with the same pixels.
    // Only there: the one-pass reduction is always stored, so rounded to half, where the
    // two-pass one read a row at a time was not.
    static imaging::Image resizeForHalfWork(const imaging::Image& image, double width, double height);

    // The empty image of an extent (no pixels) and the transparent image of an extent.
    static imaging::Image emptyImage(const imaging::Rect& extent);
    static imaging::Image transparentImage(const imaging::Rect& extent);

private:
    const DavurodEngine* engine_;
};

}  // namespace zr::engine
