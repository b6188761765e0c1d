/*
 * Keeps uploaded look tables, matched by content identifier and engine, so repeated renders reuse
 * one image. A lookup runs under the lock, a miss uploads without it, and the lock is taken again
 * to store the result. The engine's relief reaches the same list through the handler that make
 * registers.
 */
#include "looks/LookTextureCache.h"

#include <unistd.h>

#include "engine/DavurodEngine.h"

namespace zr::looks {

std::shared_ptr<LookTextureCache> LookTextureCache::make(int capacity) {
    auto cache = std::make_shared<LookTextureCache>(capacity);
    // The weak pointer keeps the registry from owning the cache; a relief after the cache is gone
    // does nothing.
    engine::DavurodEngine::registerRelief([weak = std::weak_ptr<LookTextureCache>(cache)] {
        if (auto alive = weak.lock()) alive->relieve();
    });
    return cache;
}

int LookTextureCache::capacityFor(std::uint64_t physicalMemory) { return physicalMemory <= (8ull << 30) ? 4 : 8; }

LookTextureCache& LookTextureCache::shared() {
    static const std::shared_ptr<LookTextureCache> cache = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
        // sysconf returns -1 for a value it cannot tell; memory then counts as 0 and the smaller
        // capacity applies.
        const std::uint64_t memory = pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
        return make(capacityFor(memory));
    }();
    return *cache;
}

imaging::Image LookTextureCache::image(const ColorLUT& table,
                                       const std::shared_ptr<const engine::DavurodEngine>& engine) {
    {
        std::lock_guard guard(lock_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->key != table.contentID() || it->engine.lock() != engine) continue;
            // A hit moves to the end, so eviction from the front drops the least recently used
            // entry.
            Entry found = std::move(*it);
            entries_.erase(it);
            entries_.push_back(std::move(found));
            return entries_.back().image;
        }
    }
    const int n = table.size();
    const auto& values = table.values();
    const std::size_t entries = std::size_t(n) * n * n;
    std::vector<float> pixels(4 * entries);
    // Table order already matches the image's rows, so entries copy straight across with an opaque
    // alpha added.
    for (std::size_t i = 0; i < entries; ++i) {
        pixels[4 * i] = values[3 * i];
        pixels[4 * i + 1] = values[3 * i + 1];
        pixels[4 * i + 2] = values[3 * i + 2];
        pixels[4 * i + 3] = 1.0f;
    }
    // Runs unlocked so that other threads can use the cache during an upload.
    imaging::Image image = engine->makeTextureImage(pixels, n * n, n);

    std::lock_guard guard(lock_);
    // Another thread may have stored the same table meanwhile; its entry is replaced, and those of
    // destroyed engines go too.
    std::erase_if(entries_, [&](const Entry& entry) {
        auto owner = entry.engine.lock();
        return !owner || (entry.key == table.contentID() && owner == engine);
    });
    entries_.push_back({table.contentID(), engine, image});
    while (entries_.size() > std::size_t(capacity_)) entries_.erase(entries_.begin());
    return image;
}

void LookTextureCache::relieve() {
    std::lock_guard guard(lock_);
    // The size test matters: on an empty list, end() - 1 would be invalid.
    if (entries_.size() > 1) entries_.erase(entries_.begin(), entries_.end() - 1);
}

std::size_t LookTextureCache::count() {
    std::lock_guard guard(lock_);
    return entries_.size();
}

}  // namespace zr::looks
