/*
 * Builds images as graphs of nodes and holds the pixel loops behind them. An Image owns one shared
 * pointer to a node; its operations put a node on top, or hand back an existing or simplified
 * graph, and read no pixels while doing so. Pixels are produced later, when a node's compute or
 * computeSpan is asked for a region, as four floats per pixel. Bitmaps are stored top row first
 * while y counts upwards, so bitmap reads flip the row. Crop, clamp and translation are views
 * whose compute writes nothing; transforms map output pixel centres back through their inverse.
 */
#include "platform/imaging/Image.h"

#include "platform/imaging/Errors.h"
#include "platform/imaging/SimdLevel.h"
#include "platform/imaging/detail/Node.h"
#include "platform/imaging/detail/SamplerRows.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zr::imaging {

using namespace detail;

namespace {

// Four pixels at a time (two to a register), the operations of the loops below on each: the
// colour times alpha, or times 1 / alpha (0 where alpha is 0). Returns how many pixels it did.
[[gnu::target("avx2")]] std::size_t alphaFourAtATime(float* rgba, std::size_t pixels, bool multiply) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    std::size_t i = 0;
    for (; i + 4 <= pixels; i += 4, rgba += 16) {
        for (int half = 0; half < 2; ++half) {
            float* p = rgba + 8 * half;
            const __m256 v = _mm256_loadu_ps(p);
            // Copies each pixel's alpha into all four of its lanes, so one multiplication scales
            // the whole pixel.
            const __m256 a = _mm256_permute_ps(v, _MM_SHUFFLE(3, 3, 3, 3));
            // Dividing by an alpha of 0 gives infinity, which the comparison mask then clears to
            // 0. The comparison is unordered, so a NaN alpha passes the mask and spreads, just as
            // it does in the scalar loop of unpremultiply.
            const __m256 k =
                multiply ? a : _mm256_and_ps(_mm256_div_ps(one, a), _mm256_cmp_ps(a, zero, _CMP_NEQ_UQ));
            // Alpha itself is kept as it is.
            _mm256_storeu_ps(p, _mm256_blend_ps(_mm256_mul_ps(v, k), v, 0x88));
        }
    }
    // A multiple of four: for 10 pixels it returns 8, and the caller's scalar loop does the last
    // two.
    return i;
}

// Must be asked before calling either of the AVX2 functions: they are compiled for that
// instruction set whatever the rest of the build targets, and would stop on an illegal instruction
// on a processor without it.
bool alphaInVectors() { return simdLevel() >= SimdLevel::avx2; }

// Eight pixels a step (two to a register): every alpha compared with 1 and the four results
// joined, so a row is tested for a few instructions per step. Returns false at the first step
// with another alpha; otherwise how many pixels it tested, in `tested`.
[[gnu::target("avx2")]] bool opaqueEightAtATime(const float* rgba, std::size_t pixels, std::size_t& tested) {
    const __m256 one = _mm256_set1_ps(1.0f);
    std::size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        const float* p = rgba + 4 * i;
        const __m256 first = _mm256_and_ps(_mm256_cmp_ps(_mm256_loadu_ps(p), one, _CMP_EQ_OQ),
                                           _mm256_cmp_ps(_mm256_loadu_ps(p + 8), one, _CMP_EQ_OQ));
        const __m256 second = _mm256_and_ps(_mm256_cmp_ps(_mm256_loadu_ps(p + 16), one, _CMP_EQ_OQ),
                                            _mm256_cmp_ps(_mm256_loadu_ps(p + 24), one, _CMP_EQ_OQ));
        // The sign bits of the joined comparison give one bit per lane, and lanes 3 and 7 hold the
        // alphas, hence 0x88. The colour lanes were compared too, but their bits are ignored.
        if ((_mm256_movemask_ps(_mm256_and_ps(first, second)) & 0x88) != 0x88) return false;
    }
    // Written only on success; after a false return the caller must not rely on it.
    tested = i;
    return true;
}

}  // namespace

// True for zero pixels. The test is for exactly 1, so an alpha a hair off, above 1 or NaN makes
// the row not opaque, in the vector steps and in the scalar tail alike.
bool allOpaque(const float* rgba, std::size_t pixels) {
    std::size_t i = 0;
    // Without vectors i stays 0 and the loop below tests the whole row; with them it starts at the
    // first pixel the steps of eight did not reach, such as pixel 16 of 20.
    if (alphaInVectors() && !opaqueEightAtATime(rgba, pixels, i)) return false;
    for (; i < pixels; ++i)
        if (rgba[4 * i + 3] != 1.0f) return false;
    return true;
}

// Works in place. An opaque row is left unwritten, since multiplying by 1 would change nothing;
// otherwise the vector function does the groups of four and the loop below finishes the rest.
void premultiply(float* rgba, std::size_t pixels) {
    if (allOpaque(rgba, pixels)) return;
    const std::size_t done = alphaInVectors() ? alphaFourAtATime(rgba, pixels, true) : 0;
    rgba += 4 * done;
    for (std::size_t i = done; i < pixels; ++i, rgba += 4) {
        float a = rgba[3];
        rgba[0] *= a;
        rgba[1] *= a;
        rgba[2] *= a;
    }
}

// The reverse of premultiply, in place, except where alpha is 0: there the colour becomes 0, so
// whatever it held cannot be brought back by multiplying again.
void unpremultiply(float* rgba, std::size_t pixels) {
    if (allOpaque(rgba, pixels)) return;
    const std::size_t done = alphaInVectors() ? alphaFourAtATime(rgba, pixels, false) : 0;
    rgba += 4 * done;
    for (std::size_t i = done; i < pixels; ++i, rgba += 4) {
        float a = rgba[3];
        // Has to agree with the mask in alphaFourAtATime, or a pixel's result would depend on
        // whether it fell in a group of four or in the tail.
        float k = a != 0.0f ? 1.0f / a : 0.0f;
        rgba[0] *= k;
        rgba[1] *= k;
        rgba[2] *= k;
    }
}

// ----- affine maps -----------------------------------------------------------------------------

Affine Affine::concatenated(const Affine& t) const {
    // The result applies this map first and t second, matching apply, where x' = a x + c y + tx.
    // Order matters: a scale by 2 followed by a shift of 3 gives tx = 3, while the shift followed
    // by the scale gives tx = 6.
    return {a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
            c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

// The finiteness test also turns away NaN and infinite coefficients that reach the determinant.
// The offsets tx and ty are not looked at.
bool Affine::isInvertible() const {
    double det = a * d - b * c;
    return std::isfinite(det) && det != 0.0;
}

Affine Affine::inverted() const {
    double det = a * d - b * c;
    // A map without an inverse comes back unchanged instead of raising an error, so callers have
    // to ask isInvertible first, as Image::transformed does.
    if (!(std::isfinite(det) && det != 0.0)) return *this;
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The offset is the old one sent through the inverted matrix and negated. With a = 2 and tx =
    // 6, ia is 0.5 and the new tx is -3: x = 1 maps to 8, and 8 maps back to 4 - 3 = 1.
    return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

bool Affine::isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }

bool Affine::isIntegerTranslation() const {
    // Exact comparisons, so a shift of 2.0000001 counts as a resampling. The bound on the size
    // also rejects infinities, which equal their own floor, before transformed casts the offsets
    // to int.
    return a == 1 && b == 0 && c == 0 && d == 1 && tx == std::floor(tx) && ty == std::floor(ty) &&
           std::abs(tx) < PixelRect::kLimit && std::abs(ty) < PixelRect::kLimit;
}

void Affine::apply(double x, double y, double& ox, double& oy) const {
    ox = a * x + c * y + tx;
    oy = b * x + d * y + ty;
}

Rect Affine::apply(const Rect& r) const {
    // Empty and infinite rectangles are settled first, since corner arithmetic means nothing for
    // them; infinity times a zero coefficient would be NaN.
    if (r.isEmpty()) return Rect::null();
    if (r.isInfinite()) return r;
    double xs[4], ys[4];
    apply(r.minX(), r.minY(), xs[0], ys[0]);
    apply(r.maxX(), r.minY(), xs[1], ys[1]);
    apply(r.minX(), r.maxY(), xs[2], ys[2]);
    apply(r.maxX(), r.maxY(), xs[3], ys[3]);
    // The bounding box of the four mapped corners, so after a rotation it can be larger than the
    // shape itself. A quarter turn with b = 1 and c = -1 takes the 2 x 1 rectangle at the origin
    // to x from -1 to 0 and y from 0 to 2.
    double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
    double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
    return {x0, y0, x1 - x0, y1 - y0};
}

// ----- nodes -----------------------------------------------------------------------------------

namespace {

// Stands for an image with nothing in it: a null extent, and transparent black if a span is asked
// for anyway.
class EmptyNode final : public SourceNode {
public:
    EmptyNode() : SourceNode(Rect::null()) {}
    const char* name() const override { return "empty"; }
    void computeSpan(int, int, int width, float* out) const override { std::fill(out, out + 4 * width, 0.0f); }
};

// One colour over an infinite extent. constantColor hands the colour out directly, so a caller
// that asks for it needs no span computed.
class ConstantNode final : public SourceNode {
public:
    explicit ConstantNode(float4 c) : SourceNode(Rect::infinite()), color_(c) {}
    const char* name() const override { return "constant"; }
    bool constantColor(float4& color) const override {
        color = color_;
        return true;
    }
    void computeSpan(int, int, int width, float* out) const override {
        for (int i = 0; i < width; ++i) store4(out + 4 * i, color_);
    }

private:
    float4 color_;
};

// Integer samples are scaled so that their largest value becomes 1; floats pass through unclamped.
// A std::uint16_t here means a 16-bit integer sample: halves share that type in memory, so
// convertHalf turns them into floats before they come near this function.
template <class T>
inline float unorm(T v) {
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return v * (1.0f / 255.0f);
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return v * (1.0f / 65535.0f);
    else
        return float(v);
}

// Pixels in memory that the node reads but does not copy. The raw pointer is valid only as long as
// its owner, which keepAlive_ holds for the node's lifetime; if that is null, the caller has to
// keep the memory alive. Rows may carry padding, so steps between rows go by rowBytes_ and not by
// the width.
class BitmapNode final : public SourceNode {
public:
    BitmapNode(const void* data, int width, int height, std::size_t rowBytes, PixelLayout layout,
               std::shared_ptr<const void> keepAlive)
        : SourceNode(Rect(0, 0, width, height)), data_(static_cast<const unsigned char*>(data)), height_(height),
          rowBytes_(rowBytes), layout_(layout), keepAlive_(std::move(keepAlive)) {}

    const char* name() const override { return "bitmap"; }
    std::size_t heldBytes() const override { return rowBytes_ * std::size_t(height_); }

    // Lets a reader use the stored floats without conversion. Only aligned RGBA floats with a row
    // length that is a whole number of floats qualify, because the stride is counted in floats.
    bool directPixels(const float*& base, std::ptrdiff_t& stride, int& ox, int& oy) const override {
        if (layout_ != PixelLayout{SampleType::F32, ChannelLayout::RGBA} || rowBytes_ % sizeof(float) != 0 ||
            reinterpret_cast<std::uintptr_t>(data_) % sizeof(float) != 0)
            return false;
        // Points at y = 0, the last row in memory, and steps backwards from there. With 3 rows of
        // 64 bytes the base is 128 bytes in and the stride is -16 floats.
        base = reinterpret_cast<const float*>(data_ + std::size_t(height_ - 1) * rowBytes_);
        stride = -std::ptrdiff_t(rowBytes_ / sizeof(float));
        ox = 0;
        oy = 0;
        return true;
    }

    // Offers the layouts a sampler can read as stored: halves with one, two or four channels, and
    // 8-bit single channel. For any other layout it returns false, and the caller has to go
    // through converted spans.
    bool storedPixels(StoredPixels& pixels) const override {
        using L = Sampler::StoredLayout;
        const bool half = layout_.sample == SampleType::F16;
        if (half && layout_.channels == ChannelLayout::RGBA)
            pixels.layout = L::RGBAh;
        else if (half && layout_.channels == ChannelLayout::RG)
            pixels.layout = L::RGh;
        else if (half && layout_.channels == ChannelLayout::R)
            pixels.layout = L::Rh;
        else if (layout_.sample == SampleType::U8 && layout_.channels == ChannelLayout::R)
            pixels.layout = L::R8;
        else
            return false;
        // Halves are read as such: their rows must be aligned to them.
        if (half && (rowBytes_ % 2 != 0 || reinterpret_cast<std::uintptr_t>(data_) % 2 != 0)) return false;
        // Row 0 of memory is the top row; y is up.
        pixels.base = data_ + std::size_t(height_ - 1) * rowBytes_;
        // Negative and counted in bytes, unlike the stride of directPixels, which is counted in
        // floats.
        pixels.rowBytes = -std::ptrdiff_t(rowBytes_);
        pixels.originX = 0;
        pixels.originY = 0;
        return true;
    }

    // 8-bit RGB: opaque pixels whose samples a consumer may read as they lie (pixelsAt).
    bool holdsOpaqueBytes() const { return layout_ == PixelLayout{SampleType::U8, ChannelLayout::RGB}; }
    // The stored samples of pixels x, x + 1, ... of row y (y-up, within the domain).
    const unsigned char* pixelsAt(int x, int y, int width) const {
        const std::size_t bpp = bytesPerPixel(layout_);
        // Turns y-up into the memory order: in a bitmap 4 rows high, y = 0 is memory row 3 and y =
        // 3 is row 0. Nothing is checked here, so x and y outside the bitmap would form a pointer
        // outside its memory.
        const unsigned char* src = data_ + std::size_t(height_ - 1 - y) * rowBytes_ + std::size_t(x) * bpp;
        // Readers take rows upwards, span after span: asking now for the same span of the next
        // row keeps the memory busy while this one converts (a stored texture read in a chain of
        // point kernels spent most of its time waiting for its rows).
        if (y + 1 < height_) {
            // The next row up lies before this one in memory. The test on y keeps this pointer
            // within the bitmap at the top row.
            const unsigned char* next = src - rowBytes_;
            const std::size_t bytes = std::size_t(width) * bpp;
            for (std::size_t k = 0; k < bytes; k += 64) __builtin_prefetch(next + k, 0, 3);
        }
        return src;
    }

    void computeSpan(int x, int y, int width, float* out) const override {
        const unsigned char* src = pixelsAt(x, y, width);
        switch (layout_.sample) {
            case SampleType::U8:
                return convert(reinterpret_cast<const std::uint8_t*>(src), width, out);
            case SampleType::U16:
                return convertUnaligned<std::uint16_t>(src, width, out);
            case SampleType::F16:
                return convertHalf(src, width, out);
            case SampleType::F32:
                return convertUnaligned<float>(src, width, out);
        }
    }

private:
    template <class T>
    void convertUnaligned(const unsigned char* src, int width, float* out) const {
        // Reading a T through a misaligned pointer is undefined, so misaligned rows are first
        // copied into a vector, which is aligned for T. Aligned rows are converted where they lie.
        if (reinterpret_cast<std::uintptr_t>(src) % alignof(T) == 0)
            return convert(reinterpret_cast<const T*>(src), width, out);
        const int n = channelCount(layout_.channels);
        std::vector<T> tmp(std::size_t(width) * n);
        std::memcpy(tmp.data(), src, tmp.size() * sizeof(T));
        convert(tmp.data(), width, out);
    }

    // Rows of materialised half textures are read again by every render that uses them: the
    // conversion takes no heap memory (a vector per span cost more than the conversion).
    void convertHalf(const unsigned char* src, int width, float* out) const {
        const int n = channelCount(layout_.channels);
        const std::size_t count = std::size_t(width) * std::size_t(n);
        ScratchScope scope;
        const std::uint16_t* h = reinterpret_cast<const std::uint16_t*>(src);
        if (reinterpret_cast<std::uintptr_t>(src) % alignof(std::uint16_t) != 0) {
            // Scratch is handed out in floats and two halves fit in one; rounding up makes room
            // for an odd count, so 3 halves take 2 floats.
            auto* copy = reinterpret_cast<std::uint16_t*>(ScratchScope::allocate((count + 1) / 2));
            std::memcpy(copy, src, count * 2);
            h = copy;
        }
        // Four channels already have the shape of the output and go straight into it. One and two
        // channels are widened as they are converted; the remaining layouts pass through a scratch
        // row of floats so that convert can arrange their channels.
        if (n == 4) return halfToFloat(h, out, count);
        if (layout_.channels == ChannelLayout::R || layout_.channels == ChannelLayout::RG)
            return halvesToRGBA(h, n, out, std::size_t(width));
        float* f = ScratchScope::allocate(count);
        halfToFloat(h, f, count);
        convert(f, width, out);
    }

    template <class T>
    void convert(const T* s, int width, float* out) const {
        // Channels the layout lacks are filled in: missing colour with 0 and missing alpha with 1.
        // Gray is repeated in all three colours, so it looks neutral, whereas R stays red alone.
        switch (layout_.channels) {
            case ChannelLayout::R:
                for (int i = 0; i < width; ++i) store4(out + 4 * i, make4(unorm(s[i]), 0, 0, 1));
                break;
            case ChannelLayout::RG:
                for (int i = 0; i < width; ++i) store4(out + 4 * i, make4(unorm(s[2 * i]), unorm(s[2 * i + 1]), 0, 1));
                break;
            case ChannelLayout::RGB:
                for (int i = 0; i < width; ++i)
                    store4(out + 4 * i, make4(unorm(s[3 * i]), unorm(s[3 * i + 1]), unorm(s[3 * i + 2]), 1));
                break;
            case ChannelLayout::RGBA:
                for (int i = 0; i < 4 * width; ++i) out[i] = unorm(s[i]);
                break;
            case ChannelLayout::Gray:
                for (int i = 0; i < width; ++i) {
                    float v = unorm(s[i]);
                    store4(out + 4 * i, make4(v, v, v, 1));
                }
                break;
            case ChannelLayout::GrayAlpha:
                for (int i = 0; i < width; ++i) {
                    float v = unorm(s[2 * i]);
                    store4(out + 4 * i, make4(v, v, v, unorm(s[2 * i + 1])));
                }
                break;
        }
    }

    const unsigned char* data_;
    int height_;
    std::size_t rowBytes_;
    PixelLayout layout_;
    std::shared_ptr<const void> keepAlive_;
};

// Narrows the extent to the part of the rectangle that the input covers. As with the other views,
// compute leaves its output untouched, and what identifies the operation is the value of view().
class CropNode final : public Node {
public:
    CropNode(NodePtr input, const Rect& rect) : Node(rect.intersected(input->extent()), {input}) {}
    const char* name() const override { return "crop"; }
    ViewKind view() const override { return ViewKind::Crop; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override { return out.intersected(domain()); }
    void compute(const PixelRect&, float*, std::ptrdiff_t, const InputReader* const*) const override {}
};

// Gives its input an infinite extent. Regions are passed on unchanged, so they may reach beyond
// the input's own extent.
class ClampNode final : public Node {
public:
    explicit ClampNode(NodePtr input) : Node(Rect::infinite(), {input}) {}
    const char* name() const override { return "clamp"; }
    ViewKind view() const override { return ViewKind::Clamp; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override { return out; }
    void compute(const PixelRect&, float*, std::ptrdiff_t, const InputReader* const*) const override {}
};

// Shifts by whole pixels, so no pixel is blended. The extent moves by (dx, dy) and the region
// asked of the input moves the other way: with dx = 5, output column 10 comes from input column 5.
class TranslateNode final : public Node {
public:
    TranslateNode(NodePtr input, int dx, int dy) : Node(input->extent().offsetBy(dx, dy), {input}), dx_(dx), dy_(dy) {}
    const char* name() const override { return "translate"; }
    ViewKind view() const override { return ViewKind::Translate; }
    int translationX() const override { return dx_; }
    int translationY() const override { return dy_; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override { return out.offsetBy(-dx_, -dy_); }
    void compute(const PixelRect&, float*, std::ptrdiff_t, const InputReader* const*) const override {}

private:
    int dx_, dy_;
};

// Resamples its input through an affine map. The forward map gives the extent and lets Image merge
// transforms; the inverse says where each output pixel reads. The map must be invertible, since
// inverted() would otherwise return the forward map itself; Image::transformed checks this before
// building the node.
class TransformNode final : public Node {
public:
    TransformNode(NodePtr input, const Affine& t)
        : Node(t.apply(input->extent()), {input}), forward_(t), inverse_(t.inverted()) {}
    const char* name() const override { return "transform"; }
    const Affine& forward() const { return forward_; }
    Access access() const override { return Access::Random; }
    // Two rows per output row, converted as they are read.
    bool readsInPlace() const override { return true; }

    PixelRect inputRegion(std::size_t, const PixelRect& out) const override {
        if (out.isEmpty()) return {};
        // Blending reads neighbours beside the mapped position, so the region is widened by one
        // pixel on each side.
        return PixelRect::fromRect(inverse_.apply(out.toRect())).grownBy(1, 1);
    }

    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        const Sampler& s = inputs[0]->sampler();
        const Affine& m = inverse_;
        // With no rotation or shear, the input column depends on x alone and the input row on y
        // alone, which lets computeAxisAligned share work between pixels. The limit on the scale
        // bounds the input row blended per chunk to about four times the chunk's width; stronger
        // reductions sample pixel by pixel below.
        if (m.b == 0 && m.c == 0 && std::abs(m.a) <= 4) return computeAxisAligned(rect, out, stride, s);
        for (int y = rect.y; y < rect.maxY(); ++y) {
            float* o = out + std::ptrdiff_t(y - rect.y) * stride;
            // Pixels are mapped by their centres, at half coordinates; mapping the corners would
            // shift the picture by a fraction of a pixel whenever the scale is not 1.
            const double cy = y + 0.5;
            for (int x = rect.x; x < rect.maxX(); ++x, o += 4) {
                const double cx = x + 0.5;
                store4(o, s.sample(float(m.a * cx + m.c * cy + m.tx), float(m.b * cx + m.d * cy + m.ty)));
            }
        }
    }

private:
    Affine forward_;
    // Scales and translations: the two input rows of an output row are blended once, then
    // each pixel blends two neighbours of that row.
    // Where each column of [x0, x0 + w) reads (input columns lo .. lo + span − 1) and how it
    // blends: the same on every row, and on every band and tile of a render, so they are kept per
    // thread (bands of a few rows spent more on these than on their pixels). A build has over a
    // hundred in use at once (each resampling times each tile column): looked up by key, where
    // the last eight made, kept in turn, were remade on one lookup in six.
    struct ColumnsKey {
        // Everything the column tables depend on. The vertical scale and offset are left out
        // because they do not alter the columns, so transforms that differ only in those share a
        // table.
        double a, tx;
        int x0, w;
        friend bool operator==(const ColumnsKey&, const ColumnsKey&) = default;
    };
    struct ColumnsKeyHash {
        std::size_t operator()(const ColumnsKey& k) const {
            const std::size_t h = std::hash<double>{}(k.a) ^ (std::hash<double>{}(k.tx) * 0x9E3779B97F4A7C15ull);
            // Packs both ints into 64 bits. Going through std::uint32_t keeps a negative value
            // from spreading its sign bits over the other half.
            return h ^ ((std::size_t(std::uint32_t(k.x0)) << 32 | std::uint32_t(k.w)) * 0xC2B2AE3D27D4EB4Full);
        }
    };
    struct Columns {
        double a = 0, tx = 0;
        int x0 = 0, w = 0, lo = 0, span = 0;
        // In floats from the start of the blended row, so already multiplied by the 4 channels.
        std::vector<int> offset;      // w of them
        std::vector<float> weight;
    };
    std::shared_ptr<const Columns> columns(int x0, int w) const {
        const Affine& m = inverse_;
        // Past this many the table starts again: a long session's old resamplings do not pile up.
        constexpr std::size_t kKept = 512;
        // Shared by all transform nodes on the thread, not kept per node, which is why the key
        // carries the scale and offset. Being per thread it needs no lock.
        thread_local std::unordered_map<ColumnsKey, std::shared_ptr<const Columns>, ColumnsKeyHash> kept;
        const ColumnsKey key{m.a, m.tx, x0, w};
        if (const auto found = kept.find(key); found != kept.end()) return found->second;
        // Clearing is harmless to a table still in use: callers hold a shared pointer to it, so it
        // lives until they let go.
        if (kept.size() >= kKept) kept.clear();
        auto c = std::make_shared<Columns>();
        c->a = m.a;
        c->tx = m.tx;
        c->x0 = x0;
        c->w = w;
        // Input positions of the first and last columns, less half a pixel so that whole numbers
        // fall on input centres. With a = 0.5, tx = 0, x0 = 0 and w = 4 they are -0.25 and 1.25,
        // so lo is -1, hi is 2 and span is 4. Taking the minimum and maximum also covers a
        // negative scale, where the columns run backwards.
        const double u0 = m.a * (x0 + 0.5) + m.tx - 0.5, u1 = m.a * (x0 + w - 0.5) + m.tx - 0.5;
        c->lo = int(std::floor(std::min(u0, u1)));
        // The extra column is the right-hand neighbour of the last position; without it the blend
        // of the last pixel would read past the row.
        const int hi = int(std::floor(std::max(u0, u1))) + 1;
        c->span = hi - c->lo + 1;
        c->offset.resize(std::size_t(w));
        c->weight.resize(std::size_t(w));
        for (int i = 0; i < w; ++i) {
            const double fx = m.a * (x0 + i + 0.5) + m.tx - 0.5;
            const int ix = int(std::floor(fx));
            // For the numbers above, the positions -0.25, 0.25, 0.75 and 1.25 give offsets 0, 4, 4
            // and 8 and weights 0.75, 0.25, 0.75 and 0.25.
            c->offset[std::size_t(i)] = 4 * (ix - c->lo);
            c->weight[std::size_t(i)] = float(fx - ix);
        }
        kept.emplace(key, c);
        return c;
    }

    void computeAxisAligned(const PixelRect& rect, float* out, std::ptrdiff_t stride, const Sampler& s) const {
        const Affine& m = inverse_;
        // Chunks of columns form the outer loop and rows the inner one, so each column table is
        // looked up once per chunk and used for all the rows.
        for (int x0 = rect.x; x0 < rect.maxX(); x0 += kSpanChunk) {
            const int w = std::min(kSpanChunk, rect.maxX() - x0);
            const auto table = columns(x0, w);
            const int lo = table->lo, span = table->span;
            const auto& offset = table->offset;
            const auto& tx = table->weight;
            for (int y = rect.y; y < rect.maxY(); ++y) {
                // Opened anew for each row, so scratch taken for one row is not held while the
                // next ones are computed.
                ScratchScope scope;
                // The same half-pixel arithmetic as for the columns: with d = 2 and ty = 0, row 0
                // lands at 0.5 and mixes input rows 0 and 1 in equal parts.
                const double fy = m.d * (y + 0.5) + m.ty - 0.5;
                const int iy = int(std::floor(fy));
                const float ty = float(fy - iy);
                // Starts at input column lo, which is what the offsets of the table count from;
                // the two must come from the same table.
                const float* mixed = blendedRows(s, iy, ty, lo, span);
                float* o = out + std::ptrdiff_t(y - rect.y) * stride + 4 * std::ptrdiff_t(x0 - rect.x);
                for (int i = 0; i < w; ++i) {
                    const float* p = mixed + offset[std::size_t(i)];
                    store4(o + 4 * i, mix4(load4(p), load4(p + 4), tx[std::size_t(i)]));
                }
            }
        }
    }

    Affine inverse_;
};

// Expects premultiplied inputs: the foreground is added as it is and only the background is
// scaled, by what the foreground's alpha leaves free. A foreground red of 0.5 at alpha 0.5 over an
// opaque red of 1 gives 0.5 + 0.5 = 1. The extent is the union of both.
class CompositeOverNode final : public PointNode {
public:
    CompositeOverNode(NodePtr fg, NodePtr bg) : PointNode(fg->extent().united(bg->extent()), {fg, bg}) {}
    const char* name() const override { return "composite over"; }
    void computeSpan(int, int, int width, const float* const* in, float* out) const override {
        for (int i = 0; i < width; ++i) {
            float4 f = load4(in[0] + 4 * i), b = load4(in[1] + 4 * i);
            store4(out + 4 * i, f + b * (1.0f - f[3]));
        }
    }
};

// Colour matching. An 8-bit RGB bitmap matched through a transform of curves then a matrix is
// read where it lies and converted through tables: for each channel and level, the curve's value
// times the matrix's column, so a pixel is the sum of three table entries. The same products
// added in the same order as the transform, so the same floats (alpha 1 makes the unpremultiply
// and premultiply exact no-ops), for a fraction of the cost of a photograph read by many passes.
class ColorMatchNode final : public Node {
public:
    ColorMatchNode(NodePtr input, std::shared_ptr<const PixelTransform> t)
        : Node(input->extent(), {input}), transform_(std::move(t)) {
        // Looks at the direct input only, so even a crop or translation in between leads to the
        // general path. Each early return leaves bytes_ null, which is what compute tests.
        const auto* bitmap = dynamic_cast<const BitmapNode*>(inputs()[0].get());
        if (bitmap == nullptr || !bitmap->holdsOpaqueBytes()) return;
        std::array<float, 256> levels;
        // Uses the same unorm as the ordinary bitmap read, so the curves see the same floats on
        // both paths.
        for (int i = 0; i < 256; ++i) levels[std::size_t(i)] = unorm(std::uint8_t(i));
        std::vector<float> curves(3 * 256);
        float m[9];
        if (!transform_->curvesThenMatrix(levels.data(), levels.size(), curves.data(), m)) return;
        terms_.resize(3 * 256);
        for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < 256; ++i) {
                // The curves come as three runs of 256, one per channel. The matrix is stored by
                // rows, so the column for channel c is m[c], m[3 + c] and m[6 + c]: what that
                // channel adds to red, green and blue.
                const float v = curves[c * 256 + i];
                // Alpha is 1 + 0 + 0.
                terms_[c * 256 + i] = make4(m[c] * v, m[3 + c] * v, m[6 + c] * v, c == 0 ? 1.0f : 0.0f);
            }
        // Set last, once the tables are filled, since compute takes a non-null value to mean they
        // are ready. The plain pointer stays valid because this node's inputs own the bitmap.
        bytes_ = bitmap;
    }
    const char* name() const override { return "colour match"; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override { return out; }
    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        for (int y = rect.y; y < rect.maxY(); ++y) {
            float* outRow = out + std::ptrdiff_t(y - rect.y) * stride;
            for (int x0 = rect.x; x0 < rect.maxX(); x0 += kSpanChunk) {
                const int w = std::min(kSpanChunk, rect.maxX() - x0);
                float* o = outRow + 4 * std::ptrdiff_t(x0 - rect.x);
                if (bytes_ != nullptr) {
                    // Bypasses the input reader altogether. The rectangle has to lie within the
                    // extent, which equals the bitmap's, because pixelsAt does not check it.
                    fromBytes(bytes_->pixelsAt(x0, y, w), w, o);
                    continue;
                }
                ScratchScope scope;
                // The reader's row is read-only, so the span is copied to the output first and
                // converted there in place.
                std::memcpy(o, inputs[0]->row(y, x0, w), std::size_t(w) * 4 * sizeof(float));
                // The transform leaves alpha alone, so one test serves both conversions.
                const bool opaqueSpan = allOpaque(o, std::size_t(w));
                // The transform is applied to unpremultiplied colour, so translucent spans are
                // divided by alpha before it and multiplied again after it.
                if (!opaqueSpan) unpremultiply(o, std::size_t(w));
                transform_->apply(o, std::size_t(w));
                if (!opaqueSpan) premultiply(o, std::size_t(w));
            }
        }
    }

private:
    void fromBytes(const unsigned char* s, int width, float* out) const {
        const float4 *red = terms_.data(), *green = red + 256, *blue = red + 512;
        for (int i = 0; i < width; ++i, s += 3) store4(out + 4 * i, red[s[0]] + green[s[1]] + blue[s[2]]);
    }

    std::shared_ptr<const PixelTransform> transform_;
    const BitmapNode* bytes_ = nullptr;  // the input read as its bytes, or null
    std::vector<float4> terms_;          // per channel and level: the curve times the matrix's column
};

// Both directions of the alpha conversion in one node. The input span is copied to the output
// first because the helpers work in place.
class AlphaNode final : public PointNode {
public:
    AlphaNode(NodePtr input, bool multiply) : PointNode(input->extent(), {input}), multiply_(multiply) {}
    const char* name() const override { return multiply_ ? "premultiply" : "unpremultiply"; }
    void computeSpan(int, int, int width, const float* const* in, float* out) const override {
        std::memcpy(out, in[0], std::size_t(width) * 4 * sizeof(float));
        if (multiply_)
            premultiply(out, width);
        else
            unpremultiply(out, width);
    }

private:
    bool multiply_;
};

const NodePtr& emptyNode() {
    // Built on first use and then shared, so empty images cost no allocation of their own.
    static const NodePtr node = std::make_shared<EmptyNode>();
    return node;
}

}  // namespace

// ----- Image -----------------------------------------------------------------------------------

Image::Image() : node_(emptyNode()) {}

// A null pointer becomes the shared empty node, so an image built here has a node that the other
// methods can use without testing.
Image::Image(std::shared_ptr<const detail::Node> node) : node_(node ? std::move(node) : emptyNode()) {}

Image Image::constant(float4 rgba) { return Image(std::make_shared<ConstantNode>(rgba)); }

Image Image::fromMemory(const void* data, int width, int height, std::size_t rowBytes, PixelLayout layout,
                        std::shared_ptr<const void> keepAlive) {
    // Checked before the row length, since a negative width cast to std::size_t would turn into a
    // huge number there.
    if (width < 1 || height < 1 || width > PixelRect::kLimit || height > PixelRect::kLimit)
        throw RenderError("bitmap of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    // Longer rows are accepted as padding; shorter ones would make reads run into the next row,
    // and past the end of the memory on the last one.
    if (!data || rowBytes < std::size_t(width) * bytesPerPixel(layout))
        throw RenderError("bitmap rows of " + std::to_string(rowBytes) + " bytes are too short");
    return Image(std::make_shared<BitmapNode>(data, width, height, rowBytes, layout, std::move(keepAlive)));
}

Image Image::fromRGBAf(std::vector<float> values, int width, int height) {
    if (width < 1 || height < 1 || values.size() < std::size_t(width) * std::size_t(height) * 4)
        throw RenderError("too few values for a " + std::to_string(width) + " x " + std::to_string(height) + " image");
    // Moves the values into a vector on the heap whose owner goes to the node as keepAlive, so the
    // floats live as long as a node refers to them. Values beyond width x height x 4 are allowed
    // and ignored. The first row given is the top one.
    auto owner = std::make_shared<std::vector<float>>(std::move(values));
    // Taken before owner is moved from, because the order in which call arguments are evaluated is
    // not fixed.
    const float* data = owner->data();
    return fromMemory(data, width, height, std::size_t(width) * 16, PixelLayout{SampleType::F32, ChannelLayout::RGBA},
                      std::move(owner));
}

Rect Image::extent() const { return node_->extent(); }

Image Image::cropped(const Rect& rect) const {
    // No node is made when nothing is left or nothing is cut off; the latter needs an exact match,
    // so a rounding difference still adds a crop, which clampedToExtent can look through.
    Rect e = extent().intersected(rect);
    if (e.isEmpty()) return Image();
    if (e == extent()) return *this;
    return Image(std::make_shared<CropNode>(node_, rect));
}

namespace {

// Positive scales only: maps that mirror, rotate or shear do not count, and a clamp is not moved
// through them.
bool isScaleAndTranslation(const Affine& t) { return t.b == 0 && t.c == 0 && t.a > 0 && t.d > 0; }

// A crop that keeps its input's extent but for rounding (a scale that lands a hair beside the
// rectangle asked for) crops nothing.
bool cropsNothing(const Node& crop) {
    const Rect inner = crop.inputs()[0]->extent(), outer = crop.extent();
    constexpr double kSlack = 1e-6;
    return std::abs(inner.minX() - outer.minX()) < kSlack && std::abs(inner.minY() - outer.minY()) < kSlack &&
           std::abs(inner.maxX() - outer.maxX()) < kSlack && std::abs(inner.maxY() - outer.maxY()) < kSlack;
}

}  // namespace

// Transforms meet through clamps so that a chain of resamplings reads its source once: a small
// matte stretched up to the photograph and then down to the working size costs the working
// size, not the photograph. Clamping commutes with scales and translations.
Image Image::clampedToExtent() const {
    const Rect e = extent();
    // An empty or infinite image has no edge to extend, and a second clamp on top of the first
    // would add nothing.
    if (e.isEmpty() || e.isInfinite() || node_->view() == ViewKind::Clamp) return *this;
    const Node* inner = node_.get();
    // Steps past a crop only to see whether a transform lies beneath it, and only if it cuts
    // nothing, since the rebuilt graph below leaves that crop out.
    if (inner->view() == ViewKind::Crop && cropsNothing(*inner)) inner = inner->inputs()[0].get();
    if (const auto* transform = dynamic_cast<const TransformNode*>(inner);
        transform && isScaleAndTranslation(transform->forward())) {
        const Image source(transform->inputs()[0]);
        // Rebuilds the graph with the clamp under the transform, recursing so that it sinks
        // through further ones. With the clamp out of the way, a following transformed() meets the
        // transform directly and merges: a stretch by 40, a clamp and a reduction by 0.25 become
        // one scale by 10 over the clamped source.
        if (!source.extent().isEmpty() && !source.extent().isInfinite())
            return source.clampedToExtent().transformed(transform->forward());
    }
    return Image(std::make_shared<ClampNode>(node_));
}

Image Image::transformed(const Affine& t) const {
    if (t.isIdentity() || isEmpty()) return *this;
    // A map that flattens the picture to a line or point leaves no area, so the result is the
    // empty image.
    if (!t.isInvertible()) return Image();
    // Tested before the merging of transforms, so a whole-pixel shift stays a view that blends
    // nothing, even on top of a resampled image.
    if (t.isIntegerTranslation()) {
        int dx = int(t.tx), dy = int(t.ty);
        if (node_->view() == ViewKind::Translate) {
            int tx = node_->translationX() + dx, ty = node_->translationY() + dy;
            // Shifts that cancel out give back the node beneath, so moving an image there and back
            // adds nothing to the graph.
            if (tx == 0 && ty == 0) return Image(node_->inputs()[0]);
            return Image(std::make_shared<TranslateNode>(node_->inputs()[0], tx, ty));
        }
        return Image(std::make_shared<TranslateNode>(node_, dx, dy));
    }
    // Two resamplings in a row become one.
    if (const auto* inner = dynamic_cast<const TransformNode*>(node_.get()))
        return Image(inner->inputs()[0]).transformed(inner->forward().concatenated(t));
    return Image(std::make_shared<TransformNode>(node_, t));
}

Image Image::compositedOver(const Image& background) const {
    // Compositing with an empty image on either side returns the other one, without a node.
    if (background.isEmpty()) return *this;
    if (isEmpty()) return background;
    return Image(std::make_shared<CompositeOverNode>(node_, background.node_));
}

Image Image::colorMatched(std::shared_ptr<const PixelTransform> transform) const {
    // A null transform means no matching, so the image comes back as it is.
    if (!transform || isEmpty()) return *this;
    return Image(std::make_shared<ColorMatchNode>(node_, std::move(transform)));
}

Image Image::premultiplied() const {
    if (isEmpty()) return *this;
    return Image(std::make_shared<AlphaNode>(node_, true));
}

Image Image::unpremultiplied() const {
    if (isEmpty()) return *this;
    return Image(std::make_shared<AlphaNode>(node_, false));
}

std::size_t Image::heldBytes() const {
    std::vector<const detail::Node*> stack;
    // Nodes can be reached along several paths, such as an image composited over a version of
    // itself. Remembering them counts each node's bytes once and keeps the walk from repeating
    // shared branches.
    std::unordered_set<const detail::Node*> seen;
    std::size_t total = 0;
    if (node_) stack.push_back(node_.get());
    // An explicit stack instead of recursion, so a long chain of operations cannot exhaust the
    // call stack. Plain pointers are enough because node_ keeps the whole graph alive.
    while (!stack.empty()) {
        const auto* node = stack.back();
        stack.pop_back();
        if (!seen.insert(node).second) continue;
        total += node->heldBytes();
        for (const auto& input : node->inputs())
            if (input) stack.push_back(input.get());
    }
    return total;
}

// Searches the graph as it was actually built, so an operation that was merged or skipped is not
// found: a crop covering the whole image leaves no "crop" behind.
bool Image::usesNodeNamed(const std::set<std::string>& names) const {
    std::vector<const detail::Node*> stack;
    std::unordered_set<const detail::Node*> seen;
    if (node_) stack.push_back(node_.get());
    while (!stack.empty()) {
        const auto* node = stack.back();
        stack.pop_back();
        if (!seen.insert(node).second) continue;
        // Compares the whole string returned by name(), spelled exactly, as in "colour match", and
        // stops at the first hit.
        if (names.count(node->name()) != 0) return true;
        for (const auto& input : node->inputs()) {
            if (input) stack.push_back(input.get());
        }
    }
    return false;
}

}  // namespace zr::imaging
