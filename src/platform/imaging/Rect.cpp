/*
 * Does the geometry of rectangles in two forms: Rect with double coordinates, which can also be
 * null or infinite, and PixelRect with int coordinates kept within kLimit where it is grown or
 * converted. Rect operations settle the special states before doing arithmetic on edges, so the
 * order of those early returns matters. PixelRect::fromRect leads from the first form to the
 * second, rounding outwards and then clamping.
 */
#include "platform/imaging/Rect.h"

#include <algorithm>
#include <cmath>

namespace zr::imaging {

bool Rect::isNull() const { return std::isinf(x) && x > 0; }

bool Rect::isInfinite() const { return width >= kInfiniteSize && height >= kInfiniteSize; }

// Written as !(width > 0) so that a NaN size also counts as empty.
bool Rect::isEmpty() const { return isNull() || !(width > 0) || !(height > 0); }

Rect Rect::united(const Rect& o) const {
    // An empty operand adds nothing, wherever it lies; two empty ones give null.
    if (o.isEmpty()) return isEmpty() ? null() : *this;
    if (isEmpty()) return o;
    if (isInfinite() || o.isInfinite()) return infinite();
    double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
    double x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::intersected(const Rect& o) const {
    if (isEmpty() || o.isEmpty()) return null();
    if (isInfinite()) return o;
    if (o.isInfinite()) return *this;
    double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    // Rectangles that only touch share no area: spans 0 to 10 and 10 to 20 give x0 = x1 = 10,
    // hence null.
    if (!(x1 > x0) || !(y1 > y0)) return null();
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Rect::contains(const Rect& o) const {
    // An empty rectangle lies in every non-empty one but not in another empty one.
    // PixelRect::contains differs: there it lies in any.
    if (o.isEmpty()) return !isEmpty();
    if (isEmpty()) return false;
    if (isInfinite()) return true;
    if (o.isInfinite()) return false;
    return o.minX() >= minX() && o.minY() >= minY() && o.maxX() <= maxX() && o.maxY() <= maxY();
}

Rect Rect::integral() const {
    if (isEmpty()) return null();
    if (isInfinite()) return *this;
    // Rounds outwards so that no covered part is lost: x = 0.5 with width 1 spans 0.5 to 1.5 and
    // becomes 0 to 2.
    double x0 = std::floor(minX()), y0 = std::floor(minY());
    double x1 = std::ceil(maxX()), y1 = std::ceil(maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::insetBy(double dx, double dy) const {
    if (isEmpty()) return null();
    if (isInfinite()) return *this;
    // Negative amounts grow the rectangle. Insetting a width of 10 by 5 leaves 0, which gives
    // null.
    Rect r{x + dx, y + dy, width - 2 * dx, height - 2 * dy};
    if (!(r.width > 0) || !(r.height > 0)) return null();
    return r;
}

Rect Rect::offsetBy(double dx, double dy) const {
    if (isNull() || isInfinite()) return *this;
    return {x + dx, y + dy, width, height};
}

bool operator==(const Rect& a, const Rect& b) {
    // All nulls are equal, and so are all infinite rectangles, whatever their other fields hold.
    // The rest compare exactly, without tolerance.
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    if (a.isInfinite() || b.isInfinite()) return a.isInfinite() == b.isInfinite();
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

bool PixelRect::contains(const PixelRect& r) const {
    if (r.isEmpty()) return true;
    return r.x >= x && r.y >= y && r.maxX() <= maxX() && r.maxY() <= maxY();
}

PixelRect PixelRect::intersected(const PixelRect& r) const {
    int x0 = std::max(x, r.x), y0 = std::max(y, r.y);
    int x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect PixelRect::united(const PixelRect& r) const {
    if (r.isEmpty()) return isEmpty() ? PixelRect{} : *this;
    if (isEmpty()) return r;
    int x0 = std::min(x, r.x), y0 = std::min(y, r.y);
    int x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect PixelRect::grownBy(int dx, int dy) const {
    if (isEmpty()) return {};
    // Each edge is clamped on its own, so growth past the limit cuts the rectangle off there
    // instead of shifting it.
    auto lim = [](long v) { return int(std::clamp<long>(v, -kLimit, kLimit)); };
    int x0 = lim(long(x) - dx), y0 = lim(long(y) - dy);
    int x1 = lim(long(maxX()) + dx), y1 = lim(long(maxY()) + dy);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect PixelRect::fromRect(const Rect& rect) {
    if (rect.isEmpty()) return {};
    Rect r = rect.integral();
    // Clamping must come before the cast, since converting a double outside int's range is
    // undefined. A rectangle wholly beyond the limit ends with both edges on it and comes out
    // empty.
    auto lim = [](double v) { return int(std::clamp(v, double(-kLimit), double(kLimit))); };
    int x0 = lim(r.minX()), y0 = lim(r.minY()), x1 = lim(r.maxX()), y1 = lim(r.maxY());
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace zr::imaging
