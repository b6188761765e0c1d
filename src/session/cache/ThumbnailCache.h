#pragma once
// Small pictures of photograph files for the views that show photos without opening them
// (filmstrip, batch list, resume card, the canvas while a photo opens): decoded by the
// export's thumbnail maker on four workers of the cache's own, kept in memory under the size
// asked and the file's standardised path, bounded by count and bytes (least recently used go
// first), and dropped per file when the file is rewritten.
//
// Thread model: every member may be called from any thread. One mutex guards the entries,
// the sizes asked and the revisions; it is never held while decoding or while a completion
// runs. Completions run on a worker thread (or, for a hit, on the calling thread).
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/export/RenderedImage.h"

namespace zr::session {

class ThumbnailCache {
public:
    using Thumbnail = std::shared_ptr<const engine::RenderedImage>;
    // Makes the thumbnail of a file; nothing when it cannot. Must not throw. Any thread.
    using Decoder = std::function<std::optional<engine::RenderedImage>(const std::filesystem::path&, int maxPixel)>;
    using Completion = std::function<void(Thumbnail)>;

    struct Limits {
        std::size_t count = 1600;
        std::size_t bytes = 335'544'320;  // 320 MiB of decoded pixels
    };
    static constexpr int workerCount = 4;

    // The default limits and decoder (the export's makeThumbnail).
    ThumbnailCache();
    explicit ThumbnailCache(Limits limits, Decoder decoder = {});
    // Requests not yet started complete with nothing, on the destroying thread; running
    // decodes end first.
    ~ThumbnailCache();
    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

    // The process's cache, made on first use and never released.
    static ThumbnailCache& shared();

    // The thumbnail of the file at most maxPixel on its longer side: the cached one, or one
    // decoded on a worker and cached. Null when the file yields none, or when `token` was
    // stopped before the decode began (a decode once begun finishes and is cached).
    std::future<Thumbnail> thumbnail(const std::filesystem::path& url, int maxPixel, std::stop_token token = {});
    // The same, delivered to `done` exactly once.
    void thumbnail(const std::filesystem::path& url, int maxPixel, std::stop_token token, Completion done);

    // The cached thumbnail or null; starts nothing and records nothing.
    Thumbnail cachedThumbnail(const std::filesystem::path& url, int maxPixel);
    // A picture a view made from the file's thumbnail (cut to a cell's size, say), kept beside
    // the thumbnails under its own name `variant` so that it is made once, within the same
    // bounds, and dropped with them when the file is rewritten. Not kept when the file was
    // invalidated after `revision` was read.
    void keepVariant(const std::filesystem::path& url, const std::string& variant, int revision, Thumbnail image);
    // The kept variant or null.
    Thumbnail cachedVariant(const std::filesystem::path& url, const std::string& variant);
    // How often the file's thumbnails were invalidated (0: never).
    int revision(const std::filesystem::path& url) const;
    // Forgets the file's thumbnails of every size ever asked and counts a revision. A decode
    // of the file that is running meanwhile still delivers its picture but does not cache it.
    void invalidate(const std::filesystem::path& url);

    const Limits& limits() const { return limits_; }
    std::size_t count() const;
    std::size_t totalBytes() const;

    // "<maxPixel>|<standardised path>"; a variant's is "<variant>|<standardised path>".
    static std::string key(int maxPixel, const std::filesystem::path& url);

private:
    struct Entry {
        std::string key;
        Thumbnail image;
        std::size_t bytes = 0;
    };
    struct Request {
        std::filesystem::path url;
        int maxPixel = 0;
        std::string key;
        std::string path;  // standardised
        int revision = 0;  // of the path when asked
        std::stop_token token;
        Completion done;
    };

    Thumbnail lookUpLocked(const std::string& key);
    void storeLocked(const std::string& key, Thumbnail image);
    void work();
    void serve(Request& request);

    Limits limits_;
    Decoder decoder_;

    mutable std::mutex lock_;
    // Most recently used first.
    std::list<Entry> order_;
    std::unordered_map<std::string, std::list<Entry>::iterator> entries_;
    std::size_t bytes_ = 0;
    // The sizes and variants ever kept, as the keys' first parts.
    std::set<std::string> kinds_;
    std::map<std::string, int> revisions_;

    std::condition_variable wake_;
    std::deque<Request> requests_;
    bool closing_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace zr::session
