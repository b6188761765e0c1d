/*
 * Finds which tiles of an image need attention and copies pixels straight out of stored images.
 * The tile searches share one shape: lay a grid over the image's domain, fill one byte per tile in
 * parallel by rows of tiles, then turn the flagged bytes into rectangles with flaggedTileRuns. One
 * search walks the recipe graph and looks at no pixel values; the others, and the copy, work on
 * the memory that Node::storedPixels describes. For the searches over stored pixels, nullopt means
 * that no answer could be given, while an empty list means that no tile qualifies.
 */
#include "platform/imaging/RegionReads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include <tbb/parallel_for.h>

#include "platform/imaging/PixelFormat.h"
#include "platform/imaging/detail/Node.h"

namespace zr::imaging {

using detail::Node;

namespace {

// Every node under the recipe, each after all that read it.
std::vector<const Node*> consumersFirst(const Node* root) {
    // A depth-first walk lists a node once its inputs are listed; reversing that list puts
    // consumers ahead of what they read, with the root first.
    std::vector<const Node*> postOrder;
    std::unordered_set<const Node*> seen;
    // Explicit stack: recipes can be deep.
    std::vector<std::pair<const Node*, std::size_t>> stack{{root, 0}};
    seen.insert(root);
    while (!stack.empty()) {
        // These references point into the stack, so push_back may leave them dangling. The step to
        // the next input is therefore taken before the push, and the loop restarts right after it.
        auto& [node, next] = stack.back();
        if (next < node->inputs().size()) {
            const Node* input = node->inputs()[next++].get();
            // Marking a node as seen when it is pushed, not when it is finished, keeps an input
            // shared by several consumers from being listed twice.
            if (input && seen.insert(input).second) stack.push_back({input, 0});
            continue;
        }
        postOrder.push_back(node);
        stack.pop_back();
    }
    std::reverse(postOrder.begin(), postOrder.end());
    return postOrder;
}

// Rectangles of tiles in row-major order of the grid, runs along a row joined.
// The flagged tiles of a grid of across x down over domain, each row's runs of neighbouring
// flagged tiles as one rectangle.
std::vector<PixelRect> flaggedTileRuns(const PixelRect& domain, int tile, int across, int down,
                                       const std::vector<std::uint8_t>& flags) {
    std::vector<PixelRect> out;
    for (int ty = 0; ty < down; ++ty) {
        const std::uint8_t* row = flags.data() + std::size_t(ty) * std::size_t(across);
        for (int tx = 0; tx < across;) {
            if (!row[tx]) {
                ++tx;
                continue;
            }
            int end = tx + 1;
            while (end < across && row[end]) ++end;
            // The last column and row of tiles may stick out of the domain, hence the clipping:
            // with a width of 100 and tiles of 32, the fourth tile starts at 96 and keeps 4
            // columns.
            const PixelRect r =
                PixelRect{domain.x + tx * tile, domain.y + ty * tile, (end - tx) * tile, tile}.intersected(domain);
            if (!r.isEmpty()) out.push_back(r);
            tx = end;
        }
    }
    return out;
}

// Two formats share the four-channel layout. Formats without a layout of halves give nullopt,
// which makes isStoredIn and copyStoredPixels answer false.
std::optional<Sampler::StoredLayout> halfLayoutOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::RGBAh:
        case PixelFormat::RGBA16F:
            return Sampler::StoredLayout::RGBAh;
        case PixelFormat::RG16F:
            return Sampler::StoredLayout::RGh;
        case PixelFormat::R16F:
            return Sampler::StoredLayout::Rh;
        default:
            return std::nullopt;
    }
}

// Division rounding up, so a partial tile at the end counts: 100 pixels in tiles of 32 give 131 /
// 32 = 4.
int tilesAlong(int length, int tile) { return (length + tile - 1) / tile; }

int bytesOf(Sampler::StoredLayout layout) {
    switch (layout) {
        case Sampler::StoredLayout::RGBAh:
            return 8;
        case Sampler::StoredLayout::RGh:
            return 4;
        case Sampler::StoredLayout::Rh:
            return 2;
        case Sampler::StoredLayout::R8:
            return 1;
    }
    return 0;
}

}  // namespace

// Works backwards from the output: for a tile of the root's domain, the wanted region is passed
// down from consumers to inputs through inputRegion, until it meets a changed window or runs out
// of nodes. The answer is conservative, since regions are kept as bounding boxes.
std::vector<PixelRect> tilesReading(const Image& recipe, const std::vector<ChangedImage>& changed, int tile) {
    const Node* root = recipe.node();
    if (!root || tile < 1) return {};
    const PixelRect domain = root->domain();
    if (domain.isEmpty()) return {};
    // Holds pointers to the callers' window lists, which stay valid because `changed` outlives
    // this call.
    std::unordered_map<const Node*, const std::vector<PixelRect>*> sources;
    for (const auto& c : changed)
        if (c.image.node() && !c.windows.empty()) sources[c.image.node()] = &c.windows;
    // Only the nodes through which a changed image is read matter; the rest of the recipe (masks
    // drawn once, the analysis) is never walked per tile.
    const std::vector<const Node*> all = consumersFirst(root);
    std::unordered_set<const Node*> reaching;
    // Walking the list backwards meets inputs before their consumers, so one pass settles which
    // nodes lead to a changed image.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        const Node* n = *it;
        bool reaches = sources.count(n) > 0;
        for (const auto& input : n->inputs()) reaches = reaches || (input && reaching.count(input.get()) > 0);
        if (reaches) reaching.insert(n);
    }
    if (!reaching.count(root)) return {};
    std::vector<const Node*> order;
    for (const Node* n : all)
        if (reaching.count(n)) order.push_back(n);

    // Position of a node in `order`, which is also its slot in `asked`. The root reaches a source
    // here and comes first in the list, so its slot is 0.
    std::unordered_map<const Node*, std::size_t> index;
    for (std::size_t i = 0; i < order.size(); ++i) index[order[i]] = i;
    const int across = tilesAlong(domain.width, tile), down = tilesAlong(domain.height, tile);
    std::vector<std::uint8_t> reads(std::size_t(across) * std::size_t(down), 0);
    // Tasks share `reads` without a lock because a task writes the bytes of its own row of tiles,
    // while `asked` is private to the task.
    tbb::parallel_for(0, down, [&](int ty) {
        std::vector<PixelRect> asked(order.size());
        for (int tx = 0; tx < across; ++tx) {
            // Requests left over from the previous tile would otherwise be united with those of
            // this one.
            std::fill(asked.begin(), asked.end(), PixelRect{});
            asked[0] = PixelRect{domain.x + tx * tile, domain.y + ty * tile, tile, tile}.intersected(domain);
            bool hit = false;
            for (std::size_t i = 0; i < order.size() && !hit; ++i) {
                const Node* n = order[i];
                // The request is complete at this point: the consumers of this node stand earlier
                // in `order` and have already added their needs to its slot.
                const PixelRect out = asked[i].intersected(n->domain());
                if (out.isEmpty()) continue;
                // A changed node whose windows are missed is still followed to its inputs, as it
                // may itself read another changed image.
                if (auto s = sources.find(n); s != sources.end()) {
                    for (const PixelRect& w : *s->second) hit = hit || !w.intersected(out).isEmpty();
                    if (hit) break;
                }
                for (std::size_t k = 0; k < n->inputs().size(); ++k) {
                    const Node* input = n->inputs()[k].get();
                    if (!input || !reaching.count(input)) continue;
                    // An input can be listed under several indices, and inputRegion is asked for
                    // the one at hand, since the region needed may differ between them.
                    const PixelRect need = n->inputRegion(k, out).intersected(input->domain());
                    PixelRect& slot = asked[index.at(input)];
                    // Uniting gives one box around the needs of several consumers. Needs of
                    // columns 0..9 and 90..99 become 0..99, so a window at column 50 flags the
                    // tile too: a tile may be reported needlessly, but a need is not dropped.
                    slot = slot.united(need);
                }
            }
            reads[std::size_t(ty) * std::size_t(across) + std::size_t(tx)] = hit ? 1 : 0;
        }
    });
    return flaggedTileRuns(domain, tile, across, down, reads);
}

namespace {

// Shared body of both differingTiles overloads. A null `within` compares the whole grid, whereas
// an empty list compares no tile and yields an empty result.
std::optional<std::vector<PixelRect>> comparedTiles(const Image& a, const Image& b, int tile,
                                                    const std::vector<PixelRect>* within) {
    const Node* na = a.node();
    const Node* nb = b.node();
    if (!na || !nb || tile < 1 || !(na->domain() == nb->domain())) return std::nullopt;
    Node::StoredPixels pa, pb;
    // Bytes can be compared directly only when both images use the same layout; their origins and
    // row strides may differ, as rowOf applies those of the image it is given.
    if (!na->storedPixels(pa) || !nb->storedPixels(pb) || pa.layout != pb.layout) return std::nullopt;
    const PixelRect domain = na->domain();
    // Two handles of one stored buffer: nothing can differ.
    if (pa.base == pb.base && pa.rowBytes == pb.rowBytes && pa.originX == pb.originX && pa.originY == pb.originY)
        return std::vector<PixelRect>{};
    const std::size_t bpp = std::size_t(bytesOf(pa.layout));
    const int across = tilesAlong(domain.width, tile), down = tilesAlong(domain.height, tile);
    // One byte per tile: 0 is still to be compared, 1 differs, 2 is left out.
    std::vector<std::uint8_t> differs(std::size_t(across) * std::size_t(down), 0);
    // Tiles left out are marked as already compared (2) and cleared at the end.
    if (within) {
        std::fill(differs.begin(), differs.end(), std::uint8_t(2));
        for (const PixelRect& r : *within) {
            const PixelRect in = r.intersected(domain);
            if (in.isEmpty()) continue;
            // The last tile is found from the last pixel inside, hence the -1: with tiles of 32
            // and a domain starting at 0, columns 30..63 have maxX 64 and give tiles 0 to 1, where
            // 64 / 32 would add tile 2. A tile that is merely touched is compared whole.
            const int tx0 = (in.x - domain.x) / tile, tx1 = (in.maxX() - 1 - domain.x) / tile;
            const int ty0 = (in.y - domain.y) / tile, ty1 = (in.maxY() - 1 - domain.y) / tile;
            for (int ty = ty0; ty <= ty1; ++ty)
                for (int tx = tx0; tx <= tx1; ++tx) differs[std::size_t(ty) * std::size_t(across) + std::size_t(tx)] = 0;
        }
    }
    // The base address belongs to the pixel at (originX, originY). Offsets are signed so that the
    // row and column differences are not forced into unsigned arithmetic.
    auto rowOf = [&](const Node::StoredPixels& p, int y, int x) {
        return static_cast<const std::uint8_t*>(p.base) + std::ptrdiff_t(y - p.originY) * p.rowBytes +
               std::ptrdiff_t(x - p.originX) * std::ptrdiff_t(bpp);
    };
    tbb::parallel_for(0, down, [&](int ty) {
        const int y0 = domain.y + ty * tile, y1 = std::min(domain.maxY(), y0 + tile);
        std::uint8_t* flags = differs.data() + std::size_t(ty) * std::size_t(across);
        // Rows are the outer loop so that memory is read along its rows; a tile found to differ is
        // skipped in its remaining rows.
        for (int y = y0; y < y1; ++y) {
            for (int tx = 0; tx < across; ++tx) {
                if (flags[tx]) continue;
                const int x0 = domain.x + tx * tile, x1 = std::min(domain.maxX(), x0 + tile);
                // This compares bits, not numbers: halves of +0 and -0 count as different, and
                // NaNs with equal bits as the same.
                if (std::memcmp(rowOf(pa, y, x0), rowOf(pb, y, x0), std::size_t(x1 - x0) * bpp) != 0) flags[tx] = 1;
            }
        }
    });
    // Must come before the runs are built, because flaggedTileRuns takes any nonzero byte as
    // flagged and would report the tiles marked 2.
    for (std::uint8_t& flag : differs) flag = flag == 1;
    return flaggedTileRuns(domain, tile, across, down, differs);
}

}  // namespace

std::optional<std::vector<PixelRect>> differingTiles(const Image& a, const Image& b, int tile) {
    return comparedTiles(a, b, tile, nullptr);
}

std::optional<std::vector<PixelRect>> differingTiles(const Image& a, const Image& b, int tile,
                                                     const std::vector<PixelRect>& within) {
    return comparedTiles(a, b, tile, &within);
}


// An R8 image gives false for every format, since halfLayoutOf has no answer that equals its
// layout.
bool isStoredIn(const Image& image, PixelFormat format) {
    const Node* node = image.node();
    const auto layout = halfLayoutOf(format);
    Node::StoredPixels stored;
    return node && layout && !node->domain().isEmpty() && node->storedPixels(stored) && stored.layout == *layout;
}

bool copyStoredPixels(const Image& image, const PixelRect& region, PixelFormat format, void* rows,
                      std::size_t rowBytes) {
    const Node* node = image.node();
    const auto layout = halfLayoutOf(format);
    Node::StoredPixels stored;
    // All conditions are checked before the first row is written, so a refusal leaves the
    // destination untouched. An empty region is refused as well.
    if (!node || !layout || region.isEmpty() || !node->domain().contains(region) || !node->storedPixels(stored) ||
        stored.layout != *layout)
        return false;
    const std::size_t span = std::size_t(region.width) * std::size_t(bytesOf(stored.layout));
    // Rows may be longer than the pixels need; the bytes after `span` in a row are left as they
    // were.
    if (rowBytes < span) return false;
    // Rows in blocks: a row alone is too little work to hand to another core.
    constexpr int kRowsPerTask = 32;
    // Rounded up to cover a short last block: 100 rows make 4 tasks, the last one copying rows
    // 96..99.
    tbb::parallel_for(0, (region.height + kRowsPerTask - 1) / kRowsPerTask, [&](int block) {
        const int first = block * kRowsPerTask, last = std::min(region.height, first + kRowsPerTask);
        for (int i = first; i < last; ++i) {
            // Coordinates have y pointing up while the destination starts with the top row: a
            // region with y 10 and height 4 writes row 13 first and row 10 last.
            const int y = region.maxY() - 1 - i;
            const auto* from = static_cast<const std::uint8_t*>(stored.base) +
                               std::ptrdiff_t(y - stored.originY) * stored.rowBytes +
                               std::ptrdiff_t(region.x - stored.originX) * std::ptrdiff_t(span / std::size_t(region.width));
            std::memcpy(static_cast<std::uint8_t*>(rows) + std::size_t(i) * rowBytes, from, span);
        }
    });
    return true;
}

// Flags tiles holding a value above the limit, widens the flags by the reach in whole tiles, then
// joins them into boxes.
std::optional<std::vector<PixelRect>> tilesHolding(const Image& image, float magnitude, int reach, int tile) {
    const Node* node = image.node();
    // Written as a negated comparison so that a NaN magnitude is refused too.
    if (!node || tile < 1 || reach < 0 || !(magnitude >= 0)) return std::nullopt;
    Node::StoredPixels stored;
    if (!node->storedPixels(stored)) return std::nullopt;
    const PixelRect domain = node->domain();
    if (domain.isEmpty()) return std::vector<PixelRect>{};
    const int across = tilesAlong(domain.width, tile), down = tilesAlong(domain.height, tile);
    std::vector<std::uint8_t> holds(std::size_t(across) * std::size_t(down), 0);
    // Halves without their sign order as their magnitudes do, infinities and NaNs above every
    // finite one: a value exceeds the limit when its bits do. The limit rounds down to a half
    // (a value between the two counts as above), a byte's likewise.
    const bool bytes = stored.layout == Sampler::StoredLayout::R8;
    std::uint16_t limit = 0;
    if (bytes) {
        // A magnitude of 0.5 gives 127.5, rounded down to 127, so a byte of 128 is the first to
        // count as above.
        limit = std::uint16_t(std::min(255.0, std::floor(double(magnitude) * 255.0)));
    } else {
        // Capping at 65504, the largest finite half, keeps infinities and NaNs above the limit
        // even for an infinite magnitude. Should 0.3 convert to the half 0.30005, the step down
        // gives 0.2998, so that 0.30005 itself still counts as above. The step cannot wrap below
        // zero, as a limit of 0 does not exceed a magnitude of at least 0.
        limit = std::uint16_t(floatToHalf(std::min(magnitude, 65504.0f)) & 0x7fffu);
        if (halfToFloat(limit) > magnitude) --limit;
    }
    const std::size_t perPixel = bytes ? 1 : std::size_t(bytesOf(stored.layout) / 2);
    const std::size_t values = std::size_t(domain.width) * perPixel;
    tbb::parallel_for(0, down, [&](int ty) {
        const int y0 = domain.y + ty * tile, y1 = std::min(domain.maxY(), y0 + tile);
        std::uint8_t* flags = holds.data() + std::size_t(ty) * std::size_t(across);
        for (int y = y0; y < y1; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(stored.base) +
                              std::ptrdiff_t(y - stored.originY) * stored.rowBytes +
                              std::ptrdiff_t(domain.x - stored.originX) * std::ptrdiff_t(bytesOf(stored.layout));
            for (int tx = 0; tx < across; ++tx) {
                if (flags[tx]) continue;
                // Indices count channel values from the domain's left edge, not pixels: with two
                // channels and tiles of 32, tile 1 covers values 64..127, cut at the row's end.
                const std::size_t from = std::size_t(tx) * std::size_t(tile) * perPixel;
                const std::size_t to = std::min(values, from + std::size_t(tile) * perPixel);
                // The largest magnitude of the row's stretch, then one comparison: the loop vectorises.
                unsigned largest = 0;
                if (bytes) {
                    for (std::size_t i = from; i < to; ++i) largest = std::max<unsigned>(largest, row[i]);
                } else {
                    const auto* halves = reinterpret_cast<const std::uint16_t*>(row);
                    std::uint16_t m = 0;
                    // The mask drops the sign bit, so -2 and 2 compare alike.
                    for (std::size_t i = from; i < to; ++i) m = std::max<std::uint16_t>(m, halves[i] & 0x7fffu);
                    largest = m;
                }
                flags[tx] = largest > limit;
            }
        }
    });
    // Every pixel of a tile lies within `reach` of a value anywhere in a tile this many away.
    const int g = (reach + tile - 1) / tile;
    // The reach is rounded up to whole tiles: 40 pixels with tiles of 32 give 71 / 32 = 2 tiles to
    // each side, and a reach of 0 skips the widening.
    if (g > 0) {
        // Widening along rows and then along columns covers the full square around a flagged tile.
        // The first pass needs its own buffer: written in place, a fresh flag would be picked up
        // by the next tile and spread on across the row.
        std::vector<std::uint8_t> spread(holds.size(), 0);
        for (int ty = 0; ty < down; ++ty)
            for (int tx = 0; tx < across; ++tx) {
                std::uint8_t any = 0;
                for (int i = std::max(0, tx - g); i <= std::min(across - 1, tx + g); ++i)
                    any |= holds[std::size_t(ty) * std::size_t(across) + std::size_t(i)];
                spread[std::size_t(ty) * std::size_t(across) + std::size_t(tx)] = any;
            }
        for (int ty = 0; ty < down; ++ty)
            for (int tx = 0; tx < across; ++tx) {
                std::uint8_t any = 0;
                for (int j = std::max(0, ty - g); j <= std::min(down - 1, ty + g); ++j)
                    any |= spread[std::size_t(j) * std::size_t(across) + std::size_t(tx)];
                holds[std::size_t(ty) * std::size_t(across) + std::size_t(tx)] = any;
            }
    }
    // Runs over the same columns in neighbouring rows of tiles become one rectangle.
    std::vector<PixelRect> boxes;
    // Boxes are kept by index because push_back may move them.
    std::unordered_map<int, std::size_t> open, next;  // boxes reaching the row of tiles, by left edge
    int rowY = domain.y;
    for (const PixelRect& run : flaggedTileRuns(domain, tile, across, down, holds)) {
        if (run.y != rowY) {
            // Only boxes that reached the row just done may grow into this one.
            open = run.y == rowY + tile ? std::move(next) : decltype(open){};
            // Needed in both cases: after a move the map's content is unspecified, and after a gap
            // between rows it still lists boxes that must not grow further.
            next.clear();
            rowY = run.y;
        }
        const auto below = open.find(run.x);
        // Both left edge and width must match, or the joined box would not be a rectangle of
        // flagged tiles. With tiles of 32, runs 64 wide at the same x in three full rows become
        // one box of 64 x 96.
        if (below != open.end() && boxes[below->second].width == run.width) {
            // Adds the run's own height rather than the tile size, since the top row of tiles may
            // be clipped.
            boxes[below->second].height += run.height;
            next[run.x] = below->second;
        } else {
            next[run.x] = boxes.size();
            boxes.push_back(run);
        }
    }
    return boxes;
}

}  // namespace zr::imaging
