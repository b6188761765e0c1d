#pragma once
// A general kernel's input over a rectangle as plain float rows, every pixel the value
// Sampler::at gives there (edges, clamping and stored halves included), so a gather loop reads
// its neighbours by offset without a border test per read. The rows themselves where the input
// holds floats over the whole rectangle, else a copy in the thread's window room.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <deque>

#include "platform/imaging/Kernel.h"
#include "platform/imaging/PixelMemory.h"

namespace zr::kernels {

// Per-thread room for windows, lent in stack order (a window's input may be computed inside it,
// with windows of its own). Every kernel shares it: a buffer per kernel would each keep its
// largest window for the life of the thread. Rooms under a megabyte are kept for the thread's
// next tile; larger ones go back to the pixel pool when their window ends, so that eight threads
// do not each hold their largest window (8 MB for a block-maximum reduction) to the end of the run,
// and the next large window, on any thread, takes pages that are already faulted in.
class WindowRoom {
public:
    WindowRoom() : index_(depth()++) {
        if (rooms().size() <= index_) rooms().emplace_back();  // a deque: lent rooms stay put
    }
    ~WindowRoom() {
        Room& room = rooms()[index_];
        if (room.bytes >= kKeptBytes) room.release();
        --depth();
    }
    WindowRoom(const WindowRoom&) = delete;
    WindowRoom& operator=(const WindowRoom&) = delete;

    // Room for `count` floats; what it held before is not kept.
    float* floats(std::size_t count) const {
        Room& room = rooms()[index_];
        const std::size_t bytes = count * sizeof(float);
        if (bytes > room.bytes) {
            room.release();
            // Small rooms grow by half again, so a thread's tiles of slowly growing windows do not
            // reallocate at every tile.
            const std::size_t asked = bytes < kKeptBytes ? std::max(bytes, bytes + bytes / 2) : bytes;
            room.data = static_cast<float*>(imaging::allocatePixelBlock(asked, false));
            room.bytes = asked;
        }
        return room.data;
    }

private:
    static constexpr std::size_t kKeptBytes = std::size_t(1) << 20;

    struct Room {
        float* data = nullptr;
        std::size_t bytes = 0;
        Room() = default;
        Room(const Room&) = delete;
        Room& operator=(const Room&) = delete;
        ~Room() { release(); }
        void release() noexcept {
            imaging::freePixelBlock(data, bytes);
            data = nullptr;
            bytes = 0;
        }
    };

    static std::size_t& depth() {
        thread_local std::size_t lent = 0;
        return lent;
    }
    static std::deque<Room>& rooms() {
        thread_local std::deque<Room> all;
        return all;
    }
    std::size_t index_;
};

class InputWindow {
public:
    // channels: 4 (RGBA) or 1 (the first channel only). `area` must lie within what the kernel's
    // region rule asks of the input, as every at() read must.
    InputWindow(const imaging::Sampler& s, const imaging::PixelRect& area, int channels)
        : area_(area), channels_(channels) {
        if (channels == 4 && s.holdsFloats() && s.direct().contains(area)) {
            base_ = s.pixel(area.x, area.y);
            stride_ = s.stride();
            return;
        }
        stride_ = std::ptrdiff_t(channels) * area.width;
        float* rows = room_.floats(std::size_t(stride_) * std::size_t(area.height));
        // Where at() reads memory as it is: held, inside the window and the clamp box.
        imaging::PixelRect held = s.valid().intersected(s.domain());
        if (s.clampsToExtent()) held = held.intersected(s.clampBox());
        // Clamped everywhere in the area (no window ends it): pixels beside the clamp box repeat its edges.
        const bool clamped = s.clampsToExtent() && s.domain().contains(area);
        const imaging::PixelRect box = clamped ? s.clampBox() : imaging::PixelRect{};
        auto rowOf = [&](int y) { return rows + std::ptrdiff_t(y - area.y) * stride_; };
        auto put = [&](float* out, int x, imaging::float4 p) {
            float* q = out + std::ptrdiff_t(channels) * (x - area.x);
            if (channels == 4)
                imaging::store4(q, p);
            else
                q[0] = p[0];
        };
        // Beside a clamp box every pixel repeats the box's edge pixel of its row: read once.
        auto edges = [&](float* out, int y, int from, int to) {
            for (int x = from; x < to;) {
                const int edge = !clamped ? x : x < box.x ? box.x : x >= box.maxX() ? box.maxX() - 1 : x;
                const int end = !clamped || edge == x ? x + 1 : x < box.x ? std::min(to, box.x) : to;
                const imaging::float4 p = heldAt(s, edge, y);
                for (; x < end; ++x) put(out, x, p);
            }
        };
        for (int y = area.y; y < area.maxY(); ++y) {
            // Above and below a clamp box a row repeats the box's edge row: copied once that is filled.
            if (clamped && (y < box.y || y >= box.maxY())) {
                const int edgeRow = y < box.y ? box.y : box.maxY() - 1;
                if (edgeRow >= area.y && edgeRow < area.maxY()) continue;
            }
            float* out = rowOf(y);
            const bool inRow = y >= held.y && y < held.maxY();
            const int from = inRow ? std::clamp(held.x, area.x, area.maxX()) : area.maxX();
            const int to = inRow ? std::clamp(held.maxX(), from, area.maxX()) : area.maxX();
            edges(out, y, area.x, from);
            if (to > from) {
                if (channels == 4)
                    s.readRow(y, from, to - from, out + 4 * std::ptrdiff_t(from - area.x));
                else
                    s.readChannel(y, from, to - from, 0, out + (from - area.x));
            }
            edges(out, y, std::max(to, from), area.maxX());
        }
        if (clamped)
            for (int y = area.y; y < area.maxY(); ++y) {
                if (y >= box.y && y < box.maxY()) continue;
                const int edgeRow = y < box.y ? box.y : box.maxY() - 1;
                if (edgeRow >= area.y && edgeRow < area.maxY())
                    std::memcpy(rowOf(y), rowOf(edgeRow), std::size_t(stride_) * sizeof(float));
            }
        base_ = rows;
    }

    const imaging::PixelRect& area() const { return area_; }
    // Floats from one row to the next (may be negative); a pixel is `channels` floats.
    std::ptrdiff_t stride() const { return stride_; }
    [[gnu::always_inline]] const float* pixel(int x, int y) const {
        return base_ + std::ptrdiff_t(y - area_.y) * stride_ + std::ptrdiff_t(channels_) * (x - area_.x);
    }
    // Sampler::at(x, y) of a four-channel window.
    [[gnu::always_inline]] imaging::float4 at(int x, int y) const { return imaging::load4(pixel(x, y)); }
    // Sampler::sample(x, y) of a four-channel window whose area holds the four pixels it mixes.
    [[gnu::always_inline]] imaging::float4 sample(float x, float y) const {
        const float fx = x - 0.5f, fy = y - 0.5f;
        const float x0 = std::floor(fx), y0 = std::floor(fy);
        const float tx = fx - x0, ty = fy - y0;
        const float* lower = pixel(int(x0), int(y0));
        const float* upper = lower + stride_;
        const imaging::float4 top = imaging::mix4(imaging::load4(upper), imaging::load4(upper + 4), tx);
        const imaging::float4 bottom = imaging::mix4(imaging::load4(lower), imaging::load4(lower + 4), tx);
        return imaging::mix4(bottom, top, ty);
    }
    // The first channel of Sampler::sample(x, y) (the bilinear mix of the four pixels round it,
    // in the same operations), for a one-channel window whose area holds those four pixels.
    [[gnu::always_inline]] float sampleFirst(float x, float y) const {
        const float fx = x - 0.5f, fy = y - 0.5f;
        const float x0 = std::floor(fx), y0 = std::floor(fy);
        const float tx = fx - x0, ty = fy - y0;
        const float* lower = pixel(int(x0), int(y0));
        const float* upper = lower + stride_;
        const float top = upper[0] + (upper[channels_] - upper[0]) * tx;
        const float bottom = lower[0] + (lower[channels_] - lower[0]) * tx;
        return bottom + (top - bottom) * ty;
    }

private:
    // at(x, y), and 0 (what a release build reads) where at() would read beyond the region asked.
    static imaging::float4 heldAt(const imaging::Sampler& s, int x, int y) {
        int cx = x, cy = y;
        if (s.domain().contains(x, y) && s.clampsToExtent()) {
            const imaging::PixelRect& box = s.clampBox();
            cx = std::clamp(x, box.x, box.maxX() - 1);
            cy = std::clamp(y, box.y, box.maxY() - 1);
        }
        if (s.domain().contains(x, y) && !s.valid().contains(cx, cy)) return imaging::float4{0, 0, 0, 0};
        return s.at(x, y);
    }

    WindowRoom room_;
    imaging::PixelRect area_;
    int channels_ = 4;
    const float* base_ = nullptr;
    std::ptrdiff_t stride_ = 0;
};

}  // namespace zr::kernels
