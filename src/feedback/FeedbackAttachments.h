#pragma once
// Files and pictures made small enough for the feedback service: every attachment is at most
// 921600 bytes, and pictures are re-encoded as JPEG, 8-bit sRGB, longer side at most 2048.
// The readers and the encoder touch no shared state and run on any thread.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/export/RenderedImage.h"
#include "feedback/FeedbackRecords.h"

namespace zr::feedback {

inline constexpr std::size_t attachmentByteBudget = 921600;
inline constexpr int attachmentMaxSide = 2048;

class FeedbackAttachmentError : public std::runtime_error {
public:
    enum class Kind { tooLarge, unreadable, tooMany };

    static FeedbackAttachmentError tooLarge(std::string name) { return {Kind::tooLarge, std::move(name)}; }
    static FeedbackAttachmentError unreadable(std::string name) { return {Kind::unreadable, std::move(name)}; }
    static FeedbackAttachmentError tooMany() { return {Kind::tooMany, {}}; }

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    // The localised text the form shows.
    std::string text() const;

private:
    FeedbackAttachmentError(Kind kind, std::string name);

    Kind kind_;
    std::string name_;
};

// A picture (by the extension's MIME type) becomes "<stem>.jpg" within the budget; any other
// file is taken as it is with its extension's MIME type. Throws FeedbackAttachmentError.
FeedbackAttachment attachmentFromFile(const std::filesystem::path& file);
// Pasted or dropped picture data; `name` may be empty ("image"). Throws FeedbackAttachmentError.
FeedbackAttachment attachmentFromImageData(std::string_view data, std::string name);

// The picture converted to 8-bit sRGB and encoded as JPEG at falling qualities, shrinking its
// longer side by 0.8 from min(longer side, maxSide) while it stays at least 256, until the
// file fits the budget. A picture already smaller than 256 is tried once at its own size.
// Nothing when no try fits or the picture cannot be converted.
std::optional<std::string> encodeJPEGWithinBudget(const engine::RenderedImage& image, std::size_t budget, int maxSide);

}  // namespace zr::feedback
