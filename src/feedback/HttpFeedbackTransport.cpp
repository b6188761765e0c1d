/*
 * Sends each POST on a dedicated network thread while the calling thread waits. post() packs the
 * request into an Exchange, queues start() on the context object that lives on that thread, and
 * blocks on the future. start() gives every request its own manager, gathers the body up to the
 * limit, and lets the finished handler settle the promise with an answer or a
 * FeedbackNetworkError. Calling post() on the network thread itself would block the event loop it
 * waits for.
 */
#include "feedback/HttpFeedbackTransport.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <future>

#include "platform/BundleInfo.h"
#include "settings/AppVersion.h"

namespace zr::feedback {
namespace {

// Keeps no cookie and gives none.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Plain http is accepted only for the two literal loopback addresses; the name "localhost" is
// refused, since the host is compared as text. A query or fragment is refused because post()
// appends the path to the end of the base, where it would become part of them.
std::optional<QUrl> parsedBase(const std::string& base) {
    const QUrl url(QString::fromStdString(base), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https") return url;
    if (scheme == "http" && (url.host() == "127.0.0.1" || url.host() == "::1")) return url;
    return std::nullopt;
}

// Errors of the connection itself (no answer, or not all of it), as opposed to HTTP statuses.
bool isConnectionFailure(QNetworkReply::NetworkError error) {
    // The range covers network and proxy errors. Content errors such as 404 start at
    // ContentAccessDenied and bring an HTTP status, so they count as answers.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolInvalidOperationError || error == QNetworkReply::UnknownNetworkError;
}

// Qt at times reports a body that ended with the connection, short of its Content-Length, as
// complete.
bool isCutShort(const QNetworkReply& reply, const QByteArray& body) {
    // Without a declared length there is nothing to compare, and the body passes as complete.
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() && static_cast<qulonglong>(body.size()) < length.toULongLong();
}

}  // namespace

// Held by shared pointer from both threads, so the body and the promise last until the finished
// handler is done with them.
struct HTTPFeedbackTransport::Exchange {
    QUrl url;
    QByteArray body;
    FeedbackHeaders headers;
    std::promise<FeedbackAnswer> answer;
};

bool isAllowedFeedbackBase(const std::string& base) { return parsedBase(base).has_value(); }

HTTPFeedbackTransport::HTTPFeedbackTransport(std::optional<std::string> base, std::string version,
                                             HttpFeedbackTimeouts timeouts)
    : userAgent_("ZorvikaDavurod/" + version), timeouts_(timeouts), thread_(std::make_unique<QThread>()) {
    if (base && parsedBase(*base)) {
        // post() adds its own "/", so trailing slashes would double it. An unusable base leaves
        // base_ empty, and every post() then throws.
        std::string trimmed = *base;
        while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
        base_ = trimmed;
    }
    thread_->setObjectName("feedback-network");
    // Created without a parent because Qt cannot move an object that has one to another thread.
    context_ = new QObject;
    context_->moveToThread(thread_.get());
    thread_->start();
}

HTTPFeedbackTransport::~HTTPFeedbackTransport() {
    // The context and its child managers must be destroyed on their own thread, so this runs
    // before quit() while the event loop can still serve it. Destroying the transport on the
    // network thread would deadlock here.
    QMetaObject::invokeMethod(
        context_, [context = context_] { delete context; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

std::optional<std::string> HTTPFeedbackTransport::bundleBaseAddress() {
    return platform::BundleInfo::main().string("ZRFeedbackURL");
}

std::shared_ptr<HTTPFeedbackTransport> HTTPFeedbackTransport::makeDefault() {
    return std::make_shared<HTTPFeedbackTransport>(bundleBaseAddress(), settings::appVersion());
}

FeedbackAnswer HTTPFeedbackTransport::post(const std::string& path, const std::string& body,
                                           const FeedbackHeaders& headers) {
    if (!base_) throw FeedbackNetworkError("no feedback service address");
    auto exchange = std::make_shared<Exchange>();
    // Strict parsing means `path` must arrive already percent-encoded.
    exchange->url = QUrl::fromEncoded(QByteArray::fromStdString(*base_ + "/" + path), QUrl::StrictMode);
    if (!exchange->url.isValid()) throw FeedbackNetworkError("not a usable request address: " + path);
    exchange->body = QByteArray::fromStdString(body);
    exchange->headers = headers;
    std::future<FeedbackAnswer> answer = exchange->answer.get_future();
    // The queued call captures `this`, so the transport must stay alive until post() returns.
    QMetaObject::invokeMethod(
        context_, [this, exchange] { start(exchange); }, Qt::QueuedConnection);
    // Rethrows on the calling thread the exception stored by the finished handler.
    return answer.get();
}

// On the network thread.
void HTTPFeedbackTransport::start(const std::shared_ptr<Exchange>& exchange) {
    auto* manager = new QNetworkAccessManager(context_);
    manager->setCookieJar(new NoCookieJar(manager));
    // A redirect comes back as an answer with its 3xx status, so body and headers are not resent
    // to another address.
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Authentication and proxy authentication requests go unanswered: no credentials are sent.

    QNetworkRequest request(exchange->url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // This limit restarts whenever bytes move, so a slow trickle can outlast it; the total timer
    // below bounds the whole exchange.
    request.setTransferTimeout(static_cast<int>(timeouts_.transfer.count()));
    request.setRawHeader("User-Agent", QByteArray::fromStdString(userAgent_));
    for (const auto& [name, value] : exchange->headers)
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));

    // As a custom verb, so that Qt adds no form content type to a POST that names none.
    QNetworkReply* reply = manager->sendCustomRequest(request, "POST", exchange->body);
    struct Progress {
        QByteArray body;
        bool tooLong = false;
        bool timedOut = false;
    };
    auto progress = std::make_shared<Progress>();
    const auto takeBody = [reply, progress] {
        if (progress->tooLong || !reply->isOpen()) return;
        const qint64 room = static_cast<qint64>(maxAnswerBodyBytes) - progress->body.size();
        // Reads one byte past the room left to tell a full body from one too long. With 1048570
        // bytes held the room is 6, so up to 7 are read; a seventh makes 1048577 and trips the
        // limit.
        progress->body += reply->read(room + 1);
        if (progress->body.size() > static_cast<qsizetype>(maxAnswerBodyBytes)) {
            // Flag and truncation must precede abort(), which emits finished at once; the handler
            // would otherwise take the stop for a lost connection.
            progress->tooLong = true;
            progress->body.truncate(static_cast<qsizetype>(maxAnswerBodyBytes));
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, progress] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Refuses by the declared length before the body is read; exactly maxAnswerBodyBytes is
        // still accepted.
        if (length.isValid() && length.toULongLong() > maxAnswerBodyBytes && !progress->tooLong) {
            progress->tooLong = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, takeBody);
    auto* totalTimer = new QTimer(reply);
    totalTimer->setSingleShot(true);
    QObject::connect(totalTimer, &QTimer::timeout, reply, [reply, progress] {
        progress->timedOut = true;
        reply->abort();
    });
    totalTimer->start(timeouts_.total);
    QObject::connect(reply, &QNetworkReply::finished, manager, [manager, reply, progress, exchange, takeBody] {
        // Collects bytes that arrived after the last readyRead.
        if (!progress->tooLong && !progress->timedOut) takeBody();
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
        const QNetworkReply::NetworkError error = reply->error();
        // The two self-made stops are tested first, because abort() leaves a cancellation error
        // that isConnectionFailure would also match. Too long a body is still an answer, with its
        // status and flag; a time-out is an exception.
        if (progress->tooLong) {
            exchange->answer.set_value({status, progress->body.toStdString(), true});
        } else if (progress->timedOut) {
            exchange->answer.set_exception(std::make_exception_ptr(FeedbackNetworkError("the request timed out")));
        } else if (isConnectionFailure(error) || (error != QNetworkReply::NoError && status == 0)) {
            exchange->answer.set_exception(
                std::make_exception_ptr(FeedbackNetworkError(reply->errorString().toStdString())));
        } else if (isCutShort(*reply, progress->body)) {
            exchange->answer.set_exception(
                std::make_exception_ptr(FeedbackNetworkError("the answer arrived incomplete")));
        } else {
            exchange->answer.set_value({status, progress->body.toStdString(), false});
        }
        // Deferred, since this handler may be running inside the reply's own abort(). The manager
        // served only this request and goes with it.
        reply->deleteLater();
        manager->deleteLater();
    });
}

}  // namespace zr::feedback
