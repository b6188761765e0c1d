/*
 * Draws antialiased shapes into an 8-bit pixel buffer held bottom row first. Path fills and
 * strokes become closed device-space polygons under the current transform; rasterize() scans these
 * into a coverage mask, and paint() multiplies it by the clip and passes pixels with coverage left
 * to blendPixel(). The radial gradient and the whole-canvas fill need no polygons and call
 * blendPixel() directly. Transform, colours, line settings and clip sit in one state that can be
 * saved and restored. Code that writes pixels must report its rows through touchRows(), because
 * copyTopRowFirst() outputs zeros for rows outside that range.
 */
#include "platform/raster/Canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zr::raster {

namespace {

// Sub-scanlines per pixel row. Horizontal coverage is exact, so 16 rows keep a disc's area
// within a few hundredths of a percent and edges within 1/16 of a grey step.
constexpr int kSubRows = 16;

// A non-horizontal polygon side with its lower end first, so interpolating along y divides by a
// positive height. The swap loses the original direction, which `dir` keeps for the winding count.
struct Edge {
    double x0, y0, x1, y1;  // y0 < y1
    int dir;                // +1 upwards in the polygon's order, −1 downwards
};

// Shoelace sum, positive for counter-clockwise order with y up. The square (0,0), (1,0), (1,1),
// (0,1) gives +1, and the same points reversed give −1.
double signedArea(const std::vector<Point>& p) {
    double s = 0;
    for (std::size_t i = 0, n = p.size(); i < n; ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % n];
        s += a.x * b.y - b.x * a.y;
    }
    return s / 2;
}

// Counter-clockwise, so overlapping pieces of one stroke add up instead of cancelling.
void orient(std::vector<Point>& p) {
    if (signedArea(p) < 0) std::reverse(p.begin(), p.end());
}

// Centre and radius are already in device units, so the canvas's transform must not be applied
// here a second time.
std::vector<Point> circle(Point c, double r, double tolerance = 0.05) {
    return flattenEllipse({c.x - r, c.y - r, 2 * r, 2 * r}, Transform{}, tolerance);
}

// Clamping comes first because blending can round slightly past 0 or 1, and the narrowing cast
// would wrap. 0.5 becomes 127.5 and rounds to 128.
std::uint8_t toByte(float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

// calloc leaves freshly mapped blocks as the kernel gives them, zero and not yet touched, and
// clears reused heap memory, which is already in the process.
void* allocateZeroed(std::size_t count, std::size_t size) {
    // Raising both factors to at least 1 means a null result can only be a failure, since calloc
    // may return null for an empty request. calloc also fails when the product overflows.
    void* block = std::calloc(std::max<std::size_t>(count, 1), std::max<std::size_t>(size, 1));
    if (!block) throw std::bad_alloc();
    return block;
}

void freeZeroed(void* block, std::size_t) noexcept { std::free(block); }

std::optional<Canvas> Canvas::make(int width, int height, PixelMode mode) {
    if (width <= 0 || height <= 0) return std::nullopt;
    const std::size_t channels = mode == PixelMode::Gray ? 1 : 4;
    try {
        // The element count goes through the allocator's construct(), which writes nothing, so a
        // large canvas stays untouched until it is drawn on. An RGBA canvas of 3 × 2 takes 24
        // bytes.
        Pixels pixels(std::size_t(width) * std::size_t(height) * channels);
        return Canvas(width, height, mode, std::move(pixels));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

Canvas::Canvas(int width, int height, PixelMode mode, Pixels pixels)
    : width_(width), height_(height), mode_(mode), pixels_(std::move(pixels)) {}

// The copy shares the clip mask by pointer. That works because clip() installs a new mask and
// never edits the one in place.
void Canvas::saveState() { saved_.push_back(state_); }

void Canvas::restoreState() {
    if (saved_.empty()) return;
    state_ = std::move(saved_.back());
    saved_.pop_back();
}

// The new transform acts on points before those already set. After translate(10, 0) and scale(2,
// 2), the point (1, 1) lands at (12, 2).
void Canvas::concat(const Transform& t) { state_.ctm = state_.ctm.after(t); }

std::vector<std::vector<Point>> Canvas::devicePolygons(const Path& path) const {
    std::vector<std::vector<Point>> out;
    for (const auto& sub : path.subpaths()) {
        // An open subpath is filled as if closed.
        if (sub.points.size() < 3) continue;
        std::vector<Point> poly;
        poly.reserve(sub.points.size());
        for (const Point& p : sub.points) poly.push_back(state_.ctm.apply(p));
        out.push_back(std::move(poly));
    }
    // Ellipses are flattened under the transform, so the number of sides follows their size on the
    // canvas and not their size in user space.
    for (const auto& e : path.ellipses()) {
        auto poly = flattenEllipse(e, state_.ctm);
        if (poly.size() >= 3) out.push_back(std::move(poly));
    }
    return out;
}

// A stroke with round caps and joins is the union of a rectangle per segment and a disc per
// vertex; with butt caps the end discs are left out, with bevel joins the inner ones become
// the triangles between consecutive rectangles. Every piece is turned counter-clockwise so
// the non-zero rule unites them exactly.
std::vector<std::vector<Point>> Canvas::strokePolygons(const Path& path) const {
    std::vector<std::vector<Point>> out;
    // The width is scaled by the transform's largest stretch and stays uniform along the line:
    // width 2 under scale(3, 1) gives a half width of 3 in both directions. The negated test below
    // also rejects NaN.
    const double half = std::abs(state_.lineWidth) / 2 * state_.ctm.maxScale();
    if (!(half > 0)) return out;
    auto addStroke = [&](std::vector<Point> pts, bool closed) {
        // Repeated neighbours, and a last point equal to the first of a closed outline, would form
        // segments of length zero, and the normal below divides by the length.
        pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
        if (closed && pts.size() > 1 && pts.front() == pts.back()) pts.pop_back();
        if (pts.empty()) return;
        // A stroke shrunk to one point has no direction. Round caps still show it as a dot; butt
        // caps show nothing.
        if (pts.size() == 1) {
            if (state_.cap == LineCap::Round) out.push_back(circle(pts[0], half));
            return;
        }
        const std::size_t segments = closed ? pts.size() : pts.size() - 1;
        std::vector<std::pair<Point, Point>> normals;  // offset vectors per segment
        for (std::size_t i = 0; i < segments; ++i) {
            const Point a = pts[i], b = pts[(i + 1) % pts.size()];
            const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
            // The segment's direction turned a quarter left and scaled to the half width. From
            // (0,0) to (4,0) with half width 1 this is (0,1), giving a rectangle from y = −1 to y
            // = 1.
            const Point n{-dy / len * half, dx / len * half};
            normals.push_back({a, n});
            std::vector<Point> quad{
                {a.x + n.x, a.y + n.y}, {a.x - n.x, a.y - n.y}, {b.x - n.x, b.y - n.y}, {b.x + n.x, b.y + n.y}};
            orient(quad);
            out.push_back(std::move(quad));
        }
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const bool end = !closed && (i == 0 || i == pts.size() - 1);
            if (end) {
                if (state_.cap == LineCap::Round) out.push_back(circle(pts[i], half));
            } else if (state_.join == LineJoin::Round) {
                out.push_back(circle(pts[i], half));
            } else {
                // The modulo lets the first vertex of a closed outline take the last segment as
                // its incoming one. Inner vertices of an open line use segments i − 1 and i.
                const Point& nIn = normals[(i + segments - 1) % segments].second;
                const Point& nOut = normals[i % segments].second;
                // One of the two triangles fills the notch on the outer side of the bend. Both are
                // added, so the turning direction need not be worked out.
                for (double s : {1.0, -1.0}) {
                    std::vector<Point> tri{pts[i],
                                           {pts[i].x + s * nIn.x, pts[i].y + s * nIn.y},
                                           {pts[i].x + s * nOut.x, pts[i].y + s * nOut.y}};
                    // Where the line runs straight on or doubles back, the two normals are
                    // parallel and the triangle has no area to fill.
                    if (std::abs(signedArea(tri)) < 1e-12) continue;
                    orient(tri);
                    out.push_back(std::move(tri));
                }
            }
        }
    };
    for (const auto& sub : path.subpaths()) {
        std::vector<Point> pts;
        for (const Point& p : sub.points) pts.push_back(state_.ctm.apply(p));
        addStroke(std::move(pts), sub.closed);
    }
    // The flattened outline is already in device space, so it goes to addStroke without the
    // transform, and as closed, so every vertex gets a join and none a cap.
    for (const auto& e : path.ellipses()) addStroke(flattenEllipse(e, state_.ctm), true);
    return out;
}

// Scans the polygons together under the non-zero rule, so overlapping ones with the same
// orientation unite. Each pixel row adds 16 sub-scanlines of weight 1/16, with span ends measured
// exactly in x. The mask's box is cut to the canvas, which lets callers index pixels from it
// unchecked.
Canvas::Mask Canvas::rasterize(const std::vector<std::vector<Point>>& polygons) const {
    Mask mask;
    std::vector<Edge> edges;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const auto& poly : polygons) {
        for (std::size_t i = 0, n = poly.size(); i < n; ++i) {
            const Point a = poly[i], b = poly[(i + 1) % n];
            // One non-finite coordinate drops the whole shape: the mask is still empty here, so
            // nothing is painted, and a clip made from it hides everything.
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return mask;
            minX = std::min({minX, a.x, b.x});
            maxX = std::max({maxX, a.x, b.x});
            minY = std::min({minY, a.y, b.y});
            maxY = std::max({maxY, a.y, b.y});
            // A horizontal side never crosses a sub-scanline, and its zero height would be a
            // divisor later. It still counts towards the box above.
            if (a.y == b.y) continue;
            if (a.y < b.y)
                edges.push_back({a.x, a.y, b.x, b.y, 1});
            else
                edges.push_back({b.x, b.y, a.x, a.y, -1});
        }
    }
    if (edges.empty()) return mask;
    // The clamp is done on doubles, because converting a value beyond int's range is undefined.
    mask.x0 = int(std::clamp(std::floor(minX), 0.0, double(width_)));
    mask.x1 = int(std::clamp(std::ceil(maxX) + 1, 0.0, double(width_)));
    mask.y0 = int(std::clamp(std::floor(minY), 0.0, double(height_)));
    mask.y1 = int(std::clamp(std::ceil(maxY), 0.0, double(height_)));
    if (mask.x0 >= mask.x1 || mask.y0 >= mask.y1) {
        mask = Mask{};
        return mask;
    }
    const int bw = mask.x1 - mask.x0;
    mask.cov.assign(std::size_t(bw) * (mask.y1 - mask.y0), 0.0f);
    // With edges sorted by lower end and y only increasing, `next` moves forward through the list
    // once for the whole scan. The active list points into `edges`, which must not change from
    // here on.
    std::sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) { return p.y0 < q.y0; });

    // Cells hold partial coverage; `run` holds the steps of a running sum for whole cells.
    std::vector<double> cells(std::size_t(bw) + 1), run(std::size_t(bw) + 2);
    std::vector<std::pair<double, int>> crossings;
    std::vector<const Edge*> active;
    std::size_t next = 0;
    const double weight = 1.0 / kSubRows;
    const double left = mask.x0, right = mask.x1;
    // Adds one span on one sub-scanline: partial end pixels go to `cells`, whole pixels between
    // them to `run` as a step up and a step down. From 0.25 to 2.5, pixel 0 gets 0.75/16, pixel 1
    // gets 1/16 through `run`, and pixel 2 gets 0.5/16. The cost does not grow with the span's
    // length.
    auto addSpan = [&](double xa, double xb) {
        xa = std::clamp(xa, left, right) - left;
        xb = std::clamp(xb, left, right) - left;
        if (xb <= xa) return;
        // `xb` may equal the box width, making `ib` one past the last pixel; the extra elements in
        // both arrays take that write.
        const int ia = int(xa), ib = int(xb);
        if (ia == ib) {
            cells[ia] += (xb - xa) * weight;
            return;
        }
        cells[ia] += (ia + 1 - xa) * weight;
        run[ia + 1] += weight;
        run[ib] -= weight;
        cells[ib] += (xb - ib) * weight;
    };
    for (int row = mask.y0; row < mask.y1; ++row) {
        std::fill(cells.begin(), cells.end(), 0.0);
        std::fill(run.begin(), run.end(), 0.0);
        for (int k = 0; k < kSubRows; ++k) {
            // Sampling at the middle of each sub-scanline: row 0 is sampled at 1/32, 3/32 and so
            // on up to 31/32.
            const double y = row + (k + 0.5) * weight;
            while (next < edges.size() && edges[next].y0 <= y) active.push_back(&edges[next++]);
            // An edge counts from its lower end up to, but not including, its upper end. A vertex
            // where one edge ends and the next goes on is therefore crossed once, not twice.
            std::erase_if(active, [y](const Edge* e) { return e->y1 <= y; });
            crossings.clear();
            for (const Edge* e : active) {
                if (e->y0 > y) continue;
                const double t = (y - e->y0) / (e->y1 - e->y0);
                crossings.push_back({e->x0 + t * (e->x1 - e->x0), e->dir});
            }
            std::sort(crossings.begin(), crossings.end());
            int winding = 0;
            for (std::size_t i = 0; i < crossings.size(); ++i) {
                const int before = winding;
                winding += crossings[i].second;
                // Crossings inside the shape are absorbed into one span. With crossings at 2 (+1),
                // 3 (+1), 5 (−1) and 7 (−1), the winding runs 1, 2, 1, 0 and a single span from 2
                // to 7 is added, so the overlap is not counted twice.
                if (before == 0 && winding != 0) {
                    // Find where the winding returns to zero.
                    std::size_t j = i + 1;
                    int w = winding;
                    for (; j < crossings.size(); ++j) {
                        w += crossings[j].second;
                        if (w == 0) break;
                    }
                    const double end = j < crossings.size() ? crossings[j].first : right;
                    addSpan(crossings[i].first, end);
                    winding = 0;
                    i = j;
                }
            }
        }
        float* out = mask.cov.data() + std::size_t(row - mask.y0) * bw;
        double sum = 0;
        for (int x = 0; x < bw; ++x) {
            sum += run[x];
            // Several spans can share a pixel and rounding can leave the sum just outside the
            // range, hence the clamp.
            double c = std::clamp(sum + cells[x], 0.0, 1.0);
            // Without antialiasing a pixel is painted in full once at least half of it is covered.
            if (!state_.antialias) c = c >= 0.5 ? 1.0 : 0.0;
            out[x] = float(c);
        }
    }
    return mask;
}

// Computes the result at full coverage and moves the old pixel towards it by `c`, so clip and edge
// coverage work alike in both blend modes. On a black grey canvas, white with alpha 0.5 at
// coverage 0.5 gives 0.25, stored as 64.
void Canvas::blendPixel(std::uint8_t* px, float c, const float s[4]) const {
    // s is the premultiplied source colour; c the coverage, clip included.
    const int n = channels();
    if (mode_ == PixelMode::Gray) {
        const float d = px[0] / 255.0f;
        // Grey canvases have no alpha: the source alpha only weighs the colour in.
        const float a = s[3] * c;
        // Undoes the premultiplication to get the plain level back. Only the first colour channel
        // counts on a grey canvas, and zero alpha is kept out of the division.
        const float v = s[3] > 0 ? s[0] / s[3] : 0.0f;
        const float out = state_.blend == BlendMode::Lighten ? d + (std::max(d, v) - d) * a : d * (1 - a) + v * a;
        px[0] = toByte(out);
        return;
    }
    float d[4];
    for (int i = 0; i < n; ++i) d[i] = px[i] / 255.0f;
    float r[4];
    if (state_.blend == BlendMode::Lighten) {
        // Lighten on premultiplied values: each colour is weighted by the other's alpha where both
        // are present and kept as it is where only one is. With both opaque this is simply the
        // larger of the two.
        for (int i = 0; i < 3; ++i) r[i] = std::max(s[i] * d[3], d[i] * s[3]) + s[i] * (1 - d[3]) + d[i] * (1 - s[3]);
        r[3] = s[3] + d[3] * (1 - s[3]);
    } else {
        for (int i = 0; i < 4; ++i) r[i] = s[i] + d[i] * (1 - s[3]);
    }
    for (int i = 0; i < 4; ++i) px[i] = toByte(d[i] + (r[i] - d[i]) * c);
}

void Canvas::paint(const Mask& mask, Color color) {
    // Covers shapes that are degenerate, non-finite or wholly off the canvas; rasterize() returns
    // a mask without pixels for them.
    if (mask.cov.empty()) return;
    const float s[4] = {color.r * color.a, color.g * color.a, color.b * color.a, color.a};
    const int n = channels();
    const Mask* clip = state_.clip.get();
    const int bw = mask.x1 - mask.x0;
    touchRows(mask.y0, mask.y1);
    for (int y = mask.y0; y < mask.y1; ++y) {
        const float* row = mask.cov.data() + std::size_t(y - mask.y0) * bw;
        std::uint8_t* px = pixels_.data() + (std::size_t(y) * width_ + mask.x0) * n;
        for (int x = 0; x < bw; ++x, px += n) {
            float c = row[x];
            if (clip) c *= clip->at(mask.x0 + x, y);
            if (c <= 0) continue;
            blendPixel(px, c, s);
        }
    }
}

void Canvas::fillPath(const Path& path) { paint(rasterize(devicePolygons(path)), state_.fill); }

void Canvas::fillRect(double x, double y, double width, double height) {
    Path p;
    p.addRect(x, y, width, height);
    fillPath(p);
}

void Canvas::fillAll() {
    const Color& color = state_.fill;
    const float s[4] = {color.r * color.a, color.g * color.a, color.b * color.a, color.a};
    const Mask* clip = state_.clip.get();
    const std::size_t count = std::size_t(width_) * std::size_t(height_);
    touchRows(0, height_);
    // Without a clip, equal old levels give equal new ones, so blending runs 256 times instead of
    // once per pixel. Half-transparent white maps level 0 to 128 and leaves 255 alone.
    if (mode_ == PixelMode::Gray && !clip) {
        // A grey pixel's new level depends on its old one alone.
        std::array<std::uint8_t, 256> level;
        for (int d = 0; d < 256; ++d) {
            level[d] = std::uint8_t(d);
            blendPixel(&level[d], 1.0f, s);
        }
        // An opaque colour in normal mode sends every old level to the same value, so the old
        // pixels need not be read.
        if (std::all_of(level.begin(), level.end(), [&](std::uint8_t v) { return v == level[0]; })) {
            std::memset(pixels_.data(), level[0], count);
            return;
        }
        for (auto& px : pixels_) px = level[px];
        return;
    }
    const int n = channels();
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* px = pixels_.data() + std::size_t(y) * width_ * n;
        for (int x = 0; x < width_; ++x, px += n) {
            const float c = clip ? clip->at(x, y) : 1.0f;
            if (c > 0) blendPixel(px, c, s);
        }
    }
}

void Canvas::fillEllipseInRect(double x, double y, double width, double height) {
    Path p;
    p.addEllipseInRect(x, y, width, height);
    fillPath(p);
}

void Canvas::strokePath(const Path& path) { paint(rasterize(strokePolygons(path)), state_.stroke); }

void Canvas::clip(const Path& path) {
    // A path with no interior still yields a mask object, whose at() is 0 everywhere. It hides all
    // drawing, whereas a null clip hides none.
    auto mask = std::make_shared<Mask>(rasterize(devicePolygons(path)));
    // Coverages multiply, so two edges at 0.5 leave 0.25, and pixels outside the old box become 0.
    // The old mask is read here, so the state may take the new one only afterwards.
    if (const Mask* old = state_.clip.get()) {
        const int bw = mask->x1 - mask->x0;
        for (int y = mask->y0; y < mask->y1; ++y)
            for (int x = mask->x0; x < mask->x1; ++x)
                mask->cov[std::size_t(y - mask->y0) * bw + (x - mask->x0)] *= old->at(x, y);
    }
    state_.clip = std::move(mask);
}

// Spreads the mask's box over a canvas-sized array of zeros. The current clip is not applied and
// the canvas's pixels stay as they are.
std::vector<float> Canvas::coverage(const Path& path) const {
    std::vector<float> out(std::size_t(width_) * height_, 0.0f);
    const Mask m = rasterize(devicePolygons(path));
    const int bw = m.x1 - m.x0;
    for (int y = m.y0; y < m.y1; ++y)
        std::copy_n(m.cov.data() + std::size_t(y - m.y0) * bw, bw, out.data() + std::size_t(y) * width_ + m.x0);
    return out;
}

void Canvas::drawRadialGradient(const std::vector<GradientStop>& stops, Point c0, double r0, Point c1, double r1,
                                bool extendBefore, bool extendAfter) {
    if (stops.empty()) return;
    std::vector<GradientStop> sorted = stops;
    // The stable sort keeps stops at the same location in the given order, so two of them make a
    // hard change from the first colour to the second.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.location < b.location; });
    auto colorAt = [&](double t) {
        if (t <= sorted.front().location) return sorted.front().color;
        if (t >= sorted.back().location) return sorted.back().color;
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            if (t <= sorted[i].location) {
                const auto& a = sorted[i - 1];
                const auto& b = sorted[i];
                const double span = b.location - a.location;
                const float f = span > 0 ? float((t - a.location) / span) : 1.0f;
                return Color{a.color.r + (b.color.r - a.color.r) * f, a.color.g + (b.color.g - a.color.g) * f,
                             a.color.b + (b.color.b - a.color.b) * f, a.color.a + (b.color.a - a.color.a) * f};
            }
        }
        return sorted.back().color;
    };
    const Transform inv = state_.ctm.inverted();
    // |p − c(t)| = r(t) with c(t) = c0 + t·dc and r(t) = r0 + t·dr: a quadratic in t.
    const double dcx = c1.x - c0.x, dcy = c1.y - c0.y, dr = r1 - r0;
    // Squaring both sides gives qa·t² − 2·qb·t + qc = 0, where qa is the same for every pixel and
    // qb and qc depend on its position.
    const double qa = dcx * dcx + dcy * dcy - dr * dr;
    const int n = channels();
    const Mask* clip = state_.clip.get();
    int xs = clip ? clip->x0 : 0, xe = clip ? clip->x1 : width_;
    int ys = clip ? clip->y0 : 0, ye = clip ? clip->y1 : height_;
    // Not extended, the gradient paints only the circles between the two, which lie in the
    // box round both: pixels beyond it (a pixel of slack) are never painted, so a spot costs
    // its own area rather than the canvas's.
    if (!extendBefore && !extendAfter) {
        const double ux0 = std::min(c0.x - std::abs(r0), c1.x - std::abs(r1));
        const double ux1 = std::max(c0.x + std::abs(r0), c1.x + std::abs(r1));
        const double uy0 = std::min(c0.y - std::abs(r0), c1.y - std::abs(r1));
        const double uy1 = std::max(c0.y + std::abs(r0), c1.y + std::abs(r1));
        double dx0 = HUGE_VAL, dx1 = -HUGE_VAL, dy0 = HUGE_VAL, dy1 = -HUGE_VAL;
        // Under rotation or skew any corner can become the outermost, so all four are transformed.
        for (const Point corner : {Point{ux0, uy0}, Point{ux1, uy0}, Point{ux0, uy1}, Point{ux1, uy1}}) {
            const Point d = state_.ctm.apply(corner);
            dx0 = std::min(dx0, d.x), dx1 = std::max(dx1, d.x);
            dy0 = std::min(dy0, d.y), dy1 = std::max(dy1, d.y);
        }
        // If the transformed box is not finite, the scan keeps the whole clip or canvas range.
        if (std::isfinite(dx0) && std::isfinite(dx1) && std::isfinite(dy0) && std::isfinite(dy1)) {
            auto clamped = [](double v, int lo, int hi) { return int(std::clamp(v, double(lo), double(hi))); };
            const int bx0 = clamped(std::floor(dx0) - 1, xs, xe), bx1 = clamped(std::ceil(dx1) + 2, xs, xe);
            const int by0 = clamped(std::floor(dy0) - 1, ys, ye), by1 = clamped(std::ceil(dy1) + 2, ys, ye);
            xs = bx0, xe = bx1, ys = by0, ye = by1;
        }
    }
    touchRows(ys, ye);
    for (int y = ys; y < ye; ++y) {
        for (int x = xs; x < xe; ++x) {
            const float cov = clip ? clip->at(x, y) : 1.0f;
            if (cov <= 0) continue;
            // The pixel's centre is taken back to user space, where the circles are defined; this
            // keeps them round in the equation whatever the transform.
            const Point p = inv.apply({x + 0.5, y + 0.5});
            const double px = p.x - c0.x, py = p.y - c0.y;
            const double qb = px * dcx + py * dcy + r0 * dr;
            const double qc = px * px + py * py - r0 * r0;
            double t;
            bool found = false;
            // When the centres are as far apart as the radii differ, the t² term vanishes and one
            // linear solution is left. Two identical circles also make qb zero, and nothing is
            // painted.
            if (std::abs(qa) < 1e-12) {
                if (qb != 0) {
                    t = qc / (2 * qb);
                    found = r0 + t * dr >= 0;
                }
            } else {
                const double disc = qb * qb - qa * qc;
                if (disc >= 0) {
                    const double root = std::sqrt(disc);
                    // For concentric circles of radius 0 and 10 and a pixel at distance 5, qa =
                    // −100, qb = 0 and qc = 25. The root is 50 and the solutions are −0.5 and 0.5.
                    const double ta = (qb + root) / qa, tb = (qb - root) / qa;
                    // A negative qa swaps which sign gives the larger solution, so the two are
                    // ordered explicitly.
                    const double hi = std::max(ta, tb), lo = std::min(ta, tb);
                    // A solution with a negative radius satisfies the squared equation but is no
                    // real circle, so it is passed over.
                    if (r0 + hi * dr >= 0) {
                        t = hi;
                        found = true;
                    } else if (r0 + lo * dr >= 0) {
                        t = lo;
                        found = true;
                    }
                }
            }
            if (!found) continue;
            if (t < 0 && !extendBefore) continue;
            if (t > 1 && !extendAfter) continue;
            // Beyond the circles, where extension allows it, the clamp holds the colour of the
            // nearer end.
            const Color c = colorAt(std::clamp(t, 0.0, 1.0));
            const float s[4] = {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
            blendPixel(pixels_.data() + (std::size_t(y) * width_ + x) * n, cov, s);
        }
    }
}

std::vector<std::uint8_t> Canvas::topRowFirst() const {
    std::vector<std::uint8_t> out(pixels_.size());
    copyTopRowFirst(out.data());
    return out;
}

// Canvas row 0 is written last: with a height of 3 it goes to row 2 of the output. Rows outside
// the touched range are zeroed without reading the canvas, which leaves their memory pages unused.
void Canvas::copyTopRowFirst(std::uint8_t* out) const {
    const std::size_t rowBytes = std::size_t(width_) * channels();
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* to = out + std::size_t(height_ - 1 - y) * rowBytes;
        if (y >= drawnFrom_ && y < drawnTo_)
            std::copy_n(pixels_.data() + std::size_t(y) * rowBytes, rowBytes, to);
        else
            std::memset(to, 0, rowBytes);
    }
}

}  // namespace zr::raster
