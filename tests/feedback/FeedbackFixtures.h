/*
 * Builds fixed feedback records and plays the service's part without a network. A test pushes
 * steps first, then hands the transport to the code under test; each post is recorded and takes
 * the next step, which becomes an answer or an exception. Afterwards the recorded posts and the
 * number of unused steps show what was sent. Script and record share one mutex, so posts may come
 * from another thread than the test's.
 */
#pragma once
// Records and a scripted stand-in for the service, shared by the feedback tests.
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "feedback/FeedbackRecords.h"
#include "feedback/FeedbackTransport.h"

namespace zr::feedback::test {

inline FeedbackDevice sampleDevice() {
    return {"device-1", "install-1", "1.2", "34", "13.4.1", "Mac14,2", "Apple M2", 16, "ru_RU"};
}

inline FeedbackAttachment attachment(std::string name, std::string data, std::string type = "image/jpeg") {
    // The record has the type before the data; the parameters swap them so that the type can have
    // a default.
    return {"00000000-0000-0000-0000-000000000000", std::move(name), std::move(type), std::move(data)};
}

inline FeedbackSubmission submissionWith(std::vector<FeedbackAttachment> attachments, std::string id,
                                         std::string message = "hello") {
    FeedbackSubmission submission;
    submission.id = std::move(id);
    submission.created = FeedbackTime(std::chrono::seconds(1'700'000'000));
    // The payload is built from the attachments, so this has to come before they are moved into
    // the submission.
    submission.payload =
        makeFeedbackPayload(sampleDevice(), 4, {"slow"}, message, "@someone", std::string("report"), attachments);
    submission.attachments = std::move(attachments);
    return submission;
}

struct PostedRequest {
    std::string path;
    std::string body;
    FeedbackHeaders headers;
};

// Answers posts from a script, in order; a missing answer is a network failure. Thread-safe.
class ScriptedTransport final : public FeedbackTransport {
public:
    struct NoAnswer {};
    // A failure of the transport's own, with its text.
    struct Failure {
        std::string what;
    };
    using Step = std::variant<FeedbackAnswer, NoAnswer, Failure>;

    void answer(int status, std::string body = {}) { push(FeedbackAnswer{status, std::move(body), false}); }
    void noAnswer() { push(NoAnswer{}); }
    void fail(std::string what) { push(Failure{std::move(what)}); }
    // The one place that locks for adding steps; the mutex is not recursive, so the shorthands
    // above must not lock it themselves.
    void push(Step step) {
        std::lock_guard lock(mutex_);
        script_.push_back(std::move(step));
    }

    FeedbackAnswer post(const std::string& path, const std::string& body, const FeedbackHeaders& headers) override {
        std::lock_guard lock(mutex_);
        // Recorded before the outcome is chosen, so failed tries appear in paths() as well.
        posted_.push_back({path, body, headers});
        if (script_.empty()) throw FeedbackNetworkError("nothing scripted");
        Step step = std::move(script_.front());
        script_.pop_front();
        if (std::holds_alternative<NoAnswer>(step)) throw FeedbackNetworkError("no answer");
        // Unlike a missing answer this is no FeedbackNetworkError, so callers can meet a failure
        // outside the network kind.
        if (const auto* failure = std::get_if<Failure>(&step)) throw std::runtime_error(failure->what);
        return std::get<FeedbackAnswer>(step);
    }

    std::vector<std::string> paths() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> paths;
        for (const auto& request : posted_) paths.push_back(request.path);
        return paths;
    }
    std::vector<PostedRequest> posted() const {
        std::lock_guard lock(mutex_);
        return posted_;
    }
    std::size_t unusedSteps() const {
        std::lock_guard lock(mutex_);
        return script_.size();
    }

private:
    mutable std::mutex mutex_;
    std::deque<Step> script_;
    std::vector<PostedRequest> posted_;
};

}  // namespace zr::feedback::test
