#include "platform/imaging/Filters.h"

#include "platform/imaging/PixelFormat.h"
#include "platform/imaging/detail/Node.h"
#include "platform/imaging/detail/SamplerRows.h"

#include <algorithm>
#include <cmath>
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

private:
    double scale_;
    double stretch_;
    double support_;
};

Rect scaledExtent(const Rect& e, double sx, double sy) {
    if (e.isInfinite()) return e;
    return Affine::scale(sx, sy).apply(e);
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
        for (int x0 = rect.x; x0 < rect.maxX(); x0 += kSpanChunk) {
            const int w = std::min(kSpanChunk, rect.maxX() - x0);
            ScratchScope scope;
            const int mt = axis_.maxTaps();
            float* room = ScratchScope::allocate(std::size_t(w) * mt);
            std::vector<Taps> taps(w);
            for (int i = 0; i < w; ++i) taps[i] = axis_.taps(x0 + i, room + std::size_t(i) * mt);
            const int a = taps.front().first, b = taps.back().first + taps.back().count;
            for (int y = rect.y; y < rect.maxY(); ++y) {
                ScratchScope rowScope;
                const float* in = inputs[0]->row(y, a, b - a);
                float* o = out + std::ptrdiff_t(y - rect.y) * stride + 4 * std::ptrdiff_t(x0 - rect.x);
                for (int i = 0; i < w; ++i) {
                    const Taps& t = taps[i];
                    const float* p = in + 4 * (t.first - a);
                    float4 acc{0, 0, 0, 0};
                    for (int k = 0; k < t.count; ++k) acc += load4(p + 4 * k) * t.weights[k];
                    store4(o + 4 * i, acc);
                }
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
            for (int x0 = rect.x; x0 < rect.maxX(); x0 += kSpanChunk) {
                const int w = std::min(kSpanChunk, rect.maxX() - x0);
                ScratchScope chunkScope;
                float* o = out + std::ptrdiff_t(y - rect.y) * stride + 4 * std::ptrdiff_t(x0 - rect.x);
                std::fill(o, o + 4 * w, 0.0f);
                float* scratch = ScratchScope::allocate(4 * std::size_t(w));
                for (int k = 0; k < t.count; ++k) {
                    const float* r = samplerRow(s, t.first + k, x0, w, scratch);
                    const float wk = t.weights[k];
                    for (int j = 0; j < 4 * w; ++j) o[j] += r[j] * wk;
                }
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
        const int mtx = horizontal_.maxTaps();
        std::vector<Taps> across;
        for (int x0 = rect.x; x0 < rect.maxX(); x0 += kReduceChunk) {
            ScratchScope chunkScope;
            const int w = std::min(kReduceChunk, rect.maxX() - x0);
            float* room = ScratchScope::allocate(std::size_t(w) * mtx);
            across.resize(std::size_t(w));
            for (int i = 0; i < w; ++i) across[std::size_t(i)] = horizontal_.taps(x0 + i, room + std::size_t(i) * mtx);
            const int a = across.front().first, b = across.back().first + across.back().count;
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
                const float* in = inputs[0]->row(y, a, b - a);
                for (int i = 0; i < w; ++i) {
                    const Taps& t = across[std::size_t(i)];
                    const float* p = in + 4 * (t.first - a);
                    float4 acc{0, 0, 0, 0};
                    for (int k = 0; k < t.count; ++k) acc += load4(p + 4 * k) * t.weights[k];
                    store4(o + 4 * i, acc);
                }
                roundToHalf(o, rowFloats);
            }
            for (int y = rect.y; y < rect.maxY(); ++y) {
                const Taps& t = down[std::size_t(y - rect.y)];
                float* o = out + std::ptrdiff_t(y - rect.y) * stride + 4 * std::ptrdiff_t(x0 - rect.x);
                std::fill(o, o + rowFloats, 0.0f);
                for (int k = 0; k < t.count; ++k) {
                    const float* r = mid + rowFloats * std::size_t(t.first + k - ya);
                    const float wk = t.weights[k];
                    for (std::size_t j = 0; j < rowFloats; ++j) o[j] += r[j] * wk;
                }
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
