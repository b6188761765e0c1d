#include "ui/canvas/TileCache.h"

#include <limits>

namespace zr::ui::canvas {

const TileCache::Tile* TileCache::find(const TileLayerKey& layer, Position position) {
    const auto found = layers_.find(layer);
    if (found == layers_.end()) return nullptr;
    const auto tile = found->second.find(position);
    if (tile == found->second.end()) return nullptr;
    tile->second.lastUse = ++clock_;
    return &tile->second;
}

void TileCache::store(const TileLayerKey& layer, Position position, QImage image, imaging::PixelRect valid,
                      bool opaque) {
    Tile& tile = layers_[layer][position];
    bytes_ -= bytesOf(tile.image);
    tile.image = std::move(image);
    tile.valid = valid;
    tile.opaque = opaque;
    tile.lastUse = ++clock_;
    bytes_ += bytesOf(tile.image);
    if (bytes_ > peak_) peak_ = bytes_;
    evictOver(layer, position);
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
    evictOver({-1, false, 0}, {0, 0});
}

std::size_t TileCache::tileCount() const {
    std::size_t count = 0;
    for (const auto& entry : layers_) count += entry.second.size();
    return count;
}

void TileCache::clear() {
    layers_.clear();
    bytes_ = 0;
}

void TileCache::evictOver(const TileLayerKey& keepLayer, Position keep) {
    while (bytes_ > limit_) {
        // A linear scan: a full cache holds about a thousand tiles.
        std::map<TileLayerKey, Layer>::iterator oldestLayer = layers_.end();
        Layer::iterator oldest;
        std::uint64_t oldestUse = std::numeric_limits<std::uint64_t>::max();
        for (auto layer = layers_.begin(); layer != layers_.end(); ++layer) {
            for (auto tile = layer->second.begin(); tile != layer->second.end(); ++tile) {
                if (layer->first == keepLayer && tile->first == keep) continue;
                if (tile->second.lastUse < oldestUse) {
                    oldestUse = tile->second.lastUse;
                    oldestLayer = layer;
                    oldest = tile;
                }
            }
        }
        if (oldestLayer == layers_.end()) return;
        bytes_ -= bytesOf(oldest->second.image);
        oldestLayer->second.erase(oldest);
        if (oldestLayer->second.empty()) layers_.erase(oldestLayer);
    }
}

}  // namespace zr::ui::canvas
