/*
 * Holds a few built states in a vector whose order is the order of use. Storing appends at the
 * back and a lookup moves its hit there, so eviction starts from the front. Sizes are worked out
 * afresh from the layers at each check, so erasing an entry needs no other bookkeeping.
 */
#include "workspace/RecentCorrections.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zr::workspace {

namespace {

// The layers that change from state to state. The photograph's own (skin, regions, backdrop) are
// the same in every state and not counted.
std::array<const imaging::Image*, 9> ownLayers(const corrections::WorkCorrections& c) {
    return {&c.heal, &c.healMap, &c.matte, &c.dodgeBurn, &c.skinTone, &c.volume, &c.fabric, &c.shine,
            c.powder ? &*c.powder : nullptr};
}

}  // namespace

std::size_t RecentCorrections::bytesOf(const corrections::WorkCorrections& corrections) {
    std::size_t total = 0;
    for (const imaging::Image* layer : ownLayers(corrections))
        if (layer) total += layer->heldBytes();
    return total;
}

std::size_t RecentCorrections::bytes() const {
    // A stage an edit left alone hands the next state the very same layer: counted once.
    std::vector<imaging::Image> counted;
    std::size_t total = 0;
    for (const Entry& entry : entries_) {
        for (const imaging::Image* layer : ownLayers(entry.corrections)) {
            if (!layer || std::find(counted.begin(), counted.end(), *layer) != counted.end()) continue;
            counted.push_back(*layer);
            total += layer->heldBytes();
        }
    }
    return total;
}

void RecentCorrections::keep(const settings::DavurodSettings& key, const corrections::WorkCorrections& corrections,
                             std::uint64_t serial) {
    std::erase_if(entries_, [&](const Entry& entry) { return entry.key == key; });
    // The erase above has already run, so a result too large to keep still removes the older one
    // for its key. A result that passes fits both bounds alone, so the loop below ends before it
    // reaches the new entry.
    if (maxStates_ == 0 || bytesOf(corrections) > maxBytes_) return;
    entries_.push_back({key, corrections, serial});
    while (entries_.size() > maxStates_ || bytes() > maxBytes_) entries_.erase(entries_.begin());
}

void RecentCorrections::makeRoomFor(const settings::DavurodSettings& shown) {
    const auto isShown = [&](const Entry& e) { return e.key == shown; };
    const auto kept = std::find_if(entries_.begin(), entries_.end(), isShown);
    if (kept == entries_.end()) return;
    const std::size_t coming = bytesOf(kept->corrections);
    for (;;) {
        // Leaves a slot free: with four states allowed and four kept, 4 + 1 exceeds 4 and one
        // goes.
        if (entries_.size() + 1 <= maxStates_ && bytes() + coming <= maxBytes_) return;
        const auto oldest = std::find_if_not(entries_.begin(), entries_.end(), isShown);
        if (oldest == entries_.end()) return;
        entries_.erase(oldest);
    }
}

const RecentCorrections::Entry* RecentCorrections::find(const settings::DavurodSettings& key) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (found == entries_.end()) return nullptr;
    // Shifts the later entries down and puts the hit last: [A, B, C] with a hit on A becomes [B,
    // C, A]. The pointer returned is into the vector, so it holds only until the next call that
    // changes or reorders the entries.
    std::rotate(found, found + 1, entries_.end());
    return &entries_.back();
}

}  // namespace zr::workspace
