#include "platform/imaging/Filters.h"

#include "platform/imaging/SimdLevel.h"
#include "platform/imaging/detail/Node.h"
#include "platform/imaging/detail/SamplerRows.h"
#include "platform/imaging/detail/VectorLanes.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// Morphology over a disc of radius r (reach R = floor(r)): the extreme over rows dy in [−R, R]
// of each row's running extreme over its half-width floor(sqrt(r² − dy²)). Maximum and minimum
// are exact, so the order of comparisons never changes a value; both passes below only share
// work between rows and widths.
namespace zr::imaging {

using namespace detail;

namespace {

// Each loop is one body per vector width, compiled for AVX-512, AVX2 and plain SSE; always
// inlined, since a call passing a vector between code of different targets would disagree on
// the ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

template <bool Max, class V>
[[gnu::always_inline]] inline V extremeOf(V a, V b) {
    if constexpr (Max)
        return a > b ? a : b;
    else
        return a < b ? a : b;
}

// out = extreme(a, b) over n floats; out may be a or b.
template <int L, bool Max>
[[gnu::always_inline]] inline void extremeBody(float* out, const float* a, const float* b, int n) {
    using V = typename VecOf<L>::type;
    using V4 = typename VecOf<4>::type;
    int i = 0;
    for (; i + L <= n; i += L) storeV(out + i, extremeOf<Max>(loadV<V>(a + i), loadV<V>(b + i)));
    for (; i + 4 <= n; i += 4) storeV(out + i, extremeOf<Max>(loadV<V4>(a + i), loadV<V4>(b + i)));
    for (; i < n; ++i) {
        if constexpr (Max)
            out[i] = a[i] > b[i] ? a[i] : b[i];
        else
            out[i] = a[i] < b[i] ? a[i] : b[i];
    }
}

// out = extreme of the rows from[0 .. count − 1] over n floats, folded in that order onto out's
// own values first when `onto`: one pass, each source read once.
template <int L, bool Max>
[[gnu::always_inline]] inline void extremeManyBody(float* out, const float* const* from, int count, bool onto, int n) {
    using V = typename VecOf<L>::type;
    int i = 0;
    for (; i + L <= n; i += L) {
        V v = onto ? loadV<V>(out + i) : loadV<V>(from[0] + i);
        for (int k = onto ? 0 : 1; k < count; ++k) v = extremeOf<Max>(v, loadV<V>(from[k] + i));
        storeV(out + i, v);
    }
    for (; i < n; ++i) {
        float v = onto ? out[i] : from[0][i];
        for (int k = onto ? 0 : 1; k < count; ++k) {
            if constexpr (Max)
                v = v > from[k][i] ? v : from[k][i];
            else
                v = v < from[k][i] ? v : from[k][i];
        }
        out[i] = v;
    }
}

// Sixteen or eight halves as floats (exact). Inlined by the flattened loops that call them.
[[gnu::target(ZR_AVX512 ",f16c")]] inline VecOf<16>::type halvesToFloats16(const std::uint16_t* p) {
    // The masked conversion, as GCC 12 warns on the unmasked one's undefined source.
    return VecOf<16>::type(_mm512_maskz_cvtph_ps(0xffff, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
}
[[gnu::target(ZR_AVX2 ",f16c")]] inline VecOf<8>::type halvesToFloats8(const std::uint16_t* p) {
    return VecOf<8>::type(_mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}
template <int L>
inline typename VecOf<L>::type halvesToFloats(const std::uint16_t* p) {
    if constexpr (L == 16)
        return halvesToFloats16(p);
    else
        return halvesToFloats8(p);
}

// extremeManyBody over rows of halves, each converted in registers as it is read: the same
// values compared in the same order as over float copies of the rows.
template <int L, bool Max>
inline void extremeManyHalvesBody(float* out, const std::uint16_t* const* from, int count, bool onto, int n) {
    using V = typename VecOf<L>::type;
    int i = 0;
    for (; i + L <= n; i += L) {
        V v = onto ? loadV<V>(out + i) : halvesToFloats<L>(from[0] + i);
        for (int k = onto ? 0 : 1; k < count; ++k) v = extremeOf<Max>(v, halvesToFloats<L>(from[k] + i));
        storeV(out + i, v);
    }
    if (i == n) return;
    // The last few through a block padded with zeros (its padding lanes are dropped).
    const int left = n - i;
    std::uint16_t block[L] = {};
    auto padded = [&](const std::uint16_t* p) {
        std::memcpy(block, p, sizeof(std::uint16_t) * std::size_t(left));
        return halvesToFloats<L>(block);
    };
    V v = onto ? loadPartial<V>(out + i, left) : padded(from[0] + i);
    for (int k = onto ? 0 : 1; k < count; ++k) v = extremeOf<Max>(v, padded(from[k] + i));
    storePartial(out + i, v, left);
}

template <bool Max>
[[gnu::target(ZR_AVX512 ",f16c"), gnu::flatten]] void extremeManyHalvesAvx512(float* o, const std::uint16_t* const* f,
                                                                              int c, bool onto, int n) {
    extremeManyHalvesBody<16, Max>(o, f, c, onto, n);
}
template <bool Max>
[[gnu::target(ZR_AVX2 ",f16c"), gnu::flatten]] void extremeManyHalvesAvx2(float* o, const std::uint16_t* const* f,
                                                                          int c, bool onto, int n) {
    extremeManyHalvesBody<8, Max>(o, f, c, onto, n);
}

template <bool Max>
[[gnu::target(ZR_AVX512)]] void extremeAvx512(float* o, const float* a, const float* b, int n) {
    extremeBody<16, Max>(o, a, b, n);
}
template <bool Max>
[[gnu::target(ZR_AVX2)]] void extremeAvx2(float* o, const float* a, const float* b, int n) {
    extremeBody<8, Max>(o, a, b, n);
}
template <bool Max>
void extremePlain(float* o, const float* a, const float* b, int n) {
    extremeBody<4, Max>(o, a, b, n);
}
template <bool Max>
[[gnu::target(ZR_AVX512)]] void extremeManyAvx512(float* o, const float* const* f, int c, bool onto, int n) {
    extremeManyBody<16, Max>(o, f, c, onto, n);
}
template <bool Max>
[[gnu::target(ZR_AVX2)]] void extremeManyAvx2(float* o, const float* const* f, int c, bool onto, int n) {
    extremeManyBody<8, Max>(o, f, c, onto, n);
}
template <bool Max>
void extremeManyPlain(float* o, const float* const* f, int c, bool onto, int n) {
    extremeManyBody<4, Max>(o, f, c, onto, n);
}
// n single values as (v, v, v, 1).
void spreadPlain(const float* v, float* o, int n) {
    for (int i = 0; i < n; ++i) store4(o + 4 * i, float4{v[i], v[i], v[i], 1.0f});
}
[[gnu::target(ZR_AVX2)]] void spreadAvx2(const float* v, float* o, int n) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i pair[4] = {_mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1), _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3),
                             _mm256_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5), _mm256_setr_epi32(6, 6, 6, 6, 7, 7, 7, 7)};
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 x = _mm256_loadu_ps(v + i);
        for (int k = 0; k < 4; ++k)
            _mm256_storeu_ps(o + 4 * i + 8 * k, _mm256_blend_ps(_mm256_permutevar8x32_ps(x, pair[k]), one, 0x88));
    }
    spreadPlain(v + i, o + 4 * i, n - i);
}
[[gnu::target(ZR_AVX512)]] void spreadAvx512(const float* v, float* o, int n) {
    const __m512 one = _mm512_set1_ps(1.0f);
    __m512i quad[4];
    for (int k = 0; k < 4; ++k) {
        const int b = 4 * k;
        quad[k] = _mm512_setr_epi32(b, b, b, b, b + 1, b + 1, b + 1, b + 1, b + 2, b + 2, b + 2, b + 2, b + 3, b + 3,
                                    b + 3, b + 3);
    }
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512 x = _mm512_loadu_ps(v + i);
        for (int k = 0; k < 4; ++k)
            _mm512_storeu_ps(o + 4 * i + 16 * k, _mm512_mask_permutexvar_ps(one, 0x7777, quad[k], x));
    }
    spreadPlain(v + i, o + 4 * i, n - i);
}

// The loops of one vector width.
struct MorphologyLoops {
    void (*extreme)(float*, const float*, const float*, int);
    void (*extremeMany)(float*, const float* const*, int, bool, int);
    void (*spread)(const float*, float*, int);
    // Null on the plain path, which copies half rows out as floats instead.
    void (*extremeManyHalves)(float*, const std::uint16_t* const*, int, bool, int);
};

template <bool Max>
MorphologyLoops morphologyLoops() {
    switch (simdLevel()) {
        case SimdLevel::avx512:
            return {extremeAvx512<Max>, extremeManyAvx512<Max>, spreadAvx512, extremeManyHalvesAvx512<Max>};
        case SimdLevel::avx2:
            return {extremeAvx2<Max>, extremeManyAvx2<Max>, spreadAvx2, extremeManyHalvesAvx2<Max>};
        case SimdLevel::plain:
            break;
    }
    return {extremePlain<Max>, extremeManyPlain<Max>, spreadPlain, nullptr};
}

using ExtremeLoop = void (*)(float*, const float*, const float*, int);

// Band pass: column chunks as wide as keeps the two level buffers of a band near the size of a
// core's second-level cache, and never narrower than this.
constexpr int kMorphologyMinChunk = 128;
constexpr std::size_t kMorphologyChunkBytes = 768 * 1024;

// The half-widths of the disc's rows (dy from −R to R) or, the disc being symmetric, the
// half-heights of its columns, grouped by value.
struct DiscRun {
    int half;
    std::vector<int> offsets;  // dy (or dx) whose run has this half-width
};

std::vector<DiscRun> discRuns(double radius, int reach) {
    std::vector<DiscRun> runs;
    for (int d = -reach; d <= reach; ++d) {
        const int half = int(std::floor(std::sqrt(std::max(0.0, radius * radius - double(d) * d))));
        auto run = std::find_if(runs.begin(), runs.end(), [&](const DiscRun& r) { return r.half == half; });
        if (run == runs.end()) run = runs.insert(runs.end(), DiscRun{half, {}});
        run->offsets.push_back(d);
    }
    return runs;
}

template <bool Max>
class MorphologyNode final : public Node {
public:
    // channel < 0: all four channels; otherwise that channel alone, given as (m, m, m, 1).
    MorphologyNode(NodePtr input, double radius, int channel = -1)
        : Node(input->extent().insetBy(-std::floor(radius), -std::floor(radius)), {input}),
          reach_(int(std::floor(radius))), channel_(channel), lanes_(channel < 0 ? 4 : 1),
          rows_(discRuns(radius, reach_)), columns_(rows_) {
        std::sort(rows_.begin(), rows_.end(), [](const DiscRun& a, const DiscRun& b) { return a.half > b.half; });
        std::sort(columns_.begin(), columns_.end(), [](const DiscRun& a, const DiscRun& b) { return a.half < b.half; });
    }
    const char* name() const override { return Max ? "morphology maximum" : "morphology minimum"; }
    Access access() const override { return Access::Random; }
    // Stored inputs are read a row at a time where they lie: one channel converts only that
    // channel, and no float copy of a half input is made.
    bool readsInPlace() const override { return true; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override { return out.grownBy(reach_, reach_); }
    bool sharesWorkAcrossRows() const override { return true; }

    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        const Sampler& s = inputs[0]->sampler();
        const MorphologyLoops loops = morphologyLoops<Max>();
        ScratchScope scope;
        // One channel runs on a row of its own values and is widened to (m, m, m, 1) at the end.
        float* one = lanes_ == 1 ? ScratchScope::allocate(std::size_t(std::min(rect.width, kSpanChunk))) : nullptr;
        // Levels shared across rows pay for the rows they read above and below a band only when
        // the band is tall against the radius; streamed rows and short bands go row by row.
        if (rect.height >= 4 * reach_) {
            computeBand(rect, out, stride, s, loops);
            return;
        }
        for (int x0 = rect.x; x0 < rect.maxX(); x0 += kSpanChunk) {
            const int w = std::min(kSpanChunk, rect.maxX() - x0);
            for (int y = rect.y; y < rect.maxY(); ++y) {
                float* o = out + std::ptrdiff_t(y - rect.y) * stride + 4 * std::ptrdiff_t(x0 - rect.x);
                computeRow(x0, y, w, lanes_ == 1 ? one : o, s, loops);
                if (lanes_ == 1) loops.spread(one, o, w);
            }
        }
    }

private:
    // Row y, columns x0 .. x0 + n − 1, of the channels this filter works on, into `into`
    // (lanes_ × n floats) unless the stored float pixels can be read where they lie.
    const float* readRow(const Sampler& s, int y, int x0, int n, float* into) const {
        if (lanes_ == 4) return samplerRow(s, y, x0, n, into);
        samplerChannelRow(s, y, x0, n, channel_, into);
        return into;
    }

    // One output row: the rows of each half-width h are combined pixel by pixel (G_h), and the
    // row extremes over ±h of each G_h are folded from the widest inwards, since a running
    // extreme over ±a of X, combined with Y and taken over ±b, is the extreme of X over ±(a + b)
    // and of Y over ±b: A = G_R; A = G_h ∨ E_{h' − h}(A) for each next half-width h after h';
    // out = E_hmin(A). Each E_d is built by doubling, E_{u+d}(X)(x) = E_u(X)(x − d) ∨ E_u(X)(x + d)
    // for d <= u, so it costs about 2 + log2(d) comparisons per pixel.
    void computeRow(int x0, int y, int w, float* out, const Sampler& s, const MorphologyLoops& loops) const {
        ScratchScope scope;
        const int reach = reach_, n = w + 2 * reach, L = lanes_;
        const std::size_t rowFloats = std::size_t(L) * std::size_t(n);
        // Index i of every buffer is column x0 − reach + i.
        const HeldHalves held = heldHalves(s, y, x0 - reach, n, loops);
        std::vector<const float*> input(std::size_t(2 * reach + 1));
        if (!held.rows) {
            float* copies = ScratchScope::allocate(rowFloats * input.size());
            for (int dy = -reach; dy <= reach; ++dy)
                input[std::size_t(dy + reach)] =
                    readRow(s, y + dy, x0 - reach, n, copies + rowFloats * std::size_t(dy + reach));
        }
        float* spare[3] = {ScratchScope::allocate(rowFloats), ScratchScope::allocate(rowFloats),
                           ScratchScope::allocate(rowFloats)};
        float* acc = spare[0];
        std::vector<const float*> sources;
        for (std::size_t k = 0; k < rows_.size(); ++k) {
            const DiscRun& run = rows_[k];
            const int lo = reach - run.half, count = w + 2 * run.half;
            if (k > 0) {
                float* widened = acc == spare[0] ? spare[1] : spare[0];
                widen(acc, rows_[k - 1].half - run.half, lo, lo + count, widened + L * lo, spare[2], loops.extreme, L);
                acc = widened;
            }
            if (held.rows) {
                foldHeld(held, run, acc, lo, lo + count, k > 0, loops);
                continue;
            }
            sources.clear();
            for (const int dy : run.offsets) sources.push_back(input[std::size_t(dy + reach)] + L * lo);
            loops.extremeMany(acc + L * lo, sources.data(), int(sources.size()), k > 0, L * count);
        }
        const int last = rows_.back().half;
        if (last == 0) {
            std::memcpy(out, acc + L * reach, sizeof(float) * L * std::size_t(w));
            return;
        }
        widen(acc, last, reach, reach + w, out, acc == spare[0] ? spare[1] : spare[0], loops.extreme, L);
    }

    // The 2R + 1 rows of a four-channel output row where the input holds them as halves in
    // place: buffer index i is column xs + i; columns [a, b) are read as halves from rows[dy + R],
    // the few beside them (at a clamped edge) as float copies in left and right, whose index i
    // lies at i (left) or i − b (right). rows is null where that does not apply.
    struct HeldHalves {
        const std::uint16_t** rows = nullptr;
        const float** left = nullptr;
        const float** right = nullptr;
        int a = 0, b = 0;
        int centre = 0;  // R: rows[centre + dy] is row y + dy
    };

    // Valid until the calling scope ends.
    HeldHalves heldHalves(const Sampler& s, int y, int xs, int n, const MorphologyLoops& loops) const {
        HeldHalves held;
        if (lanes_ != 4 || !loops.extremeManyHalves) return held;
        PixelRect inside = s.valid().intersected(s.domain());
        if (s.clampsToExtent()) inside = inside.intersected(s.clampBox());
        const int a = std::clamp(inside.x - xs, 0, n), b = std::clamp(inside.maxX() - xs, a, n);
        if (a >= b) return held;
        const std::size_t count = std::size_t(2 * reach_ + 1);
        auto* rows = reinterpret_cast<const std::uint16_t**>(ScratchScope::allocate(2 * count));
        for (int dy = -reach_; dy <= reach_; ++dy)
            if (!(rows[dy + reach_] = s.halfSpan(y + dy, xs + a, b - a))) return held;
        auto* left = reinterpret_cast<const float**>(ScratchScope::allocate(2 * count));
        auto* right = reinterpret_cast<const float**>(ScratchScope::allocate(2 * count));
        for (int dy = -reach_; dy <= reach_; ++dy) {
            const std::size_t k = std::size_t(dy + reach_);
            left[k] = a > 0 ? samplerRow(s, y + dy, xs, a, ScratchScope::allocate(4 * std::size_t(a))) : nullptr;
            right[k] =
                b < n ? samplerRow(s, y + dy, xs + b, n - b, ScratchScope::allocate(4 * std::size_t(n - b))) : nullptr;
        }
        held.rows = rows, held.left = left, held.right = right, held.a = a, held.b = b, held.centre = reach_;
        return held;
    }

    // extremeMany of the run's rows over buffer indices [lo, hi) into acc, from held halves.
    static void foldHeld(const HeldHalves& held, const DiscRun& run, float* acc, int lo, int hi, bool onto,
                         const MorphologyLoops& loops) {
        constexpr int L = 4;
        const std::size_t count = run.offsets.size();
        ScratchScope scope;
        const float** floats = reinterpret_cast<const float**>(ScratchScope::allocate(2 * count));
        const std::uint16_t** halves = reinterpret_cast<const std::uint16_t**>(ScratchScope::allocate(2 * count));
        const int centre = held.centre;
        if (const int e = std::min(hi, held.a); lo < e) {
            for (std::size_t j = 0; j < count; ++j) floats[j] = held.left[centre + run.offsets[j]] + L * lo;
            loops.extremeMany(acc + L * lo, floats, int(count), onto, L * (e - lo));
        }
        if (const int f = std::max(lo, held.a), e = std::min(hi, held.b); f < e) {
            for (std::size_t j = 0; j < count; ++j) halves[j] = held.rows[centre + run.offsets[j]] + L * (f - held.a);
            loops.extremeManyHalves(acc + L * f, halves, int(count), onto, L * (e - f));
        }
        if (const int f = std::max(lo, held.b); f < hi) {
            for (std::size_t j = 0; j < count; ++j) floats[j] = held.right[centre + run.offsets[j]] + L * (f - held.b);
            loops.extremeMany(acc + L * f, floats, int(count), onto, L * (hi - f));
        }
    }

    // into[i − lo] = extreme of from[i − d .. i + d] for i in [lo, hi); from holds [lo − d, hi + d).
    // `temp` is a buffer like `from`; `from` itself may be overwritten.
    static void widen(float* from, int d, int lo, int hi, float* into, float* temp, ExtremeLoop extreme, int L) {
        if (d == 0) {
            std::memcpy(into, from + L * lo, sizeof(float) * L * std::size_t(hi - lo));
            return;
        }
        // Steps of the doubling chain: 1, then min(remaining, built) each.
        float* cur = from;
        int u = 0;
        while (u < d) {
            const int step = u == 0 ? 1 : std::min(d - u, u);
            const int margin = d - u - step;  // still to widen after this step
            const int a = lo - margin, b = hi + margin;
            const bool last = u + step == d;  // then a == lo, and the step writes `into`
            float* dst = last ? into : (cur == temp ? from : temp);
            float* o = last ? into : dst + L * a;
            if (u == 0) {
                extreme(o, cur + L * (a - 1), cur + L * a, L * (b - a));
                extreme(o, o, cur + L * (a + 1), L * (b - a));
            } else {
                extreme(o, cur + L * (a - step), cur + L * (a + step), L * (b - a));
            }
            cur = dst;
            u += step;
        }
    }

    // A band at once: the disc is the union of its columns dx in [-R, R], each a vertical run of
    // half-height v(dx). The extreme over a vertical run of half-height v (a level) is built from
    // a shorter one by shifting: level u + d at row y is the extreme of level u at rows y − d and
    // y + d whenever d <= u. The levels the disc needs are built in increasing order, each shared
    // by every column offset of its height, and each output pixel takes level v(dx) at x + dx
    // over its 2R + 1 columns.
    void computeBand(const PixelRect& rect, float* out, std::ptrdiff_t stride, const Sampler& s,
                     const MorphologyLoops& loops) const {
        const int reach = reach_, rows = rect.height + 2 * reach, L = lanes_;
        const std::size_t bytesPerColumn = 2 * std::size_t(rows) * std::size_t(L) * sizeof(float);
        const int chunk = std::max(kMorphologyMinChunk, int(kMorphologyChunkBytes / bytesPerColumn) - 2 * reach);
        for (int x0 = rect.x; x0 < rect.maxX(); x0 += chunk) {
            ScratchScope scope;
            const int w = std::min(chunk, rect.maxX() - x0), n = w + 2 * reach;
            const std::size_t rowFloats = std::size_t(L) * std::size_t(n);
            // Row k of every level is image row rect.y − reach + k, columns x0 − reach on.
            std::vector<const float*> level(std::size_t(rows), nullptr);
            float* copies = ScratchScope::allocate(rowFloats * std::size_t(rows));
            for (int k = 0; k < rows; ++k)
                level[std::size_t(k)] = readRow(s, rect.y - reach + k, x0 - reach, n, copies + rowFloats * k);
            // One channel is gathered here, a row of w values per output row, and spread at the end.
            float* gathered = L == 4 ? nullptr : ScratchScope::allocate(std::size_t(w) * std::size_t(rect.height));
            float* buffers[2] = {ScratchScope::allocate(rowFloats * std::size_t(rows)),
                                 ScratchScope::allocate(rowFloats * std::size_t(rows))};
            int next = 0;
            std::vector<const float*> built(std::size_t(rows), nullptr);
            int height = 0;
            bool written = false;
            std::vector<const float*> sources;
            for (const DiscRun& target : columns_) {
                while (height < target.half) {
                    const int step = height == 0 ? 1 : std::min(target.half - height, height);
                    // A level of height h covers rows h .. rows − h − 1, all that later levels read.
                    const int margin = height + step;
                    float* into = buffers[next];
                    next ^= 1;
                    for (int k = margin; k < rows - margin; ++k) {
                        float* o = into + rowFloats * std::size_t(k);
                        const float* above = level[std::size_t(k - step)];
                        const float* below = level[std::size_t(k + step)];
                        if (height == 0) {
                            const float* three[3] = {above, level[std::size_t(k)], below};
                            loops.extremeMany(o, three, 3, false, int(rowFloats));
                        } else {
                            loops.extreme(o, above, below, int(rowFloats));
                        }
                        built[std::size_t(k)] = o;
                    }
                    for (int k = margin; k < rows - margin; ++k) level[std::size_t(k)] = built[std::size_t(k)];
                    height += step;
                }
                for (int y = 0; y < rect.height; ++y) {
                    float* o = L == 4 ? out + std::ptrdiff_t(y) * stride + 4 * std::ptrdiff_t(x0 - rect.x)
                                      : gathered + std::size_t(w) * std::size_t(y);
                    const float* from = level[std::size_t(y + reach)];
                    sources.clear();
                    for (const int dx : target.offsets) sources.push_back(from + L * std::ptrdiff_t(reach + dx));
                    loops.extremeMany(o, sources.data(), int(sources.size()), written, L * w);
                }
                written = true;
            }
            if (L == 1)
                for (int y = 0; y < rect.height; ++y)
                    loops.spread(gathered + std::size_t(w) * std::size_t(y),
                                 out + std::ptrdiff_t(y) * stride + 4 * std::ptrdiff_t(x0 - rect.x), w);
        }
    }

    int reach_;
    int channel_;
    int lanes_;
    std::vector<DiscRun> rows_;     // by decreasing half-width
    std::vector<DiscRun> columns_;  // by increasing half-height
};

}  // namespace

Image morphologyMaximum(const Image& image, double radius, Border border) {
    if (border == Border::replicate)
        return morphologyMaximum(image.clampedToExtent(), radius, Border::transparent).cropped(image.extent());
    if (!(radius >= 1) || image.isEmpty() || !std::isfinite(radius)) return image;
    return Image(std::make_shared<MorphologyNode<true>>(image.nodePtr(), radius));
}

Image morphologyMinimum(const Image& image, double radius, Border border) {
    if (border == Border::replicate)
        return morphologyMinimum(image.clampedToExtent(), radius, Border::transparent).cropped(image.extent());
    if (!(radius >= 1) || image.isEmpty() || !std::isfinite(radius)) return image;
    return Image(std::make_shared<MorphologyNode<false>>(image.nodePtr(), radius));
}

namespace {

// One channel's disc extreme, edges repeated; a radius under one copies the channel.
template <bool Max>
Image morphologyOfChannel(const Image& image, int channel, double radius) {
    if (channel < 0 || channel > 3 || image.isEmpty()) return Image();
    if (!(radius >= 1) || !std::isfinite(radius)) radius = 0;
    return Image(std::make_shared<MorphologyNode<Max>>(image.clampedToExtent().nodePtr(), radius, channel))
        .cropped(image.extent());
}

}  // namespace

Image morphologyMaximumOfChannel(const Image& image, int channel, double radius) {
    return morphologyOfChannel<true>(image, channel, radius);
}

Image morphologyMinimumOfChannel(const Image& image, int channel, double radius) {
    return morphologyOfChannel<false>(image, channel, radius);
}

}  // namespace zr::imaging
