#pragma once
// The SHA-256 of a package as it arrives, taken on a thread of its own so that hashing overlaps
// the transfer and the writing instead of following them. The caller bounds what waits
// (queuedBytes).
#include <QByteArray>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "updates/PackageSignature.h"

namespace zr::updates {

class PackageHasher {
public:
    // `caughtUp` runs on the hasher's thread when the queue, having held `pauseAt` bytes or
    // more, has come down to half of that: the moment for a paused reader to go on.
    PackageHasher(std::size_t pauseAt, std::function<void()> caughtUp);
    // Abandons what is queued.
    ~PackageHasher();
    PackageHasher(const PackageHasher&) = delete;
    PackageHasher& operator=(const PackageHasher&) = delete;

    // Queues the bytes (shared with the caller, never copied).
    void add(QByteArray bytes);
    std::size_t queuedBytes() const;
    // Waits until everything queued is hashed: the digest of all of it.
    Sha256Digest finish();

private:
    void drain(std::stop_token stop);

    std::size_t pauseAt_;
    std::function<void()> caughtUp_;
    bool wasFull_ = false;
    mutable std::mutex lock_;
    std::condition_variable_any changed_;
    std::deque<QByteArray> queue_;
    std::size_t queuedBytes_ = 0;
    bool hashing_ = false;
    Sha256Stream hash_;
    std::jthread thread_;
};

}  // namespace zr::updates
