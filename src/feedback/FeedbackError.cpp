/*
 * Builds the service's failures and turns each into two texts. The constructor is private, so the
 * named makers fix what a kind carries: a text for rejected and conflict, a status for server,
 * nothing more for the rest. userMessage picks a sentence for the user without showing the
 * service's own text, while caseDescription spells out the kind with what it carries.
 */
#include "feedback/FeedbackError.h"

#include <QtGlobal>

namespace zr::feedback {

FeedbackError::FeedbackError(Kind kind, std::optional<std::string> text, int status)
    : std::runtime_error("feedback service failure"), kind_(kind), text_(std::move(text)), status_(status) {}

FeedbackError FeedbackError::rejected(std::optional<std::string> text) { return {Kind::rejected, std::move(text), 0}; }
FeedbackError FeedbackError::server(int status) { return {Kind::server, std::nullopt, status}; }
FeedbackError FeedbackError::conflict(std::optional<std::string> code) { return {Kind::conflict, std::move(code), 0}; }
FeedbackError FeedbackError::offline() { return {Kind::offline, std::nullopt, 0}; }
FeedbackError FeedbackError::throttled() { return {Kind::throttled, std::nullopt, 0}; }
FeedbackError FeedbackError::forbidden() { return {Kind::forbidden, std::nullopt, 0}; }

std::string FeedbackError::userMessage() const {
    switch (kind_) {
        case Kind::server:
            // QT_TRANSLATE_NOOP only marks the text for translation and returns it unchanged.
            return QT_TRANSLATE_NOOP("zr::desktop", "Сервер временно недоступен. Повторите позже");
        case Kind::offline:
            return QT_TRANSLATE_NOOP("zr::desktop", "Нет связи с сервером Zorvika. Проверьте интернет и повторите");
        case Kind::throttled:
            return QT_TRANSLATE_NOOP("zr::desktop", "Слишком много отзывов за последнее время. Повторите позже");
        case Kind::rejected:
            // A rejection without a text compares unequal here and gets the general sentence.
            if (text_ == "size mismatch")
                return QT_TRANSLATE_NOOP("zr::desktop", "Файл не загрузился целиком. Повторите отправку");
            return QT_TRANSLATE_NOOP("zr::desktop", "Сервер отклонил отзыв");
        case Kind::forbidden:
        case Kind::conflict:
            return QT_TRANSLATE_NOOP("zr::desktop", "Сервер отклонил отзыв");
    }
    // Reached only by a value outside the enum; with no default case, compilers can warn about a
    // kind left out above.
    return QT_TRANSLATE_NOOP("zr::desktop", "Сервер отклонил отзыв");
}

std::string FeedbackError::caseDescription() const {
    // The quotes tell a given text from a missing one: rejected("size mismatch") against
    // rejected(nil).
    const auto quoted = [](const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "nil"; };
    switch (kind_) {
        case Kind::rejected:
            return "rejected(" + quoted(text_) + ")";
        case Kind::server:
            return "server(" + std::to_string(status_) + ")";
        case Kind::conflict:
            return "conflict(" + quoted(text_) + ")";
        case Kind::offline:
            return "offline";
        case Kind::throttled:
            return "throttled";
        case Kind::forbidden:
            return "forbidden";
    }
    return "";
}

}  // namespace zr::feedback
