/*
 * Turns a stored queue entry into JSON text and back, and checks the form of an entry's id.
 * Writing builds one tree, with payload and upload supplied by the functions of FeedbackRecords,
 * and prints it. Reading parses the text and takes the members in turn through helpers that throw
 * at the first missing or mistyped one, so the caller gets a complete item or an exception, not a
 * half-filled entry.
 */
#include "feedback/FeedbackStoredItem.h"

#include <cmath>

#include "platform/Json.h"

namespace zr::feedback {
namespace {

// Whole seconds and the fraction apart, so a time with a short fraction is written as it is.
double secondsSince1970(FeedbackTime time) {
    // floor also rounds down before 1970, which keeps the fraction in [0, 1): a quarter second
    // before the epoch becomes -1 + 0.75.
    const auto since = time.time_since_epoch();
    const auto whole = std::chrono::floor<std::chrono::seconds>(since);
    return static_cast<double>(whole.count()) + std::chrono::duration<double>(since - whole).count();
}

// The inverse split: 12.5 becomes 12 whole seconds plus 0.5 s rounded to the clock's nearest tick.
FeedbackTime timeFromSeconds(double seconds) {
    const double whole = std::floor(seconds);
    const auto fraction = std::chrono::round<FeedbackTime::duration>(std::chrono::duration<double>(seconds - whole));
    return FeedbackTime(std::chrono::seconds(static_cast<std::int64_t>(whole)) + fraction);
}

// Returns a reference into `object`, which must outlive it. A member that is present but null
// counts as found; the caller's type check has to refuse it.
const nlohmann::json& member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) throw FeedbackDecodeError(std::string("missing member ") + key);
    return *found;
}

std::string stringMember(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = member(object, key);
    if (!value.is_string()) throw FeedbackDecodeError(std::string("member ") + key + " is not a string");
    return value.get<std::string>();
}

}  // namespace

std::string storedItemJson(const FeedbackStoredItem& item) {
    // Explicitly an array, so that an entry without attachments writes [] and not null, which the
    // reader would refuse.
    nlohmann::json files = nlohmann::json::array();
    for (const auto& file : item.attachments)
        files.push_back({{"file", file.file}, {"name", file.name}, {"type", file.type}});
    nlohmann::json entry = {
        {"attachments", std::move(files)},           {"attempts", item.attempts},
        {"created", secondsSince1970(item.created)}, {"id", item.id},
        {"payload", payloadJsonValue(item.payload)},
    };
    if (item.upload) entry["upload"] = uploadJsonValue(*item.upload);
    return platform::writeJson(entry, {.escapeSlashes = true});
}

FeedbackStoredItem storedItemFromJson(std::string_view text) {
    const nlohmann::json value = platform::parseJson(text);
    if (!value.is_object()) throw FeedbackDecodeError("stored entry is not an object");
    FeedbackStoredItem item;
    item.id = stringMember(value, "id");
    const nlohmann::json& attempts = member(value, "attempts");
    // The range is tested in 64 bits before narrowing, so 2147483648 is refused instead of
    // wrapping. 3.0 is refused too, because the parser holds it as a floating-point number.
    if (!attempts.is_number_integer() || attempts.get<std::int64_t>() < INT32_MIN ||
        attempts.get<std::int64_t>() > INT32_MAX)
        throw FeedbackDecodeError("member attempts is not an integer");
    item.attempts = attempts.get<int>();
    const nlohmann::json& created = member(value, "created");
    if (!created.is_number() || !std::isfinite(created.get<double>()) || std::fabs(created.get<double>()) > 1e11)
        throw FeedbackDecodeError("member created is not a time");
    item.created = timeFromSeconds(created.get<double>());
    item.payload = payloadFromJson(member(value, "payload"));
    const nlohmann::json& attachments = member(value, "attachments");
    if (!attachments.is_array()) throw FeedbackDecodeError("member attachments is not an array");
    for (const auto& file : attachments) {
        if (!file.is_object()) throw FeedbackDecodeError("a stored file is not an object");
        item.attachments.push_back(
            {stringMember(file, "file"), stringMember(file, "name"), stringMember(file, "type")});
    }
    // The writer leaves the member out when no upload is open; null is read the same way.
    if (const auto upload = value.find("upload"); upload != value.end() && !upload->is_null())
        item.upload = uploadFromJson(*upload);
    return item;
}

bool isUpperCaseUUID(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The hyphens follow from the group lengths: 8, then 8+1+4 = 13, 18 and 23, and 23+1+12
        // gives the length of 36.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

}  // namespace zr::feedback
