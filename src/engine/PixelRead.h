#pragma once
// Reads of rendered pixels into CPU memory.
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "engine/AlignedBitmap.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/PixelFormat.h"
#include "platform/imaging/Rect.h"

namespace zr::engine {

// An image, the region to read (its own coordinates, rounded out to whole pixels) and the
// pixel format of the bitmap; bytesPerPixel must agree with the format.
struct PixelRead {
    imaging::Image image;
    imaging::Rect rect;
    imaging::PixelFormat format = imaging::PixelFormat::RGBAf;
    int bytesPerPixel = 16;
};

// A read that was started and is finished later. The user reads `bitmap` only after wait()
// and only when `failure` is empty. Going away, it waits first, so its bitmap is never freed
// while a render may still write into it.
class PendingRead {
public:
    PendingRead() = default;
    PendingRead(std::shared_ptr<AlignedBitmap> bitmap, std::optional<imaging::RenderTask> task)
        : bitmap(std::move(bitmap)), task(std::move(task)) {}
    PendingRead(PendingRead&& other) noexcept
        : bitmap(std::move(other.bitmap)), task(std::move(other.task)), failure(std::move(other.failure)) {
        other.task.reset();
    }
    PendingRead& operator=(PendingRead&& other) noexcept {
        wait();
        bitmap = std::move(other.bitmap);
        task = std::move(other.task);
        failure = std::move(other.failure);
        other.task.reset();
        return *this;
    }
    ~PendingRead() { wait(); }

    // Finishes the render; its error, as an engine error where it has one, lands in `failure`.
    // Never throws; a second call does nothing.
    void wait() noexcept;

    std::shared_ptr<AlignedBitmap> bitmap;  // null when the region was empty
    std::optional<imaging::RenderTask> task;
    std::exception_ptr failure;
};

// The four values of a four-value array; zeros for any other count.
std::array<float, 4> simd4FromArray(const std::vector<float>& values);

}  // namespace zr::engine
