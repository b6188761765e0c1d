#include "engine/ImageIOError.h"

#include "platform/DescribeError.h"

namespace zr::engine {
namespace {

std::string number(long long value) { return std::to_string(value); }

}  // namespace

ImageIOError::ImageIOError(Kind kind, std::string file, long long width, long long height, bool forMemory,
                           std::string cause, std::string folder)
    : kind_(kind), file_(std::move(file)), width_(width), height_(height), forMemory_(forMemory),
      cause_(std::move(cause)), folder_(std::move(folder)), message_(errorDescription()) {}

ImageIOError ImageIOError::writeFailed(const std::filesystem::path& destination, int errorNumber) {
    const std::filesystem::path folder = destination.parent_path().empty() ? "." : destination.parent_path();
    return writeFailed(destination.filename().string(), errorNumber != 0 ? platform::systemCauseText(errorNumber) : "",
                       folder.string());
}

ImageIOError ImageIOError::linkAtDestination(const std::filesystem::path& destination) {
    const std::filesystem::path folder = destination.parent_path().empty() ? "." : destination.parent_path();
    return writeFailed(destination.filename().string(), linkCause, folder.string());
}

std::string ImageIOError::errorDescription() const {
    const std::string& f = file_;
    switch (kind_) {
        case Kind::unreadable:
            return "Не удалось открыть «" + f + "»";
        case Kind::missing:
            return "Файл «" + f + "» не найден";
        case Kind::tooSmall:
            return "Фото «" + f + "» слишком маленькое: " + number(width_) + "×" + number(height_) +
                   " пикс. Нужно не меньше " + number(minimumSide) + "×" + number(minimumSide) + " пикс.";
        case Kind::unsupported:
            return "Формат файла «" + f + "» не поддерживается";
        case Kind::writeFailed:
            if (cause_.empty()) return "Не удалось сохранить «" + f + "»";
            return "Не удалось сохранить «" + f + "»" + (folder_.empty() ? "" : " в папке «" + folder_ + "»") + ": " +
                   cause_;
        case Kind::tooLarge:
            if (forMemory_) return "Фото «" + f + "» слишком большое, чтобы сохранить его на этом компьютере";
            return "Фото «" + f + "» слишком большое для обработки";
        case Kind::formatMismatch:
            return "Нельзя сохранить «" + f + "» в другом формате — файл не изменён";
        case Kind::notReplaceable:
            return "«" + f + "» нельзя перезаписать: на место сохраняются только JPEG, TIFF, PNG и HEIC";
        case Kind::corruptRender:
            return "«" + f + "» не сохранён: процессор вернул искажённое изображение. Повторите сохранение";
    }
    return {};
}

std::optional<std::string> ImageIOError::failureReason() const {
    switch (kind_) {
        case Kind::unreadable:
            return "Файл повреждён или это не фото";
        case Kind::missing:
            return "Файла больше нет там, где он был: его переместили, переименовали или удалили";
        case Kind::tooSmall:
            return "Фото всего " + number(width_) + "×" + number(height_) + " пикс., а нужно не меньше " +
                   number(minimumSide) + "×" + number(minimumSide) + " пикс.";
        case Kind::unsupported:
            return "Такой формат файла не поддерживается";
        case Kind::tooLarge:
            if (forMemory_)
                return "Для сохранения фото в этом размере и глубине цвета не хватает памяти этого компьютера";
            return "В фото больше 400 мегапикселей — столько не помещается в память для обработки";
        default:
            return std::nullopt;
    }
}

std::optional<std::string> ImageIOError::recoverySuggestion() const {
    switch (kind_) {
        case Kind::unreadable:
            return "Проверьте, открывается ли файл в «просмотрщике изображений». Если да — экспортируйте его в JPEG "
                   "или TIFF и добавьте копию";
        case Kind::missing:
            return "Добавьте фото снова из новой папки или уберите его из списка";
        case Kind::tooSmall:
            return "Добавьте исходник в полном размере";
        case Kind::unsupported:
            return "Сохраните фото в JPEG, TIFF, PNG или HEIC и добавьте копию";
        case Kind::tooLarge:
            if (forMemory_) return "Сохраните фото в 8 бит или закройте другие программы и повторите сохранение";
            return "Уменьшите фото в другой программе и добавьте копию";
        default:
            return std::nullopt;
    }
}

std::string ImageIOError::caseDescription() const {
    static const char* const names[] = {"unreadable", "missing",        "tooSmall",       "unsupported",  "writeFailed",
                                        "tooLarge",   "formatMismatch", "notReplaceable", "corruptRender"};
    std::string text = std::string(names[static_cast<int>(kind_)]) + "(\"" + file_ + "\"";
    if (kind_ == Kind::tooSmall) text += ", " + number(width_) + ", " + number(height_);
    if (forMemory_) text += ", memory";
    if (!cause_.empty()) text += ", \"" + cause_ + "\"";
    return text + ")";
}

}  // namespace zr::engine
