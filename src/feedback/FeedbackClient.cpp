/*
 * Carries a submission through a chain of posts that can break off and be taken up again. submit
 * continues a stored upload or creates an entry, then leaves the files to uploadFiles; both post
 * through request, which repeats passing failures and throws final ones. The client keeps no state
 * between calls: how far an upload has come lives in the FeedbackUpload record, handed out
 * whenever it changes. Ids and tokens are checked before use, since they go into paths and
 * headers.
 */
#include "feedback/FeedbackClient.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/Json.h"

namespace zr::feedback {
namespace {

// Broken JSON, a body that is no object and a missing or non-text member all give nothing, so a
// malformed answer does not escape as a JSON exception.
std::optional<std::string> stringMember(const std::string& body, const char* key) {
    try {
        const auto value = platform::parseJson(body);
        if (!value.is_object()) return std::nullopt;
        const auto found = value.find(key);
        if (found == value.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// A token travels in a header: a control character in it could end the header early.
bool isUsableToken(std::string_view token) {
    return std::none_of(token.begin(), token.end(), [](char c) {
        // Plain char may be signed: without the cast a UTF-8 byte such as 0xD0 could be negative
        // and count as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// Final failures are thrown; a passing one comes back as its final form, server(status).
FeedbackError classifiedFailure(const FeedbackAnswer& answer, bool& passing) {
    passing = false;
    const int status = answer.status;
    // Tested before the status, so even a 200 with an overlong body is repeated.
    if (answer.bodyTooLong) {
        passing = true;
        return FeedbackError::server(status);
    }
    if (status == 403) return FeedbackError::forbidden();
    if (status == 409) return FeedbackError::conflict(stringMember(answer.body, "code"));
    if (status == 429) return FeedbackError::throttled();
    // Must stand before the 4xx range, which would make these two final.
    if (status == 404 || status == 408) {
        passing = true;
        return FeedbackError::server(status);
    }
    if (status >= 400 && status <= 499) return FeedbackError::rejected(stringMember(answer.body, "error"));
    passing = true;
    return FeedbackError::server(status);
}

std::string entryPath(const FeedbackUpload& upload) { return "feedback/" + percentEncodedSegment(upload.id); }

double fraction(std::size_t done, std::size_t count) {
    // Creating and closing count as steps too: with 3 files the value goes from 1/5 to 4/5, and
    // closing brings 1.0.
    return static_cast<double>(done + 1) / static_cast<double>(count + 2);
}

}  // namespace

bool isUsableEntryId(std::string_view id) {
    // Percent-encoding leaves dots as they are, so ".." would still act as a step up in the path.
    if (id.empty() || id == "." || id == "..") return false;
    return std::none_of(id.begin(), id.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == '?' || c == '#' || byte < 0x20 || byte == 0x7F;
    });
}

std::string percentEncodedSegment(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            // High half first, then the low one: a space, 0x20, becomes %20.
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

FeedbackClient::FeedbackClient(std::shared_ptr<FeedbackTransport> transport, int retries, Delay delay)
    : transport_(std::move(transport)), retries_(retries), delay_(std::move(delay)) {}

void FeedbackClient::defaultDelay(int repetition) {
    std::this_thread::sleep_for(std::chrono::duration<double>(0.7 * repetition));
}

std::string FeedbackClient::request(const std::string& path, const std::string& body,
                                    const FeedbackHeaders& headers) const {
    // With 2 retries a request is posted up to 3 times, with pauses numbered 1 and 2, by default
    // 0.7 s and 1.4 s.
    for (int attempt = 0;;) {
        std::optional<FeedbackError> lastFailure;
        try {
            const FeedbackAnswer answer = transport_->post(path, body, headers);
            if (answer.status == 200 && !answer.bodyTooLong) return answer.body;
            bool passing = false;
            FeedbackError failure = classifiedFailure(answer, passing);
            if (!passing) throw failure;
            lastFailure = std::move(failure);
        } catch (const FeedbackNetworkError&) {
            lastFailure = FeedbackError::offline();
        }
        ++attempt;
        if (attempt > retries_) throw *lastFailure;
        if (delay_) delay_(attempt);
    }
}

std::string FeedbackClient::submit(const FeedbackSubmission& submission, const Progress& progress,
                                   const UploadChanged& uploadChanged) const {
    if (submission.upload) {
        // A stored id that cannot stand in a path can never be continued either.
        if (isUsableEntryId(submission.upload->id) && isUsableToken(submission.upload->token)) {
            try {
                return uploadFiles(submission, *submission.upload, progress, uploadChanged);
            } catch (const FeedbackError& error) {
                // Forbidden or closed abandons the stored entry for a new one. Any other failure
                // goes to the caller with the record kept, so that a later attempt can continue
                // it.
                if (error.kind() != FeedbackError::Kind::forbidden && !error.isConflict("closed")) throw;
            }
        }
        // Dropped before the new entry is requested, so a failure there does not leave the old
        // record behind. Unlike progress, this callback must not be empty.
        uploadChanged(std::nullopt);
    }
    const std::string data =
        request("feedback", payloadJson(submission.payload), {{"Content-Type", "application/json"}});
    const auto id = stringMember(data, "id");
    const auto token = stringMember(data, "upload");
    if (!id || !token || !isUsableEntryId(*id) || !isUsableToken(*token)) throw FeedbackError::server(200);
    FeedbackUpload upload{*id, *token, {}};
    // Handed out before the first file, so a break from here on resumes this entry instead of
    // creating a second.
    uploadChanged(upload);
    return uploadFiles(submission, std::move(upload), progress, uploadChanged);
}

std::string FeedbackClient::uploadFiles(const FeedbackSubmission& submission, FeedbackUpload upload,
                                        const Progress& progress, const UploadChanged& uploadChanged) const {
    const std::size_t count = std::min(submission.attachments.size(), maxSentAttachments);
    const auto report = [&](double value) {
        if (progress) progress(value);
    };
    report(fraction(upload.sent.size(), count));
    for (std::size_t position = 0; position < count; ++position) {
        const auto index = static_cast<std::int64_t>(position);
        // sent holds positions, so the attachments must keep their order between attempts: with 0
        // and 2 sent out of 3, only 1 is posted.
        if (std::find(upload.sent.begin(), upload.sent.end(), index) != upload.sent.end()) continue;
        try {
            request(entryPath(upload) + "/files/" + std::to_string(position), submission.attachments[position].data,
                    {{"X-Upload-Token", upload.token}, {"Content-Type", "application/octet-stream"}});
        } catch (const FeedbackError& error) {
            // A repeated post can meet its own earlier success whose answer was lost, so a
            // duplicate counts as sent.
            if (!error.isConflict("duplicate")) throw;
        }
        upload.sent.push_back(index);
        uploadChanged(upload);
        report(fraction(upload.sent.size(), count));
    }
    try {
        request(entryPath(upload) + "/done", {}, {{"X-Upload-Token", upload.token}});
    } catch (const FeedbackError& error) {
        // Likewise, an entry that is already closed is the wanted end.
        if (!error.isConflict("closed")) throw;
    }
    report(1.0);
    return upload.id;
}

}  // namespace zr::feedback
