#include "feedback/FeedbackTag.h"

namespace zr::feedback {

std::string_view rawValue(FeedbackTag tag) {
    switch (tag) {
        case FeedbackTag::blemishes:
            return "blemishes";
        case FeedbackTag::plastic:
            return "plastic";
        case FeedbackTag::skinColor:
            return "skinColor";
        case FeedbackTag::moles:
            return "moles";
        case FeedbackTag::features:
            return "features";
        case FeedbackTag::slow:
            return "slow";
        case FeedbackTag::crash:
            return "crash";
        case FeedbackTag::awkward:
            return "awkward";
        case FeedbackTag::great:
            return "great";
    }
    return {};
}

std::optional<FeedbackTag> feedbackTagFromRawValue(std::string_view raw) {
    for (FeedbackTag tag : allFeedbackTags)
        if (rawValue(tag) == raw) return tag;
    return std::nullopt;
}

const char* title(FeedbackTag tag) {
    switch (tag) {
        case FeedbackTag::blemishes:
            return "Остались прыщи или пятна";
        case FeedbackTag::plastic:
            return "Мыло / пластик";
        case FeedbackTag::skinColor:
            return "Цвет кожи";
        case FeedbackTag::moles:
            return "Задело родинки или веснушки";
        case FeedbackTag::features:
            return "Глаза / губы / волосы";
        case FeedbackTag::slow:
            return "Медленно";
        case FeedbackTag::crash:
            return "Ошибка или вылет";
        case FeedbackTag::awkward:
            return "Неудобно";
        case FeedbackTag::great:
            return "Всё отлично";
    }
    return "";
}

}  // namespace zr::feedback
