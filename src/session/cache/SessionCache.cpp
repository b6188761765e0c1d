/*
 * Keeps opened photographs and a few first looks in two maps under one mutex, and hands them out
 * only while the file on disk still matches the identity they were stored with. One counter stamps
 * both kinds: each accepted store and each successful lookup raises it, so the smallest stamp
 * marks what goes first. Storing evicts down to the limits, while memory pressure clears far more.
 * File checks, the batch gate and the owner's hooks are handled with the mutex released, so a hook
 * may call back into the cache.
 */
#include "session/cache/SessionCache.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/work/BatchMemoryGate.h"
#include "session/StandardizedPath.h"

namespace zr::session {

// With 16 GiB this gives 4 entries and 3.2 GiB; 10 GiB gives 2.5, rounded to 3 entries. The count
// alone is clamped: 4 GiB gives 1, raised to 2, and 64 GiB gives 16, cut to 8.
SessionCache::Limits SessionCache::Limits::recommended(std::uint64_t physicalMemory) {
    const double gib = double(physicalMemory) / double(1ull << 30);
    const double count = std::round(gib * 0.25);  // halves away from zero
    Limits limits;
    limits.count = int(std::clamp(count, 2.0, 8.0));
    limits.bytes = static_cast<std::int64_t>(double(physicalMemory) * 0.2);
    return limits;
}

SessionCache::SessionCache(Limits limits, std::shared_ptr<MemoryPressureSource> pressureSource, BatchMemoryGate* gate)
    : limits_(limits), gate_(gate ? *gate : BatchMemoryGate::shared()), pressureSource_(std::move(pressureSource)) {
    // The source is stopped before the cache goes, so the handler never outlives it.
    if (pressureSource_) pressureSource_->start([this](MemoryPressure pressure) { pressureChanged(pressure); });
}

SessionCache::~SessionCache() {
    if (pressureSource_) pressureSource_->stop();
}

void SessionCache::pressureChanged(MemoryPressure pressure) {
    if (pressure == MemoryPressure::normal) {
        std::function<void()> calm;
        {
            std::lock_guard guard(lock_);
            calm = onCalm_;
        }
        if (calm) calm();
        return;
    }
    relieve(pressure == MemoryPressure::critical);
}

std::shared_ptr<SessionSnapshot> SessionCache::lookup(const std::string& photo, const std::filesystem::path& url) {
    // The file is looked at before the lock is taken: a stat may be slow on a network share.
    const std::string path = standardizedPath(url);
    std::shared_ptr<SessionSnapshot> entry;
    {
        std::lock_guard guard(lock_);
        auto it = entries_.find(photo);
        if (it == entries_.end()) return nullptr;
        entry = it->second;
    }
    const bool fresh = entry->identity.path == path && entry->identity.matches(url);
    std::lock_guard guard(lock_);
    auto it = entries_.find(photo);
    // The entry may have been removed or replaced during the file check. A different snapshot
    // under the same id has not been checked, so it is neither returned nor erased, and the caller
    // sees a miss.
    if (it == entries_.end() || it->second != entry) return nullptr;
    if (!fresh) {
        entries_.erase(it);
        return nullptr;
    }
    entry->stamp = ++clock_;
    return entry;
}

void SessionCache::store(std::shared_ptr<SessionSnapshot> snapshot) {
    if (!snapshot) return;
    // While a batch holds memory nothing is cached; the gate's lock is never taken under ours.
    if (gate_.isHeld()) return;
    std::lock_guard guard(lock_);
    snapshot->stamp = ++clock_;
    // Copied first: the snapshot is moved into the map next, and its id is still needed to spare
    // it from eviction.
    const std::string photo = snapshot->photo;
    entries_[photo] = std::move(snapshot);
    evictLocked(photo);
}

// The caller holds the lock. Each round sums the costs afresh and drops one entry, until the
// limits are met or only the kept photo remains.
void SessionCache::evictLocked(const std::string& kept) {
    for (;;) {
        std::int64_t total = 0;
        for (const auto& [photo, entry] : entries_) total += entry->cost;
        const bool overCount = entries_.size() > std::size_t(std::max(limits_.count, 0));
        // A lone entry above the byte limit stays. With a limit of 100, storing a 60 beside an
        // older 70 drops the 70, but a single 150 is kept.
        const bool overBytes = total > limits_.bytes && entries_.size() >= 2;
        if (!overCount && !overBytes) return;
        // The oldest unprotected candidate; the oldest of all only when every one is protected.
        const SessionSnapshot* victim = nullptr;
        const SessionSnapshot* oldestProtected = nullptr;
        for (const auto& [photo, entry] : entries_) {
            if (photo == kept) continue;
            const bool isProtected = protected_.count(photo) > 0;
            // The reference picks which of two running minimums the entry competes for, so one
            // pass finds the oldest of both groups.
            const SessionSnapshot*& slot = isProtected ? oldestProtected : victim;
            if (!slot || entry->stamp < slot->stamp) slot = entry.get();
        }
        if (!victim) victim = oldestProtected;
        if (!victim) return;
        entries_.erase(victim->photo);
    }
}

void SessionCache::remove(const std::set<std::string>& photos) {
    std::lock_guard guard(lock_);
    for (const auto& photo : photos) entries_.erase(photo);
}

void SessionCache::removeFile(const std::filesystem::path& url) {
    const std::string path = standardizedPath(url);
    std::lock_guard guard(lock_);
    // Compared by path alone, since an overwritten file no longer has the stored identity. The
    // whole map is swept because its keys are photo ids, not paths.
    std::erase_if(entries_, [&](const auto& item) { return item.second->identity.path == path; });
    std::erase_if(firstLooks_, [&](const auto& item) { return item.second.first.identity.path == path; });
}

void SessionCache::pruneToWorkspace(const std::set<std::string>& photos) {
    std::lock_guard guard(lock_);
    std::erase_if(entries_, [&](const auto& item) { return photos.count(item.first) == 0; });
    std::erase_if(firstLooks_, [&](const auto& item) { return photos.count(item.first) == 0; });
}

void SessionCache::removeAll() {
    std::lock_guard guard(lock_);
    entries_.clear();
    firstLooks_.clear();
    protected_.clear();
}

void SessionCache::storeFirstLook(PreparedFirstLook look) {
    if (gate_.isHeld()) return;
    std::lock_guard guard(lock_);
    const std::string photo = look.photo;
    firstLooks_.insert_or_assign(photo, std::make_pair(std::move(look), ++clock_));
    // Storing a fifth photo drops the look with the smallest stamp, which cannot be the one just
    // added. Protection plays no part here.
    while (firstLooks_.size() > firstLookCount) {
        auto oldest = std::min_element(firstLooks_.begin(), firstLooks_.end(), [](const auto& a, const auto& b) {
            return a.second.second < b.second.second;
        });
        firstLooks_.erase(oldest);
    }
}

std::optional<PreparedFirstLook> SessionCache::takeFirstLook(const std::string& photo,
                                                             const std::filesystem::path& url) {
    std::optional<PreparedFirstLook> taken;
    {
        std::lock_guard guard(lock_);
        auto it = firstLooks_.find(photo);
        if (it == firstLooks_.end()) return std::nullopt;
        // Moved out and erased before the file check, so two callers cannot receive the same look,
        // and a stale one is already gone when the check fails.
        taken = std::move(it->second.first);
        firstLooks_.erase(it);
    }
    // The file is looked at outside the lock: a stat may be slow on a network share.
    if (taken->identity.path != standardizedPath(url) || !taken->identity.matches(url)) return std::nullopt;
    return taken;
}

bool SessionCache::hasFirstLook(const std::string& photo, const FileIdentity& identity) const {
    std::lock_guard guard(lock_);
    auto it = firstLooks_.find(photo);
    return it != firstLooks_.end() && it->second.first.identity == identity;
}

std::size_t SessionCache::firstLooksKept() const {
    std::lock_guard guard(lock_);
    return firstLooks_.size();
}

void SessionCache::relieve(bool critical) {
    std::function<void(Pressure)> hook;
    {
        std::lock_guard guard(lock_);
        if (critical) {
            entries_.clear();
            firstLooks_.clear();
        } else {
            std::erase_if(entries_, [&](const auto& item) { return protected_.count(item.first) == 0; });
            std::erase_if(firstLooks_, [&](const auto& item) { return protected_.count(item.first) == 0; });
            // Protected sessions are cut too, oldest stamp first, until one remains. The first
            // looks of protected photos all stay.
            while (entries_.size() >= 2) {
                auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
                    return a.second->stamp < b.second->stamp;
                });
                entries_.erase(oldest);
            }
        }
        hook = onPressure_;
    }
    gate_.throttleIfHeld();
    if (hook) hook(critical ? Pressure::critical : Pressure::warning);
}

void SessionCache::setProtected(std::set<std::string> photos) {
    std::lock_guard guard(lock_);
    protected_ = std::move(photos);
}

std::set<std::string> SessionCache::protectedPhotos() const {
    std::lock_guard guard(lock_);
    return protected_;
}

void SessionCache::setOnPressure(std::function<void(Pressure)> hook) {
    std::lock_guard guard(lock_);
    onPressure_ = std::move(hook);
}

void SessionCache::setOnCalm(std::function<void()> hook) {
    std::lock_guard guard(lock_);
    onCalm_ = std::move(hook);
}

std::size_t SessionCache::count() const {
    std::lock_guard guard(lock_);
    return entries_.size();
}

std::int64_t SessionCache::totalCost() const {
    std::lock_guard guard(lock_);
    std::int64_t total = 0;
    for (const auto& [photo, entry] : entries_) total += entry->cost;
    return total;
}

bool SessionCache::contains(const std::string& photo) const {
    std::lock_guard guard(lock_);
    return entries_.count(photo) > 0;
}

std::uint64_t SessionCache::clock() const {
    std::lock_guard guard(lock_);
    return clock_;
}

}  // namespace zr::session
