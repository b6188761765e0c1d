#pragma once

#include <cstdint>
#include <limits>

namespace zr::imaging {

// An extent in image coordinates: origin at the lower left, y pointing up, double precision.
// Two special values: the infinite rectangle (images that are defined everywhere: constant
// colours, images clamped to their extent, noise) and the null rectangle (no pixels at all).
// A rectangle with a zero or negative size is empty; operations treat it like null.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr Rect() = default;
    constexpr Rect(double x_, double y_, double w, double h) : x(x_), y(y_), width(w), height(h) {}

    static constexpr double kInfiniteOrigin = -std::numeric_limits<double>::max() / 4;
    static constexpr double kInfiniteSize = std::numeric_limits<double>::max() / 2;

    static constexpr Rect infinite() { return {kInfiniteOrigin, kInfiniteOrigin, kInfiniteSize, kInfiniteSize}; }
    static constexpr Rect null() {
        return {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 0, 0};
    }

    bool isNull() const;
    bool isInfinite() const;
    // Null, or no area.
    bool isEmpty() const;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }

    // Smallest rectangle holding both; an empty operand is ignored.
    Rect united(const Rect& other) const;
    // Common part; null when they do not overlap.
    Rect intersected(const Rect& other) const;
    bool intersects(const Rect& other) const { return !intersected(other).isEmpty(); }
    bool contains(const Rect& other) const;
    // Smallest rectangle with whole-number edges holding this one: (0.5, 0.5, 10, 10) gives
    // (0, 0, 11, 11). Null and infinite stay as they are.
    Rect integral() const;
    // Moves every edge inwards by dx and dy (outwards when negative); null when nothing is left.
    Rect insetBy(double dx, double dy) const;
    Rect offsetBy(double dx, double dy) const;

    friend bool operator==(const Rect& a, const Rect& b);
};

// A rectangle of whole pixels, y up, half open: columns x .. x+width-1, rows y .. y+height-1.
// Infinite extents map to a very large finite rectangle (see fromRect).
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    // Far beyond any image yet small enough that coordinates never overflow.
    static constexpr int kLimit = 1 << 29;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    int maxX() const { return x + width; }
    int maxY() const { return y + height; }
    std::int64_t area() const { return isEmpty() ? 0 : std::int64_t(width) * height; }
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool contains(const PixelRect& r) const;
    PixelRect intersected(const PixelRect& r) const;
    // An empty operand is ignored.
    PixelRect united(const PixelRect& r) const;
    PixelRect grownBy(int dx, int dy) const;
    PixelRect offsetBy(int dx, int dy) const { return {x + dx, y + dy, width, height}; }
    Rect toRect() const { return Rect(x, y, width, height); }

    // The pixels of rect.integral(), limited to ±kLimit; an empty rectangle for null or empty.
    static PixelRect fromRect(const Rect& rect);
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace zr::imaging
