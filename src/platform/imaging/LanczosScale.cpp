#include "platform/imaging/Filters.h"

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

}  // namespace

Image lanczosScale(const Image& image, double scale, double aspectRatio) {
    const double sy = scale, sx = scale * aspectRatio;
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy) || image.isEmpty()) return Image();
    if (sx == 1 && sy == 1) return image;
    auto rows = std::make_shared<LanczosRowsNode>(image.nodePtr(), sx);
    return Image(std::make_shared<LanczosColumnsNode>(rows, sy));
}

}  // namespace zr::imaging
