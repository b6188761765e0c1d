#pragma once
// How the client reaches the feedback service: one POST, its answer's status and body.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zr::feedback {

using FeedbackHeaders = std::vector<std::pair<std::string, std::string>>;

// Answer bodies longer than this are not read; such an answer is a passing failure.
inline constexpr std::size_t maxAnswerBodyBytes = 1024 * 1024;

struct FeedbackAnswer {
    int status = 0;  // 0 when the answer was not HTTP
    std::string body;
    bool bodyTooLong = false;  // the body passed maxAnswerBodyBytes and was not read to its end
};

// No answer arrived: no network, a refused or dropped connection, a time-out, no service address.
class FeedbackNetworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FeedbackTransport {
public:
    virtual ~FeedbackTransport() = default;
    // Sends `body` to `path` (relative to the service's base address) and waits for the whole
    // answer; never on the main thread. Throws FeedbackNetworkError when no answer arrives; a
    // status is never an error here.
    virtual FeedbackAnswer post(const std::string& path, const std::string& body, const FeedbackHeaders& headers) = 0;
};

}  // namespace zr::feedback
