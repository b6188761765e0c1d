#pragma once
// Uploaded look tables per engine, so a table is uploaded once and not for every render. A few
// entries (4, or 8 on machines with more than 8 GiB); the engine's relief shrinks it to one.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "looks/ColorLUT.h"
#include "platform/imaging/Image.h"

namespace zr::engine {
class DavurodEngine;
}

namespace zr::looks {

class LookTextureCache : public std::enable_shared_from_this<LookTextureCache> {
public:
    // Capacity at least 1; registers its relief handler with the engine's registry.
    static std::shared_ptr<LookTextureCache> make(int capacity);
    static int capacityFor(std::uint64_t physicalMemory);
    // Capacity by this machine's memory.
    static LookTextureCache& shared();

    // The table as an n²-by-n image (entry i + j·n + k·n² at column i + j·n of row k from the
    // top), uploaded through the engine; upload errors propagate and nothing is cached.
    imaging::Image image(const ColorLUT& table, const std::shared_ptr<const engine::DavurodEngine>& engine);
    // Keeps only the newest entry.
    void relieve();

    int capacity() const { return capacity_; }
    std::size_t count();

    explicit LookTextureCache(int capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

private:
    struct Entry {
        std::string key;
        std::weak_ptr<const engine::DavurodEngine> engine;
        imaging::Image image;
    };

    int capacity_;
    std::mutex lock_;
    std::vector<Entry> entries_;  // oldest first
};

}  // namespace zr::looks
