/*
 * Turns a kernel and its arguments into a node of the recipe graph, and runs the kernel's body
 * once that node's pixels are asked for. Both kinds of apply check the arguments first, then split
 * them into input nodes and parameter vectors and store these with a shared pointer to the kernel.
 * Later the node packs its parameters and the caller's buffers into a ColorRow or GeneralTile and
 * calls the body once for that span or tile. General bodies read their inputs through Samplers,
 * whose bulk row reads are here too, along with the half-to-float table that their single-pixel
 * reads use.
 */
#include "platform/imaging/Kernel.h"

#include <immintrin.h>

#include "platform/imaging/detail/Node.h"

#include <algorithm>
#include <cstring>

#include "platform/imaging/SimdLevel.h"

namespace zr::imaging {

using namespace detail;

namespace {

// Shares ownership of the kernel, so the body and the characters name() points to stay valid as
// long as the node, even after the caller has dropped the kernel.
class ColorKernelNode final : public PointNode {
public:
    ColorKernelNode(const Rect& extent, std::vector<NodePtr> inputs, std::vector<float4> params,
                    std::shared_ptr<const ColorKernel> kernel)
        : PointNode(extent, std::move(inputs)), params_(std::move(params)), kernel_(std::move(kernel)) {}
    const char* name() const override { return kernel_->name().c_str(); }
    ChannelSet channelsRead(std::size_t input) const override { return kernel_->reads(input); }
    // Copies no pixels: the row only borrows the caller's buffers and params_, so its pointers
    // hold for this one call.
    void computeSpan(int x, int y, int width, const float* const* in, float* out) const override {
        ColorRow row;
        row.x = x;
        row.y = y;
        row.width = width;
        row.inputs = in;
        row.params = params_.data();
        row.out = out;
        kernel_->body()(row);
    }

private:
    std::vector<float4> params_;
    std::shared_ptr<const ColorKernel> kernel_;
};

class GeneralKernelNode final : public Node {
public:
    GeneralKernelNode(const Rect& extent, std::vector<NodePtr> inputs, std::vector<float4> params, RoiCallback roi,
                      std::shared_ptr<const GeneralKernel> kernel)
        : Node(extent, std::move(inputs)), params_(std::move(params)), roi_(std::move(roi)),
          kernel_(std::move(kernel)) {}
    const char* name() const override { return kernel_->name().c_str(); }
    Access access() const override { return Access::Random; }
    bool streamable() const override { return false; }
    // The body reads through Samplers, which convert stored halves and bytes themselves, so an
    // input need not be float rows.
    bool readsInPlace() const override { return true; }

    // The index counts image arguments only, because the inputs were collected in that order. An
    // empty output asks for nothing, and the callback is not called.
    PixelRect inputRegion(std::size_t input, const PixelRect& out) const override {
        if (out.isEmpty()) return {};
        return PixelRect::fromRect(roi_(int(input), out.toRect()));
    }

    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        // GeneralTile indexes its inputs as one contiguous array while they arrive here as
        // separate readers, so each reader's sampler is gathered into a local vector. That vector
        // ends with this call, so a body must not keep the tile's pointers.
        const std::size_t n = this->inputs().size();
        std::vector<Sampler> samplers(n);
        for (std::size_t k = 0; k < n; ++k) samplers[k] = inputs[k]->sampler();
        GeneralTile tile;
        tile.rect = rect;
        tile.inputs = samplers.data();
        tile.params = params_.data();
        tile.outBase = out;
        tile.outStride = stride;
        kernel_->body()(tile);
    }

private:
    std::vector<float4> params_;
    RoiCallback roi_;
    std::shared_ptr<const GeneralKernel> kernel_;
};

// Splits the arguments into image nodes and parameter values.
void splitArguments(const std::vector<Argument>& arguments, std::vector<NodePtr>& images, std::vector<float4>& params) {
    // Order is kept within each list, which fixes the numbering a body sees: for codes "i1i4" the
    // images are inputs 0 and 1, the float is param(0) and the vector param(1). A float goes into
    // lane 0, where scalar() reads it.
    for (const Argument& a : arguments) {
        if (const Image* image = std::get_if<Image>(&a))
            images.push_back(image->nodePtr());
        else if (const float* f = std::get_if<float>(&a))
            params.push_back(float4{*f, 0, 0, 0});
        else
            params.push_back(std::get<Vector>(a).v);
    }
}

}  // namespace

// Holds zeros until the initializer below has run, so static initializers in other source files
// cannot count on its values.
float halfFloats[65536];

namespace {
// Filled by the inline conversion, which gives the processor's values to the bit.
[[maybe_unused]] const bool halfFloatsFilled = [] {
    // Four consecutive halves per step, the last being 65532 to 65535. The counter must be wider
    // than 16 bits, or it would wrap to 0 and never reach the bound.
    for (std::uint32_t h = 0; h < 65536; h += 4) {
        const float4 v = halfToFloat4(uint32x4{h, h + 1, h + 2, h + 3});
        for (std::uint32_t k = 0; k < 4; ++k) halfFloats[h + k] = v[k];
    }
    return true;
}();
// Half `channel` of each of n four-half pixels from `pixels` on, as floats: sixteen pixels' halves
// of the channel picked from two registers by one permutation and converted together (exactly, as every
// conversion here is), with no halves stored between.
typedef short Halves32 __attribute__((vector_size(64)));
typedef short Halves16 __attribute__((vector_size(32)));
// The target attribute lets these instructions be compiled whatever the build's flags, so callers
// must check the processor first, as readChannel() does.
[[gnu::target("avx512f,avx512bw,f16c")]] void pickHalvesAsFloats(const std::uint16_t* pixels, int channel, int n,
                                                                  float* out) {
    // Indices 0 to 31 pick from the first register and 32 to 63 from the second. For channel 2
    // they run 2, 6, 10 up to 62, and entry 8, which is 34, is the third half of pixel 8. The
    // upper sixteen entries stay 0 and what they pick is dropped below.
    alignas(64) std::uint16_t order[32] = {};
    for (int j = 0; j < 16; ++j) order[j] = std::uint16_t(4 * j + channel);
    const __m512i pick = _mm512_load_si512(order);
    int i = 0;
    // Each round loads 64 halves, exactly sixteen pixels, so the bound keeps the loads within the
    // n pixels.
    for (; i + 16 <= n; i += 16) {
        const std::uint16_t* p = pixels + 4 * std::ptrdiff_t(i);
        const Halves32 halves =
            Halves32(_mm512_permutex2var_epi16(_mm512_loadu_si512(p), pick, _mm512_loadu_si512(p + 32)));
        // Masked forms with every lane set: the unmasked ones draw false "uninitialized" warnings from GCC 12.
        const Halves16 low = __builtin_shufflevector(halves, halves, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        _mm512_storeu_ps(out + i, _mm512_mask_cvtph_ps(_mm512_setzero_ps(), 0xffff, __m256i(low)));
    }
    // At most 15 pixels are left, gathered one by one so that nothing past the span is read. With
    // n = 40 the loop above does 32 and this does 8.
    if (i < n) {
        std::uint16_t rest[16];
        for (int k = 0; k < n - i; ++k) rest[k] = pixels[4 * std::ptrdiff_t(i + k) + channel];
        halfToFloat(rest, out + i, std::size_t(n - i));
    }
}

}  // namespace

// Does no clamping and no transparent fill as at() does: the span must lie within valid(), which
// only the assert checks.
void Sampler::readRow(int y, int x, int n, float* out) const {
    assert(valid_.contains(PixelRect{x, y, n, 1}));
    if (!bytes_) {
        std::memcpy(out, address(x, y), std::size_t(n) * 4 * sizeof(float));
        return;
    }
    const unsigned char* p = storedAddress(x, y);
    // Four halves a pixel already lie in RGBA order, so the row converts as one flat run of 4n
    // values.
    if (layout_ == StoredLayout::RGBAh) {
        halfToFloat(reinterpret_cast<const std::uint16_t*>(p), out, 4 * std::size_t(n));
        return;
    }
    // Narrow pixels spread to RGBA.
    switch (layout_) {
        case StoredLayout::RGh:
            return halvesToRGBA(reinterpret_cast<const std::uint16_t*>(p), 2, out, std::size_t(n));
        case StoredLayout::Rh:
            return halvesToRGBA(reinterpret_cast<const std::uint16_t*>(p), 1, out, std::size_t(n));
        case StoredLayout::R8:
            // Multiplies by the reciprocal just as storedAt() does, so row reads and single reads
            // agree to the bit; dividing by 255 could round differently.
            for (int i = 0; i < n; ++i) store4(out + 4 * i, float4{p[i] * (1.0f / 255.0f), 0.0f, 0.0f, 1.0f});
            return;
        case StoredLayout::RGBAh:
            return;
    }
}

void Sampler::readChannel(int y, int x, int n, int c, float* out) const {
    assert(valid_.contains(PixelRect{x, y, n, 1}) && c >= 0 && c < 4);
    if (!bytes_) {
        const float* p = address(x, y) + c;
        for (int i = 0; i < n; ++i) out[i] = p[4 * i];
        return;
    }
    const unsigned char* p = storedAddress(x, y);
    // Channels kept per pixel, which for the half layouts is also the step in halves from one
    // pixel to the next.
    const int stored = layout_ == StoredLayout::RGBAh ? 4 : layout_ == StoredLayout::RGh ? 2 : 1;
    if (c >= stored) {  // a channel the layout does not keep: green and blue 0, alpha 1
        std::fill(out, out + n, c == 3 ? 1.0f : 0.0f);
        return;
    }
    if (layout_ == StoredLayout::R8) {
        for (int i = 0; i < n; ++i) out[i] = p[i] * (1.0f / 255.0f);
        return;
    }
    // Starting c halves in makes h[stored * i] channel c of pixel i: for RGh and c = 1, h[0], h[2]
    // and h[4] are the greens of the first three pixels.
    const std::uint16_t* h = reinterpret_cast<const std::uint16_t*>(p) + c;
    if (stored == 1) {
        halfToFloat(h, out, std::size_t(n));
        return;
    }
    // Passes p and not h, since the callee adds the channel offset itself.
    if (stored == 4 && simdLevel() >= SimdLevel::avx512)
        return pickHalvesAsFloats(reinterpret_cast<const std::uint16_t*>(p), c, n, out);
    // Gathered a chunk at a time, then converted together.
    constexpr int kChunk = 512;
    // A fixed buffer avoids allocating for long rows: n = 1200 goes in chunks of 512, 512 and 176.
    std::uint16_t picked[kChunk];
    for (int i0 = 0; i0 < n; i0 += kChunk) {
        const int m = std::min(kChunk, n - i0);
        for (int i = 0; i < m; ++i) picked[i] = h[std::ptrdiff_t(stored) * (i0 + i)];
        halfToFloat(picked, out + i0, std::size_t(m));
    }
}

// A negative inset moves every edge outwards, so radius 3 turns an output 10 wide into a region 16
// wide, the same for every input.
RoiCallback roiGrownBy(double radius) {
    return [radius](int, const Rect& r) { return r.insetBy(-radius, -radius); };
}

Kernel::Kernel(std::string name, KernelKind kind, std::string parameters, ApplyGate gate)
    : name_(std::move(name)), kind_(kind), parameters_(std::move(parameters)), gate_(std::move(gate)) {}

// The gate runs before the arguments are looked at. The counts must match before the loop, which
// indexes both lists together.
bool Kernel::admits(const std::vector<Argument>& arguments) const {
    if (gate_ && !gate_(*this)) return false;
    if (arguments.size() != parameters_.size()) return false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const Argument& a = arguments[i];
        switch (parameters_[i]) {
            case 'i':
                if (!std::holds_alternative<Image>(a)) return false;
                break;
            case '1':
                if (!std::holds_alternative<float>(a)) return false;
                break;
            case '2':
            case '3':
            case '4':
                // The type test must come first, as std::get throws on another alternative. The
                // code's digit is the required count, so a two-component Vector is refused for
                // '3'.
                if (!std::holds_alternative<Vector>(a) || std::get<Vector>(a).count != parameters_[i] - '0')
                    return false;
                break;
            default:
                return false;
        }
    }
    return true;
}

ColorKernel::ColorKernel(std::string name, std::string parameters, ColorBody body, ApplyGate gate,
                         std::vector<ChannelSet> reads)
    : Kernel(std::move(name), KernelKind::Color, std::move(parameters), std::move(gate)), body_(std::move(body)),
      reads_(std::move(reads)) {}

std::shared_ptr<const ColorKernel> ColorKernel::make(std::string name, std::string parameters, ColorBody body,
                                                     ApplyGate gate, std::vector<ChannelSet> reads) {
    // Kernels must be owned by a shared_ptr, as they are when made here: apply() calls
    // shared_from_this(), which throws otherwise.
    return std::make_shared<ColorKernel>(std::move(name), std::move(parameters), std::move(body), std::move(gate),
                                         std::move(reads));
}

std::optional<Image> ColorKernel::apply(const Rect& extent, std::vector<Argument> arguments) const {
    // Checked before the extent, so unfit arguments give nullopt even over an empty extent, while
    // fitting ones give an empty image there.
    if (!admits(arguments) || !body_) return std::nullopt;
    if (extent.isEmpty()) return Image();
    std::vector<NodePtr> images;
    std::vector<float4> params;
    splitArguments(arguments, images, params);
    return Image(std::make_shared<ColorKernelNode>(extent, std::move(images), std::move(params), shared_from_this()));
}

GeneralKernel::GeneralKernel(std::string name, std::string parameters, GeneralBody body, ApplyGate gate,
                             RegionRule region)
    : Kernel(std::move(name), KernelKind::General, std::move(parameters), std::move(gate)), body_(std::move(body)),
      region_(std::move(region)) {}

std::shared_ptr<const GeneralKernel> GeneralKernel::make(std::string name, std::string parameters, GeneralBody body,
                                                         ApplyGate gate, RegionRule region) {
    return std::make_shared<GeneralKernel>(std::move(name), std::move(parameters), std::move(body), std::move(gate),
                                           std::move(region));
}

std::optional<Image> GeneralKernel::apply(const Rect& extent, RoiCallback roi, std::vector<Argument> arguments) const {
    if (!roi || !admits(arguments) || !body_) return std::nullopt;
    return node(extent, std::move(roi), std::move(arguments));
}

std::optional<Image> GeneralKernel::apply(const Rect& extent, std::vector<Argument> arguments) const {
    if (!region_ || !admits(arguments) || !body_) return std::nullopt;
    // Called only after admits(), so the rule may rely on the argument count and types, and before
    // the arguments are moved away. It may return an empty callback to decline, and the apply then
    // yields nothing.
    RoiCallback roi = region_(arguments);
    if (!roi) return std::nullopt;
    return node(extent, std::move(roi), std::move(arguments));
}

// Expects what both apply() overloads have checked: a callable roi, admitted arguments and a body.
std::optional<Image> GeneralKernel::node(const Rect& extent, RoiCallback roi, std::vector<Argument> arguments) const {
    if (extent.isEmpty()) return Image();
    std::vector<NodePtr> images;
    std::vector<float4> params;
    splitArguments(arguments, images, params);
    return Image(std::make_shared<GeneralKernelNode>(extent, std::move(images), std::move(params), std::move(roi),
                                                     shared_from_this()));
}

}  // namespace zr::imaging
