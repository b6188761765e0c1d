/*
 * Keeps tiles in a map per layer beside one recency list across the layers. Each tile has exactly
 * one list entry, and bytes_ is the sum over the tiles held, so storing, evicting and clearing
 * must change all three together. Lookups through find renew a tile's place; layer() and layers()
 * leave the order alone.
 */
#include "ui/canvas/TileCache.h"

namespace zr::ui::canvas {

void TileCache::touch(Tile& tile) {
    tile.lastUse = ++clock_;
    // Splicing moves the node itself, so the tile's stored iterator stays valid.
    recency_.splice(recency_.end(), recency_, tile.recency);
}

const TileCache::Tile* TileCache::find(const TileLayerKey& layer, Position position) {
    const auto found = layers_.find(layer);
    if (found == layers_.end()) return nullptr;
    const auto tile = found->second.find(position);
    if (tile == found->second.end()) return nullptr;
    touch(tile->second);
    return &tile->second;
}

void TileCache::store(const TileLayerKey& layer, Position position, QImage image, imaging::PixelRect valid,
                      bool opaque) {
    Layer& tiles = layers_[layer];
    const auto [at, added] = tiles.try_emplace(position);
    Tile& tile = at->second;
    if (added) {
        tile.recency = recency_.insert(recency_.end(), {layer, position});
    } else {
        // The old image's bytes must go before it is overwritten below.
        bytes_ -= bytesOf(tile.image);
    }
    tile.image = std::move(image);
    tile.valid = valid;
    tile.opaque = opaque;
    touch(tile);
    bytes_ += bytesOf(tile.image);
    // Taken before eviction, so the peak can pass the limit: 90 held plus 20 stored under a limit
    // of 100 records 110.
    if (bytes_ > peak_) peak_ = bytes_;
    evictOver(&tile);
}

const TileCache::Layer* TileCache::layer(const TileLayerKey& key) const {
    const auto found = layers_.find(key);
    return found == layers_.end() ? nullptr : &found->second;
}

std::vector<TileLayerKey> TileCache::layers() const {
    std::vector<TileLayerKey> keys;
    keys.reserve(layers_.size());
    for (const auto& entry : layers_) keys.push_back(entry.first);
    return keys;
}

void TileCache::setLimit(std::size_t bytes) {
    limit_ = bytes;
    evictOver(nullptr);
}

void TileCache::clear() {
    layers_.clear();
    recency_.clear();
    bytes_ = 0;
}

// With `keep` given, a tile bigger than the whole limit stays as the only one; null spares none.
void TileCache::evictOver(const Tile* keep) {
    auto entry = recency_.begin();
    while (bytes_ > limit_ && entry != recency_.end()) {
        const auto layer = layers_.find(entry->first);
        const auto tile = layer->second.find(entry->second);
        if (&tile->second == keep) {
            ++entry;
            continue;
        }
        bytes_ -= bytesOf(tile->second.image);
        layer->second.erase(tile);
        // Emptied layers go too, so layers() names only those with tiles.
        if (layer->second.empty()) layers_.erase(layer);
        entry = recency_.erase(entry);
    }
}

}  // namespace zr::ui::canvas
