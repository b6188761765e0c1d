#pragma once
// The feedback transport over HTTPS: each post gets a network manager of its own (no cookies,
// no cache, no credentials, redirects not followed) on the transport's network thread, while
// the calling thread waits for the whole answer. The calling thread must not be the main thread
// nor be needed by the network thread.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "feedback/FeedbackTransport.h"

class QThread;
class QObject;

namespace zr::feedback {

struct HttpFeedbackTimeouts {
    // Without any bytes moving.
    std::chrono::milliseconds transfer{30000};
    // For the whole request and answer.
    std::chrono::milliseconds total{180000};
};

class HTTPFeedbackTransport final : public FeedbackTransport {
public:
    // `base`: the service's address ("https://host/davurod/api/v1"); plain http only to 127.0.0.1
    // or ::1. Without a usable one every post fails at once as a network failure.
    // `version`: the application's version for the User-Agent.
    HTTPFeedbackTransport(std::optional<std::string> base, std::string version, HttpFeedbackTimeouts timeouts = {});
    // Waits for the network thread; no post may still be running.
    ~HTTPFeedbackTransport() override;
    HTTPFeedbackTransport(const HTTPFeedbackTransport&) = delete;
    HTTPFeedbackTransport& operator=(const HTTPFeedbackTransport&) = delete;

    FeedbackAnswer post(const std::string& path, const std::string& body, const FeedbackHeaders& headers) override;

    // "ZRFeedbackURL" of the bundle information (release builds only).
    static std::optional<std::string> bundleBaseAddress();
    // A transport on the bundle's address and the application's version.
    static std::shared_ptr<HTTPFeedbackTransport> makeDefault();

private:
    struct Exchange;
    void start(const std::shared_ptr<Exchange>& exchange);

    std::optional<std::string> base_;  // set only when usable, without a trailing "/"
    std::string userAgent_;
    HttpFeedbackTimeouts timeouts_;
    std::unique_ptr<QThread> thread_;
    QObject* context_ = nullptr;  // lives on thread_
};

// Whether the address may carry feedback: https, or http to 127.0.0.1 or ::1.
bool isAllowedFeedbackBase(const std::string& base);

}  // namespace zr::feedback
