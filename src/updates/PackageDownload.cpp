#include "updates/PackageDownload.h"

#include <fcntl.h>
#include <unistd.h>

#include <QTimer>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "updates/UpdateRequests.h"

namespace zr::updates {
namespace {

using namespace std::chrono_literals;

constexpr auto downloadStall = 30s;
// What is read from the socket and written in one go; the reply buffers at most a few of them.
constexpr std::size_t chunkBytes = 256 * 1024;
constexpr qint64 replyBufferBytes = 1 << 20;

UpdateError downloadError(const QString& why) {
    return UpdateError(UpdateError::Domain::updater, UpdateError::downloadFailed, why);
}

}  // namespace

PackageDownload::PackageDownload(QNetworkAccessManager& network, const QUrl& address, std::uint64_t announcedLength,
                                 std::filesystem::path file, Events events)
    : announced_(announcedLength), file_(std::move(file)),
      output_(::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)), buffer_(chunkBytes),
      events_(std::move(events)) {
    if (output_.get() < 0) {
        const QString why = QString::fromStdString(std::error_code(errno, std::generic_category()).message());
        QTimer::singleShot(0, this, [this, why] { fail(downloadError(why)); });
        return;
    }
    if (!isAllowedUpdateAddress(address)) {
        QTimer::singleShot(0, this, [this] { fail(downloadError(QStringLiteral("refused address"))); });
        return;
    }
    reply_ = network.get(makeUpdateRequest(address, downloadStall));
    reply_->setReadBufferSize(replyBufferBytes);
    guardRedirects(reply_, [this] { refusedRedirect_ = true; });
    connect(reply_, &QNetworkReply::readyRead, this, [this] { readAvailable(); });
    connect(reply_, &QNetworkReply::finished, this, [this] {
        if (ended_) return;
        readAvailable();
        if (ended_) return;
        const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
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
    });
}

PackageDownload::~PackageDownload() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    if (!ended_) {
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
    }
}

void PackageDownload::readAvailable() {
    if (ended_ || !reply_) return;
    if (!headersSeen_) {
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) return;
        headersSeen_ = true;
        if (status.toInt() != 200) return;  // decided when the reply ends
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toULongLong() != announced_) {
            fail(downloadError(QStringLiteral("the server announces %1 bytes, the feed %2")
                                   .arg(length.toULongLong())
                                   .arg(announced_)));
            return;
        }
        if (events_.expectedLength) events_.expectedLength(announced_);
    }
    if (reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        reply_->readAll();  // an error page: never written
        return;
    }
    std::uint64_t arrived = 0;
    for (;;) {
        const qint64 count = reply_->read(buffer_.data(), static_cast<qint64>(buffer_.size()));
        if (count <= 0) break;
        const auto size = static_cast<std::size_t>(count);
        if (received_ + size > announced_) {
            fail(downloadError(QStringLiteral("longer than the %1 bytes announced").arg(announced_)));
            return;
        }
        hash_.add(buffer_.data(), size);
        for (std::size_t written = 0; written < size;) {
            const ssize_t n = ::write(output_.get(), buffer_.data() + written, size - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int cause = n < 0 ? errno : ENOSPC;
                fail(downloadError(QString::fromStdString(std::error_code(cause, std::generic_category()).message())));
                return;
            }
            written += static_cast<std::size_t>(n);
        }
        received_ += size;
        arrived += size;
    }
    if (arrived != 0 && events_.received) events_.received(arrived);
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
    ::close(output_.release());
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
    auto finished = std::exchange(events_.finished, nullptr);
    if (finished) finished(std::move(error), Sha256Digest{});
}

void PackageDownload::complete() {
    ended_ = true;
    if (reply_) {
        reply_->disconnect(this);
        reply_->deleteLater();
        reply_ = nullptr;
    }
    const int fd = output_.release();
    if (::close(fd) != 0) {
        const QString why = QString::fromStdString(std::error_code(errno, std::generic_category()).message());
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
        auto finished = std::exchange(events_.finished, nullptr);
        if (finished) finished(downloadError(why), Sha256Digest{});
        return;
    }
    const Sha256Digest digest = hash_.finish();
    auto finished = std::exchange(events_.finished, nullptr);
    if (finished) finished(std::nullopt, digest);
}

}  // namespace zr::updates
