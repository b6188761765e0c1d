// Rendering an export: the finished retouch into the output colour space and depth, in bands
// of rows when memory calls for it, checked against its reference.
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <tuple>

#include "engine/AlignedBitmap.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/export/ExportTarget.h"
#include "engine/ImageIOError.h"
#include "engine/KernelFaults.h"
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
// which holds the whole output, or, with `bandBuffer`, only those rows from its first.
void renderRows(const DavurodEngine* engine, const imaging::Context& context, const Image& encoded, int width,
                int height, int top, int rows, PixelFormat format, AlignedBitmap& bitmap, std::stop_token stop = {},
                bool bandBuffer = false) {
    // Colour is stored unpremultiplied: alpha outputs want it so, and an opaque output then
    // keeps its colour where a render left alpha below 1.
    const std::size_t firstRow = bandBuffer ? 0 : std::size_t(top);
    auto destination = imaging::Destination::bitmap(bitmap.base() + firstRow * bitmap.rowBytes(), bitmap.rowBytes(),
                                                    width, rows, format);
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

ExportTarget::Prepared ExportTarget::prepare(const Image& image, const DavurodEngine& engine) const {
    Prepared p;
    p.name = url.filename().string();
    p.width = int(source.pixelSize.width);
    p.height = int(source.pixelSize.height);
    if (p.width < 1 || p.height < 1) throw EngineError::renderFailed();
    const Rect frame(0, 0, p.width, p.height);
    p.deep = resolved.bitDepth == 16;
    p.format = p.deep ? PixelFormat::RGBA16 : PixelFormat::RGBA8;
    // Every output space is RGB; a missing or non-RGB one would have no conversion.
    p.space = colorSpace && colorSpace->model() == color::ColorModel::rgb && colorSpace->fromWorkingSpace()
                  ? colorSpace
                  : color::ColorSpace::sRGB();

    // Alpha: JPEG has none, so a source with alpha is flattened on white.
    p.flatten = source.hasAlpha && resolved.format == ExportFormat::jpeg;
    p.alpha = source.hasAlpha && !p.flatten ? RenderedAlpha::unassociated : RenderedAlpha::none;
    p.encoded = encodedIn(image.cropped(frame), *p.space);
    if (p.flatten) p.encoded = flattenOnWhite(p.encoded, frame);

    // Context and dither, as the engine's route says at this moment.
    bool ditherOn = false;
    std::tie(p.context, ditherOn) = engine.withRouteState([&](DavurodEngine::RouteState& state) {
        const EngineRoute& route = state.degradation.route;
        DavurodEngine::ContextPtr chosen =
            !p.deep || route.exportOnPrimary ? engine.resolveContext(route.context, state) : engine.exportOnlyContext();
        return std::make_pair(chosen, !p.deep && state.degradation.disabled.count(DegradableFeature::dither) == 0);
    });
    if (ditherOn) p.encoded = dither(p.encoded, engine, frame);
    return p;
}

std::optional<Image> ExportTarget::expectedReference(const std::optional<Image>& reference, const Prepared& prepared) {
    if (!reference) return std::nullopt;
    Image expected = encodedIn(*reference, *prepared.space);
    if (prepared.flatten) expected = flattenOnWhite(expected, reference->extent());
    return expected;
}

RenderedImage ExportTarget::render(const Image& image, const DavurodEngine& engine,
                                   const std::optional<Image>& reference, std::stop_token stop) const {
    const Prepared p = prepare(image, engine);
    const int w = p.width, h = p.height;

    // One piece, or bands of rows from the top, into one buffer that becomes the output.
    const double budget = memoryBudget(engine.device());
    const int rows = tileRows(w, h, p.deep, budget);
    if (rows < h && !bandsFit(rows, w, h, p.deep, budget)) throw ImageIOError::tooLargeForMemory(p.name);
    auto bitmap = AlignedBitmap::make(w, h, p.deep ? 8 : 4);
    // Every byte is written once: huge pages spare a page fault per 4 KiB, which took half of a
    // 24-megapixel 8-bit render (137 ms against 76 ms on 8 cores).
    madvise(bitmap->base(), bitmap->rowBytes() * std::size_t(h), MADV_HUGEPAGE);
    const int band = std::max(1, std::min(rows, h));
    for (int top = 0; top < h; top += band) {
        renderRows(&engine, *p.context, p.encoded, w, h, top, std::min(band, h - top), p.format, *bitmap, stop);
        // The next band starts with no intermediates of this one; after the last, the pool keeps
        // them warm for the builds and renders that follow.
        if (top + band < h) engine.clearCaches();
    }
    RenderedImage rendered = wrap(std::move(bitmap), p.format, *p.space, p.alpha);

    // A stop asked for after the last band's check: the result is not handed on.
    if (stop.stop_requested()) throw platform::CancellationError{};
    // The integrity check against the reference, in the same space and alpha.
    if (const std::optional<Image> expected = expectedReference(reference, p)) {
        const auto start = std::chrono::steady_clock::now();
        RenderIntegrity integrity = RenderIntegrity::check(rendered, *expected, engine, p.name, stop);
        const double milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        integrity.applyVerdict(p.name, rendered, milliseconds);
    }
    return rendered;
}

int ExportTarget::streamBandRows(int width, int height, bool deep, double budget) {
    // About four megapixels a band: large enough that the bands' overlap and set-up stay small
    // against their pixels, small enough that a band's intermediates are a fraction of a whole
    // render's; never taller than the memory model allows.
    constexpr double kBandPixels = 4'000'000;
    const int wanted = std::max(kMinimumBandRows, int(kBandPixels / std::max(width, 1)));
    return std::max(1, std::min({wanted, tileRows(width, height, deep, budget), height}));
}

namespace {

// The rows of an export rendered band by band as the encoder reads them. While the encoder
// takes one band, the next renders on another thread into the second of two buffers, so the
// render's cores and the encoder's one work together. Each band is sampled for the integrity
// check as it is made; the last band brings the verdict.
class BandedRender final : public RowSupply {
public:
    BandedRender(const DavurodEngine& engine, ExportTarget::Prepared prepared, std::optional<Image> expected,
                 int bandRows, std::stop_token stop)
        : engine_(engine), p_(std::move(prepared)), expected_(std::move(expected)), bandRows_(bandRows),
          forward_(std::move(stop), Forward{&stopSource_}) {
        for (auto& buffer : buffers_) {
            buffer = AlignedBitmap::make(p_.width, bandRows_, p_.deep ? 8 : 4);
            madvise(buffer->base(), buffer->rowBytes() * std::size_t(bandRows_), MADV_HUGEPAGE);
        }
    }

    ~BandedRender() override {
        // A band still rendering for an encoder that gave up stops within its band's time.
        stopSource_.request_stop();
        if (next_.valid()) next_.wait();
    }

    const std::uint8_t* row(int y) override {
        if (y < 0 || y >= p_.height) throw EngineError::renderFailed();
        if (current_ < 0 || y < top_ || y >= top_ + rowsIn(top_)) advanceTo(y);
        return buffers_[current_]->base() + std::size_t(y - top_) * buffers_[current_]->rowBytes();
    }

    void finish() override {
        if (stopSource_.stop_requested()) throw platform::CancellationError{};
        if (!complete_) throw EngineError::renderFailed();
    }

private:
    struct Forward {
        std::stop_source* target;
        void operator()() const { target->request_stop(); }
    };

    int rowsIn(int top) const { return std::min(bandRows_, p_.height - top); }

    // Makes the band holding row y current: the one rendered ahead when it is that band, else
    // rendered now. A row above the current band starts again from the top (an encoder's
    // second attempt), checked afresh.
    void advanceTo(int y) {
        const int top = y / bandRows_ * bandRows_;
        const int slot = current_ < 0 ? 0 : 1 - current_;
        if (next_.valid()) {
            const bool wanted = top == nextTop_;
            // Even an unwanted band is waited for: its buffer is about to be rendered into.
            try {
                next_.get();
            } catch (...) {
                if (wanted) throw;
            }
            if (!wanted) render(top, slot);
        } else {
            render(top, slot);
        }
        current_ = slot;
        top_ = top;
        // The next band renders while this one is encoded.
        if (top + bandRows_ < p_.height) {
            nextTop_ = top + bandRows_;
            const int ahead = 1 - slot;
            next_ = std::async(std::launch::async,
                               KernelFaults::carry([this, start = nextTop_, ahead] { render(start, ahead); }));
        }
    }

    void render(int top, int slot) {
        if (top == 0) startCheck();
        const int rows = rowsIn(top);
        AlignedBitmap& buffer = *buffers_[slot];
        renderRows(&engine_, *p_.context, p_.encoded, p_.width, p_.height, top, rows, p_.format, buffer,
                   stopSource_.get_token(), true);
        if (top != sampledTo_) sampler_.reset();  // bands out of order: the check cannot be made
        if (sampler_) sampler_->addRows(buffer.base(), buffer.rowBytes(), top, rows);
        sampledTo_ = top + rows;
        if (top + rows == p_.height) verdict();
    }

    void startCheck() {
        complete_ = false;
        sampledTo_ = 0;
        sampler_.reset();
        checkStarted_ = std::chrono::steady_clock::now();
        if (!expected_) return;
        description_ = describe();
        plan_ = RenderIntegrity::plan(description_, *expected_);
        if (plan_.unchecked.empty())
            sampler_ =
                RenderIntegrity::GridSampler::make(description_, plan_.columns, plan_.rows, plan_.scaleX, plan_.scaleY);
    }

    // The image as the encoder sees it, for the check's messages and layout.
    RenderedImage describe() const {
        RenderedImage image;
        image.width = p_.width;
        image.height = p_.height;
        image.bitsPerComponent = p_.deep ? 16 : 8;
        image.alpha = p_.alpha;
        image.rowBytes = buffers_[0]->rowBytes();
        image.pixels = std::shared_ptr<const std::uint8_t>(buffers_[0], buffers_[0]->base());
        return image;
    }

    void verdict() {
        // A stop asked for after the last band's check: the result is not handed on.
        if (stopSource_.stop_requested()) throw platform::CancellationError{};
        if (expected_) {
            RenderIntegrity integrity;
            if (!plan_.unchecked.empty())
                integrity = RenderIntegrity::uncheckedResult(p_.name, description_, plan_.unchecked);
            else if (!sampler_)
                integrity = RenderIntegrity::uncheckedResult(p_.name, description_, "bands out of order");
            else
                integrity = RenderIntegrity::compare(sampler_->grid(), description_, *expected_, plan_, engine_,
                                                     p_.name, stopSource_.get_token());
            const double milliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - checkStarted_).count();
            integrity.applyVerdict(p_.name, description_, milliseconds);
        }
        complete_ = true;
    }

    const DavurodEngine& engine_;
    ExportTarget::Prepared p_;
    std::optional<Image> expected_;
    int bandRows_;
    std::stop_source stopSource_;
    std::stop_callback<Forward> forward_;
    std::shared_ptr<AlignedBitmap> buffers_[2];
    int current_ = -1;
    int top_ = 0;
    int nextTop_ = -1;
    std::future<void> next_;
    // The check, band by band.
    RenderedImage description_;
    RenderIntegrity::Plan plan_;
    std::optional<RenderIntegrity::GridSampler> sampler_;
    int sampledTo_ = 0;
    bool complete_ = false;
    std::chrono::steady_clock::time_point checkStarted_;
};

}  // namespace

RenderedImage ExportTarget::renderInBands(const Image& image, const DavurodEngine& engine,
                                          const std::optional<Image>& reference, std::stop_token stop,
                                          int bandRows) const {
    Prepared p = prepare(image, engine);
    const double budget = memoryBudget(engine.device());
    const int rows = bandRows > 0 ? std::min(bandRows, p.height) : streamBandRows(p.width, p.height, p.deep, budget);
    if (bandRows <= 0 && !bandsFit(rows, p.width, p.height, p.deep, budget))
        throw ImageIOError::tooLargeForMemory(p.name);
    std::optional<Image> expected = expectedReference(reference, p);
    const PixelFormat format = p.format;
    const RenderedAlpha alpha = p.alpha;
    const color::ColorSpacePtr space = p.space;
    const int width = p.width, height = p.height;
    auto supply = std::make_shared<BandedRender>(engine, std::move(p), std::move(expected), rows, std::move(stop));

    RenderedImage rendered;
    rendered.width = width;
    rendered.height = height;
    rendered.bitsPerComponent = format == PixelFormat::RGBA16 ? 16 : 8;
    rendered.alpha = alpha == RenderedAlpha::none ? RenderedAlpha::none : RenderedAlpha::unassociated;
    rendered.rowBytes = std::size_t(width) * rendered.bytesPerPixel();
    rendered.iccProfile = space->iccData();
    rendered.supply = std::move(supply);
    return rendered;
}

}  // namespace zr::engine
