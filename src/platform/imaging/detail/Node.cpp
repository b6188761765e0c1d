#include "platform/imaging/detail/Node.h"

#include "platform/imaging/Context.h"
#include "platform/imaging/Errors.h"
#include "platform/imaging/PixelMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

namespace zr::imaging {

namespace detail {

namespace {

// Scratch rows of one thread, used as a stack. A block no tile of the thread has used for a while
// goes to the pixel pool once nothing is lent: threads do not keep the rows of the tallest tiles
// they ever ran (tens of megabytes each) to the end of the run, while the blocks a pass uses at
// every tile stay with the thread and are not handed back and taken again tile after tile.
struct Arena {
    struct Block {
        float* data;
        std::size_t capacity;
        std::uint64_t used;  // the last tile (outermost scope) that took rows from it
    };
    std::vector<Block> blocks;
    std::size_t block = 0;
    std::size_t offset = 0;
    std::uint64_t tiles = 0;

    ~Arena() {
        for (Block& b : blocks) freePixelBlock(b.data, b.capacity * sizeof(float));
    }
};

thread_local Arena tArena;

constexpr std::size_t kArenaBlockFloats = std::size_t(1) << 20;
// Tiles a block may go unused before it is given back.
constexpr std::uint64_t kIdleTiles = 64;

}  // namespace

ScratchScope::ScratchScope() : block_(tArena.block), offset_(tArena.offset) {}

ScratchScope::~ScratchScope() {
    Arena& a = tArena;
    a.block = block_;
    a.offset = offset_;
    if (block_ != 0 || offset_ != 0) return;
    // Nothing is lent: any block may go.
    ++a.tiles;
    std::erase_if(a.blocks, [&](const Arena::Block& b) {
        if (b.used + kIdleTiles >= a.tiles) return false;
        freePixelBlock(b.data, b.capacity * sizeof(float));
        return true;
    });
}

float* ScratchScope::allocate(std::size_t floats) {
    Arena& a = tArena;
    floats = (floats + 15) & ~std::size_t(15);
    while (a.block < a.blocks.size()) {
        Arena::Block& b = a.blocks[a.block];
        if (a.offset + floats <= b.capacity) {
            float* p = b.data + a.offset;
            a.offset += floats;
            b.used = a.tiles;
            return p;
        }
        if (a.block + 1 == a.blocks.size()) break;
        ++a.block;
        a.offset = 0;
    }
    const std::size_t capacity = std::max(floats, kArenaBlockFloats);
    a.blocks.reserve(a.blocks.size() + 1);  // a failed push would lose the block
    auto* p = static_cast<float*>(allocatePixelBlock(capacity * sizeof(float), false));  // throws AllocationError
    a.blocks.push_back({p, capacity, a.tiles});
    a.block = a.blocks.size() - 1;
    a.offset = floats;
    return p;
}

Node::Node(const Rect& extent, std::vector<NodePtr> inputs)
    : extent_(extent.isEmpty() ? Rect::null() : extent), domain_(PixelRect::fromRect(extent)),
      inputs_(std::move(inputs)) {}

void PointNode::compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                        const InputReader* const* inputs) const {
    const std::size_t n = this->inputs().size();
    std::vector<const float*> heapRows;
    const float* stackRows[16];
    const float** rows = stackRows;
    if (n > 16) {
        heapRows.resize(n);
        rows = heapRows.data();
    }
    for (int y = rect.y; y < rect.maxY(); ++y) {
        float* outRow = out + std::ptrdiff_t(y - rect.y) * stride;
        for (int x0 = rect.x; x0 < rect.maxX(); x0 += kSpanChunk) {
            const int w = std::min(kSpanChunk, rect.maxX() - x0);
            ScratchScope scope;
            for (std::size_t k = 0; k < n; ++k) rows[k] = inputs[k]->row(y, x0, w);
            computeSpan(x0, y, w, rows, outRow + 4 * std::ptrdiff_t(x0 - rect.x));
        }
    }
}

void SourceNode::compute(const PixelRect& rect, float* out, std::ptrdiff_t stride, const InputReader* const*) const {
    for (int y = rect.y; y < rect.maxY(); ++y)
        computeSpan(rect.x, y, rect.width, out + std::ptrdiff_t(y - rect.y) * stride);
}

}  // namespace detail
}  // namespace zr::imaging

#include "platform/imaging/detail/SamplerRows.h"

namespace zr::imaging::detail {

namespace {

struct ClampedRun {
    int y, from, to;
};

// What columns [a, b) of row y read from a sampler that clamps to its box: row y and columns
// [from, to) of the box (one edge column where the span lies beside it).
ClampedRun clampedRun(const Sampler& s, int y, int a, int b) {
    if (!s.clampsToExtent()) return {y, a, b};
    const PixelRect& box = s.clampBox();
    ClampedRun run{std::clamp(y, box.y, box.maxY() - 1), std::max(a, box.x), std::min(b, box.maxX())};
    if (run.from >= run.to) {
        run.from = b <= box.x ? box.x : box.maxX() - 1;
        run.to = run.from + 1;
    }
    return run;
}

}  // namespace

const float* samplerRow(const Sampler& s, int y, int x0, int width, float* scratch) {
    const PixelRect& w = s.domain();
    auto zeros = [&](int from, int to) {
        if (to > from) std::memset(scratch + 4 * std::ptrdiff_t(from - x0), 0, std::size_t(to - from) * 16);
    };
    if (y < w.y || y >= w.maxY()) {
        zeros(x0, x0 + width);
        return scratch;
    }
    const int a = std::max(x0, w.x), b = std::min(x0 + width, w.maxX());
    if (a >= b) {
        zeros(x0, x0 + width);
        return scratch;
    }
    const auto [yy, ma, mb] = clampedRun(s, y, a, b);
    const PixelRect run{ma, yy, mb - ma, 1};
    if (!s.valid().contains(run)) {  // outside what was asked for: let at() report it
        for (int i = 0; i < width; ++i) store4(scratch + 4 * i, s.at(x0 + i, y));
        return scratch;
    }
    if (!s.holdsFloats()) {        // read in place: converted into scratch where the span starts
        if (mb <= a || ma >= b) {  // the span lies beside the box: the edge column throughout
            zeros(x0, a);
            zeros(b, x0 + width);
            const float4 edge = s.at(ma, yy);
            for (int x = a; x < b; ++x) store4(scratch + 4 * (x - x0), edge);
            return scratch;
        }
        s.readRow(yy, ma, mb - ma, scratch + 4 * std::ptrdiff_t(ma - x0));
    }
    const float* src =
        s.holdsFloats() ? s.row(yy) + 4 * std::ptrdiff_t(ma - s.valid().x) : scratch + 4 * std::ptrdiff_t(ma - x0);
    if (a == x0 && b == x0 + width && ma == a && mb == b) return src;
    zeros(x0, a);
    zeros(b, x0 + width);
    if (mb <= a || ma >= b) {  // the span lies beside the box: the edge column throughout
        const float4 edge = load4(src);
        for (int x = a; x < b; ++x) store4(scratch + 4 * (x - x0), edge);
        return scratch;
    }
    if (src != scratch + 4 * std::ptrdiff_t(ma - x0))
        std::memcpy(scratch + 4 * (ma - x0), src, std::size_t(mb - ma) * 16);
    const float4 first = load4(src), last = load4(src + 4 * (mb - ma - 1));
    for (int x = a; x < ma; ++x) store4(scratch + 4 * (x - x0), first);
    for (int x = mb; x < b; ++x) store4(scratch + 4 * (x - x0), last);
    return scratch;
}

void samplerChannelRow(const Sampler& s, int y, int x0, int width, int c, float* scratch) {
    const PixelRect& w = s.domain();
    auto fill = [&](int from, int to, float v) {
        if (to > from) std::fill(scratch + (from - x0), scratch + (to - x0), v);
    };
    const int a = std::max(x0, w.x), b = std::min(x0 + width, w.maxX());
    if (y < w.y || y >= w.maxY() || a >= b) {
        fill(x0, x0 + width, 0.0f);
        return;
    }
    const auto [yy, ma, mb] = clampedRun(s, y, a, b);
    fill(x0, a, 0.0f);
    fill(b, x0 + width, 0.0f);
    const PixelRect run{ma, yy, mb - ma, 1};
    if (!s.valid().contains(run)) {  // outside what was asked for: let at() report it
        for (int x = a; x < b; ++x) scratch[x - x0] = s.at(x, y)[c];
        return;
    }
    if (mb <= a || ma >= b) {  // the span lies beside the box: the edge column throughout
        float edge;
        s.readChannel(yy, ma, 1, c, &edge);
        fill(a, b, edge);
        return;
    }
    s.readChannel(yy, ma, mb - ma, c, scratch + (ma - x0));
    fill(a, ma, scratch[ma - x0]);
    fill(mb, b, scratch[mb - 1 - x0]);
}

const float* blendedRows(const Sampler& s, int y, float t, int x0, int width) {
    const std::size_t n = 4 * std::size_t(width);
    const float* r0 = samplerRow(s, y, x0, width, ScratchScope::allocate(n));
    const float* r1 = samplerRow(s, y + 1, x0, width, ScratchScope::allocate(n));
    float* mixed = ScratchScope::allocate(n);
    for (int i = 0; i < width; ++i) store4(mixed + 4 * i, mix4(load4(r0 + 4 * i), load4(r1 + 4 * i), t));
    return mixed;
}

}  // namespace zr::imaging::detail
