#include "platform/imaging/Filters.h"

#include "platform/imaging/PixelFormat.h"
#include "platform/imaging/detail/Node.h"
#include "platform/imaging/detail/SamplerRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

// Lanczos-3 scaling in two passes (columns of a row, then rows). When reducing, the kernel is
// stretched by 1 / scale, so it also filters what the coarser grid cannot hold.
namespace zr::imaging {

using namespace detail;

namespace {

constexpr double kLobes = 3.0;

double lanczos(double t) {
    t = std::abs(t);
    if (t < 1e-9) return 1.0;
    if (t >= kLobes) return 0.0;
    const double pt = std::numbers::pi * t;
    return kLobes * std::sin(pt) * std::sin(pt / kLobes) / (pt * pt);
}

// Taps of one output coordinate along one axis.
struct Taps {
    int first = 0;
    int count = 0;
    const float* weights = nullptr;
};

class Axis {
public:
    explicit Axis(double scale) : scale_(scale), stretch_(std::min(scale, 1.0)), support_(kLobes / stretch_) {}

    // Input pixels read for outputs [o0, o1).
    std::pair<int, int> inputRange(int o0, int o1) const {
        return {int(std::floor(o0 / scale_ - support_)) - 1, int(std::ceil(o1 / scale_ + support_)) + 1};
    }
    int maxTaps() const { return int(std::ceil(2 * support_)) + 2; }

    // Normalised taps of output coordinate o, weights stored in `room` (maxTaps floats).
    Taps taps(int o, float* room) const {
        const double u = (o + 0.5) / scale_;
        const int first = int(std::ceil(u - support_ - 0.5));
        const int last = int(std::floor(u + support_ - 0.5));
        double sum = 0;
        int n = 0;
        for (int i = first; i <= last && n < maxTaps(); ++i, ++n) {
            const double w = lanczos((i + 0.5 - u) * stretch_);
            room[n] = float(w);
            sum += w;
        }
        if (sum != 0)
            for (int k = 0; k < n; ++k) room[k] = float(room[k] / sum);
        return {first, n, room};
    }

    // Taps of outputs o0 .. o0 + n − 1 (each weighing maxTaps floats). Every band of a pass asks
    // for the same outputs and each tap costs two sines (a fifth of a reduction's time), so the
    // last few sets are kept per thread: the same scale and outputs give the same taps.
    struct TapSet {
        double scale = 0;
        int first = 0;
        int count = 0;
        std::vector<float> weights;
        std::vector<Taps> taps;
    };
    std::shared_ptr<const TapSet> tapSet(int o0, int n) const {
        constexpr std::size_t kKept = 8;
        thread_local std::array<std::shared_ptr<const TapSet>, kKept> kept;
        thread_local std::size_t next = 0;
        for (const auto& set : kept)
            if (set && set->scale == scale_ && set->first == o0 && set->count == n) return set;
        auto set = std::make_shared<TapSet>();
        set->scale = scale_;
        set->first = o0;
        set->count = n;
        const int mt = maxTaps();
        set->weights.resize(std::size_t(n) * std::size_t(mt));
        set->taps.resize(std::size_t(n));
        for (int i = 0; i < n; ++i) set->taps[std::size_t(i)] = taps(o0 + i, set->weights.data() + std::size_t(i) * mt);
        kept[next++ % kKept] = set;
        return set;
    }

private:
    double scale_;
    double stretch_;
    double support_;
};

Rect scaledExtent(const Rect& e, double sx, double sy) {
    if (e.isInfinite()) return e;
    return Affine::scale(sx, sy).apply(e);
}

// One pixel of the row pass: its taps summed in order from zero.
inline float4 rowPixel(const Taps& t, const float* p) {
    float4 acc{0, 0, 0, 0};
    for (int k = 0; k < t.count; ++k) acc += load4(p + 4 * k) * t.weights[k];
    return acc;
}

// The row pass over w output pixels: pixel i sums its taps from in + 4 (taps[i].first − a). Each
// sum is a chain of dependent additions, so four pixels run side by side and their chains
// overlap; each pixel still adds its taps in order from zero, so the values are those of one
// pixel at a time.
void rowPass(const Taps* taps, int w, const float* in, int a, float* o) {
    int i = 0;
    for (; i + 4 <= w; i += 4) {
        const Taps &t0 = taps[i], &t1 = taps[i + 1], &t2 = taps[i + 2], &t3 = taps[i + 3];
        const float *p0 = in + 4 * (t0.first - a), *p1 = in + 4 * (t1.first - a), *p2 = in + 4 * (t2.first - a),
                    *p3 = in + 4 * (t3.first - a);
        float4 acc0{0, 0, 0, 0}, acc1{0, 0, 0, 0}, acc2{0, 0, 0, 0}, acc3{0, 0, 0, 0};
        const int common = std::min(std::min(t0.count, t1.count), std::min(t2.count, t3.count));
        int k = 0;
        for (; k < common; ++k) {
            acc0 += load4(p0 + 4 * k) * t0.weights[k];
            acc1 += load4(p1 + 4 * k) * t1.weights[k];
            acc2 += load4(p2 + 4 * k) * t2.weights[k];
            acc3 += load4(p3 + 4 * k) * t3.weights[k];
        }
        for (int j = k; j < t0.count; ++j) acc0 += load4(p0 + 4 * j) * t0.weights[j];
        for (int j = k; j < t1.count; ++j) acc1 += load4(p1 + 4 * j) * t1.weights[j];
        for (int j = k; j < t2.count; ++j) acc2 += load4(p2 + 4 * j) * t2.weights[j];
        for (int j = k; j < t3.count; ++j) acc3 += load4(p3 + 4 * j) * t3.weights[j];
        store4(o + 4 * i, acc0);
        store4(o + 4 * i + 4, acc1);
        store4(o + 4 * i + 8, acc2);
        store4(o + 4 * i + 12, acc3);
    }
    for (; i < w; ++i) store4(o + 4 * i, rowPixel(taps[i], in + 4 * (taps[i].first - a)));
}

// The column pass over n floats (whole pixels): o = the rows summed with their weights, in tap
// order from zero, each float in a register across the taps rather than read and written back
// once per tap.
void columnPass(const float* const* rows, const float* weights, int count, float* o, std::size_t n) {
    std::size_t j = 0;
    for (; j + 16 <= n; j += 16) {
        float4 a0{0, 0, 0, 0}, a1{0, 0, 0, 0}, a2{0, 0, 0, 0}, a3{0, 0, 0, 0};
        for (int k = 0; k < count; ++k) {
            const float* r = rows[k] + j;
            const float wk = weights[k];
            a0 += load4(r) * wk;
            a1 += load4(r + 4) * wk;
            a2 += load4(r + 8) * wk;
            a3 += load4(r + 12) * wk;
        }
        store4(o + j, a0);
        store4(o + j + 4, a1);
        store4(o + j + 8, a2);
        store4(o + j + 12, a3);
    }
    for (; j < n; j += 4) {
        float4 a{0, 0, 0, 0};
        for (int k = 0; k < count; ++k) a += load4(rows[k] + j) * weights[k];
        store4(o + j, a);
    }
}

class LanczosRowsNode final : public Node {
public:
    LanczosRowsNode(NodePtr input, double sx) : Node(scaledExtent(input->extent(), sx, 1), {input}), axis_(sx) {}
    const char* name() const override { return "lanczos scale (rows)"; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override {
        if (out.isEmpty()) return {};
        auto [a, b] = axis_.inputRange(out.x, out.maxX());
        return {a, out.y, b - a, out.height};
    }
    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        const auto set = axis_.tapSet(rect.x, rect.width);
        for (int x0 = rect.x; x0 < rect.maxX(); x0 += kSpanChunk) {
            const int w = std::min(kSpanChunk, rect.maxX() - x0);
            const Taps* taps = set->taps.data() + (x0 - rect.x);
            const int a = taps[0].first, b = taps[w - 1].first + taps[w - 1].count;
            for (int y = rect.y; y < rect.maxY(); ++y) {
                ScratchScope rowScope;
                const float* in = inputs[0]->row(y, a, b - a);
                rowPass(taps, w, in, a, out + std::ptrdiff_t(y - rect.y) * stride + 4 * std::ptrdiff_t(x0 - rect.x));
            }
        }
    }

private:
    Axis axis_;
};

class LanczosColumnsNode final : public Node {
public:
    LanczosColumnsNode(NodePtr input, double sy) : Node(scaledExtent(input->extent(), 1, sy), {input}), axis_(sy) {}
    const char* name() const override { return "lanczos scale (columns)"; }
    Access access() const override { return Access::Random; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override {
        if (out.isEmpty()) return {};
        auto [a, b] = axis_.inputRange(out.y, out.maxY());
        return {out.x, a, out.width, b - a};
    }
    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        const Sampler& s = inputs[0]->sampler();
        for (int y = rect.y; y < rect.maxY(); ++y) {
            ScratchScope scope;
            float* room = ScratchScope::allocate(axis_.maxTaps());
            const Taps t = axis_.taps(y, room);
            std::vector<const float*> rows(std::size_t(t.count));
            for (int x0 = rect.x; x0 < rect.maxX(); x0 += kSpanChunk) {
                const int w = std::min(kSpanChunk, rect.maxX() - x0);
                ScratchScope chunkScope;
                float* o = out + std::ptrdiff_t(y - rect.y) * stride + 4 * std::ptrdiff_t(x0 - rect.x);
                for (int k = 0; k < t.count; ++k)
                    rows[std::size_t(k)] =
                        samplerRow(s, t.first + k, x0, w, ScratchScope::allocate(4 * std::size_t(w)));
                columnPass(rows.data(), t.weights, t.count, o, 4 * std::size_t(w));
            }
        }
    }

private:
    Axis axis_;
};

// A reduction in both passes at once, band by band, for renders with half-float working pixels:
// the row pass of the rows a band reads goes to scratch, rounded to half as such a render rounds
// the stored row pass, and the column pass reads it there. The same multiply-adds in the same
// order as the two nodes above, so the same pixels, without an intermediate as tall as the
// input stored and read back. Bands overlap by the column kernel's reach; stored in bands
// rather than streamed a row at a time, so that overlap stays small.
class LanczosReduceNode final : public Node {
public:
    LanczosReduceNode(NodePtr input, double sx, double sy)
        : Node(scaledExtent(scaledExtent(input->extent(), sx, 1), 1, sy), {input}), horizontal_(sx), vertical_(sy) {}
    const char* name() const override { return "lanczos scale (reduce)"; }
    bool streamable() const override { return false; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override {
        if (out.isEmpty()) return {};
        auto [xa, xb] = horizontal_.inputRange(out.x, out.maxX());
        auto [ya, yb] = vertical_.inputRange(out.y, out.maxY());
        return {xa, ya, xb - xa, yb - ya};
    }
    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        ScratchScope scope;
        const int mty = vertical_.maxTaps();
        float* rowRoom = ScratchScope::allocate(std::size_t(rect.height) * mty);
        std::vector<Taps> down(std::size_t(rect.height));
        for (int y = rect.y; y < rect.maxY(); ++y)
            down[std::size_t(y - rect.y)] = vertical_.taps(y, rowRoom + std::size_t(y - rect.y) * mty);
        // Rows of the row pass outside the input's rows are transparent, as the stored pass reads.
        const PixelRect d = rowDomain();
        const int ya = down.front().first, yb = down.back().first + down.back().count;
        const auto set = horizontal_.tapSet(rect.x, rect.width);
        std::vector<const float*> rows;
        for (int x0 = rect.x; x0 < rect.maxX(); x0 += kReduceChunk) {
            ScratchScope chunkScope;
            const int w = std::min(kReduceChunk, rect.maxX() - x0);
            const Taps* across = set->taps.data() + (x0 - rect.x);
            const int a = across[0].first, b = across[w - 1].first + across[w - 1].count;
            // Row y − ya of the row pass over this chunk's columns.
            const std::size_t rowFloats = 4 * std::size_t(w);
            float* mid = ScratchScope::allocate(rowFloats * std::size_t(yb - ya));
            for (int y = ya; y < yb; ++y) {
                float* o = mid + rowFloats * std::size_t(y - ya);
                if (y < d.y || y >= d.maxY()) {
                    std::fill(o, o + rowFloats, 0.0f);
                    continue;
                }
                ScratchScope rowScope;
                rowPass(across, w, inputs[0]->row(y, a, b - a), a, o);
                roundToHalf(o, rowFloats);
            }
            for (int y = rect.y; y < rect.maxY(); ++y) {
                const Taps& t = down[std::size_t(y - rect.y)];
                float* o = out + std::ptrdiff_t(y - rect.y) * stride + 4 * std::ptrdiff_t(x0 - rect.x);
                rows.resize(std::size_t(t.count));
                for (int k = 0; k < t.count; ++k) rows[std::size_t(k)] = mid + rowFloats * std::size_t(t.first + k - ya);
                columnPass(rows.data(), t.weights, t.count, o, rowFloats);
            }
        }
    }

private:
    // The row pass's rows: those of the input's domain (all rows when it is infinite).
    PixelRect rowDomain() const { return inputs()[0]->extent().isInfinite() ? kAllRows : inputs()[0]->domain(); }
    static constexpr PixelRect kAllRows{0, -(1 << 29), 1, 1 << 30};
    // Output columns per chunk: the row pass of a band's rows stays in a core's cache.
    static constexpr int kReduceChunk = 256;
    Axis horizontal_;
    Axis vertical_;
};

}  // namespace

Image lanczosScaleHalfWorking(const Image& image, double scale, double aspectRatio) {
    const double sy = scale, sx = scale * aspectRatio;
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy) || image.isEmpty() || !(sy < 1))
        return lanczosScale(image, scale, aspectRatio);
    return Image(std::make_shared<LanczosReduceNode>(image.nodePtr(), sx, sy));
}

Image lanczosScale(const Image& image, double scale, double aspectRatio) {
    const double sy = scale, sx = scale * aspectRatio;
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy) || image.isEmpty()) return Image();
    if (sx == 1 && sy == 1) return image;
    auto rows = std::make_shared<LanczosRowsNode>(image.nodePtr(), sx);
    return Image(std::make_shared<LanczosColumnsNode>(rows, sy));
}

}  // namespace zr::imaging
