#pragma once
// The values that carry one feedback report from the form to the service: the payload (the
// one wire format), the attachments, the open upload and the submission around them.
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zr::feedback {

using FeedbackTime = std::chrono::system_clock::time_point;

// Limits of the payload builder (UTF-16 units unless said otherwise).
inline constexpr std::size_t maxFeedbackTags = 12;
inline constexpr std::size_t maxMessageLength = 8000;
inline constexpr std::size_t maxContactLength = 200;
inline constexpr std::size_t maxReportLength = 32768;
inline constexpr std::size_t maxFileNameLength = 120;
inline constexpr std::size_t maxFileTypeLength = 120;
// Attachments past this many are neither described, uploaded, stored nor archived.
inline constexpr std::size_t maxSentAttachments = 6;
inline constexpr std::size_t maxPayloadJsonBytes = 65536;

struct FeedbackDevice {
    std::string deviceID;
    std::string installID;
    std::string appVersion;
    std::string appBuild;
    std::string osVersion;
    std::string model;
    std::string gpu;
    std::int64_t memoryGB = 0;
    std::string locale;

    bool operator==(const FeedbackDevice&) const = default;
};

struct FeedbackFileInfo {
    std::string name;
    std::string type;
    std::int64_t size = 0;

    bool operator==(const FeedbackFileInfo&) const = default;
};

struct FeedbackAttachment {
    std::string id;  // upper-case UUID text
    std::string name;
    std::string type;
    std::string data;

    bool operator==(const FeedbackAttachment&) const = default;
};

struct FeedbackPayload {
    FeedbackDevice device;
    std::optional<int> rating;
    std::vector<std::string> tags;
    std::string message;
    std::optional<std::string> contact;
    std::optional<std::string> report;
    std::vector<FeedbackFileInfo> files;

    bool operator==(const FeedbackPayload&) const = default;
};

struct FeedbackUpload {
    std::string id;
    std::string token;
    std::vector<std::int64_t> sent;

    bool operator==(const FeedbackUpload&) const = default;
};

struct FeedbackSubmission {
    std::string id;  // upper-case UUID text; names the stored entry
    FeedbackTime created;
    FeedbackPayload payload;
    std::vector<FeedbackAttachment> attachments;
    int attempts = 0;
    std::optional<FeedbackUpload> upload;

    bool operator==(const FeedbackSubmission&) const = default;
};

// The payload builder: cleans and limits the form's raw values and fits the JSON into
// maxPayloadJsonBytes, shortening and then dropping the report before the message is touched.
FeedbackPayload makeFeedbackPayload(FeedbackDevice device, std::optional<int> rating,
                                    const std::vector<std::string>& tags, std::string_view message,
                                    std::string_view contact, const std::optional<std::string>& report,
                                    const std::vector<FeedbackAttachment>& attachments);

// The name a file is described by: at most maxFileNameLength units, keeping a short extension.
std::string shortenedFileName(std::string_view name);

// Shortens the report, then the message, until the JSON fits (or there is nothing left to cut).
void fitToLimit(FeedbackPayload& payload);

// The payload JSON: one flat compact object, keys sorted, "/" not escaped, non-ASCII written
// as it is, every key present (null for a missing optional). Throws platform::JsonWriteError
// (or the JSON library's error for text that is not UTF-8).
std::string payloadJson(const FeedbackPayload& payload);
// The same members as a tree, for encoders with other options.
nlohmann::json payloadJsonValue(const FeedbackPayload& payload);
// Reads the members back; throws FeedbackDecodeError when a required member is missing or of
// the wrong type.
FeedbackPayload payloadFromJson(const nlohmann::json& value);

nlohmann::json uploadJsonValue(const FeedbackUpload& upload);
FeedbackUpload uploadFromJson(const nlohmann::json& value);

// The submission for a re-sent form: `pending` itself when nothing the user gave changed (so an
// open upload resumes), else `pending` with the new content and no open upload.
FeedbackSubmission revised(const FeedbackSubmission& pending, FeedbackPayload payload,
                           std::vector<FeedbackAttachment> attachments);

class FeedbackDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace zr::feedback
