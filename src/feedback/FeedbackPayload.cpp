/*
 * Builds a feedback payload from raw values, cuts it to the size limit, and turns payloads and
 * open uploads into JSON and back. makeFeedbackPayload cleans the values and then calls
 * fitToLimit, which measures the same text that payloadJson produces. Reading goes the other way:
 * payloadFromJson and uploadFromJson throw FeedbackDecodeError at the first required member that
 * is missing or has the wrong type. revised decides whether an edited submission may go on with
 * the upload it already has. The functions share no mutable state.
 */
#include <algorithm>
#include <set>

#include "feedback/FeedbackRecords.h"
#include "feedback/FeedbackText.h"
#include "platform/Json.h"
#include "platform/Unicode.h"

namespace zr::feedback {
namespace {

// Room left under the limit when a pass decides how much to cut, so one pass usually suffices.
constexpr std::size_t fitHeadroomBytes = 64;

// Keeps the first occurrence of each tag in the given order: "a", "", "a", "b" becomes "a", "b".
// Empty and repeated tags do not use up the limit.
std::vector<std::string> cleanedTags(const std::vector<std::string>& tags) {
    std::vector<std::string> kept;
    std::set<std::string> taken;
    for (const auto& tag : tags) {
        if (tag.empty() || !taken.insert(tag).second) continue;
        kept.push_back(tag);
        if (kept.size() == maxFeedbackTags) break;
    }
    return kept;
}

// Trimming comes before clipping, so leading blanks do not use up the limit. Text of nothing but
// whitespace counts as not given.
std::optional<std::string> cleanedOptionalText(std::string_view text, std::size_t limit) {
    std::string trimmed = platform::trimWhitespaceAndNewlines(text);
    if (trimmed.empty()) return std::nullopt;
    return clipUTF16(trimmed, limit);
}

}  // namespace

std::string shortenedFileName(std::string_view name) {
    if (name.empty()) return "file";
    if (utf16Length(name) <= maxFileNameLength) return std::string(name);
    const SplitFileName split = splitFileName(name);
    const std::size_t extensionLength = utf16Length(split.extension);
    // The extension survives only when it is short; a longer one is cut with the rest of the name.
    // The 1 is for the dot, which the split leaves out: with "pdf" the stem gets maxFileNameLength
    // - 4 units.
    if (!split.extension.empty() && extensionLength <= 16)
        return clipUTF16(split.stem, maxFileNameLength - 1 - extensionLength) + "." + split.extension;
    return clipUTF16(name, maxFileNameLength);
}

FeedbackPayload makeFeedbackPayload(FeedbackDevice device, std::optional<int> rating,
                                    const std::vector<std::string>& tags, std::string_view message,
                                    std::string_view contact, const std::optional<std::string>& report,
                                    const std::vector<FeedbackAttachment>& attachments) {
    FeedbackPayload payload;
    payload.tags = cleanedTags(tags);
    payload.contact = cleanedOptionalText(contact, maxContactLength);
    if (report) payload.report = cleanedOptionalText(*report, maxReportLength);
    payload.message = clipUTF16(platform::trimWhitespaceAndNewlines(message), maxMessageLength);
    // The queue stores attachments up to the same cap and in the same order, so the described
    // files match the stored ones.
    const std::size_t described = std::min(attachments.size(), maxSentAttachments);
    for (std::size_t i = 0; i < described; ++i) {
        const FeedbackAttachment& attachment = attachments[i];
        payload.files.push_back({shortenedFileName(attachment.name), clipUTF16(attachment.type, maxFileTypeLength),
                                 static_cast<std::int64_t>(attachment.data.size())});
    }
    // A rating outside 1 to 5 is dropped rather than clamped, and goes out as null.
    if (rating && *rating >= 1 && *rating <= 5) payload.rating = rating;
    payload.device = std::move(device);
    // Must come last: the size depends on every other member, the device included.
    fitToLimit(payload);
    return payload;
}

// Shortens the report first and touches the message only once the report is gone or empty. Each
// pass measures the JSON again, because escaping and multi-byte characters make its size differ
// from the text length.
void fitToLimit(FeedbackPayload& payload) {
    for (;;) {
        std::size_t size = 0;
        try {
            size = payloadJson(payload).size();
        } catch (const platform::JsonWriteError&) {
            // A payload that cannot be written as JSON has no size to measure. It stays as it is,
            // and the caller gets no exception from here.
            return;
        } catch (const nlohmann::json::exception&) {
            return;
        }
        if (size <= maxPayloadJsonBytes) return;
        // With the JSON 100 bytes above the limit, over is 164. It is at least 65 here, so each
        // pass really shortens something and the loop ends.
        const std::size_t over = size - (maxPayloadJsonBytes - fitHeadroomBytes);
        if (payload.report && !payload.report->empty()) {
            const std::size_t length = utf16Length(*payload.report);
            // The cut is in UTF-16 units while over is in bytes. A unit takes at least one byte in
            // the JSON, so cutting over units frees at least that many bytes. For a report of 8000
            // units and an over of 164, the eighth wins and 1000 units go.
            const std::size_t cut = std::max(length / 8, over);
            if (cut >= length) {
                payload.report.reset();
            } else {
                payload.report = clipUTF16(*payload.report, length - cut);
            }
            continue;
        }
        // Nothing else is ever cut, so the loop has to stop here even if the rest is still above
        // the limit.
        if (payload.message.empty()) return;
        const std::size_t length = utf16Length(payload.message);
        const std::size_t cut = std::max(length / 8, over);
        payload.message = clipUTF16(payload.message, cut >= length ? 0 : length - cut);
    }
}

nlohmann::json payloadJsonValue(const FeedbackPayload& payload) {
    nlohmann::json files = nlohmann::json::array();
    for (const auto& file : payload.files)
        files.push_back({{"name", file.name}, {"size", file.size}, {"type", file.type}});
    // An absent text becomes an explicit null, so the key is present in every payload. Both
    // branches name the json type because the conditional needs one common type.
    const auto optionalText = [](const std::optional<std::string>& text) {
        return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
    };
    const FeedbackDevice& device = payload.device;
    return {
        {"appBuild", device.appBuild},
        {"appVersion", device.appVersion},
        {"contact", optionalText(payload.contact)},
        {"deviceID", device.deviceID},
        {"files", std::move(files)},
        {"gpu", device.gpu},
        {"installID", device.installID},
        {"locale", device.locale},
        {"memoryGB", device.memoryGB},
        {"message", payload.message},
        {"model", device.model},
        {"osVersion", device.osVersion},
        {"rating", payload.rating ? nlohmann::json(*payload.rating) : nlohmann::json(nullptr)},
        {"report", optionalText(payload.report)},
        {"tags", payload.tags},
    };
}

std::string payloadJson(const FeedbackPayload& payload) { return platform::writeJson(payloadJsonValue(payload)); }

namespace {

// The reference points into the given object and is valid only as long as that object is. Callers
// check with requireObject first.
const nlohmann::json& requiredMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) throw FeedbackDecodeError(std::string("missing member ") + key);
    return *found;
}

std::string requiredString(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = requiredMember(object, key);
    if (!value.is_string()) throw FeedbackDecodeError(std::string("member ") + key + " is not a string");
    return value.get<std::string>();
}

// Non-negative numbers are parsed as unsigned, so 9223372036854775808 would turn negative in the
// conversion and is refused here. A number written as 3.0 is a float and is refused too.
std::int64_t integerOf(const nlohmann::json& value, const char* what) {
    if (value.is_number_integer() && !(value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX))
        return value.get<std::int64_t>();
    throw FeedbackDecodeError(std::string(what) + " is not an integer");
}

// A missing key and a null mean the same, which lets the nulls from payloadJsonValue read back as
// absent. Any other non-string is an error.
std::optional<std::string> optionalString(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) throw FeedbackDecodeError(std::string("member ") + key + " is not a string");
    return found->get<std::string>();
}

std::vector<std::string> stringArray(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = requiredMember(object, key);
    if (!value.is_array()) throw FeedbackDecodeError(std::string("member ") + key + " is not an array");
    std::vector<std::string> strings;
    for (const auto& element : value) {
        if (!element.is_string()) throw FeedbackDecodeError(std::string("member ") + key + " holds a non-string");
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

void requireObject(const nlohmann::json& value, const char* what) {
    if (!value.is_object()) throw FeedbackDecodeError(std::string(what) + " is not an object");
}

}  // namespace

// Restores the values as they were written: the limits of makeFeedbackPayload are not applied
// again, and a rating only has to fit an int.
FeedbackPayload payloadFromJson(const nlohmann::json& value) {
    requireObject(value, "payload");
    FeedbackPayload payload;
    FeedbackDevice& device = payload.device;
    device.appBuild = requiredString(value, "appBuild");
    device.appVersion = requiredString(value, "appVersion");
    device.deviceID = requiredString(value, "deviceID");
    device.gpu = requiredString(value, "gpu");
    device.installID = requiredString(value, "installID");
    device.locale = requiredString(value, "locale");
    device.memoryGB = integerOf(requiredMember(value, "memoryGB"), "memoryGB");
    device.model = requiredString(value, "model");
    device.osVersion = requiredString(value, "osVersion");
    payload.contact = optionalString(value, "contact");
    payload.report = optionalString(value, "report");
    payload.message = requiredString(value, "message");
    payload.tags = stringArray(value, "tags");
    const auto rating = value.find("rating");
    if (rating != value.end() && !rating->is_null()) {
        const std::int64_t number = integerOf(*rating, "rating");
        if (number < INT32_MIN || number > INT32_MAX) throw FeedbackDecodeError("rating is out of range");
        payload.rating = static_cast<int>(number);
    }
    const nlohmann::json& files = requiredMember(value, "files");
    if (!files.is_array()) throw FeedbackDecodeError("member files is not an array");
    for (const auto& file : files) {
        requireObject(file, "file");
        // Positional: the struct takes name, type, size, while the JSON is written as name, size,
        // type.
        payload.files.push_back({requiredString(file, "name"), requiredString(file, "type"),
                                 integerOf(requiredMember(file, "size"), "size")});
    }
    return payload;
}

nlohmann::json uploadJsonValue(const FeedbackUpload& upload) {
    return {{"id", upload.id}, {"sent", upload.sent}, {"token", upload.token}};
}

FeedbackUpload uploadFromJson(const nlohmann::json& value) {
    requireObject(value, "upload");
    FeedbackUpload upload;
    upload.id = requiredString(value, "id");
    upload.token = requiredString(value, "token");
    const nlohmann::json& sent = requiredMember(value, "sent");
    if (!sent.is_array()) throw FeedbackDecodeError("member sent is not an array");
    for (const auto& position : sent) upload.sent.push_back(integerOf(position, "sent position"));
    return upload;
}

// Compares what the user can edit and ignores the device. Of the report only its presence counts,
// so a report with other text is still unchanged. Attachment bytes are compared directly, since
// payload.files holds just names, types and sizes.
FeedbackSubmission revised(const FeedbackSubmission& pending, FeedbackPayload payload,
                           std::vector<FeedbackAttachment> attachments) {
    const FeedbackPayload& before = pending.payload;
    const bool sameData =
        std::equal(attachments.begin(), attachments.end(), pending.attachments.begin(), pending.attachments.end(),
                   [](const FeedbackAttachment& a, const FeedbackAttachment& b) { return a.data == b.data; });
    const bool unchanged = payload.rating == before.rating && payload.tags == before.tags &&
                           payload.message == before.message && payload.contact == before.contact &&
                           payload.report.has_value() == before.report.has_value() && payload.files == before.files &&
                           sameData;
    // The pending submission comes back whole, its open upload included, so sending can resume.
    if (unchanged) return pending;
    FeedbackSubmission changed = pending;
    changed.payload = std::move(payload);
    changed.attachments = std::move(attachments);
    // The open upload was begun for the former contents and cannot be continued with the new ones.
    // The id, creation time and attempt count carry over from the copy.
    changed.upload.reset();
    return changed;
}

}  // namespace zr::feedback
