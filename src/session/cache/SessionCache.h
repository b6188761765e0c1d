#pragma once
// Recently used photographs kept open: each entry a snapshot of one opened session with its
// previews, automatic settings and last corrections, keyed by the photo's id and guarded by the
// identity of its file. Beside them, a few first looks made ahead (small pictures, no session).
// The cache also answers the system's memory pressure: it drops entries, throttles a running
// batch and tells its owner.
//
// Thread model: every operation may be called from any thread; the cache's one mutex guards its
// entries and is never held while a hook runs or while the batch gate's lock is taken.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/work/MemoryPressureSource.h"
#include "session/cache/PreparedFirstLook.h"
#include "session/cache/SessionSnapshot.h"

namespace zr::work {
class BatchMemoryGate;
}

namespace zr::session {

using work::BatchMemoryGate;
using work::MemoryPressure;
using work::MemoryPressureSource;

class SessionCache {
public:
    struct Limits {
        int count = 2;
        std::int64_t bytes = 0;
        friend bool operator==(const Limits&, const Limits&) = default;
        // A quarter of the memory's GiB in entries (2 to 8) and a fifth of its bytes.
        static Limits recommended(std::uint64_t physicalMemory);
    };
    enum class Pressure { warning, critical };

    // With a pressure source the cache watches it for as long as it lives. `gate` is the batch
    // memory gate it consults (the process's own unless a test passes another).
    explicit SessionCache(Limits limits, std::shared_ptr<MemoryPressureSource> pressureSource = nullptr,
                          BatchMemoryGate* gate = nullptr);
    ~SessionCache();
    SessionCache(const SessionCache&) = delete;
    SessionCache& operator=(const SessionCache&) = delete;

    const Limits& limits() const { return limits_; }

    // The photo's snapshot when its file is unchanged at the same path; a stale entry is dropped.
    std::shared_ptr<SessionSnapshot> lookup(const std::string& photo, const std::filesystem::path& url);
    // Inserts or replaces the photo's entry, then evicts the least recently used (unprotected
    // first) down to the limits, never the one just stored. Nothing is stored while a batch holds
    // memory.
    void store(std::shared_ptr<SessionSnapshot> snapshot);
    // The photos' sessions; their first looks stay, guarded by their files' identity.
    void remove(const std::set<std::string>& photos);
    // Every entry of the file (by standardised path): it was overwritten or replaced.
    void removeFile(const std::filesystem::path& url);
    // Every entry whose photo is not among `photos` (the workspace's list).
    void pruneToWorkspace(const std::set<std::string>& photos);
    // Everything, and the protected set too: a batch starts.
    void removeAll();
    // Memory relief: critical empties the cache; a warning keeps at most the most recently used
    // entry. A batch holding memory is throttled, then onPressure is told.
    void relieve(bool critical);

    // ---- First looks made ahead.
    // At most this many are kept, the most recently stored.
    static constexpr std::size_t firstLookCount = 4;
    // Inserts or replaces the photo's first look; nothing is stored while a batch holds memory.
    void storeFirstLook(PreparedFirstLook look);
    // The photo's first look, taken out of the cache; none when there is none or its file is no
    // longer the one it was made of (then it is dropped).
    std::optional<PreparedFirstLook> takeFirstLook(const std::string& photo, const std::filesystem::path& url);
    // Whether the photo's first look of this very file is kept.
    bool hasFirstLook(const std::string& photo, const FileIdentity& identity) const;
    std::size_t firstLooksKept() const;

    // Photos that eviction and warning relief spare first; replaced whole.
    void setProtected(std::set<std::string> photos);
    std::set<std::string> protectedPhotos() const;
    void setOnPressure(std::function<void(Pressure)> hook);
    void setOnCalm(std::function<void()> hook);

    // For tests and callers that only look.
    std::size_t count() const;
    std::int64_t totalCost() const;
    bool contains(const std::string& photo) const;
    std::uint64_t clock() const;

    // The batch memory gate the cache consults.
    BatchMemoryGate& gate() const { return gate_; }

private:
    void evictLocked(const std::string& kept);
    void pressureChanged(MemoryPressure pressure);

    const Limits limits_;
    BatchMemoryGate& gate_;
    mutable std::mutex lock_;
    std::map<std::string, std::shared_ptr<SessionSnapshot>> entries_;
    // With the cache's clock at their store, to drop the oldest.
    std::map<std::string, std::pair<PreparedFirstLook, std::uint64_t>> firstLooks_;
    std::set<std::string> protected_;
    std::uint64_t clock_ = 0;
    std::function<void(Pressure)> onPressure_;
    std::function<void()> onCalm_;
    std::shared_ptr<MemoryPressureSource> pressureSource_;
};

}  // namespace zr::session
