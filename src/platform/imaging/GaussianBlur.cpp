#include "platform/imaging/Filters.h"

#include "platform/imaging/detail/Node.h"
#include "platform/imaging/detail/SamplerRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Gaussian blur. Small sigmas convolve directly with a sampled, normalised Gaussian reaching
// 3.5 sigma: columns first, reading stored pixels, then rows, which pull the column pass a
// row at a time, so no full-size intermediate is made. Large sigmas box-average onto a grid f times coarser (f a power of
// two, cells anchored at multiples of f), blur there and interpolate back bilinearly; the
// coarse sigma is chosen so that the variances of the three steps add up to sigma². Every
// step is a pure function of absolute coordinates, so any region renders the same pixels.
namespace zr::imaging {

using namespace detail;

namespace {

// The coarse grid keeps at least this sigma. Measured on a [0, 1] step pattern against an
// exact Gaussian (bench_imaging): largest error 0.00014 at sigma 4 (direct), 0.00048 at
// sigma 40 (grid of 4); the budget is 0.005. On 6000 × 4000 RGBA float, 8 threads, sigma 40
// then costs less than sigma 4, since it reads and writes each pixel once.
constexpr double kMinCoarseSigma = 6.0;
constexpr double kReach = 3.5;

typedef float float8 __attribute__((vector_size(32)));

// Always inlined, also without optimisation: a call passing a 32-byte vector between the
// AVX2 clone and default code would disagree on the ABI.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

__attribute__((always_inline)) inline float8 load8(const float* p) {
    float8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
__attribute__((always_inline)) inline void store8(float* p, float8 v) { std::memcpy(p, &v, sizeof v); }

// Symmetric taps: w[0] is the centre, w[k] applies at ±k.
std::vector<float> gaussianTaps(double sigma, int radius) {
    std::vector<double> w(radius + 1);
    double sum = 0;
    for (int k = 0; k <= radius; ++k) {
        w[k] = std::exp(-0.5 * k * k / (sigma * sigma));
        sum += k == 0 ? w[k] : 2 * w[k];
    }
    std::vector<float> out(radius + 1);
    for (int k = 0; k <= radius; ++k) out[k] = float(w[k] / sum);
    return out;
}

// out[j] = Σ w[k]·(in[j + 4k'] …) over floats: `in` is the row of pixels starting `radius`
// pixels before out's first pixel; n floats (4 per pixel) are written.
__attribute__((target_clones("avx2", "default"))) void convolveRow(const float* in, float* out, int n,
                                                                           const float* w, int radius) {
    const float* centre = in + 4 * radius;
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        float8 acc = load8(centre + j) * w[0];
        for (int k = 1; k <= radius; ++k) acc += (load8(centre + j - 4 * k) + load8(centre + j + 4 * k)) * w[k];
        store8(out + j, acc);
    }
    for (; j < n; ++j) {
        float acc = centre[j] * w[0];
        for (int k = 1; k <= radius; ++k) acc += (centre[j - 4 * k] + centre[j + 4 * k]) * w[k];
        out[j] = acc;
    }
}

// out[j] = Σ w[k]·(rows[radius - k][j] + rows[radius + k][j]) over n floats.
__attribute__((target_clones("avx2", "default"))) void convolveColumns(const float* const* rows, float* out,
                                                                               int n, const float* w, int radius) {
    const float* const* centre = rows + radius;
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        float8 acc = load8(centre[0] + j) * w[0];
        for (int k = 1; k <= radius; ++k) acc += (load8(centre[-k] + j) + load8(centre[k] + j)) * w[k];
        store8(out + j, acc);
    }
    for (; j < n; ++j) {
        float acc = centre[0][j] * w[0];
        for (int k = 1; k <= radius; ++k) acc += (centre[-k][j] + centre[k][j]) * w[k];
        out[j] = acc;
    }
}

#pragma GCC diagnostic pop

class HorizontalBlurNode final : public Node {
public:
    HorizontalBlurNode(NodePtr input, std::vector<float> taps)
        : Node(input->extent().insetBy(-double(taps.size() - 1), 0), {input}), taps_(std::move(taps)),
          radius_(int(taps_.size()) - 1) {}
    const char* name() const override { return "gaussian blur (rows)"; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override { return out.grownBy(radius_, 0); }
    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        for (int y = rect.y; y < rect.maxY(); ++y) {
            for (int x0 = rect.x; x0 < rect.maxX(); x0 += kSpanChunk) {
                const int w = std::min(kSpanChunk, rect.maxX() - x0);
                ScratchScope scope;
                const float* in = inputs[0]->row(y, x0 - radius_, w + 2 * radius_);
                convolveRow(in, out + std::ptrdiff_t(y - rect.y) * stride + 4 * std::ptrdiff_t(x0 - rect.x), 4 * w,
                            taps_.data(), radius_);
            }
        }
    }

private:
    std::vector<float> taps_;
    int radius_;
};

class VerticalBlurNode final : public Node {
public:
    VerticalBlurNode(NodePtr input, std::vector<float> taps)
        : Node(input->extent().insetBy(0, -double(taps.size() - 1)), {input}), taps_(std::move(taps)),
          radius_(int(taps_.size()) - 1) {}
    const char* name() const override { return "gaussian blur (columns)"; }
    Access access() const override { return Access::Random; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override { return out.grownBy(0, radius_); }
    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        const Sampler& s = inputs[0]->sampler();
        const int taps = 2 * radius_ + 1;
        for (int x0 = rect.x; x0 < rect.maxX(); x0 += kSpanChunk) {
            const int w = std::min(kSpanChunk, rect.maxX() - x0);
            for (int y = rect.y; y < rect.maxY(); ++y) {
                ScratchScope scope;
                const float** rows = reinterpret_cast<const float**>(ScratchScope::allocate(2 * std::size_t(taps)));
                for (int k = 0; k < taps; ++k)
                    rows[k] = samplerRow(s, y - radius_ + k, x0, w, ScratchScope::allocate(4 * std::size_t(w)));
                convolveColumns(rows, out + std::ptrdiff_t(y - rect.y) * stride + 4 * std::ptrdiff_t(x0 - rect.x),
                                4 * w, taps_.data(), radius_);
            }
        }
    }

private:
    std::vector<float> taps_;
    int radius_;
};

int floorDiv(int a, int f) { return a >= 0 ? a / f : -((-a + f - 1) / f); }
int ceilDiv(int a, int f) { return -floorDiv(-a, f); }

Rect coarseExtent(const NodePtr& input, int f) {
    if (input->extent().isInfinite()) return Rect::infinite();
    const PixelRect d = input->domain();
    const int x0 = floorDiv(d.x, f), y0 = floorDiv(d.y, f);
    return Rect(x0, y0, ceilDiv(d.maxX(), f) - x0, ceilDiv(d.maxY(), f) - y0);
}

// Mean of f × f cells: coarse pixel (i, j) covers pixels [i·f, (i+1)·f) × [j·f, (j+1)·f).
class BoxReduceNode final : public Node {
public:
    BoxReduceNode(NodePtr input, int f) : Node(coarseExtent(input, f), {input}), f_(f) {}
    const char* name() const override { return "gaussian blur (reduce)"; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override {
        return {out.x * f_, out.y * f_, out.width * f_, out.height * f_};
    }
    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        const float norm = 1.0f / float(f_ * f_);
        const int chunk = std::max(1, kSpanChunk / f_);
        for (int y = rect.y; y < rect.maxY(); ++y) {
            for (int x0 = rect.x; x0 < rect.maxX(); x0 += chunk) {
                const int w = std::min(chunk, rect.maxX() - x0);
                ScratchScope scope;
                float* acc = ScratchScope::allocate(4 * std::size_t(w) * f_);
                std::memset(acc, 0, sizeof(float) * 4 * std::size_t(w) * f_);
                for (int r = 0; r < f_; ++r) {
                    ScratchScope rowScope;
                    const float* in = inputs[0]->row(y * f_ + r, x0 * f_, w * f_);
                    for (int j = 0; j < 4 * w * f_; ++j) acc[j] += in[j];
                }
                float* o = out + std::ptrdiff_t(y - rect.y) * stride + 4 * std::ptrdiff_t(x0 - rect.x);
                for (int i = 0; i < w; ++i) {
                    float4 sum = load4(acc + 4 * i * f_);
                    for (int k = 1; k < f_; ++k) sum += load4(acc + 4 * (i * f_ + k));
                    store4(o + 4 * i, sum * norm);
                }
            }
        }
    }

private:
    int f_;
};

// Bilinear interpolation of the coarse grid back to pixels: pixel x reads coarse coordinate
// (x + 0.5) / f, coarse pixel i having its centre at i + 0.5.
class CoarseExpandNode final : public Node {
public:
    CoarseExpandNode(NodePtr coarse, int f, const Rect& extent) : Node(extent, {coarse}), f_(f) {}
    const char* name() const override { return "gaussian blur (expand)"; }
    Access access() const override { return Access::Random; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override {
        if (out.isEmpty()) return {};
        const int x0 = lowIndex(out.x), x1 = lowIndex(out.maxX() - 1) + 1;
        const int y0 = lowIndex(out.y), y1 = lowIndex(out.maxY() - 1) + 1;
        return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        const Sampler& s = inputs[0]->sampler();
        const float invF = 1.0f / float(f_);
        for (int x0 = rect.x; x0 < rect.maxX(); x0 += kSpanChunk) {
            const int w = std::min(kSpanChunk, rect.maxX() - x0);
            const int l0 = lowIndex(x0), l1 = lowIndex(x0 + w - 1) + 1;
            const int lw = l1 - l0 + 1;
            for (int y = rect.y; y < rect.maxY(); ++y) {
                ScratchScope scope;
                const int iy = lowIndex(y);
                const float ty = phase(y, iy);
                const float* mixed = blendedRows(s, iy, ty, l0, lw);
                float* o = out + std::ptrdiff_t(y - rect.y) * stride + 4 * std::ptrdiff_t(x0 - rect.x);
                for (int i = 0; i < w; ++i) {
                    const int x = x0 + i;
                    const int ix = lowIndex(x);
                    const float tx = ((float(x) + 0.5f) * invF - 0.5f) - float(ix);
                    const float* m = mixed + 4 * (ix - l0);
                    store4(o + 4 * i, mix4(load4(m), load4(m + 4), tx));
                }
            }
        }
    }

private:
    int lowIndex(int x) const { return int(std::floor((double(x) + 0.5) / f_ - 0.5)); }
    float phase(int x, int i) const { return float((double(x) + 0.5) / f_ - 0.5 - i); }
    int f_;
};

} // namespace

Image gaussianBlur(const Image& image, double sigma) {
    if (!(sigma > 0) || image.isEmpty() || !std::isfinite(sigma)) return image;
    int f = 1;
    while (sigma / (2 * f) >= kMinCoarseSigma) f *= 2;
    const NodePtr& input = image.nodePtr();
    if (f == 1) {
        const int radius = std::max(1, int(std::ceil(kReach * sigma)));
        auto taps = gaussianTaps(sigma, radius);
        auto columns = std::make_shared<VerticalBlurNode>(input, taps);
        return Image(std::make_shared<HorizontalBlurNode>(columns, taps));
    }
    // Box of f pixels: variance (f² − 1) / 12; linear interpolation: f² / 6 on average.
    const double ff = double(f) * f;
    const double coarseVariance = (sigma * sigma - (ff - 1) / 12 - ff / 6) / ff;
    const double cs = std::sqrt(std::max(coarseVariance, 0.25));
    const int radius = std::max(1, int(std::ceil(kReach * cs)));
    auto taps = gaussianTaps(cs, radius);
    auto coarse = std::make_shared<BoxReduceNode>(input, f);
    auto columns = std::make_shared<VerticalBlurNode>(coarse, taps);
    auto blurred = std::make_shared<HorizontalBlurNode>(columns, taps);
    const double reach = double(f) * (radius + 2);
    return Image(std::make_shared<CoarseExpandNode>(blurred, f, image.extent().insetBy(-reach, -reach)));
}

} // namespace zr::imaging
