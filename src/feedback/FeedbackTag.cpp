/*
 * Gives each form chip its wire value and its title, and finds the chip for a wire value. The
 * reverse lookup compares against rawValue itself, so the two directions cannot drift apart. A new
 * chip needs a case in both switches and an entry in allFeedbackTags; without that entry the
 * lookup cannot find it.
 */
#include "feedback/FeedbackTag.h"

#include <QtGlobal>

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
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return {};
}

// Compares whole strings byte by byte: "slow" finds its chip, "Slow" finds none.
std::optional<FeedbackTag> feedbackTagFromRawValue(std::string_view raw) {
    for (FeedbackTag tag : allFeedbackTags)
        if (rawValue(tag) == raw) return tag;
    return std::nullopt;
}

// QT_TRANSLATE_NOOP only marks the literal for extraction and returns it untranslated; the caller
// must translate it in the context "zr::desktop".
const char* title(FeedbackTag tag) {
    switch (tag) {
        case FeedbackTag::blemishes:
            return QT_TRANSLATE_NOOP("zr::desktop", "Остались прыщи или пятна");
        case FeedbackTag::plastic:
            return QT_TRANSLATE_NOOP("zr::desktop", "Мыло / пластик");
        case FeedbackTag::skinColor:
            return QT_TRANSLATE_NOOP("zr::desktop", "Цвет кожи");
        case FeedbackTag::moles:
            return QT_TRANSLATE_NOOP("zr::desktop", "Задело родинки или веснушки");
        case FeedbackTag::features:
            return QT_TRANSLATE_NOOP("zr::desktop", "Глаза / губы / волосы");
        case FeedbackTag::slow:
            return QT_TRANSLATE_NOOP("zr::desktop", "Медленно");
        case FeedbackTag::crash:
            return QT_TRANSLATE_NOOP("zr::desktop", "Ошибка или вылет");
        case FeedbackTag::awkward:
            return QT_TRANSLATE_NOOP("zr::desktop", "Неудобно");
        case FeedbackTag::great:
            return QT_TRANSLATE_NOOP("zr::desktop", "Всё отлично");
    }
    return "";
}

}  // namespace zr::feedback
