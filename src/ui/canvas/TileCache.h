#pragma once
// Rendered canvas tiles by layer and grid position, bounded in bytes: the least recently used go
// first. A tile may hold only part of its square (`valid`). Main thread.
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "platform/imaging/Rect.h"
#include "ui/canvas/TileLayerKey.h"

namespace zr::ui::canvas {

class TileCache {
public:
    using Position = std::pair<int, int>;  // column, row

private:
    using Recency = std::list<std::pair<TileLayerKey, Position>>;

public:
    struct Tile {
        QImage image;              // the valid part, top row first: RGB32 when opaque, else ARGB32 premultiplied
        imaging::PixelRect valid;  // rendered part, in the layer's pixels (y up)
        bool opaque = false;       // every pixel of the valid part has full alpha
        std::uint64_t lastUse = 0;

    private:
        friend class TileCache;
        Recency::iterator recency;
    };
    using Layer = std::map<Position, Tile>;

    static constexpr std::size_t defaultLimit = std::size_t(256) << 20;

    explicit TileCache(std::size_t limitBytes = defaultLimit) : limit_(limitBytes) {}

    // The tile, marked as used now; none when absent.
    const Tile* find(const TileLayerKey& layer, Position position);
    // Keeps the tile, replacing one at its place, then drops the least recently used others
    // while the cache is over its limit.
    void store(const TileLayerKey& layer, Position position, QImage image, imaging::PixelRect valid, bool opaque);
    const Layer* layer(const TileLayerKey& key) const;
    std::vector<TileLayerKey> layers() const;

    void setLimit(std::size_t bytes);
    std::size_t limit() const { return limit_; }
    std::size_t bytes() const { return bytes_; }
    std::size_t peakBytes() const { return peak_; }
    std::size_t tileCount() const { return recency_.size(); }
    void clear();

private:
    void touch(Tile& tile);
    // Drops from the least recently used end; `keep` (the tile just stored) stays.
    void evictOver(const Tile* keep);
    // The pixels a tile shows; a tile may share a larger rendered rectangle's memory.
    static std::size_t bytesOf(const QImage& image) { return std::size_t(image.width()) * image.height() * 4; }

    std::map<TileLayerKey, Layer> layers_;
    // Least recently used first; each tile points at its entry, so a use moves it in constant
    // time and an eviction takes the front without looking at the others.
    Recency recency_;
    std::size_t limit_;
    std::size_t bytes_ = 0;
    std::size_t peak_ = 0;
    std::uint64_t clock_ = 0;
};

}  // namespace zr::ui::canvas
