/*
 * Hashes chunks in order on a worker thread: add() queues them, drain() takes them one by one, and
 * finish() waits for the last and returns the digest. lock_ guards the queue and its counters,
 * while hash_ belongs to the worker until finish() has joined it. Nothing can be hashed after
 * finish(), as the thread is gone.
 */
#include "updates/PackageHasher.h"

#include <utility>

namespace zr::updates {

// thread_ is the last member, so drain() starts only when everything it uses exists.
PackageHasher::PackageHasher(std::size_t pauseAt, std::function<void()> caughtUp)
    : pauseAt_(pauseAt), caughtUp_(std::move(caughtUp)), thread_([this](std::stop_token stop) { drain(stop); }) {}

PackageHasher::~PackageHasher() {
    thread_.request_stop();
    changed_.notify_all();
}

void PackageHasher::add(QByteArray bytes) {
    if (bytes.isEmpty()) return;
    {
        std::lock_guard guard(lock_);
        queuedBytes_ += static_cast<std::size_t>(bytes.size());
        queue_.push_back(std::move(bytes));
        wasFull_ = wasFull_ || queuedBytes_ >= pauseAt_;
    }
    changed_.notify_all();
}

std::size_t PackageHasher::queuedBytes() const {
    std::lock_guard guard(lock_);
    return queuedBytes_;
}

void PackageHasher::drain(std::stop_token stop) {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, stop, [this] { return !queue_.empty(); });
        if (stop.stop_requested()) return;
        QByteArray bytes = std::move(queue_.front());
        queue_.pop_front();
        // The chunk has left the queue but is not hashed yet; finish() needs this flag to wait for
        // it.
        hashing_ = true;
        guard.unlock();
        hash_.add(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        guard.lock();
        hashing_ = false;
        queuedBytes_ -= static_cast<std::size_t>(bytes.size());
        // With pauseAt_ at 8 MiB the callback runs once at 4 MiB or less, then not again until the
        // queue has refilled to 8 MiB.
        const bool caughtUp = wasFull_ && queuedBytes_ <= pauseAt_ / 2;
        if (caughtUp) wasFull_ = false;
        changed_.notify_all();
        if (caughtUp && caughtUp_) {
            // Called unlocked, so that the callback may use queuedBytes() or add() without a
            // deadlock.
            guard.unlock();
            caughtUp_();
            guard.lock();
        }
    }
}

Sha256Digest PackageHasher::finish() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return queue_.empty() && !hashing_; });
    guard.unlock();
    thread_.request_stop();
    changed_.notify_all();
    thread_.join();
    return hash_.finish();
}

}  // namespace zr::updates
