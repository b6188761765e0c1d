#pragma once
// One stored entry of the feedback queue ("<id>.json"): the submission without its bytes, which
// lie beside it in "<id>/".
#include <optional>
#include <string>
#include <vector>

#include "feedback/FeedbackRecords.h"

namespace zr::feedback {

struct FeedbackStoredFile {
    std::string file;  // the file's name inside the entry's folder
    std::string name;
    std::string type;

    bool operator==(const FeedbackStoredFile&) const = default;
};

struct FeedbackStoredItem {
    std::string id;
    FeedbackTime created;
    int attempts = 0;
    FeedbackPayload payload;
    std::vector<FeedbackStoredFile> attachments;
    std::optional<FeedbackUpload> upload;

    bool operator==(const FeedbackStoredItem&) const = default;
};

// Compact, keys sorted, "/" written as "\/", the creation time as seconds since 1970.
std::string storedItemJson(const FeedbackStoredItem& item);
// Every member is required but "upload". Throws FeedbackDecodeError, or the JSON library's
// parse error.
FeedbackStoredItem storedItemFromJson(std::string_view text);

// Whether the text is an upper-case UUID (8-4-4-4-12 hexadecimal digits).
bool isUpperCaseUUID(std::string_view text);

}  // namespace zr::feedback
