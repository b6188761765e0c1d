#pragma once
// The feedback service's failures with their user texts. The centre shows them; the queue
// decides from them whether a submission stays queued.
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/ErrorIdentity.h"

namespace zr::feedback {

class FeedbackError : public std::runtime_error, public platform::ErrorIdentity {
public:
    enum class Kind { rejected, server, conflict, offline, throttled, forbidden };

    static FeedbackError rejected(std::optional<std::string> text);
    static FeedbackError server(int status);
    static FeedbackError conflict(std::optional<std::string> code);
    static FeedbackError offline();
    static FeedbackError throttled();
    static FeedbackError forbidden();

    Kind kind() const { return kind_; }
    // The service's error text (rejected) or conflict code (conflict).
    const std::optional<std::string>& text() const { return text_; }
    int status() const { return status_; }
    bool isConflict(std::string_view code) const { return kind_ == Kind::conflict && text_ == code; }

    bool operator==(const FeedbackError& other) const {
        return kind_ == other.kind_ && text_ == other.text_ && status_ == other.status_;
    }

    static constexpr const char* domain = "ZorvikaDavurod.FeedbackError";
    std::string errorDomain() const override { return domain; }
    long long errorCode() const override { return static_cast<long long>(kind_); }
    // The localisation key is the Russian text itself.
    std::string userMessage() const override;
    std::string caseDescription() const override;

private:
    FeedbackError(Kind kind, std::optional<std::string> text, int status);

    Kind kind_;
    std::optional<std::string> text_;
    int status_ = 0;
};

}  // namespace zr::feedback
