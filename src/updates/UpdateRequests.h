#pragma once
// The network rules of every update request: https only (plain http only to 127.0.0.1 or ::1,
// for tests and local mirrors), redirects only to such addresses and never from https to http,
// nothing from a local cache, and bodies read up to a limit.
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <cstddef>
#include <functional>

namespace zr::updates {

bool isAllowedUpdateAddress(const QUrl& address);
bool isAllowedRedirect(const QUrl& from, const QUrl& to);

// A GET that ignores cached data and gives up after `stall` without data.
QNetworkRequest makeUpdateRequest(const QUrl& address, std::chrono::milliseconds stall);

// Lets each redirect of the reply through only when isAllowedRedirect holds; otherwise aborts
// it and calls refused.
void guardRedirects(QNetworkReply* reply, std::function<void()> refused);

struct FeedFetchResult {
    enum class Outcome { ok, networkError, badStatus, tooLarge, refusedAddress };
    Outcome outcome = Outcome::networkError;
    int status = 0;  // the HTTP status, 0 when none came
    QByteArray body;
    QString errorText;
};

// One whole-body load of a feed. `done` runs once, later, on this thread; destroying the fetch
// first aborts it without calling `done`.
class FeedFetch final : public QObject {
public:
    FeedFetch(QNetworkAccessManager& network, const QUrl& address, std::size_t maxBytes,
              std::chrono::milliseconds stall, std::function<void(FeedFetchResult)> done);
    ~FeedFetch() override;

private:
    void finish(FeedFetchResult result);

    QPointer<QNetworkReply> reply_;
    std::size_t maxBytes_;
    QByteArray body_;
    bool refused_ = false;
    bool tooLarge_ = false;
    std::function<void(FeedFetchResult)> done_;
};

// The largest feed read: a feed is a few kilobytes.
inline constexpr std::size_t maxFeedBytes = 1 << 20;

}  // namespace zr::updates
