#pragma once
// The corrections of the open photograph's last few states, by the settings key they were built
// for, so that an undo or a redo back to one of them shows it without a build. Bounded in states
// and in the pixel bytes their per-state layers hold, a layer that states share counted once; the
// least recently used go first. Main thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corrections/WorkCorrections.h"
#include "settings/DavurodSettings.h"

namespace zr::workspace {

class RecentCorrections {
public:
    struct Entry {
        settings::DavurodSettings key;
        corrections::WorkCorrections corrections;
        std::uint64_t serial = 0;  // the number the corrections were shown under
    };

    static constexpr std::size_t defaultStates = 4;
    static constexpr std::size_t defaultBytes = std::size_t(512) << 20;

    explicit RecentCorrections(std::size_t maxStates = defaultStates, std::size_t maxBytes = defaultBytes)
        : maxStates_(maxStates), maxBytes_(maxBytes) {}

    // Keeps the corrections built for `key`, replacing any kept for it, then drops the least
    // recently used while over a bound; corrections larger than the byte bound are not kept.
    void keep(const settings::DavurodSettings& key, const corrections::WorkCorrections& corrections,
              std::uint64_t serial);
    // Before a build whose result replaces every layer of the state shown under `shown` (an edit
    // of the heal, which every later layer reads): drops the least recently used states, never
    // the shown one, until one more state of the shown one's size fits the bounds. Those the
    // result would push out are then not held beside the memory the build takes.
    void makeRoomFor(const settings::DavurodSettings& shown);
    // The corrections kept for `key`, marked as used now; none when absent.
    const Entry* find(const settings::DavurodSettings& key);
    void clear() { entries_.clear(); }

    std::size_t size() const { return entries_.size(); }
    // The pixel bytes the kept states' own layers hold, each layer counted once.
    std::size_t bytes() const;
    // The pixel bytes held by one state's layers that change from state to state.
    static std::size_t bytesOf(const corrections::WorkCorrections& corrections);

private:
    std::size_t maxStates_;
    std::size_t maxBytes_;
    std::vector<Entry> entries_;  // least recently used first
};

}  // namespace zr::workspace
