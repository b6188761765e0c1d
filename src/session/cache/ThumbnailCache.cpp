/*
 * Answers requests for small pictures from memory, or queues them for worker threads that decode,
 * store and deliver them. A list holds the pictures in order of use and a map finds them by key;
 * both change together with the byte total, under one mutex. Invalidating a file raises its
 * revision, and a picture is stored only if the revision noted for it beforehand still stands.
 * Functions ending in Locked expect the caller to hold the mutex.
 */
#include "session/cache/ThumbnailCache.h"

#include "engine/export/Thumbnail.h"
#include "platform/work/LaneThread.h"
#include "session/StandardizedPath.h"

namespace zr::session {

ThumbnailCache::ThumbnailCache() : ThumbnailCache(Limits{}) {}

ThumbnailCache::ThumbnailCache(Limits limits, Decoder decoder) : limits_(limits), decoder_(std::move(decoder)) {
    if (!decoder_)
        decoder_ = [](const std::filesystem::path& url, int maxPixel) { return engine::makeThumbnail(url, maxPixel); };
    // The workers start last, once decoder_ is final, since they read it without the lock.
    workers_.reserve(workerCount);
    for (int i = 0; i < workerCount; ++i) workers_.emplace_back([this] { work(); });
}

ThumbnailCache::~ThumbnailCache() {
    std::deque<Request> pending;
    {
        std::lock_guard guard(lock_);
        // Set under the lock, so that no worker can test its wait condition, miss the change and
        // sleep through the notify. With the queue emptied too, a worker returns once its current
        // request is served.
        closing_ = true;
        pending.swap(requests_);
    }
    wake_.notify_all();
    // Run outside the lock, which is not recursive: a completion may call back into the cache, and
    // a new request for an uncached picture then gets null at once.
    for (auto& request : pending) request.done(nullptr);
    for (auto& worker : workers_) worker.join();
}

ThumbnailCache& ThumbnailCache::shared() {
    // Made with new and not deleted, so no destructor has to join the workers while the process
    // exits.
    static ThumbnailCache* cache = new ThumbnailCache();
    return *cache;
}

std::string ThumbnailCache::key(int maxPixel, const std::filesystem::path& url) {
    return std::to_string(maxPixel) + "|" + standardizedPath(url);
}

std::future<ThumbnailCache::Thumbnail> ThumbnailCache::thumbnail(const std::filesystem::path& url, int maxPixel,
                                                                 std::stop_token token) {
    // std::function needs a copyable target and a promise can only be moved, hence the shared
    // pointer.
    auto promise = std::make_shared<std::promise<Thumbnail>>();
    auto future = promise->get_future();
    thumbnail(url, maxPixel, std::move(token), [promise](Thumbnail image) { promise->set_value(std::move(image)); });
    return future;
}

void ThumbnailCache::thumbnail(const std::filesystem::path& url, int maxPixel, std::stop_token token, Completion done) {
    Request request{url, maxPixel, key(maxPixel, url), standardizedPath(url), 0, std::move(token), std::move(done)};
    {
        std::unique_lock guard(lock_);
        if (Thumbnail hit = lookUpLocked(request.key)) {
            guard.unlock();
            request.done(std::move(hit));
            return;
        }
        if (!closing_) {
            // Noted before a picture of this size is stored, because invalidate builds the keys to
            // drop from these kinds. The revision is read in the same locked step as the queuing,
            // so a later invalidate makes the decoded picture stale.
            kinds_.insert(std::to_string(maxPixel));
            auto revision = revisions_.find(request.path);
            request.revision = revision == revisions_.end() ? 0 : revision->second;
            requests_.push_back(std::move(request));
            wake_.notify_one();
            return;
        }
    }
    request.done(nullptr);
}

ThumbnailCache::Thumbnail ThumbnailCache::cachedThumbnail(const std::filesystem::path& url, int maxPixel) {
    const std::string wanted = key(maxPixel, url);
    std::lock_guard guard(lock_);
    return lookUpLocked(wanted);
}

void ThumbnailCache::keepVariant(const std::filesystem::path& url, const std::string& variant, int revision,
                                 Thumbnail image) {
    if (!image) return;
    const std::string path = standardizedPath(url);
    std::lock_guard guard(lock_);
    const auto current = revisions_.find(path);
    // A path without an entry counts as revision 0. A variant made from a picture at revision 2 is
    // dropped if invalidate has since raised it to 3.
    if ((current == revisions_.end() ? 0 : current->second) != revision) return;
    kinds_.insert(variant);
    storeLocked(variant + "|" + path, std::move(image));
}

ThumbnailCache::Thumbnail ThumbnailCache::cachedVariant(const std::filesystem::path& url, const std::string& variant) {
    const std::string wanted = variant + "|" + standardizedPath(url);
    std::lock_guard guard(lock_);
    return lookUpLocked(wanted);
}

int ThumbnailCache::revision(const std::filesystem::path& url) const {
    const std::string path = standardizedPath(url);
    std::lock_guard guard(lock_);
    auto found = revisions_.find(path);
    return found == revisions_.end() ? 0 : found->second;
}

void ThumbnailCache::invalidate(const std::filesystem::path& url) {
    const std::string path = standardizedPath(url);
    std::lock_guard guard(lock_);
    // Raised even when nothing is cached, because a decode may be queued or running; a new path
    // goes from 0 to 1.
    ++revisions_[path];
    for (const std::string& kind : kinds_) {
        auto found = entries_.find(kind + "|" + path);
        if (found == entries_.end()) continue;
        bytes_ -= found->second->bytes;
        order_.erase(found->second);
        entries_.erase(found);
    }
}

std::size_t ThumbnailCache::count() const {
    std::lock_guard guard(lock_);
    return entries_.size();
}

std::size_t ThumbnailCache::totalBytes() const {
    std::lock_guard guard(lock_);
    return bytes_;
}

ThumbnailCache::Thumbnail ThumbnailCache::lookUpLocked(const std::string& key) {
    auto found = entries_.find(key);
    if (found == entries_.end()) return nullptr;
    // splice relinks the node without invalidating iterators, so the one held in entries_ stays
    // good.
    order_.splice(order_.begin(), order_, found->second);
    return found->second->image;
}

void ThumbnailCache::storeLocked(const std::string& key, Thumbnail image) {
    // The image must not be null here.
    const std::size_t bytes = image->rowBytes * static_cast<std::size_t>(image->height);
    // Two workers can decode the same key at once; the later result replaces the earlier, whose
    // bytes leave the total first.
    if (auto found = entries_.find(key); found != entries_.end()) {
        bytes_ -= found->second->bytes;
        order_.erase(found->second);
        entries_.erase(found);
    }
    order_.push_front(Entry{key, std::move(image), bytes});
    entries_[key] = order_.begin();
    bytes_ += bytes;
    // A picture larger than the whole budget is not kept either.
    while (!order_.empty() && (entries_.size() > limits_.count || bytes_ > limits_.bytes)) {
        // The node goes last, since its size and key are still needed to settle the total and the
        // map.
        bytes_ -= order_.back().bytes;
        entries_.erase(order_.back().key);
        order_.pop_back();
    }
}

void ThumbnailCache::work() {
    work::nameThisThread("zr.thumbnails");
    work::lowerThisThreadPriority();
    for (;;) {
        Request request;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return closing_ || !requests_.empty(); });
            if (requests_.empty()) return;  // closing
            request = std::move(requests_.front());
            requests_.pop_front();
        }
        serve(request);
    }
}

void ThumbnailCache::serve(Request& request) {
    // Cancellation counts only before the work begins.
    if (request.token.stop_requested()) return request.done(nullptr);
    {
        std::unique_lock guard(lock_);
        // Another request for the same key may have filled it meanwhile.
        if (Thumbnail hit = lookUpLocked(request.key)) {
            guard.unlock();
            return request.done(std::move(hit));
        }
    }
    Thumbnail image;
    if (auto decoded = decoder_(request.url, request.maxPixel); decoded && decoded->isValid()) {
        image = std::make_shared<const engine::RenderedImage>(std::move(*decoded));
        std::lock_guard guard(lock_);
        auto revision = revisions_.find(request.path);
        // The file was rewritten while it was decoded: this picture may show the old one.
        if ((revision == revisions_.end() ? 0 : revision->second) == request.revision) storeLocked(request.key, image);
    }
    // Also reached with null after a failed decode, and with a picture too stale to cache; the
    // lock is already released.
    request.done(std::move(image));
}

}  // namespace zr::session
