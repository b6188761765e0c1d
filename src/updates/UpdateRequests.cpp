/*
 * Builds update requests, vets their addresses and loads a feed body into memory. A fetch checks
 * its first address itself, and each redirect then waits for the guard's consent. A refused hop or
 * an oversized body sets a flag and aborts the reply; the finished handler turns flags, status and
 * error into one outcome. Results leave through finish, which lets go of the reply before calling
 * back.
 */
#include "updates/UpdateRequests.h"

#include <QHostAddress>
#include <QTimer>

#include <utility>

namespace zr::updates {

bool isAllowedUpdateAddress(const QUrl& address) {
    if (!address.isValid() || address.host().isEmpty()) return false;
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    // The host is read as a literal address without a name lookup, so plain http to localhost by
    // name is refused.
    const QHostAddress host(address.host());
    return host == QHostAddress(QHostAddress::LocalHost) || host == QHostAddress(QHostAddress::LocalHostIPv6);
}

bool isAllowedRedirect(const QUrl& from, const QUrl& to) {
    if (!isAllowedUpdateAddress(to)) return false;
    // A loopback http target passes the check above, yet is refused here when the hop comes from
    // https.
    return !(from.scheme().toLower() == QLatin1String("https") && to.scheme().toLower() != QLatin1String("https"));
}

QNetworkRequest makeUpdateRequest(const QUrl& address, std::chrono::milliseconds stall) {
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(stall.count()));
    return request;
}

void guardRedirects(QNetworkReply* reply, std::function<void()> refused) {
    // Follows the latest hop: a relative target is resolved against it, and the downgrade check
    // compares with it rather than with the first address.
    auto current = std::make_shared<QUrl>(reply->url());
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, current, refused = std::move(refused)](const QUrl& target) {
                         const QUrl next = current->resolved(target);
                         if (!isAllowedRedirect(*current, next)) {
                             // Called before the abort, which can emit finished at once; the
                             // handler there must already see the refusal.
                             refused();
                             reply->abort();
                             return;
                         }
                         *current = next;
                         emit reply->redirectAllowed();
                     });
}

FeedFetch::FeedFetch(QNetworkAccessManager& network, const QUrl& address, std::size_t maxBytes,
                     std::chrono::milliseconds stall, std::function<void(FeedFetchResult)> done)
    : maxBytes_(maxBytes), done_(std::move(done)) {
    if (!isAllowedUpdateAddress(address)) {
        // Queued so that done never runs inside the constructor; with this as context, destroying
        // the fetch first cancels it.
        QTimer::singleShot(0, this, [this] {
            FeedFetchResult result;
            result.outcome = FeedFetchResult::Outcome::refusedAddress;
            finish(std::move(result));
        });
        return;
    }
    reply_ = network.get(makeUpdateRequest(address, stall));
    guardRedirects(reply_, [this] { refused_ = true; });
    connect(reply_, &QNetworkReply::readyRead, this, [this] {
        if (tooLarge_) return;
        body_ += reply_->readAll();
        if (static_cast<std::size_t>(body_.size()) > maxBytes_) {
            // Set before the abort so that the finished handler sees it. Nothing follows the
            // abort, because done may have destroyed the fetch by then.
            tooLarge_ = true;
            body_.clear();
            reply_->abort();
        }
    });
    connect(reply_, &QNetworkReply::finished, this, [this] {
        FeedFetchResult result;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        result.status = status.isValid() ? status.toInt() : 0;
        // An abort leaves an error on the reply, so the flags are tested first. A 404 sets an
        // error too, hence status before error; a stall after a 200 header ends as networkError.
        if (refused_) {
            result.outcome = FeedFetchResult::Outcome::refusedAddress;
        } else if (tooLarge_) {
            result.outcome = FeedFetchResult::Outcome::tooLarge;
        } else if (result.status != 0 && result.status != 200) {
            result.outcome = FeedFetchResult::Outcome::badStatus;
        } else if (reply_->error() != QNetworkReply::NoError || result.status == 0) {
            result.outcome = FeedFetchResult::Outcome::networkError;
            result.errorText = reply_->errorString();
        } else {
            // Data may still be buffered since the last readyRead, so the limit is checked once
            // more.
            body_ += reply_->readAll();
            if (static_cast<std::size_t>(body_.size()) > maxBytes_) {
                result.outcome = FeedFetchResult::Outcome::tooLarge;
            } else {
                result.outcome = FeedFetchResult::Outcome::ok;
                result.body = std::move(body_);
            }
        }
        finish(std::move(result));
    });
}

FeedFetch::~FeedFetch() {
    if (reply_) {
        // Disconnecting first keeps the abort from running the finished handler on a fetch being
        // destroyed.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void FeedFetch::finish(FeedFetchResult result) {
    if (reply_) {
        reply_->disconnect(this);
        // Deletion is deferred because this can run inside the reply's own signal.
        reply_->deleteLater();
        reply_ = nullptr;
    }
    // The callback may destroy this fetch: nothing of it is touched afterwards.
    auto done = std::exchange(done_, nullptr);
    if (done) done(std::move(result));
}

}  // namespace zr::updates
