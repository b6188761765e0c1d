#pragma once
// Gets one submission to the feedback service: create the entry, upload each attachment, close
// it. Each request is repeated after failures that may pass; the open upload is handed to the
// caller at every change so that a broken-off upload resumes from the first missing file.
// Everything runs on the caller's thread, one request at a time (never the main thread).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "feedback/FeedbackError.h"
#include "feedback/FeedbackRecords.h"
#include "feedback/FeedbackTransport.h"

namespace zr::feedback {

class FeedbackClient {
public:
    // The pause before repetition number `repetition` (1 for the first).
    using Delay = std::function<void(int repetition)>;
    using Progress = std::function<void(double fraction)>;
    // Every new state of the upload record; nothing when it is abandoned.
    using UploadChanged = std::function<void(const std::optional<FeedbackUpload>&)>;

    // retries: how often one request is repeated after a failure that may pass.
    explicit FeedbackClient(std::shared_ptr<FeedbackTransport> transport, int retries = 2, Delay delay = defaultDelay);

    // Sends the submission and returns the service's entry id. Throws FeedbackError, or the
    // payload encoder's error. progress may be empty.
    std::string submit(const FeedbackSubmission& submission, const Progress& progress,
                       const UploadChanged& uploadChanged) const;
    // One request with this client's repetitions; the body of the success answer.
    std::string request(const std::string& path, const std::string& body, const FeedbackHeaders& headers) const;
    // The file and closing steps of an existing entry; returns upload.id.
    std::string uploadFiles(const FeedbackSubmission& submission, FeedbackUpload upload, const Progress& progress,
                            const UploadChanged& uploadChanged) const;

    // Sleeps repetition × 0.7 s.
    static void defaultDelay(int repetition);

private:
    std::shared_ptr<FeedbackTransport> transport_;
    int retries_;
    Delay delay_;
};

// Whether the service's entry id can stand as one path segment: not empty, not "." or "..",
// without "/", "?", "#" or a control character.
bool isUsableEntryId(std::string_view id);
// The text percent-encoded as one path segment (everything but letters, digits and "-._~").
std::string percentEncodedSegment(std::string_view text);

}  // namespace zr::feedback
