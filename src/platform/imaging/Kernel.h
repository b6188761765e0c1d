#pragma once

#include "platform/imaging/Float4.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/Rect.h"

#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zr::imaging {

// A vector argument of 2, 3 or 4 components (unused components are 0).
struct Vector {
    float4 v = {0, 0, 0, 0};
    int count = 4;
    Vector() = default;
    Vector(float x, float y) : v{x, y, 0, 0}, count(2) {}
    Vector(float x, float y, float z) : v{x, y, z, 0}, count(3) {}
    Vector(float x, float y, float z, float w) : v{x, y, z, w}, count(4) {}
    float operator[](int i) const { return v[i]; }
};

// One kernel argument: code "i" an image, "1" a float, "2" / "3" / "4" a vector.
using Argument = std::variant<Image, float, Vector>;

enum class KernelKind { Color, General };

// Channels of an RGBA pixel as bits. A colour kernel that reads only some channels of an input
// says so, and what feeds it may leave the others as anything.
using ChannelSet = std::uint8_t;
namespace channels {
constexpr ChannelSet red = 1, green = 2, blue = 4, alpha = 8, all = 15;
}

// ----- colour kernels ------------------------------------------------------------------------

// One row span of a colour kernel's work: `width` pixels from (x, y). in(k) is the RGBA row of
// the k-th image argument at the same position (transparent outside that image's extent),
// param(k) the k-th non-image argument (a float is in lane 0). The body writes `width` RGBA
// pixels to out; it must not keep pointers beyond the call.
struct ColorRow {
    int x = 0;
    int y = 0;
    int width = 0;
    const float* const* inputs = nullptr;
    const float4* params = nullptr;
    float* out = nullptr;

    const float* in(int k) const { return inputs[k]; }
    float4 param(int k) const { return params[k]; }
    float scalar(int k) const { return params[k][0]; }
};
using ColorBody = std::function<void(const ColorRow&)>;

// The point helper: owns the row loop, so a colour kernel is written as a small per-pixel
// function of its N input pixels, inlined into the loop:
//   forEachPixel<2>(row, [](float4 a, float4 b) { return a + b; });
template <int N, class F>
inline void forEachPixel(const ColorRow& row, F&& f) {
    return [&]<std::size_t... K>(std::index_sequence<K...>) {
        float* out = row.out;
        const int n = row.width;
        // The input rows once: a store to `out` could otherwise be the pointers' own memory, and
        // every pixel would load them again.
        const std::array<const float*, N> in{row.inputs[K]...};
        for (int i = 0; i < n; ++i) store4(out + 4 * i, f(load4(in[K] + 4 * i)...));
    }
    (std::make_index_sequence<N>{});
}

// ----- general kernels -----------------------------------------------------------------------

// Four IEEE halves (in the low 16 bits of each lane) as floats, exactly as the processor's
// conversion gives them (NaNs quieted), in plain SSE2 so that it inlines into any loop.
typedef std::uint32_t uint32x4 __attribute__((vector_size(16)));
inline float4 halfToFloat4(uint32x4 h) {
    typedef std::int32_t mask4 __attribute__((vector_size(16)));
    const uint32x4 shiftedExp = uint32x4{} + (0x7c00u << 13);
    uint32x4 o = (h & 0x7fffu) << 13;
    const uint32x4 exp = o & shiftedExp;
    o += (127u - 15u) << 23;
    const uint32x4 infNan = uint32x4(mask4(exp == shiftedExp));
    const uint32x4 zeroDenormal = uint32x4(mask4(exp == 0u));
    o += infNan & ((128u - 16u) << 23);
    // Zero and subnormal halves: renormalised by one exact float subtraction.
    const float4 renormal = float4(o + (1u << 23)) - float4(uint32x4{} + (113u << 23));
    o = (o & ~zeroDenormal) | (uint32x4(renormal) & zeroDenormal);
    o |= infNan & uint32x4(mask4((h & 0x3ffu) != 0u)) & 0x400000u;
    o |= (h & 0x8000u) << 16;
    return float4(o);
}
// Every half's float, filled before main: scalar reads of stored halves look their value up.
extern float halfFloats[65536];

// One pixel of four halves.
inline float4 loadHalf4(const std::uint16_t* p) {
    typedef std::uint16_t ushort4 __attribute__((vector_size(8)));
    ushort4 v;
    std::memcpy(&v, p, sizeof v);
    return halfToFloat4(__builtin_convertvector(v, uint32x4));
}

// Read access to one input of a general kernel over the region its region-of-interest
// callback asked for. Outside the input's extent it reads transparent, or the nearest edge
// pixel when the input was clamped to its extent. Reading inside the extent but outside the
// asked region is a fault of the callback: debug builds assert, release builds read 0.
class Sampler {
public:
    // How a sampler reading stored pixels in place finds one pixel in memory.
    enum class StoredLayout : std::uint8_t {
        RGBAh,  // four halves
        RGh,    // two halves: blue 0, alpha 1
        Rh,     // one half: green and blue 0, alpha 1
        R8,     // one unorm byte: green and blue 0, alpha 1
    };

    // The pixel at whole coordinates (x, y).
    [[gnu::always_inline]] float4 at(int x, int y) const {
        if (inDirect(x, y)) return load4(address(x, y));
        if (inStored(x, y)) return storedAt(x, y);
        return checkedAt(x, y);
    }
    // Bilinear sample at continuous coordinates; pixel (i, j) has its centre at (i + 0.5, j + 0.5).
    // Where the four pixels it mixes are held and need no clamping they are read straight from
    // the rows: the same operations in the same order, so the same value to the bit.
    [[gnu::always_inline]] float4 sample(float x, float y) const {
        const float fx = x - 0.5f, fy = y - 0.5f;
        const float x0 = std::floor(fx), y0 = std::floor(fy);
        const float tx = fx - x0, ty = fy - y0;
        const int ix = int(x0), iy = int(y0);
        if (!inDirect(ix, iy) || !inDirect(ix + 1, iy + 1)) {
            if (!inStored(ix, iy) || !inStored(ix + 1, iy + 1)) return checkedSample(ix, iy, tx, ty);
            const float4 top = mix4(storedAt(ix, iy + 1), storedAt(ix + 1, iy + 1), tx);
            const float4 bottom = mix4(storedAt(ix, iy), storedAt(ix + 1, iy), tx);
            return mix4(bottom, top, ty);
        }
        const float* lower = address(ix, iy);
        const float* upper = address(ix, iy + 1);
        const float4 top = mix4(load4(upper), load4(upper + 4), tx);
        const float4 bottom = mix4(load4(lower), load4(lower + 4), tx);
        return mix4(bottom, top, ty);
    }

private:
    [[gnu::always_inline]] bool inDirect(int x, int y) const {
        return unsigned(x) - unsigned(direct_.x) < unsigned(direct_.width) &&
               unsigned(y) - unsigned(direct_.y) < unsigned(direct_.height);
    }
    [[gnu::always_inline]] const float* address(int x, int y) const {
        return base_ + std::ptrdiff_t(y - originY_) * stride_ + 4 * std::ptrdiff_t(x - originX_);
    }
    [[gnu::always_inline]] bool inStored(int x, int y) const {
        return unsigned(x) - unsigned(stored_.x) < unsigned(stored_.width) &&
               unsigned(y) - unsigned(stored_.y) < unsigned(stored_.height);
    }
    [[gnu::always_inline]] const unsigned char* storedAddress(int x, int y) const {
        return bytes_ + std::ptrdiff_t(y - originY_) * stride_ + std::ptrdiff_t(x - originX_) * pixelBytes_;
    }
    // A stored pixel as float: the conversion is exact, so the value is the one a float copy holds.
    [[gnu::always_inline]] float4 storedAt(int x, int y) const {
        const unsigned char* p = storedAddress(x, y);
        switch (layout_) {
            case StoredLayout::RGBAh: {
                std::uint16_t h[4];
                std::memcpy(h, p, sizeof h);
                return float4{halfFloats[h[0]], halfFloats[h[1]], halfFloats[h[2]], halfFloats[h[3]]};
            }
            case StoredLayout::RGh: {
                std::uint16_t h[2];
                std::memcpy(h, p, sizeof h);
                return float4{halfFloats[h[0]], halfFloats[h[1]], 0.0f, 1.0f};
            }
            case StoredLayout::Rh: {
                std::uint16_t h;
                std::memcpy(&h, p, sizeof h);
                return float4{halfFloats[h], 0.0f, 0.0f, 1.0f};
            }
            case StoredLayout::R8:
                return float4{*p * (1.0f / 255.0f), 0.0f, 0.0f, 1.0f};
        }
        return float4{0, 0, 0, 0};
    }
    // The first channel of four stored pixels, converted together.
    [[gnu::always_inline]] float4 storedFirst(const unsigned char* a, const unsigned char* b, const unsigned char* c,
                                              const unsigned char* d) const {
        if (layout_ == StoredLayout::R8) return float4{float(*a), float(*b), float(*c), float(*d)} * (1.0f / 255.0f);
        std::uint16_t h[4];
        std::memcpy(&h[0], a, 2);
        std::memcpy(&h[1], b, 2);
        std::memcpy(&h[2], c, 2);
        std::memcpy(&h[3], d, 2);
        return float4{halfFloats[h[0]], halfFloats[h[1]], halfFloats[h[2]], halfFloats[h[3]]};
    }
    float4 checkedSample(int ix, int iy, float tx, float ty) const {
        float4 top = mix4(checkedAt(ix, iy + 1), checkedAt(ix + 1, iy + 1), tx);
        float4 bottom = mix4(checkedAt(ix, iy), checkedAt(ix + 1, iy), tx);
        return mix4(bottom, top, ty);
    }
    float4 checkedAt(int x, int y) const {
        if (!window_.contains(x, y)) return float4{0, 0, 0, 0};
        if (clamp_) {
            x = x < clampBox_.x ? clampBox_.x : (x >= clampBox_.maxX() ? clampBox_.maxX() - 1 : x);
            y = y < clampBox_.y ? clampBox_.y : (y >= clampBox_.maxY() ? clampBox_.maxY() - 1 : y);
        }
        if (!valid_.contains(x, y)) {
            assert(!"general kernel read outside its region of interest");
            return float4{0, 0, 0, 0};
        }
        return bytes_ ? storedAt(x, y) : load4(address(x, y));
    }

public:
    // The first channel of sample(x, y), computed on that channel alone where the four pixels
    // are read straight from the rows: the same operations in the same order, so the value is
    // the same to the bit. For gather kernels that sample one channel many times per pixel.
    [[gnu::always_inline]] float sampleFirst(float x, float y) const {
        const float fx = x - 0.5f, fy = y - 0.5f;
        const float x0 = std::floor(fx), y0 = std::floor(fy);
        const float tx = fx - x0, ty = fy - y0;
        const int ix = int(x0), iy = int(y0);
        if (!inDirect(ix, iy) || !inDirect(ix + 1, iy + 1)) {
            if (!inStored(ix, iy) || !inStored(ix + 1, iy + 1)) return checkedSample(ix, iy, tx, ty)[0];
            const unsigned char* lower = storedAddress(ix, iy);
            const unsigned char* upper = storedAddress(ix, iy + 1);
            const float4 v = storedFirst(lower, lower + pixelBytes_, upper, upper + pixelBytes_);
            const float top = v[2] + (v[3] - v[2]) * tx;
            const float bottom = v[0] + (v[1] - v[0]) * tx;
            return bottom + (top - bottom) * ty;
        }
        const float* lower = address(ix, iy);
        const float* upper = address(ix, iy + 1);
        const float top = upper[0] + (upper[4] - upper[0]) * tx;
        const float bottom = lower[0] + (lower[4] - lower[0]) * tx;
        return bottom + (top - bottom) * ty;
    }
    // Pixels that at() reads straight from float rows: held, inside the window and, when
    // clamped, inside the clamp box (where clamping moves nothing). Empty when the input is read
    // in place from narrower storage: pixel(), stride() and row() then do not apply.
    const PixelRect& direct() const { return direct_; }
    // Whether held pixels are float rows that row() and pixel() point into.
    bool holdsFloats() const { return !bytes_; }
    // RGBA of a pixel of direct(), without checks: the floats at(x, y) loads.
    [[gnu::always_inline]] const float* pixel(int x, int y) const {
        assert(direct_.contains(x, y));
        return address(x, y);
    }
    // Floats from a held row y to row y + 1 (may be negative).
    std::ptrdiff_t stride() const { return bytes_ ? 0 : stride_; }
    // Pixels that read other than transparent: the input's extent, or everywhere when clamped.
    const PixelRect& domain() const { return window_; }
    bool clampsToExtent() const { return clamp_; }
    // When clamped: coordinates are limited to this box before reading.
    const PixelRect& clampBox() const { return clampBox_; }
    // Pixels held in memory: the asked region within the extent (the edge pixels when clamped).
    const PixelRect& valid() const { return valid_; }
    // Direct access to row y inside valid(): RGBA floats from column valid().x on.
    const float* row(int y) const {
        assert(y >= valid_.y && y < valid_.maxY() && holdsFloats());
        return base_ + std::ptrdiff_t(y - originY_) * stride_ + 4 * std::ptrdiff_t(valid_.x - originX_);
    }

    Sampler() = default;
    // base: pixel (originX, originY); strideFloats: from row y to row y + 1 (may be negative).
    Sampler(const float* base, std::ptrdiff_t strideFloats, int originX, int originY, PixelRect valid, PixelRect window,
            bool clamp, PixelRect clampBox)
        : base_(base), stride_(strideFloats), originX_(originX), originY_(originY), valid_(valid), window_(window),
          clampBox_(clampBox), clamp_(clamp) {
        direct_ = base ? valid_.intersected(window_) : PixelRect{};
        if (clamp_) direct_ = direct_.intersected(clampBox_);
    }
    // Stored pixels read in place: pixel (originX, originY) at `base`, rows `strideBytes` apart.
    static Sampler inPlace(const void* base, std::ptrdiff_t strideBytes, StoredLayout layout, int originX, int originY,
                           PixelRect valid, PixelRect window, bool clamp, PixelRect clampBox) {
        Sampler s(nullptr, 0, originX, originY, valid, window, clamp, clampBox);
        s.bytes_ = static_cast<const unsigned char*>(base);
        s.stride_ = strideBytes;
        s.layout_ = layout;
        s.pixelBytes_ = layout == StoredLayout::RGBAh ? 8
                        : layout == StoredLayout::RGh ? 4
                        : layout == StoredLayout::Rh  ? 2
                                                      : 1;
        if (base) {
            s.stored_ = valid.intersected(window);
            if (clamp) s.stored_ = s.stored_.intersected(clampBox);
        }
        return s;
    }
    // Row y, columns x .. x + n - 1 where they lie as four halves a pixel, when they are read in
    // place and held just so (no clamp or edge moves them): their address; null otherwise.
    const std::uint16_t* halfSpan(int y, int x, int n) const {
        if (!bytes_ || layout_ != StoredLayout::RGBAh || !stored_.contains(PixelRect{x, y, n, 1})) return nullptr;
        return reinterpret_cast<const std::uint16_t*>(storedAddress(x, y));
    }
    // Pixels read in place as they lie in narrower storage: held, inside the window and, when
    // clamped, inside the clamp box. Empty when the held pixels are float rows.
    const PixelRect& storedInPlace() const { return stored_; }
    // The same for one or two halves a pixel (Rh, RGh): their address and layout, or null.
    const std::uint16_t* narrowHalfSpan(int y, int x, int n, StoredLayout& layout) const {
        if (!bytes_ || (layout_ != StoredLayout::Rh && layout_ != StoredLayout::RGh) ||
            !stored_.contains(PixelRect{x, y, n, 1}))
            return nullptr;
        layout = layout_;
        return reinterpret_cast<const std::uint16_t*>(storedAddress(x, y));
    }
    // Row y, columns x .. x + n - 1 of held pixels (within valid()) as RGBA floats in `out`.
    void readRow(int y, int x, int n, float* out) const;
    // The same pixels' channel c alone (n floats): what readRow gives in every fourth float
    // from c, without converting the other channels.
    void readChannel(int y, int x, int n, int c, float* out) const;

private:
    const float* base_ = nullptr;
    std::ptrdiff_t stride_ = 0;
    int originX_ = 0;
    int originY_ = 0;
    PixelRect valid_;
    PixelRect window_;
    PixelRect clampBox_;
    bool clamp_ = false;
    PixelRect direct_;  // valid ∩ window (∩ clamp box): where at() reads the rows as they are
    // Read in place (stride_ then counts bytes): the same region for stored pixels.
    const unsigned char* bytes_ = nullptr;
    PixelRect stored_;
    StoredLayout layout_ = StoredLayout::RGBAh;
    int pixelBytes_ = 0;
};

// One tile of a general kernel's work: compute every pixel of `rect` (y-up) into out(y).
// input(k) samples the k-th image argument, param(k) the k-th non-image argument.
struct GeneralTile {
    PixelRect rect;
    const Sampler* inputs = nullptr;
    const float4* params = nullptr;
    float* outBase = nullptr;      // RGBA of pixel (rect.x, rect.y)
    std::ptrdiff_t outStride = 0;  // floats from row y to row y + 1

    const Sampler& input(int k) const { return inputs[k]; }
    float4 param(int k) const { return params[k]; }
    float scalar(int k) const { return params[k][0]; }
    // RGBA row of output pixels (rect.x .. rect.maxX() - 1, y).
    float* out(int y) const {
        assert(y >= rect.y && y < rect.maxY());
        return outBase + std::ptrdiff_t(y - rect.y) * outStride;
    }
};
using GeneralBody = std::function<void(const GeneralTile&)>;

// The neighbourhood helper: owns the loops over a tile; f(x, y) returns the pixel at (x, y),
// reading neighbours through tile.input(k).at / sample. The border policy is the input's own
// (clamped to extent or transparent), never the formula's.
template <class F>
inline void forEachPixel(const GeneralTile& tile, F&& f) {
    for (int y = tile.rect.y; y < tile.rect.maxY(); ++y) {
        float* out = tile.out(y);
        for (int x = tile.rect.x; x < tile.rect.maxX(); ++x, out += 4) store4(out, f(x, y));
    }
}

// The same with a fast interior: inner(x, y) computes the pixels whose reads, within `margin`
// of (x, y), all lie in `inner` (a sampler's direct()), f(x, y) the others. inner must give
// the value f would.
template <class Inner, class F>
inline void forEachPixel(const GeneralTile& tile, const PixelRect& inner, int margin, Inner&& fast, F&& f) {
    const PixelRect core = inner.grownBy(-margin, -margin).intersected(tile.rect);
    if (core.isEmpty()) return forEachPixel(tile, f);
    for (int y = tile.rect.y; y < tile.rect.maxY(); ++y) {
        float* out = tile.out(y);
        int x = tile.rect.x;
        const bool inside = y >= core.y && y < core.maxY();
        const int from = inside ? core.x : tile.rect.maxX(), to = inside ? core.maxX() : tile.rect.maxX();
        for (; x < from; ++x, out += 4) store4(out, f(x, y));
        for (; x < to; ++x, out += 4) store4(out, fast(x, y));
        for (; x < tile.rect.maxX(); ++x, out += 4) store4(out, f(x, y));
    }
}

// The region each input is read from, for an output region, given by the caller when it
// applies a general kernel. inputIndex counts image arguments only, from 0.
using RoiCallback = std::function<Rect(int inputIndex, const Rect& outRect)>;
// The usual callback of a neighbourhood kernel: every input is read within `radius` pixels.
RoiCallback roiGrownBy(double radius);
// A general kernel's own reading rule: the region callback for the arguments of one apply
// (the arguments fit the kernel's parameter codes when it is called).
using RegionRule = std::function<RoiCallback(const std::vector<Argument>& arguments)>;

// ----- kernel objects ------------------------------------------------------------------------

class Kernel;
// Called on every apply before anything else; returning false makes the apply yield nothing,
// as a kernel that cannot be applied does. Lets tests make applying a named kernel fail.
using ApplyGate = std::function<bool(const Kernel&)>;

// A named kernel made from a body: the name (e.g. "zr_add"), the kind and one parameter code
// per argument ("i", "1", "2", "3", "4"). Immutable; may be applied from many threads and by
// many renders at once.
class Kernel {
public:
    virtual ~Kernel() = default;
    const std::string& name() const { return name_; }
    KernelKind kind() const { return kind_; }
    const std::string& parameters() const { return parameters_; }

protected:
    Kernel(std::string name, KernelKind kind, std::string parameters, ApplyGate gate);
    // Null when the arguments do not fit the parameter codes or the gate refuses.
    bool admits(const std::vector<Argument>& arguments) const;

private:
    std::string name_;
    KernelKind kind_;
    std::string parameters_;
    ApplyGate gate_;
};

class ColorKernel : public Kernel, public std::enable_shared_from_this<ColorKernel> {
public:
    // reads: per image argument, the channels the body reads of it (all for those not listed).
    static std::shared_ptr<const ColorKernel> make(std::string name, std::string parameters, ColorBody body,
                                                   ApplyGate gate = {}, std::vector<ChannelSet> reads = {});
    // Each output pixel from the same position of the image arguments, over `extent`
    // (transparent outside it). Nothing when the arguments do not fit the parameter codes or
    // the gate refuses.
    std::optional<Image> apply(const Rect& extent, std::vector<Argument> arguments) const;
    const ColorBody& body() const { return body_; }
    // The channels the body reads of image argument k.
    ChannelSet reads(std::size_t k) const { return k < reads_.size() ? reads_[k] : channels::all; }

    ColorKernel(std::string name, std::string parameters, ColorBody body, ApplyGate gate,
                std::vector<ChannelSet> reads = {});

private:
    ColorBody body_;
    std::vector<ChannelSet> reads_;
};

class GeneralKernel : public Kernel, public std::enable_shared_from_this<GeneralKernel> {
public:
    // region: the kernel's own reading rule; without one, every apply names its region.
    static std::shared_ptr<const GeneralKernel> make(std::string name, std::string parameters, GeneralBody body,
                                                     ApplyGate gate = {}, RegionRule region = {});
    // Output over `extent`; image argument k is read over roi(k, region) for every region
    // rendered. Nothing when the arguments do not fit or the gate refuses.
    std::optional<Image> apply(const Rect& extent, RoiCallback roi, std::vector<Argument> arguments) const;
    // The same, read as the kernel's own region rule says; nothing for a kernel without one.
    std::optional<Image> apply(const Rect& extent, std::vector<Argument> arguments) const;
    const GeneralBody& body() const { return body_; }
    bool hasRegionRule() const { return bool(region_); }

    GeneralKernel(std::string name, std::string parameters, GeneralBody body, ApplyGate gate, RegionRule region = {});

private:
    std::optional<Image> node(const Rect& extent, RoiCallback roi, std::vector<Argument> arguments) const;

    GeneralBody body_;
    RegionRule region_;
};

}  // namespace zr::imaging
