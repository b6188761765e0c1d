// Rendering an export: the finished retouch into the output colour space and depth, in bands
// of rows when memory calls for it, checked against its reference.
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/AlignedBitmap.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/export/ExportTarget.h"
#include "engine/ImageIOError.h"
#include "engine/Kernels.h"
#include "engine/export/RenderIntegrity.h"
#include "platform/PlatformError.h"
#include "platform/MachineFacts.h"
#include "platform/imaging/Filters.h"

namespace zr::engine {
namespace {

using imaging::Image;
using imaging::PixelFormat;
using imaging::PixelRect;
using imaging::Rect;

// The memory model of a render: estimated working bytes per output pixel, and a fixed
// overhead, against 60 % of the budget (42 % for the band height).
constexpr double kFixedOverhead = 350'000'000;
constexpr int kMinimumBandRows = 128;
double workingBytesPerPixel(bool deep) { return deep ? 330 : 280; }
double bytesPerOutputPixel(bool deep) { return deep ? 8 : 4; }

// The same seed for every export, so that bands and whole renders dither alike.
constexpr std::uint64_t kDitherSeed = 0;

// Renders `rows` rows from `top` (counted from the top) of the w-wide image into the bitmap,
// which holds the whole output.
void renderRows(const DavurodEngine* engine, const imaging::Context& context, const Image& encoded, int width,
                int height, int top, int rows, PixelFormat format, AlignedBitmap& bitmap, std::stop_token stop = {}) {
    // Colour is stored unpremultiplied: alpha outputs want it so, and an opaque output then
    // keeps its colour where a render left alpha below 1.
    auto destination = imaging::Destination::bitmap(bitmap.base() + std::size_t(top) * bitmap.rowBytes(),
                                                    bitmap.rowBytes(), width, rows, format);
    destination.alphaMode = imaging::AlphaMode::Unpremultiplied;
    if (engine) engine->consultFaults(encoded, DavurodEngine::renderPathFor(context, false, format));
    try {
        context.startRender(encoded, PixelRect{0, height - (top + rows), width, rows}, destination, std::move(stop))
            .wait();
    } catch (...) {
        std::rethrow_exception(toEngineError(std::current_exception()));
    }
}

RenderedImage wrap(std::shared_ptr<AlignedBitmap> bitmap, PixelFormat format, const color::ColorSpace& space,
                   RenderedAlpha alpha) {
    RenderedImage image;
    image.width = bitmap->width();
    image.height = bitmap->height();
    image.bitsPerComponent = format == PixelFormat::RGBA16 ? 16 : 8;
    image.alpha = alpha == RenderedAlpha::none ? RenderedAlpha::none : RenderedAlpha::unassociated;
    image.rowBytes = bitmap->rowBytes();
    const std::uint8_t* base = bitmap->base();
    image.pixels = std::shared_ptr<const std::uint8_t>(std::move(bitmap), base);
    image.iccProfile = space.iccData();
    return image;
}

}  // namespace

double ExportTarget::memoryBudget(const ComputeDevice& device) {
    const double physical = double(platform::physicalMemory());
    const double workingSet = double(device.recommendedMaxWorkingSetSize);
    // A device without a working-set figure would otherwise refuse every export over 128 rows.
    if (workingSet <= 1) return physical > 0 ? physical : 1;
    return physical > 0 ? std::min(workingSet, physical) : workingSet;
}

int ExportTarget::tileRows(int width, int height, bool deep, double budget) {
    if (width < 1 || height < 1) return std::max(height, 1);
    const double s = workingBytesPerPixel(deep);
    const double usable = 0.6 * budget;
    if (usable >= s * double(width) * double(height) + kFixedOverhead) return height;
    const double output = double(width) * double(height) * bytesPerOutputPixel(deep);
    const double least = kMinimumBandRows * s * double(width);
    const double x = std::max(0.7 * usable - output, least);
    const double y = std::max(x - kFixedOverhead, least);
    const double r = std::floor(y / (s * double(width)));
    if (r < kMinimumBandRows) return std::min(height, kMinimumBandRows);
    return int(std::min<double>(height, std::floor(r / 64) * 64));
}

bool ExportTarget::bandsFit(int rows, int width, int height, bool deep, double budget) {
    const double bandPixels = rows >= 2 ? double(rows) * width : double(width);
    const double output = double(width) * double(height) * bytesPerOutputPixel(deep);
    return 0.6 * budget >= bandPixels * workingBytesPerPixel(deep) + kFixedOverhead + output;
}

Image ExportTarget::encodedIn(const Image& image, const color::ColorSpace& space) {
    if (space.isWorkingSpace()) return image;
    auto transform = space.fromWorkingSpace();
    return transform ? image.colorMatched(std::move(transform)) : image;
}

Image ExportTarget::flattenOnWhite(const Image& image, const Rect& rect) {
    return image.compositedOver(Image::constant(1, 1, 1, 1).cropped(rect));
}

Image ExportTarget::dither(const Image& encoded, const DavurodEngine& engine, const Rect& rect) {
    // Made from the engine's kernel source like the table's kernels; a kernel object is cheap,
    // so it is made per export instead of kept.
    std::shared_ptr<const imaging::ColorKernel> kernel;
    try {
        kernel = std::dynamic_pointer_cast<const imaging::ColorKernel>(
            loadKernelFromLibrary("zr_dither", *engine.kernelSource(), imaging::KernelKind::Color, engine.faults()));
    } catch (...) {
        return encoded;
    }
    if (!kernel) return encoded;
    std::optional<Image> dithered = kernel->apply(rect, {encoded, imaging::randomNoise(kDitherSeed), 1.0f / 255.0f});
    return dithered ? *dithered : encoded;
}

RenderedImage ExportTarget::makeRenderedImage(const imaging::Context& context, const Image& encoded, const Rect& rect,
                                              PixelFormat format, const color::ColorSpace& space, RenderedAlpha alpha) {
    const PixelRect region = PixelRect::fromRect(rect);
    if (region.isEmpty()) throw EngineError::renderFailed();
    const int bytes = format == PixelFormat::RGBA16 ? 8 : 4;
    auto bitmap = AlignedBitmap::make(region.width, region.height, bytes);
    // The region's own origin: rows are counted from its top.
    renderRows(nullptr, context, encoded.translated(-region.x, -region.y), region.width, region.height, 0,
               region.height, format, *bitmap);
    return wrap(std::move(bitmap), format, space, alpha);
}

RenderedImage ExportTarget::render(const Image& image, const DavurodEngine& engine,
                                   const std::optional<Image>& reference, std::stop_token stop) const {
    const std::string name = url.filename().string();
    const int w = int(source.pixelSize.width);
    const int h = int(source.pixelSize.height);
    if (w < 1 || h < 1) throw EngineError::renderFailed();
    const Rect frame(0, 0, w, h);
    const bool deep = resolved.bitDepth == 16;
    const PixelFormat format = deep ? PixelFormat::RGBA16 : PixelFormat::RGBA8;
    // Every output space is RGB; a missing or non-RGB one would have no conversion.
    const color::ColorSpacePtr space =
        colorSpace && colorSpace->model() == color::ColorModel::rgb && colorSpace->fromWorkingSpace()
            ? colorSpace
            : color::ColorSpace::sRGB();

    // Alpha: JPEG has none, so a source with alpha is flattened on white.
    const bool flatten = source.hasAlpha && resolved.format == ExportFormat::jpeg;
    const RenderedAlpha alpha = source.hasAlpha && !flatten ? RenderedAlpha::unassociated : RenderedAlpha::none;
    Image encoded = encodedIn(image.cropped(frame), *space);
    if (flatten) encoded = flattenOnWhite(encoded, frame);

    // Context and dither, as the engine's route says at this moment.
    auto [context, ditherOn] = engine.withRouteState([&](DavurodEngine::RouteState& state) {
        const EngineRoute& route = state.degradation.route;
        DavurodEngine::ContextPtr chosen =
            !deep || route.exportOnPrimary ? engine.resolveContext(route.context, state) : engine.exportOnlyContext();
        return std::make_pair(chosen, !deep && state.degradation.disabled.count(DegradableFeature::dither) == 0);
    });
    if (ditherOn) encoded = dither(encoded, engine, frame);

    // One piece, or bands of rows from the top, into one buffer that becomes the output.
    const double budget = memoryBudget(engine.device());
    const int rows = tileRows(w, h, deep, budget);
    if (rows < h && !bandsFit(rows, w, h, deep, budget)) throw ImageIOError::tooLargeForMemory(name);
    auto bitmap = AlignedBitmap::make(w, h, deep ? 8 : 4);
    // Every byte is written once: huge pages spare a page fault per 4 KiB, which took half of a
    // 24-megapixel 8-bit render (137 ms against 76 ms on 8 cores).
    madvise(bitmap->base(), bitmap->rowBytes() * std::size_t(h), MADV_HUGEPAGE);
    const int band = std::max(1, std::min(rows, h));
    for (int top = 0; top < h; top += band) {
        renderRows(&engine, *context, encoded, w, h, top, std::min(band, h - top), format, *bitmap, stop);
        // The next band starts with no intermediates of this one.
        if (band < h) engine.clearCaches();
    }
    RenderedImage rendered = wrap(std::move(bitmap), format, *space, alpha);

    // A stop asked for after the last band's check: the result is not handed on.
    if (stop.stop_requested()) throw platform::CancellationError{};
    // The integrity check against the reference, in the same space and alpha.
    if (reference) {
        Image expected = encodedIn(*reference, *space);
        if (flatten) expected = flattenOnWhite(expected, reference->extent());
        const auto start = std::chrono::steady_clock::now();
        RenderIntegrity integrity = RenderIntegrity::check(rendered, expected, engine, name, stop);
        const double milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        integrity.applyVerdict(name, rendered, milliseconds);
    }
    return rendered;
}

}  // namespace zr::engine
