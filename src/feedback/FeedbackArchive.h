#pragma once
// One submission packed into a ZIP archive held in memory, for the user to pass on another way:
// "feedback.json", "report.txt" and the first six attachments.
#include <set>
#include <string>
#include <string_view>

#include "feedback/FeedbackRecords.h"
#include "feedback/ZipWriter.h"

namespace zr::feedback {

inline constexpr const char* feedbackArchiveFileName = "Zorvika-Feedback.zip";
inline constexpr std::size_t maxArchiveEntryNameBytes = 180;

// Throws FeedbackArchiveError, or the payload encoder's error.
std::string makeFeedbackArchive(const FeedbackSubmission& submission);

// The entry name of one attachment, unique among `used` (which it joins).
std::string archiveEntryName(std::string_view name, std::set<std::string>& used);

// Each "\", "/" and character below U+0020 replaced by "-".
std::string sanitizedEntryName(std::string_view name);

}  // namespace zr::feedback
