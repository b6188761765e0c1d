#pragma once

#include "platform/imaging/Image.h"
#include "platform/imaging/PixelFormat.h"
#include "platform/imaging/Rect.h"

#include <cstddef>
#include <exception>
#include <stop_token>
#include <string>

namespace zr::imaging {

// The format intermediates are stored in while rendering: half (RGBAh) or float (RGBAf).
// Kernels always compute in float; in an RGBAh context every stored intermediate keeps only
// half precision and range.
enum class WorkingFormat { RGBAh, RGBAf };

struct ContextOptions {
    std::string name;
    WorkingFormat workingFormat = WorkingFormat::RGBAf;
    std::string workingColorSpace;   // kept as given; pixels are never converted by a context
    bool cacheIntermediates = true;  // kept as given; renders keep nothing between calls
};

// How rendered pixels land in a destination's memory.
enum class AlphaMode {
    Premultiplied,    // as the working pixels are
    Unpremultiplied,  // colour divided by alpha (alpha 0 gives colour 0)
    None,             // values written as they are (one- and two-channel targets)
};

// Memory to render into: `height` rows of `width` pixels of `format`, rowBytes apart.
struct Destination {
    void* data = nullptr;
    std::size_t rowBytes = 0;
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::RGBAf;
    bool topRowFirst = true;  // row 0 of the memory is the top row of the region
    AlphaMode alphaMode = AlphaMode::Premultiplied;
    bool clamped = false;  // float formats: values limited to 0 .. 1

    // The settings of a bitmap destination: top row first, premultiplied, clamped for the
    // 8- and 16-bit unorm formats.
    static Destination bitmap(void* data, std::size_t rowBytes, int width, int height, PixelFormat format);
};

// A render started with startRender. CPU renders finish before startRender returns; the task
// keeps the outcome, and wait() throws the render's error, once or as often as it is called.
class RenderTask {
public:
    RenderTask() = default;
    explicit RenderTask(std::exception_ptr failure) : failure_(std::move(failure)) {}
    void wait() const {
        if (failure_) std::rethrow_exception(failure_);
    }
    bool failed() const { return failure_ != nullptr; }

private:
    std::exception_ptr failure_;
};

// Renders images. A render of a region propagates regions of interest down the recipe,
// evaluates each node once over the union of what its consumers need, in parallel row bands,
// and frees every intermediate once its last consumer is done. A context holds no render
// state: it may be used from many threads at once, on the same or different images.
//
// Errors: RenderError for a region that is empty, infinite or larger than the destination;
// AllocationError (a std::bad_alloc) when pixel memory cannot be had; RenderCancelled once
// the render's stop token is requested (checked before each intermediate, band and tile, so a
// render stops within one band's time; the destination then holds part of the pixels).
// Exceptions thrown by kernel bodies or pixel transforms pass through unchanged.
class Context {
public:
    explicit Context(ContextOptions options);

    const ContextOptions& options() const { return options_; }
    const std::string& name() const { return options_.name; }
    WorkingFormat workingFormat() const { return options_.workingFormat; }

    // Renders the pixels of `region` (whole pixels, y-up) into the first region.width ×
    // region.height pixels of the destination.
    void render(const Image& image, const PixelRect& region, const Destination& destination,
                std::stop_token stop = {}) const;
    // The same for any rectangle: region.integral() is rendered. The memory holds
    // rowBytes × height bytes in `format`, configured as Destination::bitmap.
    void render(const Image& image, const Rect& region, PixelFormat format, std::size_t rowBytes, void* memory,
                std::stop_token stop = {}) const;
    // render() whose failure is kept in the task instead of thrown.
    RenderTask startRender(const Image& image, const PixelRect& region, const Destination& destination,
                           std::stop_token stop = {}) const;

    // Evaluates the image now over its extent rounded out and returns an image of the stored
    // pixels with that extent. The pixels keep only what `format` keeps (an R16F image reads
    // (r, 0, 0, 1)). RenderError for an empty or infinite extent, RenderCancelled as render.
    Image materialize(const Image& image, PixelFormat format, std::stop_token stop = {}) const;

    // No image is cached between renders; this gives back the freed pixel buffers the layer
    // keeps for reuse (shared by every context).
    void clearCaches() const;

private:
    ContextOptions options_;
};

// Whether renders compute inputs that are read at random tile by tile inside their readers
// (the default) or store each of them whole first. The pixels are the same either way; the
// switch is for tests that compare the two and for measurements.
void setTileFusionEnabled(bool enabled);
bool tileFusionEnabled();

// Whether a half render keeps its stored intermediates as half floats (the default) or as
// floats rounded to half. The pixels are the same either way; the switch is for tests that
// compare the two and for measurements.
void setNarrowStorageEnabled(bool enabled);
bool narrowStorageEnabled();

// Bytes of the pixel buffers in use (intermediates of running renders and materialised
// images), for diagnostics. Freed buffers kept for reuse are not counted.
std::size_t bytesAllocated();

}  // namespace zr::imaging
