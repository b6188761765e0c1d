/*
 * Checks render requests and passes them to the renderer, and turns images into stored pixels.
 * Both render overloads end in the one that calls validate(), so bad sizes or missing memory throw
 * RenderError before drawing starts; startRender() hands such an exception back in its task
 * instead. materialize() renders into memory it allocates and wraps that as a new image. Two
 * process-wide switches are kept here as atomics.
 */
#include "platform/imaging/Context.h"

#include "platform/imaging/Errors.h"
#include "platform/imaging/RegionReads.h"
#include "platform/imaging/detail/AlignedMemory.h"
#include "platform/imaging/detail/Node.h"
#include "platform/imaging/detail/Render.h"
#include "platform/imaging/detail/RenderLogSink.h"

#include <atomic>
#include <string>

namespace zr::imaging {

Destination Destination::bitmap(void* data, std::size_t rowBytes, int width, int height, PixelFormat format) {
    Destination d;
    d.data = data;
    d.rowBytes = rowBytes;
    d.width = width;
    d.height = height;
    d.format = format;
    d.topRowFirst = true;
    d.alphaMode = AlphaMode::Premultiplied;
    d.clamped = format == PixelFormat::RGBA8 || format == PixelFormat::RGBA16;
    return d;
}

Context::Context(ContextOptions options) : options_(std::move(options)) {}

// No context is passed on: the pool is not this object's own, and the options stay as they are.
void Context::clearCaches() const { detail::releasePooledMemory(); }

namespace {
std::atomic<bool> gTileFusion{true};
}

// Relaxed order is enough, since the flag publishes no other data.
void setTileFusionEnabled(bool enabled) { gTileFusion.store(enabled, std::memory_order_relaxed); }
bool tileFusionEnabled() { return gTileFusion.load(std::memory_order_relaxed); }

namespace {
std::atomic<bool> gNarrowStorage{true};
}

void setNarrowStorageEnabled(bool enabled) { gNarrowStorage.store(enabled, std::memory_order_relaxed); }
bool narrowStorageEnabled() { return gNarrowStorage.load(std::memory_order_relaxed); }

namespace {

// Regions beyond this side length come from infinite rectangles; nobody renders them.
constexpr int kMaxRenderSide = 1 << 28;

void validate(const PixelRect& region, const Destination& d) {
    if (region.isEmpty()) throw RenderError("render of an empty region");
    if (region.width > kMaxRenderSide || region.height > kMaxRenderSide)
        throw RenderError("render of an infinite region");
    if (!d.data) throw RenderError("render into no memory");
    if (d.width < region.width || d.height < region.height)
        throw RenderError("destination of " + std::to_string(d.width) + " x " + std::to_string(d.height) +
                          " pixels is smaller than the region of " + std::to_string(region.width) + " x " +
                          std::to_string(region.height));
    // Widening to size_t comes first so that the product is not computed in int; a region 100
    // pixels wide at 4 bytes each needs rows of at least 400.
    if (d.rowBytes < std::size_t(region.width) * bytesPerPixel(d.format))
        throw RenderError("destination rows of " + std::to_string(d.rowBytes) + " bytes are too short");
}

// A materialised image's pixels, listed in the held-images report while a pass log is installed.
struct StoredPixels {
    detail::AlignedMemory memory;
    bool tracked = false;

    explicit StoredPixels(std::size_t bytes) : memory(bytes) {}
    // The held-images report knows this object by its address, so it must not be copied; the
    // destructor removes the entry before the address goes stale.
    StoredPixels(const StoredPixels&) = delete;
    StoredPixels& operator=(const StoredPixels&) = delete;
    ~StoredPixels() {
        if (tracked) detail::untrackHeldImage(this);
    }
};

}  // namespace

void Context::render(const Image& image, const PixelRect& region, const Destination& destination,
                     std::stop_token stop) const {
    validate(region, destination);
    detail::renderImage(image, region, destination, options_.workingFormat == WorkingFormat::RGBAh, std::move(stop));
}

void Context::render(const Image& image, const Rect& region, PixelFormat format, std::size_t rowBytes, void* memory,
                     std::stop_token stop) const {
    if (region.isInfinite()) throw RenderError("render of an infinite region");
    const PixelRect r = PixelRect::fromRect(region);
    render(image, r, Destination::bitmap(memory, rowBytes, r.width, r.height, format), std::move(stop));
}

RenderTask Context::startRender(const Image& image, const PixelRect& region, const Destination& destination,
                                std::stop_token stop) const {
    // Renders on the calling thread and returns when done; a failure travels inside the task
    // rather than out of this call.
    try {
        render(image, region, destination, std::move(stop));
        return RenderTask();
    } catch (...) {
        return RenderTask(std::current_exception());
    }
}

Image Context::materialize(const Image& image, PixelFormat format, std::stop_token stop) const {
    const Rect e = image.extent();
    if (e.isEmpty()) throw RenderError("materialisation of an empty image");
    if (e.isInfinite()) throw RenderError("materialisation of an infinite image");
    const PixelRect r = PixelRect::fromRect(e);
    if (r.width > kMaxRenderSide || r.height > kMaxRenderSide)
        throw RenderError("materialisation of an infinite image");
    // Already held so: the image is its own materialisation (stored pixels never change).
    if (isStoredIn(image, format)) return image;
    // Rounds each row up to a multiple of 64 bytes: 100 pixels of 8 bytes are 800, stored as 832.
    const std::size_t rowBytes = (std::size_t(r.width) * bytesPerPixel(format) + 63) & ~std::size_t(63);
    auto stored = std::make_shared<StoredPixels>(rowBytes * std::size_t(r.height));
    Destination d = Destination::bitmap(stored->memory.data(), rowBytes, r.width, r.height, format);
    // Half targets with one or two channels take the values as they are; the others are premultiplied as rendered.
    d.alphaMode =
        (format == PixelFormat::R16F || format == PixelFormat::RG16F) ? AlphaMode::None : AlphaMode::Premultiplied;
    render(image, r, d, std::move(stop));
    if (detail::currentPassLog()) {
        detail::trackHeldImage(stored.get(), image.node()->name(), r.width, r.height, formatName(format),
                               stored->memory.size());
        // Set only after the render succeeded and the entry was made; a throw before this point
        // frees the pixels without untracking anything.
        stored->tracked = true;
    }
    // Taken before the call below because stored is moved into it, and the order in which
    // arguments are evaluated is unspecified.
    const void* data = stored->memory.data();
    // The stored rows begin at the region's corner, so the translation by r.x, r.y puts the image
    // back where its extent was. stored goes along as the owner of the pixels.
    return Image::fromMemory(data, r.width, r.height, rowBytes, layoutOf(format), std::move(stored))
        .translated(r.x, r.y);
}

}  // namespace zr::imaging
