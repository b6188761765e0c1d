/*
 * Streams one package from the network into a file while a PackageHasher digests the same bytes on
 * its own thread. The constructor opens the file and sends the request. New data, the end of the
 * reply and a hasher that has caught up all lead to readAvailable(), which writes, counts and
 * queues the bytes. A download ends through fail() or complete(); both set ended_ and hand the
 * outcome to events_.finished, and fail() also removes the file.
 */
#include "updates/PackageDownload.h"

#include <fcntl.h>
#include <unistd.h>

#include <QTimer>

#include <cerrno>
#include <system_error>

#include "desktop/MainThreadHandoff.h"
#include "updates/UpdateRequests.h"

namespace zr::updates {
namespace {

using namespace std::chrono_literals;

constexpr auto downloadStall = 30s;
// What is taken off the socket in one go; the reply itself buffers at most replyBufferBytes.
constexpr qint64 chunkBytes = 256 * 1024;
// Qt stops taking bytes off the socket once 1 MiB, four chunks' worth, lies unread, so a pause in
// readAvailable() holds the sender back instead of filling memory.
constexpr qint64 replyBufferBytes = 1 << 20;
// Reading pauses while this much waits to be hashed, so memory stays bounded when the network
// outruns the hash.
constexpr std::size_t hashQueueBound = 8u << 20;

UpdateError downloadError(const QString& why) {
    return UpdateError(UpdateError::Domain::updater, UpdateError::downloadFailed, why);
}

QString errnoText(int error) {
    return QString::fromStdString(std::error_code(error, std::generic_category()).message());
}

}  // namespace

PackageDownload::PackageDownload(QNetworkAccessManager& network, const QUrl& address, std::uint64_t announcedLength,
                                 std::filesystem::path file, Events events)
    : announced_(announcedLength), file_(std::move(file)),
      // A link planted at the name is refused, never followed into a file it would truncate.
      output_(::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644)),
      events_(std::move(events)) {
    if (output_.get() < 0) {
        const QString why = errnoText(errno);
        // Failures found in the constructor are reported from the event loop: the caller does not
        // hold the new object yet, and finished may destroy it. errno is read beforehand, since
        // later calls may change it.
        QTimer::singleShot(0, this, [this, why] { fail(downloadError(why)); });
        return;
    }
    // Once the hasher has caught up, reading goes on where a full queue paused it.
    hasher_ = std::make_unique<PackageHasher>(hashQueueBound, [handoff = desktop::MainThreadHandoff(this), this] {
        handoff.post([this] { readAvailable(); });
    });
    if (!isAllowedUpdateAddress(address)) {
        QTimer::singleShot(0, this, [this] { fail(downloadError(QStringLiteral("refused address"))); });
        return;
    }
    reply_ = network.get(makeUpdateRequest(address, downloadStall));
    reply_->setReadBufferSize(replyBufferBytes);
    guardRedirects(reply_, [this] { refusedRedirect_ = true; });
    connect(reply_, &QNetworkReply::readyRead, this, [this] { readAvailable(); });
    connect(reply_, &QNetworkReply::finished, this, [this] {
        // The reply can end with bytes still unread. If the hash queue is full then, this call
        // returns early and the hasher's wake-up brings the download to its end.
        bodyEnded_ = true;
        readAvailable();
    });
}

PackageDownload::~PackageDownload() {
    if (reply_) {
        // Aborting emits finished, so the connections go first; otherwise readAvailable() would
        // run on an object being destroyed.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    hasher_.reset();
    // complete() sets ended_ before it runs the callback, so destroying the download inside that
    // callback leaves the package in place.
    if (!ended_) {
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
    }
}

void PackageDownload::readAvailable() {
    if (ended_ || !reply_) return;
    if (!headersSeen_) {
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            headersSeen_ = true;
            const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
            // A reply without Content-Length passes here and is held to the announced size by the
            // running count and the final comparison.
            if (status.toInt() == 200 && length.isValid() && length.toULongLong() != announced_) {
                fail(downloadError(QStringLiteral("the server announces %1 bytes, the feed %2")
                                       .arg(length.toULongLong())
                                       .arg(announced_)));
                return;
            }
            if (status.toInt() == 200 && events_.expectedLength) events_.expectedLength(announced_);
        }
    }
    // This is 0 while no response has come, for instance after a failed connection.
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 200) {
        std::uint64_t arrived = 0;
        // The bound is tested before each read, so the queue can pass 8 MiB by less than one
        // chunk. Reading resumes once it is down to 4 MiB.
        while (hasher_->queuedBytes() < hashQueueBound) {
            QByteArray chunk = reply_->read(chunkBytes);
            if (chunk.isEmpty()) break;
            const auto size = static_cast<std::uint64_t>(chunk.size());
            // Checked before writing, so the file never outgrows the announced length: with 1000
            // bytes announced and 900 received, a chunk of 100 is taken and one of 101 fails.
            if (received_ + size > announced_) {
                fail(downloadError(QStringLiteral("longer than the %1 bytes announced").arg(announced_)));
                return;
            }
            // write() may take only part of a chunk, hence the loop. An interrupted call is
            // repeated, and one that takes nothing is reported as a full disk.
            for (qsizetype written = 0; written < chunk.size();) {
                const ssize_t count = ::write(output_.get(), chunk.constData() + written,
                                              static_cast<std::size_t>(chunk.size() - written));
                if (count < 0 && errno == EINTR) continue;
                if (count <= 0) {
                    fail(downloadError(errnoText(count < 0 ? errno : ENOSPC)));
                    return;
                }
                written += count;
            }
            received_ += size;
            arrived += size;
            hasher_->add(std::move(chunk));
        }
        if (arrived != 0 && events_.received) events_.received(arrived);
        if (reply_->bytesAvailable() > 0) return;  // paused until the hasher catches up
    } else {
        if (reply_->isOpen()) reply_->readAll();  // an error page is never written
    }
    if (!bodyEnded_) return;

    // The order decides which reason is told: a refused redirect comes before whatever status or
    // error the reply also carries. Status 0 falls through to the network error, and a body that
    // ends short without one, say 900 of 1000 bytes, is caught by the count.
    if (refusedRedirect_) {
        fail(downloadError(QStringLiteral("refused redirect")));
    } else if (status != 0 && status != 200) {
        fail(downloadError(QStringLiteral("HTTP status %1").arg(status)));
    } else if (reply_->error() != QNetworkReply::NoError) {
        fail(UpdateError(UpdateError::Domain::network, reply_->error(), reply_->errorString()));
    } else if (received_ != announced_) {
        fail(downloadError(QStringLiteral("%1 bytes of %2").arg(received_).arg(announced_)));
    } else {
        complete();
    }
}

void PackageDownload::fail(UpdateError error) {
    if (ended_) return;
    ended_ = true;
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
    hasher_.reset();
    ::close(output_.release());
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
    // The callback is moved out and called last because it may destroy this object; no member may
    // be touched after it.
    auto finished = std::exchange(events_.finished, nullptr);
    if (finished) finished(std::move(error), Sha256Digest{});
}

void PackageDownload::complete() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->deleteLater();
        reply_ = nullptr;
    }
    // Blocks until the queue is empty, so the digest covers all the bytes written.
    const Sha256Digest digest = hasher_->finish();
    hasher_.reset();
    // close() can be the first call to report a failed write, so success waits for it. ended_ is
    // still false here, which lets fail() remove the file and report.
    if (::close(output_.release()) != 0) {
        fail(downloadError(errnoText(errno)));
        return;
    }
    ended_ = true;
    auto finished = std::exchange(events_.finished, nullptr);
    if (finished) finished(std::nullopt, digest);
}

}  // namespace zr::updates
