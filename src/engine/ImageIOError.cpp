/*
 * Builds the texts of image reading and writing failures from the fields stored in the error. The
 * kind picks the sentence, and the file name, size, cause and folder fill it in. errorDescription
 * has a sentence for each kind it lists, while failureReason and recoverySuggestion answer for the
 * same smaller set of kinds and give nothing for the rest. caseDescription is the untranslated
 * form, made from the same fields.
 */
#include "engine/ImageIOError.h"

#include "platform/DescribeError.h"
#include "platform/UserText.h"

namespace zr::engine {
namespace {

std::string number(long long value) { return std::to_string(value); }

}  // namespace

// message_ is computed by a member function that reads the other fields. Members are initialised
// in the order of their declaration, so message_ must stay declared after all of them, or the text
// would be built from unset values.
ImageIOError::ImageIOError(Kind kind, std::string file, long long width, long long height, bool forMemory,
                           std::string cause, std::string folder)
    : kind_(kind), file_(std::move(file)), width_(width), height_(height), forMemory_(forMemory),
      cause_(std::move(cause)), folder_(std::move(folder)), message_(errorDescription()) {}

ImageIOError ImageIOError::writeFailed(const std::filesystem::path& destination, int errorNumber) {
    // A bare name such as "a.jpg" has no parent path, so the current folder "." is named instead
    // of leaving the folder blank.
    const std::filesystem::path folder = destination.parent_path().empty() ? "." : destination.parent_path();
    // Error number 0 means that no system cause is known. It becomes an empty cause, for which
    // errorDescription picks its shortest sentence.
    return writeFailed(destination.filename().string(), errorNumber != 0 ? platform::systemCauseText(errorNumber) : "",
                       folder.string());
}

// Differs from the overload with an error number in its cause: a fixed text, since no system call
// supplied one.
ImageIOError ImageIOError::linkAtDestination(const std::filesystem::path& destination) {
    const std::filesystem::path folder = destination.parent_path().empty() ? "." : destination.parent_path();
    return writeFailed(destination.filename().string(), linkCause, folder.string());
}

std::string ImageIOError::errorDescription() const {
    using platform::userText;
    const std::string& f = file_;
    const long long side = minimumSide;
    switch (kind_) {
        case Kind::unreadable:
            return userText("Не удалось открыть «%@»", {f});
        case Kind::missing:
            return userText("Файл «%@» не найден", {f});
        case Kind::tooSmall:
            // The arguments must follow the order and kind of the placeholders: %@ takes text and
            // %lld a number. The minimum side appears twice because the same limit applies to
            // width and height.
            return userText("Фото «%@» слишком маленькое: %lld×%lld пикс. Нужно не меньше %lld×%lld пикс.",
                            {f, width_, height_, side, side});
        case Kind::unsupported:
            return userText("Формат файла «%@» не поддерживается", {f});
        case Kind::writeFailed:
            // The cause is tested first, so a folder without a cause is not shown. The full
            // sentence needs both.
            if (cause_.empty()) return userText("Не удалось сохранить «%@»", {f});
            if (folder_.empty()) return userText("Не удалось сохранить «%@»: %@", {f, cause_});
            return userText("Не удалось сохранить «%@» в папке «%@»: %@", {f, folder_, cause_});
        case Kind::tooLarge:
            if (forMemory_) return userText("Фото «%@» слишком большое, чтобы сохранить его на этом компьютере", {f});
            return userText("Фото «%@» слишком большое для обработки", {f});
        case Kind::formatMismatch:
            return userText("Нельзя сохранить «%@» в другом формате — файл не изменён", {f});
        case Kind::notReplaceable:
            return userText("«%@» нельзя перезаписать: на место сохраняются только JPEG, TIFF, PNG и HEIC", {f});
        case Kind::corruptRender:
            return userText("«%@» не сохранён: процессор вернул искажённое изображение. Повторите сохранение", {f});
    }
    return {};
}

std::optional<std::string> ImageIOError::failureReason() const {
    using platform::userText;
    const long long side = minimumSide;
    switch (kind_) {
        case Kind::unreadable:
            return userText("Файл повреждён или это не фото");
        case Kind::missing:
            return userText("Файла больше нет там, где он был: его переместили, переименовали или удалили");
        case Kind::tooSmall:
            return userText("Фото всего %lld×%lld пикс., а нужно не меньше %lld×%lld пикс.",
                            {width_, height_, side, side});
        case Kind::unsupported:
            return userText("Такой формат файла не поддерживается");
        case Kind::tooLarge:
            if (forMemory_)
                return userText("Для сохранения фото в этом размере и глубине цвета не хватает памяти этого компьютера");
            // The limit is written into the sentence as plain text, so it does not follow a change
            // of the limit elsewhere.
            return userText("В фото больше 400 мегапикселей — столько не помещается в память для обработки");
        // Write failures, format mismatches, files that cannot be replaced and corrupt renders end
        // here; their description is all the user gets.
        default:
            return std::nullopt;
    }
}

std::optional<std::string> ImageIOError::recoverySuggestion() const {
    using platform::userText;
    switch (kind_) {
        case Kind::unreadable:
            return userText(
                "Проверьте, открывается ли файл в «просмотрщике изображений». Если да — экспортируйте его в JPEG "
                "или TIFF и добавьте копию");
        case Kind::missing:
            return userText("Добавьте фото снова из новой папки или уберите его из списка");
        case Kind::tooSmall:
            return userText("Добавьте исходник в полном размере");
        case Kind::unsupported:
            return userText("Сохраните фото в JPEG, TIFF, PNG или HEIC и добавьте копию");
        case Kind::tooLarge:
            // Running out of memory while saving calls for different advice from a photo too large
            // to process: fewer bits or more free memory can help, so the photo need not be
            // shrunk.
            if (forMemory_) return userText("Сохраните фото в 8 бит или закройте другие программы и повторите сохранение");
            return userText("Уменьшите фото в другой программе и добавьте копию");
        default:
            return std::nullopt;
    }
}

std::string ImageIOError::caseDescription() const {
    // Indexed by the number of the kind, so the names must stand in the enum's order, starting
    // from 0. A kind added without a name here would shift the later names or read past the end.
    static const char* const names[] = {"unreadable", "missing",        "tooSmall",       "unsupported",  "writeFailed",
                                        "tooLarge",   "formatMismatch", "notReplaceable", "corruptRender"};
    std::string text = std::string(names[static_cast<int>(kind_)]) + "(\"" + file_ + "\"";
    // A 300 by 200 photo reads tooSmall("a.jpg", 300, 200). The memory flag and the cause are
    // added whenever they are set, whatever the kind; the folder is left out.
    if (kind_ == Kind::tooSmall) text += ", " + number(width_) + ", " + number(height_);
    if (forMemory_) text += ", memory";
    if (!cause_.empty()) text += ", \"" + cause_ + "\"";
    return text + ")";
}

}  // namespace zr::engine
