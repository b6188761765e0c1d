#pragma once
// The antialiased 2-D canvas masks are drawn on: 8-bit grey or premultiplied RGBA, y up (row 0
// is the bottom row while drawing; topRowFirst() flips once at the end). Fills use the
// non-zero winding rule with exact horizontal coverage over 16 sub-scanlines per row.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/raster/Path.h"

namespace zr::raster {

// `count` × `size` bytes reading zero; throws std::bad_alloc when they cannot be had.
void* allocateZeroed(std::size_t count, std::size_t size);
void freeZeroed(void* block, std::size_t bytes) noexcept;

// Storage that reads zero without being written: a large block freshly mapped costs only the
// pages its drawing touches.
template <class T>
struct ZeroPagesAllocator {
    using value_type = T;
    using is_always_equal = std::true_type;
    ZeroPagesAllocator() = default;
    template <class U>
    ZeroPagesAllocator(const ZeroPagesAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocateZeroed(n, sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { freeZeroed(p, n * sizeof(T)); }
    // Elements are left as the memory has them: zero. (Constructions with a value take the
    // standard path.)
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U>
    bool operator==(const ZeroPagesAllocator<U>&) const noexcept {
        return true;
    }
};

struct Color {
    float r = 0, g = 0, b = 0, a = 1;  // not premultiplied
    static Color gray(float value, float alpha = 1) { return {value, value, value, alpha}; }
};

enum class PixelMode { Gray, RGBA };
enum class BlendMode { Normal, Lighten };
enum class LineCap { Butt, Round };
enum class LineJoin { Bevel, Round };

struct GradientStop {
    double location = 0;  // 0 … 1
    Color color;
};

class Canvas {
public:
    using Pixels = std::vector<std::uint8_t, ZeroPagesAllocator<std::uint8_t>>;

    // A canvas of width × height cleared to zero; none for a size below 1 or when the memory
    // cannot be had.
    static std::optional<Canvas> make(int width, int height, PixelMode mode = PixelMode::Gray);

    int width() const { return width_; }
    int height() const { return height_; }
    PixelMode mode() const { return mode_; }
    int channels() const { return mode_ == PixelMode::Gray ? 1 : 4; }

    // ---- Graphics state: transform, colours, line settings, blend mode and clip.
    void saveState();
    // Restoring without a saved state does nothing.
    void restoreState();
    void concat(const Transform& t);
    void translate(double dx, double dy) { concat(Transform::translation(dx, dy)); }
    void rotate(double radians) { concat(Transform::rotation(radians)); }
    void scale(double sx, double sy) { concat(Transform::scaling(sx, sy)); }
    const Transform& transform() const { return state_.ctm; }
    void setFillColor(Color c) { state_.fill = c; }
    void setStrokeColor(Color c) { state_.stroke = c; }
    void setLineWidth(double w) { state_.lineWidth = w; }
    void setLineCap(LineCap cap) { state_.cap = cap; }
    void setLineJoin(LineJoin join) { state_.join = join; }
    void setBlendMode(BlendMode mode) { state_.blend = mode; }
    void setShouldAntialias(bool on) { state_.antialias = on; }
    // Intersects the clip with the path's interior (non-zero winding).
    void clip(const Path& path);

    // ---- Drawing.
    void fillPath(const Path& path);
    void fillRect(double x, double y, double width, double height);
    void fillEllipseInRect(double x, double y, double width, double height);
    // Paints the fill colour over every pixel at full coverage, clip and blend mode applied: what
    // filling the canvas's own rectangle in device space paints, without rasterising it (a mask
    // the size of a photograph is filled in a memset rather than a polygon scan).
    void fillAll();
    void strokePath(const Path& path);
    // Fills the clip with the gradient between the circles (c0, r0) and (c1, r1), as the
    // two-circle cone of CSS and Core Graphics: each pixel takes the largest t in 0 … 1 (or
    // beyond, where extended) whose circle passes through it.
    void drawRadialGradient(const std::vector<GradientStop>& stops, Point c0, double r0, Point c1, double r1,
                            bool extendBefore, bool extendAfter);

    // ---- Pixels.
    // Channel value 0 … 255 of pixel (x, y), y up.
    std::uint8_t at(int x, int y, int channel = 0) const {
        return pixels_[(std::size_t(y) * width_ + x) * channels() + channel];
    }
    const Pixels& bottomRowFirst() const { return pixels_; }
    // The pixels with row 0 at the top, as bitmaps and images expect them.
    std::vector<std::uint8_t> topRowFirst() const;
    // The same into `out` (width × height × channels bytes): rows never drawn on are cleared
    // there rather than read.
    void copyTopRowFirst(std::uint8_t* out) const;

    // The device-space coverage (0 … 1) of a path's interior over the canvas, row 0 at the
    // bottom; antialiasing as set. For tests and for callers that need a mask alone.
    std::vector<float> coverage(const Path& path) const;

private:
    // Coverage of a set of closed device-space polygons over a pixel box.
    struct Mask {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // half-open box on the canvas
        std::vector<float> cov;              // (x1 − x0) × (y1 − y0), row 0 = y0
        float at(int x, int y) const {
            if (x < x0 || x >= x1 || y < y0 || y >= y1) return 0;
            return cov[std::size_t(y - y0) * (x1 - x0) + (x - x0)];
        }
    };
    struct State {
        Transform ctm;
        Color fill{1, 1, 1, 1};
        Color stroke{1, 1, 1, 1};
        double lineWidth = 1;
        LineCap cap = LineCap::Butt;
        LineJoin join = LineJoin::Round;
        BlendMode blend = BlendMode::Normal;
        bool antialias = true;
        std::shared_ptr<const Mask> clip;  // none: everything
    };

    Canvas(int width, int height, PixelMode mode, Pixels pixels);
    // Rows from y0 to y1 (half-open) may have been drawn on.
    void touchRows(int y0, int y1) {
        if (y0 >= y1) return;
        drawnFrom_ = std::min(drawnFrom_, y0);
        drawnTo_ = std::max(drawnTo_, y1);
    }
    std::vector<std::vector<Point>> devicePolygons(const Path& path) const;
    std::vector<std::vector<Point>> strokePolygons(const Path& path) const;
    Mask rasterize(const std::vector<std::vector<Point>>& polygons) const;
    void paint(const Mask& mask, Color color);
    void blendPixel(std::uint8_t* px, float coverage, const float premultiplied[4]) const;

    int width_ = 0;
    int height_ = 0;
    PixelMode mode_ = PixelMode::Gray;
    Pixels pixels_;
    // The rows drawn on lie within; none yet.
    int drawnFrom_ = std::numeric_limits<int>::max(), drawnTo_ = 0;
    State state_;
    std::vector<State> saved_;
};

}  // namespace zr::raster
