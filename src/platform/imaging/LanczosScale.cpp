#include "platform/imaging/Filters.h"

#include "platform/imaging/PixelFormat.h"
#include "platform/imaging/SimdLevel.h"
#include "platform/imaging/detail/Node.h"
#include "platform/imaging/detail/SamplerRows.h"
#include "platform/imaging/detail/VectorLanes.h"

#include <algorithm>
#include <array>
#include <immintrin.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

// Lanczos-3 scaling in two passes (columns of a row, then rows). When reducing, the kernel is
// stretched by 1 / scale, so it also filters what the coarser grid cannot hold.
//
// Every output float is its taps' products added in order from zero, a multiply then an add,
// in every vector path (this file is built without contracting them into fused multiply-adds),
// so the pixels do not depend on the processor.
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

// Halves a pixel (1 or 2) of a stored narrow bitmap seen through views; 0 for other images.
int storedHalves(const NodePtr& input) {
    const Node* node = input.get();
    while (node->view() != ViewKind::None) node = node->inputs()[0].get();
    Node::StoredPixels pixels;
    if (!node->storedPixels(pixels)) return 0;
    return pixels.layout == Sampler::StoredLayout::RGh ? 2 : pixels.layout == Sampler::StoredLayout::Rh ? 1 : 0;
}

Rect scaledExtent(const Rect& e, double sx, double sy) {
    if (e.isInfinite()) return e;
    return Affine::scale(sx, sy).apply(e);
}

// Templates are instantiated below, so this stays on to the end of the file.
#pragma GCC diagnostic ignored "-Wpsabi"

// The row pass of R rows of C floats a pixel at once over w output pixels. `mixed` holds the
// rows' pixels from column a interleaved (pixel x of row r at C (R (x − a) + r)), so one vector
// holds one pixel of every row and each tap is one load and one broadcast weight. Each sum is a
// chain of dependent additions, so four pixels run side by side; put(i, sums) takes output i.
template <int R, int C, class Put>
[[gnu::always_inline]] inline void rowPassLanes(const Taps* taps, int w, const float* mixed, int a, Put&& put) {
    using V = typename VecOf<C * R>::type;
    constexpr int P = C * R;
    int i = 0;
    for (; i + 4 <= w; i += 4) {
        const Taps &t0 = taps[i], &t1 = taps[i + 1], &t2 = taps[i + 2], &t3 = taps[i + 3];
        const float *p0 = mixed + P * (t0.first - a), *p1 = mixed + P * (t1.first - a),
                    *p2 = mixed + P * (t2.first - a), *p3 = mixed + P * (t3.first - a);
        V acc0 = {}, acc1 = {}, acc2 = {}, acc3 = {};
        const int common = std::min(std::min(t0.count, t1.count), std::min(t2.count, t3.count));
        int k = 0;
        for (; k < common; ++k) {
            acc0 += loadV<V>(p0 + P * k) * t0.weights[k];
            acc1 += loadV<V>(p1 + P * k) * t1.weights[k];
            acc2 += loadV<V>(p2 + P * k) * t2.weights[k];
            acc3 += loadV<V>(p3 + P * k) * t3.weights[k];
        }
        for (int j = k; j < t0.count; ++j) acc0 += loadV<V>(p0 + P * j) * t0.weights[j];
        for (int j = k; j < t1.count; ++j) acc1 += loadV<V>(p1 + P * j) * t1.weights[j];
        for (int j = k; j < t2.count; ++j) acc2 += loadV<V>(p2 + P * j) * t2.weights[j];
        for (int j = k; j < t3.count; ++j) acc3 += loadV<V>(p3 + P * j) * t3.weights[j];
        put(i, acc0);
        put(i + 1, acc1);
        put(i + 2, acc2);
        put(i + 3, acc3);
    }
    for (; i < w; ++i) {
        const Taps& t = taps[i];
        const float* p = mixed + P * (t.first - a);
        V acc = {};
        for (int k = 0; k < t.count; ++k) acc += loadV<V>(p + P * k) * t.weights[k];
        put(i, acc);
    }
}

// The row pass of R RGBA rows; out[r] receives row r.
template <int R>
[[gnu::always_inline]] inline void rowPassBody(const Taps* taps, int w, const float* mixed, int a, float* const* out) {
    rowPassLanes<R, 4>(
        taps, w, mixed, a, [out](int i, auto v) __attribute__((always_inline)) {
            float lanes[4 * R];
            storeV(lanes, v);
            for (int r = 0; r < R; ++r) std::memcpy(out[r] + 4 * i, lanes + 4 * r, 4 * sizeof(float));
        });
}

// Where a band's row pass reads a narrow input, in pixels from its first column a, n in all:
// [from, to) where the halves lie, [readLo, from) and [to, readHi) the edge pixel repeated (a
// clamped input), and the rest outside the input, transparent.
struct PackedSpan {
    int n, from, to, readLo, readHi;
};

// Pixels 0 .. n − 1 of R rows of C halves a pixel, as floats interleaved as rowPassLanes reads
// them. `line` holds C n floats.
template <int R, int C>
[[gnu::always_inline]] inline void spreadHalves(const std::uint16_t* const* rows, int n, float* mixed, float* line) {
    for (int r = 0; r < R; ++r) {
        halfToFloat(rows[r], line, std::size_t(C) * std::size_t(n));
        for (int x = 0; x < n; ++x) std::memcpy(mixed + C * (R * x + r), line + C * x, C * sizeof(float));
    }
}

// The same for eight rows of two halves a pixel, eight pixels a step: the 32-bit pixels of the
// eight rows transposed, so that each pixel's eight rows convert as one vector.
[[gnu::target(ZR_AVX512 ",f16c")]] void spreadTwoHalvesAvx512(const std::uint16_t* const* rows, int n, float* mixed,
                                                              float* line) {
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        __m256i r[8];
        for (int k = 0; k < 8; ++k) r[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + 2 * x));
        __m256i t[8], u[8];
        for (int k = 0; k < 4; ++k) {
            t[2 * k] = _mm256_unpacklo_epi32(r[2 * k], r[2 * k + 1]);
            t[2 * k + 1] = _mm256_unpackhi_epi32(r[2 * k], r[2 * k + 1]);
        }
        for (int k = 0; k < 2; ++k) {
            u[4 * k] = _mm256_unpacklo_epi64(t[4 * k], t[4 * k + 2]);
            u[4 * k + 1] = _mm256_unpackhi_epi64(t[4 * k], t[4 * k + 2]);
            u[4 * k + 2] = _mm256_unpacklo_epi64(t[4 * k + 1], t[4 * k + 3]);
            u[4 * k + 3] = _mm256_unpackhi_epi64(t[4 * k + 1], t[4 * k + 3]);
        }
        // u[j] holds pixels j and j + 4 of rows 0-3, u[4 + j] those of rows 4-7. (The masked
        // conversion, as GCC 12 warns on the plain one's undefined fill.)
        float* o = mixed + 16 * std::ptrdiff_t(x);
        for (int j = 0; j < 4; ++j) {
            _mm512_storeu_ps(o + 16 * j,
                             _mm512_maskz_cvtph_ps(0xffff, _mm256_permute2x128_si256(u[j], u[4 + j], 0x20)));
            _mm512_storeu_ps(o + 16 * (j + 4),
                             _mm512_maskz_cvtph_ps(0xffff, _mm256_permute2x128_si256(u[j], u[4 + j], 0x31)));
        }
    }
    if (x < n) {
        const std::uint16_t* rest[8];
        for (int k = 0; k < 8; ++k) rest[k] = rows[k] + 2 * x;
        spreadHalves<8, 2>(rest, n - x, mixed + 16 * std::ptrdiff_t(x), line);
    }
}

// Four rows of two halves a pixel, four pixels a step.
[[gnu::target(ZR_AVX2 ",f16c")]] void spreadTwoHalvesAvx2(const std::uint16_t* const* rows, int n, float* mixed,
                                                          float* line) {
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        __m128i r[4];
        for (int k = 0; k < 4; ++k) r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + 2 * x));
        const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]), t1 = _mm_unpackhi_epi32(r[0], r[1]);
        const __m128i t2 = _mm_unpacklo_epi32(r[2], r[3]), t3 = _mm_unpackhi_epi32(r[2], r[3]);
        float* o = mixed + 8 * std::ptrdiff_t(x);
        _mm256_storeu_ps(o, _mm256_cvtph_ps(_mm_unpacklo_epi64(t0, t2)));
        _mm256_storeu_ps(o + 8, _mm256_cvtph_ps(_mm_unpackhi_epi64(t0, t2)));
        _mm256_storeu_ps(o + 16, _mm256_cvtph_ps(_mm_unpacklo_epi64(t1, t3)));
        _mm256_storeu_ps(o + 24, _mm256_cvtph_ps(_mm_unpackhi_epi64(t1, t3)));
    }
    if (x < n) {
        const std::uint16_t* rest[4];
        for (int k = 0; k < 4; ++k) rest[k] = rows[k] + 2 * x;
        spreadHalves<4, 2>(rest, n - x, mixed + 8 * std::ptrdiff_t(x), line);
    }
}

// Eight rows of eight halves from column x transposed: out[j] holds pixel x + j of rows 0-7.
[[gnu::target(ZR_AVX2 ",f16c"), gnu::always_inline]] inline void transposeHalves8(const std::uint16_t* const* rows,
                                                                                  int x, __m128i* out) {
    __m128i r[8], t[8], u[8];
    for (int k = 0; k < 8; ++k) r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
    for (int k = 0; k < 4; ++k) {
        t[2 * k] = _mm_unpacklo_epi16(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm_unpackhi_epi16(r[2 * k], r[2 * k + 1]);
    }
    for (int k = 0; k < 2; ++k) {
        u[4 * k] = _mm_unpacklo_epi32(t[4 * k], t[4 * k + 2]);
        u[4 * k + 1] = _mm_unpackhi_epi32(t[4 * k], t[4 * k + 2]);
        u[4 * k + 2] = _mm_unpacklo_epi32(t[4 * k + 1], t[4 * k + 3]);
        u[4 * k + 3] = _mm_unpackhi_epi32(t[4 * k + 1], t[4 * k + 3]);
    }
    for (int k = 0; k < 4; ++k) {
        out[2 * k] = _mm_unpacklo_epi64(u[k], u[4 + k]);
        out[2 * k + 1] = _mm_unpackhi_epi64(u[k], u[4 + k]);
    }
}

// Sixteen rows of one half a pixel, eight pixels a step.
[[gnu::target(ZR_AVX512 ",f16c")]] void spreadOneHalfAvx512(const std::uint16_t* const* rows, int n, float* mixed,
                                                            float* line) {
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        __m128i low[8], high[8];
        transposeHalves8(rows, x, low);
        transposeHalves8(rows + 8, x, high);
        for (int j = 0; j < 8; ++j)
            _mm512_storeu_ps(mixed + 16 * std::ptrdiff_t(x + j),
                             _mm512_maskz_cvtph_ps(0xffff, _mm256_set_m128i(high[j], low[j])));
    }
    if (x < n) {
        const std::uint16_t* rest[16];
        for (int k = 0; k < 16; ++k) rest[k] = rows[k] + x;
        spreadHalves<16, 1>(rest, n - x, mixed + 16 * std::ptrdiff_t(x), line);
    }
}

// Eight rows of one half a pixel, eight pixels a step.
[[gnu::target(ZR_AVX2 ",f16c")]] void spreadOneHalfAvx2(const std::uint16_t* const* rows, int n, float* mixed,
                                                        float* line) {
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        __m128i pixels[8];
        transposeHalves8(rows, x, pixels);
        for (int j = 0; j < 8; ++j) _mm256_storeu_ps(mixed + 8 * std::ptrdiff_t(x + j), _mm256_cvtph_ps(pixels[j]));
    }
    if (x < n) {
        const std::uint16_t* rest[8];
        for (int k = 0; k < 8; ++k) rest[k] = rows[k] + x;
        spreadHalves<8, 1>(rest, n - x, mixed + 8 * std::ptrdiff_t(x), line);
    }
}

// The row pass of `count` (at most R) rows of C stored halves a pixel into RGBA rows out[r]:
// the stored channels summed as the RGBA pass sums them; the channels the layout does not keep
// read 0 at every tap, so their sums are +0; alpha, 1 inside the input and 0 outside, sums to
// the same `alpha` on every row. Rows past `count` repeat the last one and are dropped. spread
// converts the halves where they lie; `room` holds C (R + 1) n floats.
template <int R, int C, class Spread>
[[gnu::always_inline]] inline void packedRowPassBody(const Taps* taps, int w, const std::uint16_t* const* rows,
                                                     int count, int a, const PackedSpan& span, const float* alpha,
                                                     float* room, float* const* out, Spread&& spread) {
    constexpr int P = C * R;
    const int n = span.n;
    const std::uint16_t* padded[R];
    for (int r = 0; r < R; ++r) padded[r] = rows[std::min(r, count - 1)];
    spread(padded, span.to - span.from, room + P * span.from, room + std::size_t(P) * std::size_t(n));
    // Beside a clamp box the edge pixels repeat; outside the input all is 0.
    std::fill(room, room + P * span.readLo, 0.0f);
    for (int x = span.readLo; x < span.from; ++x) std::copy_n(room + P * span.from, P, room + P * x);
    for (int x = span.to; x < span.readHi; ++x) std::copy_n(room + P * (span.to - 1), P, room + P * x);
    std::fill(room + P * span.readHi, room + P * n, 0.0f);
    rowPassLanes<R, C>(
        taps, w, room, a, [&](int i, auto v) __attribute__((always_inline)) {
            float lanes[P];
            storeV(lanes, v);
            for (int r = 0; r < count; ++r) {
                float* o = out[r] + 4 * i;
                o[0] = lanes[C * r];
                o[1] = C == 2 ? lanes[C * r + 1] : 0.0f;
                o[2] = 0.0f;
                o[3] = alpha[i];
            }
        });
}

// Pixels 0 .. n − 1 of R rows, interleaved as rowPassBody reads them.
template <int R>
[[gnu::always_inline]] inline void interleaveBody(const float* const* rows, int n, float* mixed) {
    for (int x = 0; x < n; ++x)
        for (int r = 0; r < R; ++r) std::memcpy(mixed + 4 * (R * x + r), rows[r] + 4 * x, 4 * sizeof(float));
}

// The column pass over n floats (whole pixels): o = the rows summed with their weights, in tap
// order from zero, each float in a register across the taps rather than read and written back
// once per tap.
template <int L>
[[gnu::always_inline]] inline void columnPassBody(const float* const* rows, const float* weights, int count, float* o,
                                                  std::size_t n) {
    using V = typename VecOf<L>::type;
    std::size_t j = 0;
    for (; j + 4 * L <= n; j += 4 * L) {
        V a0 = {}, a1 = {}, a2 = {}, a3 = {};
        for (int k = 0; k < count; ++k) {
            const float* r = rows[k] + j;
            const float wk = weights[k];
            a0 += loadV<V>(r) * wk;
            a1 += loadV<V>(r + L) * wk;
            a2 += loadV<V>(r + 2 * L) * wk;
            a3 += loadV<V>(r + 3 * L) * wk;
        }
        storeV(o + j, a0);
        storeV(o + j + L, a1);
        storeV(o + j + 2 * L, a2);
        storeV(o + j + 3 * L, a3);
    }
    for (; j < n; j += 4) {
        float4 a{0, 0, 0, 0};
        for (int k = 0; k < count; ++k) a += load4(rows[k] + j) * weights[k];
        store4(o + j, a);
    }
}

[[gnu::target(ZR_AVX512)]] void rowPassAvx512(const Taps* t, int w, const float* m, int a, float* const* o) {
    rowPassBody<4>(t, w, m, a, o);
}
[[gnu::target(ZR_AVX2)]] void rowPassAvx2(const Taps* t, int w, const float* m, int a, float* const* o) {
    rowPassBody<2>(t, w, m, a, o);
}
void rowPassPlain(const Taps* t, int w, const float* m, int a, float* const* o) { rowPassBody<1>(t, w, m, a, o); }

[[gnu::target(ZR_AVX512)]] void interleaveAvx512(const float* const* rows, int n, float* m) {
    interleaveBody<4>(rows, n, m);
}
[[gnu::target(ZR_AVX2)]] void interleaveAvx2(const float* const* rows, int n, float* m) {
    interleaveBody<2>(rows, n, m);
}

[[gnu::target(ZR_AVX512)]] void columnPassAvx512(const float* const* r, const float* w, int c, float* o,
                                                 std::size_t n) {
    columnPassBody<16>(r, w, c, o, n);
}
[[gnu::target(ZR_AVX2)]] void columnPassAvx2(const float* const* r, const float* w, int c, float* o, std::size_t n) {
    columnPassBody<8>(r, w, c, o, n);
}
void columnPassPlain(const float* const* r, const float* w, int c, float* o, std::size_t n) {
    columnPassBody<4>(r, w, c, o, n);
}

using PackedRowPass = void (*)(const Taps*, int, const std::uint16_t* const*, int, int, const PackedSpan&, const float*,
                               float*, float* const*);
[[gnu::target(ZR_AVX512)]] void packedRowPassAvx512(const Taps* t, int w, const std::uint16_t* const* rows, int count,
                                                    int a, const PackedSpan& span, const float* alpha, float* room,
                                                    float* const* o) {
    packedRowPassBody<8, 2>(t, w, rows, count, a, span, alpha, room, o, spreadTwoHalvesAvx512);
}
[[gnu::target(ZR_AVX2)]] void packedRowPassAvx2(const Taps* t, int w, const std::uint16_t* const* rows, int count,
                                                int a, const PackedSpan& span, const float* alpha, float* room,
                                                float* const* o) {
    packedRowPassBody<4, 2>(t, w, rows, count, a, span, alpha, room, o, spreadTwoHalvesAvx2);
}
void packedRowPassPlain(const Taps* t, int w, const std::uint16_t* const* rows, int count, int a,
                        const PackedSpan& span, const float* alpha, float* room, float* const* o) {
    packedRowPassBody<2, 2>(
        t, w, rows, count, a, span, alpha, room, o,
        [](const std::uint16_t* const* r, int n, float* m, float* l)
            __attribute__((always_inline)) { spreadHalves<2, 2>(r, n, m, l); });
}
[[gnu::target(ZR_AVX512)]] void packedRedRowPassAvx512(const Taps* t, int w, const std::uint16_t* const* rows,
                                                       int count, int a, const PackedSpan& span, const float* alpha,
                                                       float* room, float* const* o) {
    packedRowPassBody<16, 1>(t, w, rows, count, a, span, alpha, room, o, spreadOneHalfAvx512);
}
[[gnu::target(ZR_AVX2)]] void packedRedRowPassAvx2(const Taps* t, int w, const std::uint16_t* const* rows, int count,
                                                   int a, const PackedSpan& span, const float* alpha, float* room,
                                                   float* const* o) {
    packedRowPassBody<8, 1>(t, w, rows, count, a, span, alpha, room, o, spreadOneHalfAvx2);
}
void packedRedRowPassPlain(const Taps* t, int w, const std::uint16_t* const* rows, int count, int a,
                           const PackedSpan& span, const float* alpha, float* room, float* const* o) {
    packedRowPassBody<4, 1>(
        t, w, rows, count, a, span, alpha, room, o,
        [](const std::uint16_t* const* r, int n, float* m, float* l)
            __attribute__((always_inline)) { spreadHalves<4, 1>(r, n, m, l); });
}

// Most rows a row pass takes at once (RGBA; packed: one or two halves a pixel).
constexpr int kMostRows = 4;
constexpr int kMostPackedRows = 16;

// The scaler's loops for one instruction set; `rows` is how many rows the row pass takes at once.
// packedRows[c - 1] and packedRowPass[c - 1] serve rows of c halves a pixel.
struct LanczosSimdFunctions {
    int rows;
    void (*rowPass)(const Taps*, int, const float*, int, float* const*);
    void (*interleave)(const float* const*, int, float*);
    void (*columnPass)(const float* const*, const float*, int, float*, std::size_t);
    int packedRows[2];
    PackedRowPass packedRowPass[2];
};

const LanczosSimdFunctions& lanczosFunctions() {
    static const LanczosSimdFunctions avx512{
        4, rowPassAvx512, interleaveAvx512, columnPassAvx512, {16, 8}, {packedRedRowPassAvx512, packedRowPassAvx512}};
    static const LanczosSimdFunctions avx2{
        2, rowPassAvx2, interleaveAvx2, columnPassAvx2, {8, 4}, {packedRedRowPassAvx2, packedRowPassAvx2}};
    static const LanczosSimdFunctions plain{
        1, rowPassPlain, nullptr, columnPassPlain, {4, 2}, {packedRedRowPassPlain, packedRowPassPlain}};
    switch (simdLevel()) {
        case SimdLevel::avx512:
            return avx512;
        case SimdLevel::avx2:
            return avx2;
        case SimdLevel::plain:
            break;
    }
    return plain;
}

// The row pass of rows[0 .. count − 1] (n pixels each, from column a) into out[0 .. count − 1]
// over w output pixels, as many rows at once as the vectors hold.
void rowPass(const LanczosSimdFunctions& k, const Taps* taps, int w, const float* const* rows, int count, int a, int n,
             float* const* out) {
    if (k.rows == 1 || count < k.rows) {
        for (int r = 0; r < count; ++r) rowPassPlain(taps, w, rows[r], a, out + r);
        return;
    }
    ScratchScope scope;
    float* mixed = ScratchScope::allocate(4 * std::size_t(k.rows) * std::size_t(n));
    k.interleave(rows, n, mixed);
    k.rowPass(taps, w, mixed, a, out);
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
        const LanczosSimdFunctions& k = lanczosFunctions();
        const auto set = axis_.tapSet(rect.x, rect.width);
        for (int x0 = rect.x; x0 < rect.maxX(); x0 += kSpanChunk) {
            const int w = std::min(kSpanChunk, rect.maxX() - x0);
            const Taps* taps = set->taps.data() + (x0 - rect.x);
            const int a = taps[0].first, b = taps[w - 1].first + taps[w - 1].count;
            for (int y = rect.y; y < rect.maxY(); y += k.rows) {
                const int count = std::min(k.rows, rect.maxY() - y);
                ScratchScope rowScope;
                const float* in[kMostRows];
                float* o[kMostRows];
                for (int r = 0; r < count; ++r) {
                    in[r] = inputs[0]->row(y + r, a, b - a);
                    o[r] = out + std::ptrdiff_t(y + r - rect.y) * stride + 4 * std::ptrdiff_t(x0 - rect.x);
                }
                rowPass(k, taps, w, in, count, a, b - a, o);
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
    // The row pass is read a span of rows at a time where it lies: in a half render it is then
    // stored as half floats (its values are rounded to half either way), half the bytes that a
    // first touch clears and that the column pass reads.
    bool readsInPlace() const override { return true; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override {
        if (out.isEmpty()) return {};
        auto [a, b] = axis_.inputRange(out.y, out.maxY());
        return {out.x, a, out.width, b - a};
    }
    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        const Sampler& s = inputs[0]->sampler();
        const LanczosSimdFunctions& k = lanczosFunctions();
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
                k.columnPass(rows.data(), t.weights, t.count, o, 4 * std::size_t(w));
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
// A stored bitmap of one or two halves a pixel is read where it lies and its row pass runs on
// the stored channels alone (alpha worked out once per band), unless rows at a clamped edge
// would not read it as it lies.
class LanczosReduceNode final : public Node {
public:
    LanczosReduceNode(NodePtr input, double sx, double sy)
        : Node(scaledExtent(scaledExtent(input->extent(), sx, 1), 1, sy), {input}), horizontal_(sx), vertical_(sy),
          storedHalves_(storedHalves(inputs()[0])) {}
    const char* name() const override { return "lanczos scale (reduce)"; }
    bool streamable() const override { return false; }
    Access access() const override { return storedHalves_ ? Access::Random : Access::Rows; }
    bool readsInPlace() const override { return storedHalves_ != 0; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override {
        if (out.isEmpty()) return {};
        auto [xa, xb] = horizontal_.inputRange(out.x, out.maxX());
        auto [ya, yb] = vertical_.inputRange(out.y, out.maxY());
        return {xa, ya, xb - xa, yb - ya};
    }
    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        ScratchScope scope;
        const LanczosSimdFunctions& k = lanczosFunctions();
        const int mty = vertical_.maxTaps();
        float* rowRoom = ScratchScope::allocate(std::size_t(rect.height) * mty);
        std::vector<Taps> down(std::size_t(rect.height));
        for (int y = rect.y; y < rect.maxY(); ++y)
            down[std::size_t(y - rect.y)] = vertical_.taps(y, rowRoom + std::size_t(y - rect.y) * mty);
        // Rows of the row pass outside the input's rows are transparent, as the stored pass reads.
        const PixelRect d = rowDomain();
        const int ya = down.front().first, yb = down.back().first + down.back().count;
        const auto set = horizontal_.tapSet(rect.x, rect.width);
        const Taps* across = set->taps.data();
        const int w = rect.width;
        const int a = across[0].first, b = across[w - 1].first + across[w - 1].count;
        // Row y − ya of the row pass, over the band's whole width: each input row is read once.
        const std::size_t rowFloats = 4 * std::size_t(w);
        float* mid = ScratchScope::allocate(rowFloats * std::size_t(yb - ya));
        const Packed packed = storedHalves_ ? packedRows(k, inputs[0]->sampler(), a, b, w, across) : Packed{};
        for (int y = ya; y < yb;) {
            float* o = mid + rowFloats * std::size_t(y - ya);
            if (y < d.y || y >= d.maxY()) {
                std::fill(o, o + rowFloats, 0.0f);
                ++y;
                continue;
            }
            if (const int done = packedRowPass(packed, inputs[0]->sampler(), across, w, a, std::min(yb, d.maxY()), y, o,
                                               rowFloats)) {
                roundToHalf(o, rowFloats * std::size_t(done));
                y += done;
                continue;
            }
            const int count = std::min({k.rows, yb - y, d.maxY() - y});
            ScratchScope rowScope;
            const float* in[kMostRows];
            float* to[kMostRows];
            for (int r = 0; r < count; ++r) {
                in[r] = inputs[0]->row(y + r, a, b - a);
                to[r] = o + rowFloats * std::size_t(r);
            }
            rowPass(k, across, w, in, count, a, b - a, to);
            roundToHalf(o, rowFloats * std::size_t(count));
            y += count;
        }
        std::vector<const float*> rows;
        for (int y = rect.y; y < rect.maxY(); ++y) {
            const Taps& t = down[std::size_t(y - rect.y)];
            rows.resize(std::size_t(t.count));
            for (int j = 0; j < t.count; ++j) rows[std::size_t(j)] = mid + rowFloats * std::size_t(t.first + j - ya);
            k.columnPass(rows.data(), t.weights, t.count, out + std::ptrdiff_t(y - rect.y) * stride, rowFloats);
        }
    }

private:
    // The packed row pass of a band: its loop, rows at once, where it reads, and the alpha
    // every row of it gives; no loop when the band's input is not read where it lies.
    struct Packed {
        PackedRowPass pass = nullptr;
        int rows = 0;
        PackedSpan span{};
        float* alpha = nullptr;
        float* room = nullptr;
    };
    Packed packedRows(const LanczosSimdFunctions& k, const Sampler& s, int a, int b, int w, const Taps* across) const {
        Packed p;
        if (!storedHalves_ || s.holdsFloats()) return p;
        // Columns that read the input ([lo, hi)) and of those the ones read where they lie
        // ([inLo, inHi)); beside a clamp box the edge column repeats.
        const int lo = std::clamp(s.domain().x, a, b), hi = std::clamp(s.domain().maxX(), lo, b);
        int inLo = lo, inHi = hi;
        if (s.clampsToExtent()) {
            inLo = std::clamp(s.clampBox().x, lo, hi);
            inHi = std::clamp(s.clampBox().maxX(), inLo, hi);
        }
        if (inLo >= inHi) return p;
        const int n = b - a;
        p.span = PackedSpan{n, inLo - a, inHi - a, lo - a, hi - a};
        p.pass = k.packedRowPass[storedHalves_ - 1];
        p.rows = k.packedRows[storedHalves_ - 1];
        p.alpha = ScratchScope::allocate(std::size_t(w));
        for (int i = 0; i < w; ++i) {
            float sum = 0;
            for (int j = 0; j < across[i].count; ++j) {
                const int x = across[i].first + j - a;
                sum += (x >= p.span.readLo && x < p.span.readHi ? 1.0f : 0.0f) * across[i].weights[j];
            }
            p.alpha[i] = sum;
        }
        p.room = ScratchScope::allocate(std::size_t(storedHalves_) * std::size_t(p.rows + 1) * std::size_t(n));
        return p;
    }
    // The row pass of rows y .. (at most end − 1) into o by the packed loop, as many as are
    // read where they lie from y on: how many (0 when row y is not).
    static int packedRowPass(const Packed& p, const Sampler& s, const Taps* across, int w, int a, int end, int y,
                             float* o, std::size_t rowFloats) {
        if (!p.pass) return 0;
        const std::uint16_t* rows[kMostPackedRows];
        float* to[kMostPackedRows];
        const int most = std::min(p.rows, end - y);
        const int from = a + p.span.from, length = p.span.to - p.span.from;
        int count = 0;
        for (Sampler::StoredLayout layout = Sampler::StoredLayout::Rh; count < most; ++count) {
            if (!(rows[count] = s.narrowHalfSpan(y + count, from, length, layout))) break;
            to[count] = o + rowFloats * std::size_t(count);
        }
        if (count > 0) p.pass(across, w, rows, count, a, p.span, p.alpha, p.room, to);
        return count;
    }

    // The row pass's rows: those of the input's domain (all rows when it is infinite).
    PixelRect rowDomain() const { return inputs()[0]->extent().isInfinite() ? kAllRows : inputs()[0]->domain(); }
    static constexpr PixelRect kAllRows{0, -(1 << 29), 1, 1 << 30};
    Axis horizontal_;
    Axis vertical_;
    int storedHalves_;  // 1 or 2 for a stored bitmap of that many halves a pixel, else 0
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
