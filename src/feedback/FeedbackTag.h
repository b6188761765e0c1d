#pragma once
// The chips of the feedback form; their raw values travel in the payload's "tags".
#include <array>
#include <optional>
#include <string_view>

namespace zr::feedback {

enum class FeedbackTag { blemishes, plastic, skinColor, moles, features, slow, crash, awkward, great };

// In declaration order.
inline constexpr std::array<FeedbackTag, 9> allFeedbackTags = {
    FeedbackTag::blemishes, FeedbackTag::plastic, FeedbackTag::skinColor, FeedbackTag::moles, FeedbackTag::features,
    FeedbackTag::slow,      FeedbackTag::crash,   FeedbackTag::awkward,   FeedbackTag::great};

std::string_view rawValue(FeedbackTag tag);
// Exactly one of the nine raw values (case-sensitive), else nothing.
std::optional<FeedbackTag> feedbackTagFromRawValue(std::string_view raw);
// The chip's title; the localisation key is the text itself.
const char* title(FeedbackTag tag);

}  // namespace zr::feedback
