/*
 * Packs one submission into a ZIP held in memory: the payload JSON, the report text, then the
 * attachments. makeFeedbackArchive passes attachment names through archiveEntryName, which shares
 * one set of used names for the whole archive. Cleaning, renaming and clipping come before the
 * duplicate check, so that check compares names in their clipped form.
 */
#include "feedback/FeedbackArchive.h"

#include <algorithm>
#include <vector>

#include "feedback/FeedbackText.h"
#include "platform/Unicode.h"

namespace zr::feedback {

std::string sanitizedEntryName(std::string_view name) {
    std::string sanitized(name);
    for (char& c : sanitized)
        if (c == '\\' || c == '/' || static_cast<unsigned char>(c) < 0x20) c = '-';
    return sanitized;
}

std::string archiveEntryName(std::string_view name, std::set<std::string>& used) {
    std::string entry = platform::trimWhitespaceAndNewlines(sanitizedEntryName(name));
    if (entry.empty() || entry == "." || entry == "..") entry = "file";
    // The archive's own two entries are not in `used`, so an attachment with either name must be
    // renamed here: "report.txt" becomes "file-report.txt".
    if (entry == "feedback.json" || entry == "report.txt") entry = "file-" + entry;
    entry = clipUTF8Bytes(entry, maxArchiveEntryNameBytes);
    if (used.contains(entry)) {
        const SplitFileName split = splitFileName(entry);
        // Counts up to the first free number: a second "a.txt" becomes "a-2.txt", a third
        // "a-3.txt".
        for (int k = 2;; ++k) {
            std::string candidate = split.stem + "-" + std::to_string(k);
            if (!split.extension.empty()) candidate += "." + split.extension;
            if (!used.contains(candidate)) {
                entry = std::move(candidate);
                break;
            }
        }
    }
    used.insert(entry);
    return entry;
}

std::string makeFeedbackArchive(const FeedbackSubmission& submission) {
    const std::string payload = payloadJson(submission.payload);
    const std::string report = submission.payload.report.value_or("");
    std::vector<ZipEntry> entries = {{"feedback.json", payload}, {"report.txt", report}};
    std::set<std::string> used;
    const std::size_t count = std::min(submission.attachments.size(), maxSentAttachments);
    for (std::size_t i = 0; i < count; ++i) {
        const FeedbackAttachment& attachment = submission.attachments[i];
        entries.push_back({archiveEntryName(attachment.name, used), attachment.data});
    }
    return writeZipArchive(entries);
}

}  // namespace zr::feedback
