#include "workspace/RecentCorrections.h"

#include <algorithm>
#include <utility>

namespace zr::workspace {

std::size_t RecentCorrections::bytesOf(const corrections::WorkCorrections& c) {
    // The photograph's own layers (skin, regions, backdrop) are shared by every state and not
    // counted; a layer shared between two states is counted in both, which errs on the safe side.
    std::size_t total = 0;
    for (const imaging::Image* layer : {&c.heal, &c.healMap, &c.matte, &c.dodgeBurn, &c.skinTone, &c.volume,
                                        &c.fabric, &c.shine})
        total += layer->heldBytes();
    if (c.powder) total += c.powder->heldBytes();
    return total;
}

void RecentCorrections::keep(const settings::DavurodSettings& key, const corrections::WorkCorrections& corrections,
                             std::uint64_t serial) {
    std::erase_if(entries_, [&](const Entry& entry) { return entry.key == key; });
    const std::size_t bytes = bytesOf(corrections);
    if (bytes > maxBytes_ || maxStates_ == 0) return;
    entries_.push_back({key, corrections, serial, bytes});
    while (entries_.size() > maxStates_ || this->bytes() > maxBytes_) entries_.erase(entries_.begin());
}

const RecentCorrections::Entry* RecentCorrections::find(const settings::DavurodSettings& key) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (found == entries_.end()) return nullptr;
    std::rotate(found, found + 1, entries_.end());
    return &entries_.back();
}

std::size_t RecentCorrections::bytes() const {
    std::size_t total = 0;
    for (const Entry& entry : entries_) total += entry.bytes;
    return total;
}

}  // namespace zr::workspace
