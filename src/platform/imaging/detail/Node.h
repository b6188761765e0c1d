#pragma once

#include "platform/imaging/Kernel.h"
#include "platform/imaging/Rect.h"

#include <cstddef>
#include <memory>
#include <vector>

// The recipe graph behind Image. A node answers two questions: which region of each input it
// needs for an output region (inputRegion), and how to compute an output region from its
// inputs (compute). The renderer (Render.cpp) does the rest: it unions requests, decides which
// nodes are stored and which are recomputed row by row inside their one consumer, runs bands
// in parallel and frees buffers.
namespace zr::imaging::detail {

class Node;
using NodePtr = std::shared_ptr<const Node>;

// How a node reads its inputs.
enum class Access {
    Rows,    // through InputReader::row, each input pixel about once: inputs may be streamed
    Random,  // through samplers over stored pixels
};

// One input as its consumer sees it (consumer coordinates).
class InputReader {
public:
    virtual ~InputReader() = default;
    // RGBA floats of row y, columns x0 .. x0 + width - 1; transparent outside the input. The
    // pointer stays valid until the innermost ScratchScope of the calling thread ends.
    virtual const float* row(int y, int x0, int width) const = 0;
    // Random access over what the consumer asked for (Random inputs only).
    virtual const Sampler& sampler() const = 0;
};

// Per-thread scratch memory for rows, released in stack order.
class ScratchScope {
public:
    ScratchScope();
    ~ScratchScope();
    ScratchScope(const ScratchScope&) = delete;
    ScratchScope& operator=(const ScratchScope&) = delete;
    // 64-byte aligned room for `floats` floats, valid until this scope ends.
    static float* allocate(std::size_t floats);

private:
    std::size_t block_;
    std::size_t offset_;
};

enum class ViewKind { None, Crop, Clamp, Translate };

class Node {
public:
    Node(const Rect& extent, std::vector<NodePtr> inputs);
    virtual ~Node() = default;

    const Rect& extent() const { return extent_; }
    // The pixels of the extent rounded out; transparent elsewhere.
    const PixelRect& domain() const { return domain_; }
    const std::vector<NodePtr>& inputs() const { return inputs_; }
    virtual const char* name() const = 0;

    // Views hold no pixels; the renderer folds them into how their input is read.
    virtual ViewKind view() const { return ViewKind::None; }
    // Bytes of pixels the node itself keeps in memory (a bitmap's rows).
    virtual std::size_t heldBytes() const { return 0; }
    virtual int translationX() const { return 0; }
    virtual int translationY() const { return 0; }

    virtual Access access() const { return Access::Rows; }
    // Can be computed a row span at a time inside its consumer instead of being stored.
    virtual bool streamable() const { return true; }
    // So cheap that several consumers recompute it rather than store it.
    virtual bool cheap() const { return false; }
    // Rough arithmetic per output pixel, in multiply-adds of whole RGBA pixels (a blur's tap is
    // one). The renderer weighs computing a node again over the overlap of tiles against storing
    // it (see Render::planTiles); a point kernel of a few operations is the default.
    virtual double workPerPixel() const { return 4; }
    // Float RGBA pixels already in memory (float bitmaps): the address of pixel (x, y) of the
    // domain is base + (y - originY) * stride + 4 * (x - originX).
    virtual bool directPixels(const float*& base, std::ptrdiff_t& stride, int& originX, int& originY) const {
        (void)base, (void)stride, (void)originX, (void)originY;
        return false;
    }

    // Pixels already in memory in a narrower layout that samplers read in place (half or byte
    // bitmaps): pixel (x, y) of the domain at base + (y - originY) * rowBytes + (x - originX) * size.
    struct StoredPixels {
        const void* base = nullptr;
        std::ptrdiff_t rowBytes = 0;
        Sampler::StoredLayout layout = Sampler::StoredLayout::RGBAh;
        int originX = 0;
        int originY = 0;
    };
    virtual bool storedPixels(StoredPixels& pixels) const {
        (void)pixels;
        return false;
    }
    // One colour everywhere in the domain (a constant source): readers at random get a single
    // row of it, read with no stride, instead of a copy of every pixel they ask for.
    virtual bool constantColor(float4& color) const {
        (void)color;
        return false;
    }
    // Computes several rows at once for less than each alone (morphology shares its levels
    // between rows): streamed as the output, it is computed a band at a time.
    virtual bool sharesWorkAcrossRows() const { return false; }
    // Reads its random-access inputs where they lie, pixel by pixel (at, sample, sampleFirst) or
    // converting the rows it reads, rather than from float copies of windows of whole rows.
    virtual bool readsInPlace() const { return false; }

    // Region of input `input` needed to compute `out` (out lies within the domain).
    virtual PixelRect inputRegion(std::size_t input, const PixelRect& out) const = 0;
    // Channels of input `input` that compute reads.
    virtual ChannelSet channelsRead(std::size_t input) const {
        (void)input;
        return channels::all;
    }
    // Computes the pixels of `rect` (within the domain): row y at out + (y - rect.y) * stride.
    virtual void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                         const InputReader* const* inputs) const = 0;
    // The same when its readers read only `wanted` of the output's channels: a node that can
    // skip the others leaves them holding anything.
    virtual void computeChannels(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                                 const InputReader* const* inputs, ChannelSet wanted) const {
        (void)wanted;
        compute(rect, out, stride, inputs);
    }

private:
    Rect extent_;
    PixelRect domain_;
    std::vector<NodePtr> inputs_;
};

// Nodes whose output pixel depends only on the input pixels at the same position.
class PointNode : public Node {
public:
    using Node::Node;
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override { return out; }
    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const final;
    // width pixels from (x, y); in[k] is the row of input k at the same position.
    virtual void computeSpan(int x, int y, int width, const float* const* in, float* out) const = 0;
};

// Nodes without inputs that fill spans themselves.
class SourceNode : public Node {
public:
    SourceNode(const Rect& extent) : Node(extent, {}) {}
    PixelRect inputRegion(std::size_t, const PixelRect&) const override { return {}; }
    bool cheap() const override { return true; }
    double workPerPixel() const override { return 1; }
    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const final;
    virtual void computeSpan(int x, int y, int width, float* out) const = 0;
};

// Widest span computed at once, so the rows of a fused chain stay in cache.
constexpr int kSpanChunk = 1024;

}  // namespace zr::imaging::detail
